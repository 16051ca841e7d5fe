// Makes the pictures the package's AppStream entry shows: the selection over a document, the
// scrolling preview beside it, and the result window, each drawn by the program's own windows on a
// private X server of 1280 × 800.
//
//   rollagram_screenshots OUTDIR
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <cstdio>
#include <memory>

#include "app/demo_document.h"
#include "app/document_viewer.h"
#include "core/manual_scheduler.h"
#include "core/private_display.h"
#include "editor/annotation_editor.h"
#include "editor/result_window.h"
#include "overlays/preview_window.h"
#include "overlays/selection_view.h"
#include "platform/fake/fake_platform.h"

namespace {

using namespace rollagram;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

void settle(int milliseconds = 400) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
}

// A plain desktop behind the windows (the private server's root is black).
class Backdrop : public QWidget {
 public:
  Backdrop() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint) {
    setGeometry(0, 0, kWidth, kHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, kWidth, kHeight);
    gradient.setColorAt(0, QColor(0x2b, 0x3a, 0x55));
    gradient.setColorAt(1, QColor(0x5b, 0x7d, 0xb1));
    painter.fillRect(rect(), gradient);
  }
};

QImage screen() {
  return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

bool save(const QImage& image, const QString& folder, const char* name) {
  const QString path = QDir(folder).filePath(QString::fromLatin1(name));
  if (image.isNull() || !image.save(path, "PNG")) {
    std::fprintf(stderr, "rollagram_screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

int run(const QString& folder) {
  Backdrop backdrop;
  backdrop.show();
  settle(100);
  const QImage document = app::renderDemoDocument(640);
  app::DocumentViewer viewer(document, QSize(640, 600));
  viewer.move(80, 60);
  viewer.show();
  settle();
  const QRect region = viewer.viewportOnScreen();
  bool ok = true;

  {  // The selection drawn over the document, its buttons ready.
    core::ManualScheduler scheduler;
    overlays::SelectionView view(QRectF(0, 0, kWidth, kHeight), scheduler, screen(), true);
    view.setGeometry(0, 0, kWidth, kHeight);
    view.show();
    settle(200);
    const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(&view, &event);
    };
    const QRectF chosen = QRectF(region).adjusted(4, 40, -4, -60);
    mouse(QEvent::MouseButtonPress, chosen.topLeft(), Qt::LeftButton);
    mouse(QEvent::MouseMove, chosen.center(), Qt::LeftButton);
    mouse(QEvent::MouseMove, chosen.bottomRight(), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, chosen.bottomRight(), Qt::NoButton);
    view.update();
    settle();
    ok = save(view.grab().toImage(), folder, "selection.png") && ok;
  }

  {  // Halfway through a scrolling capture: the page moved on, the preview shows what is joined.
    core::ManualScheduler platformScheduler;
    platform::fake::FakePlatform platform(platformScheduler);
    overlays::PreviewWindow preview(platform.windowSystem(), QRectF(region), QStringLiteral("Esc"));
    preview.show();
    const int joined = std::min(document.height(), region.height() * 3);
    for (int rows : {region.height(), region.height() * 2, joined}) preview.update(document.copy(0, 0, 640, rows));
    viewer.verticalScrollBar()->setValue(joined - region.height());
    settle();
    ok = save(screen(), folder, "scrolling.png") && ok;
    preview.close();
  }
  viewer.hide();

  {  // The joined page in the result window, ready to mark up and save.
    editor::AnnotationEditor annotations;
    editor::ResultWindow result(annotations, document.copy(0, 0, 640, std::min(document.height(), 2400)),
                                QRectF(0, 0, kWidth, kHeight));
    result.show();
    settle();
    ok = save(result.grab().toImage(), folder, "editor.png") && ok;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rollagram_screenshots OUTDIR\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "rollagram_screenshots: cannot make %s\n", argv[1]);
    return 1;
  }
  // Declared first so that it goes last: the windows' connection must close before the server does.
  core::PrivateDisplay display;
  QString error;
  if (!display.start(kWidth, kHeight, &error)) {
    std::fprintf(stderr, "rollagram_screenshots: %s\n", qPrintable(error));
    return 1;
  }
  qputenv("DISPLAY", display.name().toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("LANG", "en_US.UTF-8");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  return run(folder);
}
