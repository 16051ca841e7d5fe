// A scrollable window for the whole-program tests: shows an image file at a given place on the
// X server of the test and prints "ready X Y W H" (the visible document area on the screen) once
// it is mapped.
#include <QApplication>
#include <QImage>
#include <QTextStream>
#include <QThread>

#include "app/document_viewer.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 6) {
    QTextStream(stderr) << "usage: document_viewer IMAGE X Y VIEWPORT_WIDTH VIEWPORT_HEIGHT\n";
    return 2;
  }
  const QImage document(args[1]);
  if (document.isNull()) {
    QTextStream(stderr) << "cannot read " << args[1] << "\n";
    return 2;
  }
  rollagram::app::DocumentViewer viewer(document, QSize(args[4].toInt(), args[5].toInt()));
  viewer.move(args[2].toInt(), args[3].toInt());
  viewer.show();
  viewer.activateWindow();
  viewer.setFocus();
  // Mapped and painted before the test looks at the screen.
  for (int i = 0; i < 20; ++i) {
    app.processEvents();
    QThread::msleep(10);
  }
  const QRect area = viewer.viewportOnScreen();
  QTextStream(stdout) << "ready " << area.x() << " " << area.y() << " " << area.width() << " " << area.height()
                      << Qt::endl;
  return app.exec();
}
