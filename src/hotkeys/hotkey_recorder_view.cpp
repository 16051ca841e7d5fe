#include "hotkeys/hotkey_recorder_view.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "core/texts.h"
#include "hotkeys/global_hotkey_manager.h"
#include "hotkeys/key_names.h"

namespace rollagram::hotkeys {

namespace {

constexpr int kWidth = 380;
constexpr int kHeight = 36;
constexpr qreal kCornerRadius = 6;
constexpr int kLabelMinimumWidth = 90;

// The program's accent colour (also used by the capture overlays).
QColor accentColor(qreal alpha) { return QColor::fromRgbF(1.0f, 0.42f, 0.36f, float(alpha)); }

QFont rowFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(13);
  font.setWeight(QFont::Medium);
  return font;
}

// Keys that only modify others: pressed alone they do not end a recording.
bool isModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
      return true;
    default:
      return false;
  }
}

}  // namespace

const char* slotTitleKey(HotkeySlot slot) {
  switch (slot) {
    case HotkeySlot::scrolling:
      return "pref.hotkey.scrolling";
    case HotkeySlot::region:
      return "pref.hotkey.region";
    case HotkeySlot::ocr:
      return "pref.hotkey.ocr";
    case HotkeySlot::repeatCapture:
      return "pref.hotkey.repeat";
    case HotkeySlot::windowCapture:
      return "pref.hotkey.windowCapture";
  }
  return "pref.hotkey.scrolling";
}

QColor HotkeyRecorderView::recordingColor() { return QColor(0, 122, 255); }

HotkeyRecorderView::HotkeyRecorderView(HotkeySlot slot, QWidget* parent)
    : QWidget(parent), slot_(slot), config_(GlobalHotkeyManager::config(slot)) {
  setFixedSize(kWidth, kHeight);
  setFocusPolicy(Qt::ClickFocus);

  title_ = new QLabel(core::L(slotTitleKey(slot)), this);
  title_->setFont(rowFont(font()));
  label_ = new QLabel(bindingText(config_), this);
  label_->setFont(rowFont(font()));
  label_->setAlignment(Qt::AlignCenter);
  label_->setMinimumWidth(kLabelMinimumWidth);
  labelPalette_ = label_->palette();
  recordBtn_ = new QPushButton(core::L("pref.recordBtn"), this);
  QFont small = recordBtn_->font();
  small.setPixelSize(11);
  recordBtn_->setFont(small);
  // As small as its title, leaving the row's width to the names and the hint.
  recordBtn_->setFixedWidth(QFontMetrics(small).horizontalAdvance(recordBtn_->text()) + 24);
  // A click must not take the focus: the view itself takes it to receive the keys.
  recordBtn_->setFocusPolicy(Qt::TabFocus);
  QObject::connect(recordBtn_, &QPushButton::clicked, this, [this] { beginRecording(); });

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 0, 12, 0);
  layout->setSpacing(0);
  layout->addWidget(title_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  layout->addWidget(label_, 0, Qt::AlignVCenter);
  layout->addSpacing(10);
  layout->addWidget(recordBtn_, 0, Qt::AlignVCenter);
}

void HotkeyRecorderView::setConfig(const HotkeyConfig& config) {
  config_ = config;
  stopRecording();
}

void HotkeyRecorderView::beginRecording() {
  recording_ = true;
  // The hint is longer than a binding: smaller, and on two lines when that saves room.
  const QString hint = core::L("pref.recordingHint");
  QFont hintFont = label_->font();
  hintFont.setPixelSize(11);
  label_->setFont(hintFont);
  const int hintWidth = QFontMetrics(hintFont).horizontalAdvance(hint) + 4;
  label_->setWordWrap(hintWidth > 140);
  label_->setFixedWidth(hintWidth > 140 ? qMax(kLabelMinimumWidth, hintWidth * 6 / 10)
                                        : qMax(kLabelMinimumWidth, hintWidth));
  label_->setText(hint);
  QPalette palette = labelPalette_;
  palette.setColor(QPalette::WindowText, recordingColor());
  label_->setPalette(palette);
  setFocus(Qt::OtherFocusReason);
  update();
}

void HotkeyRecorderView::stopRecording() {
  recording_ = false;
  label_->setWordWrap(false);
  label_->setFont(rowFont(font()));
  label_->setMinimumWidth(kLabelMinimumWidth);
  label_->setMaximumWidth(QWIDGETSIZE_MAX);
  label_->setText(bindingText(config_));
  label_->setPalette(labelPalette_);
  update();
}

bool HotkeyRecorderView::event(QEvent* event) {
  if (recording_) {
    // While recording every key is the new binding: no shortcut of the window may take it, and
    // Tab must not move the focus.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      keyPressEvent(static_cast<QKeyEvent*>(event));
      return true;
    }
  }
  return QWidget::event(event);
}

void HotkeyRecorderView::keyPressEvent(QKeyEvent* event) {
  if (!recording_) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    stopRecording();
    return;
  }
  if (isModifierKey(key)) return;
  // A key without a stored form (media keys, Print, ...) cannot be bound: keep waiting.
  const auto keyCode = macKeyCodeForQtKey(key);
  if (!keyCode) return;
  const HotkeyConfig pressed{*keyCode, carbonModifiers(event->modifiers())};
  // A key without Ctrl, Alt or Meta would be taken from typing everywhere: keep waiting.
  if (!isGlobalBinding(pressed)) return;
  config_ = pressed;
  stopRecording();
  if (onChange) onChange(config_);
}

void HotkeyRecorderView::focusOutEvent(QFocusEvent* event) {
  if (recording_) stopRecording();
  QWidget::focusOutEvent(event);
}

void HotkeyRecorderView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(shape, palette().color(QPalette::Base));
  if (!recording_) return;
  painter.fillPath(shape, accentColor(0.12));
  painter.setPen(QPen(accentColor(1.0), 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

}  // namespace rollagram::hotkeys
