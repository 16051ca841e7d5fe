#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

#include "core/settings.h"

class QWidget;

namespace rollagram::app {

enum class AlertStyle { informational, warning, critical };

// A modal message with buttons, as the application shows it.
struct Alert {
  AlertStyle style = AlertStyle::warning;
  QString message;
  QString informativeText;
  QStringList buttons;  // empty: one "OK" button
  QString icon;         // a theme icon name; empty for the style's own
};

// The modal questions the application asks. The program shows real dialogs; tests record them
// and answer from a script.
class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // Index of the chosen button (0 = first), or -1 when the dialog was closed without a choice.
  virtual int runAlert(const Alert& alert) = 0;
  // A file to save to, or nothing when cancelled. `filter` is a Qt name filter ("GIF (*.gif)").
  virtual std::optional<QString> askSaveFile(const QString& title, const QString& proposedName,
                                             const QString& filter) = 0;
  // The save panel of an image: file and format, or nothing when cancelled.
  virtual std::optional<std::pair<QString, core::ImageFormat>> askSaveImage() = 0;
};

// Qt message boxes and file dialogs.
class WidgetDialogs : public UserDialogs {
 public:
  int runAlert(const Alert& alert) override;
  std::optional<QString> askSaveFile(const QString& title, const QString& proposedName, const QString& filter) override;
  std::optional<std::pair<QString, core::ImageFormat>> askSaveImage() override;
};

// Other dialogs, counted while they are open: a modal dialog runs its own event loop, in which
// hotkeys and timers still fire, and a capture started there cannot be used until it closes.
class TrackedDialogs : public UserDialogs {
 public:
  explicit TrackedDialogs(UserDialogs& inner) : inner_(inner) {}

  bool isOpen() const { return open_ > 0; }
  // After the last open dialog closed.
  std::function<void()> onAllClosed;

  int runAlert(const Alert& alert) override;
  std::optional<QString> askSaveFile(const QString& title, const QString& proposedName, const QString& filter) override;
  std::optional<std::pair<QString, core::ImageFormat>> askSaveImage() override;

 private:
  template <typename Ask>
  auto whileOpen(Ask ask);

  UserDialogs& inner_;
  int open_ = 0;
};

}  // namespace rollagram::app
