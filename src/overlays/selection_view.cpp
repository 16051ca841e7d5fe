#include "overlays/selection_view.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/icons.h"
#include "core/log.h"
#include "core/texts.h"
#include "overlays/overlay_style.h"

namespace rollagram::overlays {

SelectionView::SelectionView(QRectF screenFrame, core::Scheduler& scheduler, QImage screenImage, bool paintScreenImage)
    : screenFrame_(screenFrame),
      scheduler_(scheduler),
      screenImage_(std::move(screenImage)),
      paintScreenImage_(paintScreenImage && !screenImage_.isNull()) {
  makeOverlayWindow(this, !paintScreenImage_);
  resize(screenFrame.size().toSize());
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::CrossCursor);
}

SelectionView::~SelectionView() { stopMagnifier(); }

QPointF SelectionView::toViewPoint(QPointF p) const { return QPointF(p.x(), height() - p.y()); }

QPointF SelectionView::dragPoint(QPointF p) const {
  // The pointer reaches the last pixel of the screen but not the edge beyond it: that pixel
  // stands for the edge, so a drag to the screen's side takes all of it.
  const double x = p.x() >= width() - 1 ? width() : std::max(0.0, p.x());
  const double y = p.y() >= height() - 1 ? height() : std::max(0.0, p.y());
  return toViewPoint(QPointF(x, y));
}

QRectF SelectionView::toWidgetRect(const QRectF& r) const {
  return QRectF(r.x(), height() - maxY(r), r.width(), r.height());
}

void SelectionView::showFrame(QRectF globalRect) {
  frameRect_ = globalRect;
  isFrameMode_ = true;
  stopMagnifier();
  releaseKeyboard();
  // The outline lies wholly outside the captured region and the window is cut down to it, so no
  // pixel of ours is in a frame and scrolling over the region reaches the application.
  const QRect inner = toWidgetRect(toView(globalRect, screenFrame_)).toAlignedRect();
  cutWindowTo(this, QRegion(inner.adjusted(-4, -4, 4, 4)).subtracted(QRegion(inner)));
  setTransparentForInput(this);
  unsetCursor();
  update();
}

void SelectionView::mousePressEvent(QMouseEvent* event) {
  if (isFrameMode_ || completed_ || event->button() != Qt::LeftButton) return;
  const QPointF p = dragPoint(event->position());
  if (mode_ == Mode::selecting) {
    tooSmall_ = false;
    startPoint_ = p;
    currentRect_ = QRectF(p, QSizeF(0, 0));
    stopMagnifier();
    std::weak_ptr<bool> alive = alive_;
    magnifierTimer_ = scheduler_.repeating(1.0 / 30.0, [this, alive] {
      if (alive.lock()) refreshMagnifier();
    });
  } else {
    const Handle h = hitTest(currentRect_, p, kHitRadius, QSizeF(size()));
    if (h == Handle::copy && prompt.offersQuickCopy) {
      quickCopy();
      return;
    }
    if (h == Handle::confirm) {
      confirm();
      return;
    }
    activeHandle_ = h;
    dragStartPoint_ = p;
    dragStartRect_ = currentRect_;
  }
  update();
}

void SelectionView::mouseMoveEvent(QMouseEvent* event) {
  if (isFrameMode_) return;
  const QPointF p = dragPoint(event->position());
  if (event->buttons() & Qt::LeftButton) {
    cursorPos_ = p;
    // A selection never reaches past the screen: what lies beyond would be captured as black.
    if (mode_ == Mode::adjusting && dragStartPoint_ && dragStartRect_) {
      currentRect_ = keptOnScreen(adjustedRect(activeHandle_, *dragStartRect_, p - *dragStartPoint_), QSizeF(size()),
                                  activeHandle_ == Handle::move);
    } else if (mode_ == Mode::selecting && startPoint_) {
      currentRect_ = keptOnScreen(dragRect(*startPoint_, p), QSizeF(size()), false);
    }
    update();
    return;
  }
  if (mode_ != Mode::adjusting) return;
  const Handle h = hitTest(currentRect_, p, kHitRadius, QSizeF(size()));
  updateCursor(h);
  const bool confirmNow = h == Handle::confirm, copyNow = h == Handle::copy && prompt.offersQuickCopy;
  if (confirmNow != hoverConfirm_ || copyNow != hoverCopy_) {
    hoverConfirm_ = confirmNow;
    hoverCopy_ = copyNow;
    update();
  }
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event) {
  if (isFrameMode_ || event->button() != Qt::LeftButton) return;
  if (mode_ == Mode::selecting) {
    if (!startPoint_) return;
    if (!currentRect_ || !exceedsThreshold(*currentRect_)) {
      // Too small to capture: selecting goes on, the user is told why, and the loupe goes away
      // until the next press.
      stopMagnifier();
      magnifierImage_ = QImage();
      startPoint_.reset();
      currentRect_.reset();
      cursorPos_.reset();
      tooSmall_ = true;
      update();
      return;
    }
    stopMagnifier();
    magnifierImage_ = QImage();
    mode_ = Mode::adjusting;
    core::Log::system(
        QStringLiteral("[rollagram] entering adjusting mode, rect=%1").arg(describeRect(*currentRect_)).toStdString());
    updateCursor(hitTest(currentRect_, dragPoint(event->position()), kHitRadius, QSizeF(size())));
  } else {
    activeHandle_ = Handle::none;
    dragStartPoint_.reset();
    dragStartRect_.reset();
  }
  update();
}

void SelectionView::keyPressEvent(QKeyEvent* event) {
  if (isFrameMode_) return;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (mode_ == Mode::adjusting && currentRect_) confirm();
      break;
    case Qt::Key_Escape:
      if (onComplete) onComplete(std::nullopt);
      break;
    case Qt::Key_A:
      if (mode_ == Mode::adjusting && prompt.offersAutoScroll) {
        autoScrollEnabled = !autoScrollEnabled;
        if (onToggleAutoScroll) onToggleAutoScroll();
        update();
      }
      break;
    default:
      // The overlay holds the keyboard, so the application's own hotkeys come here.
      if (onOtherKey) onOtherKey(event->key(), event->modifiers());
      break;
  }
}

void SelectionView::confirm() {
  if (!currentRect_) return;
  completed_ = true;
  if (onComplete) onComplete(toGlobal(*currentRect_, screenFrame_));
}

void SelectionView::quickCopy() {
  if (!currentRect_) return;
  completed_ = true;
  if (onCopy) onCopy(toGlobal(*currentRect_, screenFrame_));
}

void SelectionView::updateCursor(Handle h) {
  switch (h) {
    case Handle::move:
      setCursor(Qt::OpenHandCursor);
      break;
    case Handle::confirm:
    case Handle::copy:
    case Handle::autoScroll:
      setCursor(Qt::PointingHandCursor);
      break;
    case Handle::t:
    case Handle::b:
      setCursor(Qt::SizeVerCursor);
      break;
    case Handle::l:
    case Handle::r:
      setCursor(Qt::SizeHorCursor);
      break;
    default:
      setCursor(Qt::CrossCursor);
      break;
  }
}

void SelectionView::stopMagnifier() {
  magnifierTimer_.cancel();
  magnifierTimer_ = core::TimerHandle();
}

void SelectionView::refreshMagnifier() {
  // The screen as it was before the overlay came up, so the overlay itself is never magnified.
  if (screenImage_.isNull()) return;
  QPointF pointer = mapFromGlobal(QCursor::pos().toPointF());
  if (cursorPos_) pointer = toWidgetRect(QRectF(*cursorPos_, QSizeF(0, 0))).topLeft();
  const double scale = width() > 0 ? double(screenImage_.width()) / width() : 1.0;
  const double side = kMagnifierSourceSide * scale;
  const QRect source(int(pointer.x() * scale - side / 2), int(pointer.y() * scale - side / 2), int(side), int(side));
  magnifierImage_ = screenImage_.copy(source);
  update();
}

void SelectionView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isFrameMode_ && frameRect_) {
    paintFrame(painter);
  } else if (mode_ == Mode::adjusting && currentRect_) {
    paintAdjusting(painter);
  } else {
    paintSelecting(painter);
  }
}

void SelectionView::paintFrame(QPainter& painter) {
  painter.setClipRegion(shapeOf(this));  // the ring outside the region is all there is of the window now
  if (paintScreenImage_) painter.drawImage(rect(), screenImage_);
  // Just outside the region: the 2-point dashed line ends one pixel before the region's edge.
  const QRectF outline = toWidgetRect(toView(*frameRect_, screenFrame_)).adjusted(-2, -2, 2, 2);
  QPen pen(accentColor(0.8), 2);
  pen.setDashPattern({4, 2});  // 8 on, 4 off in units of the pen width
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(outline, 4, 4);
}

void SelectionView::paintDimming(QPainter& painter, const std::optional<QRectF>& hole) {
  if (paintScreenImage_) painter.drawImage(rect(), screenImage_);
  QPainterPath dim;
  dim.addRect(rect());
  if (hole) {
    QPainterPath cut;
    cut.addRoundedRect(toWidgetRect(*hole), 4, 4);
    dim = dim.subtracted(cut);
  }
  painter.fillPath(dim, QColor(0, 0, 0, int(0.3 * 255 + 0.5)));
}

void SelectionView::paintText(QPainter& painter, const QString& text, QPointF viewBottomLeft, const QFont& font,
                              const QColor& color) {
  // The text box's lower-left corner sits at the given point (y up).
  const QFontMetricsF metrics(font);
  const QRectF box(QPointF(viewBottomLeft.x(), viewBottomLeft.y()),
                   QSizeF(core::symbolTextWidth(font, text) + 1, metrics.height()));
  painter.setFont(font);
  core::paintSymbolText(painter, toWidgetRect(box), Qt::AlignLeft | Qt::AlignVCenter, text, color);
}

void SelectionView::paintSizeLabel(QPainter& painter, const QRectF& r) {
  const QString text = sizeText(r);
  const QFont font = monospacedFont(13, QFont::Medium);
  const QFontMetricsF metrics(font);
  const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
  const QRectF background(r.left(), maxY(r) + 4, textSize.width() + 12, textSize.height() + 4);
  QPainterPath path;
  path.addRoundedRect(toWidgetRect(background), 4, 4);
  painter.fillPath(path, accentColor(0.9));
  paintText(painter, text, QPointF(r.left() + 6, maxY(r) + 6), font, Qt::white);
}

void SelectionView::paintSelecting(QPainter& painter) {
  const bool hasSelection = currentRect_ && currentRect_->width() > 1;
  paintDimming(painter, hasSelection ? currentRect_ : std::nullopt);

  if (cursorPos_) {
    const QPointF c = toWidgetRect(QRectF(*cursorPos_, QSizeF())).topLeft();
    painter.setPen(QPen(QColor(255, 255, 255, int(0.2 * 255 + 0.5)), 1));
    painter.drawLine(QPointF(0, c.y()), QPointF(width(), c.y()));
    painter.drawLine(QPointF(c.x(), 0), QPointF(c.x(), height()));
  }

  if (!magnifierImage_.isNull() && startPoint_ && cursorPos_) {
    const QPointF origin = magnifierOrigin(*cursorPos_, QSizeF(size()));
    const QRectF square = toWidgetRect(QRectF(origin, QSizeF(kMagnifierSide, kMagnifierSide)));
    QPainterPath shadow;
    shadow.addEllipse(square.adjusted(-2, -2, 2, 2));
    painter.fillPath(shadow, QColor(0, 0, 0, int(0.3 * 255 + 0.5)));
    QPainterPath circle;
    circle.addEllipse(square);
    painter.save();
    painter.setClipPath(circle);
    painter.drawImage(square, magnifierImage_);
    painter.restore();
    painter.setPen(QPen(QColor(255, 255, 255, int(0.9 * 255 + 0.5)), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square);
    const QPointF centre = square.center();
    painter.setPen(QPen(QColor(255, 59, 48, int(0.8 * 255 + 0.5)), 1));
    painter.drawLine(centre - QPointF(8, 0), centre + QPointF(8, 0));
    painter.drawLine(centre - QPointF(0, 8), centre + QPointF(0, 8));
  }

  if (hintRect && !currentRect_) {
    QPen pen(accentColor(0.5), 1.5);
    pen.setDashPattern({6 / 1.5, 4 / 1.5});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(toWidgetRect(*hintRect));
    const QString text = core::L("selection.lastRegion") + QStringLiteral(" %1x%2")
                                                               .arg(static_cast<long long>(hintRect->width()))
                                                               .arg(static_cast<long long>(hintRect->height()));
    paintText(painter, text, QPointF(hintRect->left(), maxY(*hintRect) + 6), systemFont(12), accentColor(0.8));
  }

  if (hasSelection) {
    const QRectF r = *currentRect_;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accentColor(0.3), 4));
    painter.drawRoundedRect(toWidgetRect(r.adjusted(-2, -2, 2, 2)), 6, 6);
    painter.setPen(QPen(accentColor(), 2));
    painter.drawRoundedRect(toWidgetRect(r), 4, 4);
    paintSizeLabel(painter, r);
    return;
  }

  const auto centred = [&](const QString& text, const QFont& font, double y, const QColor& color) {
    const double w = QFontMetricsF(font).horizontalAdvance(text);
    paintText(painter, text, QPointF((width() - w) / 2, y), font, color);
  };
  centred(prompt.hint, systemFont(24, QFont::DemiBold), height() / 2.0, QColor(255, 255, 255, int(0.9 * 255 + 0.5)));
  centred(prompt.sub, systemFont(14), height() / 2.0 - 30, QColor(255, 255, 255, int(0.6 * 255 + 0.5)));
  if (tooSmall_) {
    centred(core::L("selection.tooSmall").arg(int(kMinimumSide)), systemFont(14, QFont::DemiBold), height() / 2.0 - 60,
            QColor(255, 204, 0));
  }
}

void SelectionView::paintAdjusting(QPainter& painter) {
  const QRectF r = *currentRect_;
  paintDimming(painter, r);

  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(accentColor(0.25), 4));
  painter.drawRoundedRect(toWidgetRect(r.adjusted(-2, -2, 2, 2)), 6, 6);
  painter.setPen(QPen(accentColor(0.9), 2));
  painter.drawRoundedRect(toWidgetRect(r), 4, 4);

  const double xs[] = {r.left(), r.center().x(), r.right()};
  const double ys[] = {minY(r), r.center().y(), maxY(r)};
  painter.setBrush(accentColor());
  painter.setPen(QPen(Qt::white, 1.5));
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (row == 1 && column == 1) continue;
      const QPointF centre = toWidgetRect(QRectF(QPointF(xs[column], ys[row]), QSizeF())).topLeft();
      painter.drawEllipse(centre, kHandleSize / 2, kHandleSize / 2);
    }
  }

  paintSizeLabel(painter, r);

  const ButtonBar bar = buttonBar(r, QSizeF(size()));
  const QFont buttonFont = systemFont(12, QFont::Medium);
  const auto capsule = [&](const QRectF& button, const QColor& fill, const QString& title) {
    const QRectF box = toWidgetRect(button);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(path, fill);
    painter.setFont(buttonFont);
    core::paintSymbolText(painter, box, Qt::AlignCenter, title, Qt::white);
  };
  capsule(bar.startButton, hoverConfirm_ ? blendedTowardsWhite(accentColor(), 0.22) : accentColor(),
          prompt.confirmTitle);
  QColor darkGray = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3, 0.85f);
  if (hoverCopy_) {
    darkGray = blendedTowardsWhite(darkGray, 0.3);
    darkGray.setAlphaF(0.95f);
  }
  if (prompt.offersQuickCopy) capsule(bar.copyButton, darkGray, core::L("selection.copyNow"));

  const QFont smallFont = systemFont(11);
  if (prompt.offersAutoScroll) {
    const QString mode = core::L(autoScrollEnabled ? "selection.autoScroll" : "selection.manualScroll");
    const double labelHeight = QFontMetricsF(smallFont).height();
    const double labelWidth = QFontMetricsF(smallFont).horizontalAdvance(mode);
    // Right of the bar, or left of it where the screen ends.
    const double labelX =
        bar.bar.right() + 12 + labelWidth <= width() ? bar.bar.right() + 12 : bar.bar.left() - 12 - labelWidth;
    paintText(painter, mode, QPointF(labelX, bar.bar.center().y() - labelHeight / 2), smallFont,
              QColor(255, 255, 255, int(0.6 * 255 + 0.5)));
  }

  const QString keys = prompt.adjustingKeys;
  const double keysWidth = QFontMetricsF(smallFont).horizontalAdvance(keys);
  paintText(painter, keys, QPointF(bar.bar.center().x() - keysWidth / 2, keyHintY(bar)), smallFont,
            QColor(255, 255, 255, int(0.5 * 255 + 0.5)));
}

}  // namespace rollagram::overlays
