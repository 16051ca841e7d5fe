#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "hotkeys/api_key_row.h"
#include "hotkeys/hotkey_config.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace rollagram::hotkeys {

class HotkeyRecorderView;

// What the preferences window asks of the application. Every member may be left empty: the
// launch-at-login box then shows the stored `launchAtLogin` setting, and without `apiKey.write`
// the API key row is not shown.
struct PreferencesServices {
  // Whether the program starts with the desktop session.
  std::function<bool()> launchAtLoginEnabled;
  // Turns starting with the session on or off; false with `error` set when that failed.
  std::function<bool(bool enable, QString* error)> setLaunchAtLogin;
  ApiKeyStore apiKey;
};

// The preferences window: the five capture shortcuts with their recorders and Reset All, then
// launch at login, the default image format and the online OCR service's API key. Closing it
// only hides it; the owner keeps it for the next time.
class PreferencesWindow : public QWidget {
 public:
  explicit PreferencesWindow(PreferencesServices services = {}, QWidget* parent = nullptr);

  // Called after a binding was stored (the application then registers the hotkeys again).
  std::function<void(HotkeySlot slot, const HotkeyConfig& config)> onHotkeyChanged;
  // Called when the window is about to close.
  std::function<void()> onClose;

  // Stores and reports the built-in binding of every slot, in slot order, and shows them.
  void resetAll();

  HotkeyRecorderView* recorder(HotkeySlot slot) const;
  QPushButton* resetButton() const { return resetBtn_; }
  QCheckBox* launchAtLoginBox() const { return launchAtLogin_; }
  QComboBox* formatPopUp() const { return formatPopUp_; }
  // Not shown without a way to store the key.
  ApiKeyRow* apiKeyRow() const { return apiKeyRow_; }

  static constexpr int kWidth = 420;
  static constexpr int kHeight = 420;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape closes the window, unless a recorder takes it to stop recording.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void hotkeyRecorded(HotkeySlot slot, const HotkeyConfig& config);
  void toggleLaunchAtLogin(bool on);
  void formatChanged(int index);

  PreferencesServices services_;
  std::array<HotkeyRecorderView*, 5> recorders_{};
  QPushButton* resetBtn_ = nullptr;
  QCheckBox* launchAtLogin_ = nullptr;
  QComboBox* formatPopUp_ = nullptr;
  ApiKeyRow* apiKeyRow_ = nullptr;
};

}  // namespace rollagram::hotkeys
