#include "app/document_viewer.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScrollBar>

namespace rollagram::app {

DocumentViewer::DocumentViewer(const QImage& document, QSize viewport) {
  // Qt turns one wheel click into wheelScrollLines × singleStep pixels: one line of 100 pixels.
  QApplication::setWheelScrollLines(1);
  auto* label = new QLabel;
  label->setPixmap(QPixmap::fromImage(document));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFixedSize(document.size());
  label->setContentsMargins(0, 0, 0, 0);
  setWidget(label);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  verticalScrollBar()->setSingleStep(kPixelsPerWheelClick);
  setFocusPolicy(Qt::StrongFocus);
  resize(viewport.width() + verticalScrollBar()->sizeHint().width(), viewport.height());
  setWindowTitle(QStringLiteral("rollagram document"));
}

QRect DocumentViewer::viewportOnScreen() const {
  const QWidget* area = viewport();
  return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
}

}  // namespace rollagram::app
