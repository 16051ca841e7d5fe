#pragma once

#include <QDBusConnection>
#include <QPointF>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/types.h"

namespace rollagram::platform::wayland {

// Our connection to the session bus for mutter's services. Not QDBusConnection::sessionBus():
// that one holds back signals until the main thread's event loop runs, and the signals here are
// awaited on other threads, before it may run.
QDBusConnection mutterBus();

// Whether the session bus has mutter's screen-cast service: the sign of a GNOME session.
bool mutterScreenCastOffered();

// A screen-cast session of mutter (org.gnome.Mutter.ScreenCast) that records one area of the stage
// (RecordArea), with the cursor left out. The stream's frames come over PipeWire from node
// nodeId(). With input, a remote-desktop session (org.gnome.Mutter.RemoteDesktop) is linked to it:
// pointer positions are given in the stream's coordinates, so the stream also serves as the place
// input is aimed at. The sessions are stopped when this is destroyed.
//
// Input sessions bring virtual devices, and mutter delivers no keys to a window that had the focus
// before a keyboard was added: streams and grabs make no input session, so that only the
// injector's, made once, adds one.
//
// Every call is made on the session bus connection of the process: mutter takes input only from
// the connection that made the session.
class MutterRemoteSession {
 public:
  enum class Input { none, pointerAndKeyboard };

  // Makes and starts the sessions. With waitForNode, waits (on the calling thread, which must
  // not be the main thread while it runs an event loop) until mutter names the PipeWire node.
  static std::unique_ptr<MutterRemoteSession> open(QRect area, Input input, bool waitForNode, PlatformError* error);
  ~MutterRemoteSession();
  MutterRemoteSession(const MutterRemoteSession&) = delete;
  MutterRemoteSession& operator=(const MutterRemoteSession&) = delete;

  QRect area() const { return area_; }
  std::uint32_t nodeId() const { return nodeId_; }

  // Input, sent without waiting for an answer (in order on the one connection).
  void movePointer(QPointF inArea);
  void scrollDiscrete(int steps);  // vertical; positive goes down
  void keysym(std::uint32_t keysym, bool pressed);
  // The left button (a drag is a press, motions and a release).
  void leftButton(bool pressed);

 private:
  MutterRemoteSession() = default;
  void notify(const QString& method, const QList<QVariant>& arguments);

  QDBusConnection bus_ = mutterBus();
  QString remotePath_;
  QString castPath_;
  QString streamPath_;
  QRect area_;
  std::uint32_t nodeId_ = 0;
  bool started_ = false;
};

}  // namespace rollagram::platform::wayland
