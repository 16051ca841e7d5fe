#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A private headless sway (wlroots, software rendering) for tests of the Wayland backend: started
// as an unprivileged user inside its own dbus session with a private runtime folder, so it never
// touches a desktop. grim, a separate wlr-screencopy client, reads the screen as the truth.

namespace rollagram::testing {

// Polls until the condition holds; false after timeoutMs.
bool waitForCondition(const std::function<bool()>& condition, int timeoutMs, int pollMs = 20);

class SwaySession {
 public:
  struct Options {
    QSize output{1280, 800};
    // A second output below the first, for windows taller than the first (empty: none).
    QSize tallOutput;
    // PipeWire and the desktop portal (xdg-desktop-portal with its wlroots backend, started on
    // demand by the session's dbus) for portal clients, which must run as the session's user.
    bool desktopPortal = false;
  };

  SwaySession() = default;
  ~SwaySession();
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  // Why sway cannot run here ("sway is not installed"), or nothing.
  static std::optional<std::string> unavailable();
  // Why the desktop portal cannot run in it, or nothing.
  static std::optional<std::string> portalUnavailable();

  // Starts sway and waits until it takes Wayland clients and IPC commands.
  bool start(const Options& options, std::string* error);
  void stop();

  QString runtimeDir() const { return runtime_.path(); }
  // The Wayland socket's full path (WAYLAND_DISPLAY may be a path) and sway's IPC socket.
  QString waylandDisplay() const { return runtime_.path() + QStringLiteral("/") + socketName_; }
  QString ipcSocket() const { return ipcSocket_; }
  // The environment a client of this session needs, without DISPLAY (with the session bus's
  // address once it is known).
  QProcessEnvironment environment() const;
  // The session's dbus address; empty when it did not come up.
  QString busAddress() const { return busAddress_; }
  // The command prefix that runs a program as the session's user (the bus takes no one else).
  static QStringList asSessionUser();
  // Sets XDG_RUNTIME_DIR, WAYLAND_DISPLAY and SWAYSOCK in this process (and unsets DISPLAY) for
  // code under test that reads them; restore() puts the old values back.
  void enter();
  void restore();

  // Runs sway commands through swaymsg; the error output when one fails.
  bool command(const QString& commands, std::string* error = nullptr) const;
  // swaymsg -t TYPE -r: the raw JSON reply.
  QJsonDocument query(const QString& type) const;
  // The screen rectangle read by grim; null when grim fails.
  QImage grim(const QRect& rect) const;
  // Reads until two grabs settleMs apart are equal.
  QImage grimSettled(const QRect& rect, int settleMs = 100, int timeoutMs = 8000) const;

  // A client application in the session (its output goes to the log).
  QProcess* launch(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& extra = QProcessEnvironment());
  // Ends every client launched so far.
  void stopClients();
  // The client-area rectangle of the first window of process `pid`, once it is mapped.
  std::optional<QRect> waitForWindow(qint64 pid, int timeoutMs = 20000) const;
  // sway's log, for failure messages.
  std::string log() const;

 private:
  QTemporaryDir runtime_{QStringLiteral("/tmp/rollagram-sway-XXXXXX")};
  std::unique_ptr<QProcess> sway_;
  std::vector<std::unique_ptr<QProcess>> clients_;
  std::unique_ptr<QProcess> pipewire_;
  QString socketName_;
  QString ipcSocket_;
  QString busAddress_;
  std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// Fixture for tests labelled wayland: one headless sway for the whole test program (a start costs
// about a second), skipped with the reason when sway cannot run.
class SwayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  // Ends the test's clients, so the next test starts on an empty desktop.
  void TearDown() override;

  static SwaySession& sway() { return *session_; }

  static SwaySession* session_;
  static std::string skipReason_;
};

}  // namespace rollagram::testing
