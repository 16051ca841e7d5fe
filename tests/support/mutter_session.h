#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A private headless GNOME compositor (mutter without gnome-shell, software rendering) for tests of
// the Wayland backend's GNOME services: started as an unprivileged user with a private runtime
// folder, its own session bus (open to the test's user), PipeWire and a session manager
// (WirePlumber) that links screen-cast streams to their readers. Applications started in it run
// natively on Wayland.

namespace rollagram::testing {

class MutterSession {
 public:
  struct Options {
    // One virtual monitor each. mutter makes the largest the primary one, at the layout's
    // origin, and puts the others to its right.
    std::vector<QSize> monitors{QSize(1280, 800)};
    // xdg-desktop-portal with its GNOME backend, started by the bus on first use (and once
    // before start() returns, as its first start is slow). Its dialogs open on mutter.
    bool desktopPortal = false;
  };

  MutterSession() = default;
  ~MutterSession();
  MutterSession(const MutterSession&) = delete;
  MutterSession& operator=(const MutterSession&) = delete;

  // Why mutter cannot run here ("mutter is not installed"), or nothing.
  static std::optional<std::string> unavailable();
  // Why the desktop portal cannot run in it, or nothing.
  static std::optional<std::string> portalUnavailable();

  // Starts the bus, PipeWire, WirePlumber and mutter and waits until mutter's screen-cast service
  // answers on the bus and PipeWire has a session manager.
  bool start(const Options& options, std::string* error);
  void stop();

  QString runtimeDir() const { return runtime_.path(); }
  QString waylandDisplay() const { return runtime_.path() + QStringLiteral("/wayland-0"); }
  QString busAddress() const { return QStringLiteral("unix:path=") + runtime_.path() + QStringLiteral("/bus"); }
  // The environment a client of this session needs, without DISPLAY.
  QProcessEnvironment environment() const;
  // Sets XDG_RUNTIME_DIR, WAYLAND_DISPLAY and DBUS_SESSION_BUS_ADDRESS in this process (and unsets
  // DISPLAY and SWAYSOCK) for code under test that reads them; restore() puts the old values back.
  void enter();
  void restore();

  // A client application in the session (its output goes to the log).
  QProcess* launch(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& extra = QProcessEnvironment());
  // Ends every client launched so far.
  void stopClients();
  // The log of mutter and its helpers, for failure messages.
  std::string log() const;

 private:
  QTemporaryDir runtime_{QStringLiteral("/tmp/rollagram-mutter-XXXXXX")};
  std::unique_ptr<QProcess> session_;
  std::vector<std::unique_ptr<QProcess>> clients_;
  std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// Fixture for tests labelled wayland: one headless mutter for the whole test program, skipped
// with the reason when mutter cannot run. Monitors: a tall 1280 × 2400 one at the origin (the
// primary, where windows open), for views taller than a usual screen, and a 1280 × 800 one to its
// right.
class MutterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  // Ends the test's clients, so the next test starts on an empty desktop.
  void TearDown() override;

  static MutterSession& mutter() { return *session_; }

  static MutterSession* session_;
  static std::string skipReason_;
};

}  // namespace rollagram::testing
