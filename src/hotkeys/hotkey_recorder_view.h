#pragma once

#include <QWidget>
#include <functional>

#include "hotkeys/hotkey_config.h"

class QLabel;
class QPushButton;

namespace rollagram::hotkeys {

// One row of the shortcut list: the slot's name, its binding ("Ctrl+Shift+1") and a Record
// button. While recording, the next key with its held modifiers becomes the binding; Escape or
// losing the keyboard focus keeps the old one, and modifier keys alone keep it waiting.
class HotkeyRecorderView : public QWidget {
 public:
  // Shows the slot's stored binding.
  explicit HotkeyRecorderView(HotkeySlot slot, QWidget* parent = nullptr);

  // Called with a newly recorded binding, after recording has stopped.
  std::function<void(const HotkeyConfig&)> onChange;

  HotkeySlot slot() const { return slot_; }
  const HotkeyConfig& config() const { return config_; }
  // Shows `config` (stopping a recording without reporting anything).
  void setConfig(const HotkeyConfig& config);
  bool isRecording() const { return recording_; }

  // Waits for a key: shows the hint and takes the keyboard focus.
  void beginRecording();

  QLabel* titleLabel() const { return title_; }
  QLabel* label() const { return label_; }
  QPushButton* recordButton() const { return recordBtn_; }

  // The colour of the hint while recording.
  static QColor recordingColor();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void stopRecording();

  HotkeySlot slot_;
  HotkeyConfig config_;
  bool recording_ = false;
  QLabel* title_ = nullptr;
  QLabel* label_ = nullptr;
  QPushButton* recordBtn_ = nullptr;
  QPalette labelPalette_;
};

// The text key of a slot's name in the preferences.
const char* slotTitleKey(HotkeySlot slot);

}  // namespace rollagram::hotkeys
