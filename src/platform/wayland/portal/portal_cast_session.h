#pragma once

#include <QDBusConnection>
#include <QPointF>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace rollagram::platform::wayland {

// A screen-cast session of the desktop portal (org.freedesktop.portal.ScreenCast) of whole
// monitors, optionally inside a remote-desktop session (org.freedesktop.portal.RemoteDesktop)
// that adds a pointer and a keyboard. Opening it may show the desktop's dialog, and waits for the
// user's answer on the calling thread (which must not be the main thread while its event loop
// runs: the answer is caught by an event loop of the caller's thread).
//
// The user's choice of monitors is remembered by a restore token kept in the settings: passed to
// the next session, so that it starts without a dialog, and replaced by the one each start
// returns. Desktops whose remote-desktop portal cannot remember (version 1) ask every time.
//
// Every call goes over one private bus connection: the portal takes input only from the
// connection that made the session. The session is closed when this is destroyed.
class PortalCastSession {
 public:
  enum class Input { none, pointerAndKeyboard };
  struct Stream {
    std::uint32_t node = 0;
    QRect area;  // where the monitor lies in the layout, in its pixels
  };

  static std::unique_ptr<PortalCastSession> open(Input input, PlatformError* error);
  ~PortalCastSession();
  PortalCastSession(const PortalCastSession&) = delete;
  PortalCastSession& operator=(const PortalCastSession&) = delete;

  const std::vector<Stream>& streams() const { return streams_; }
  // Whether the start waited for the user (a dialog was shown, and may still be fading out).
  bool askedUser() const { return askedUser_; }
  // The stream that shows most of `region`; nullptr when none shows any of it.
  const Stream* streamFor(QRect region) const;
  // A connection to PipeWire that sees only this session's streams (to hand to PipeWireReader),
  // or -1 with the reason.
  int openPipeWireRemote(PlatformError* error);

  // Input, sent without waiting for an answer (in order on the one connection).
  void movePointer(const Stream& stream, QPointF inStream);
  void scrollDiscrete(int steps);  // vertical; positive goes down
  void keysym(std::uint32_t keysym, bool pressed);

  // Whether the desktop's remote-desktop portal can remember the user's answer.
  static bool inputPersists();

 private:
  PortalCastSession() = default;
  void notify(const QString& method, const QList<QVariant>& arguments);

  QDBusConnection bus_{QString()};
  QString sessionPath_;
  std::vector<Stream> streams_;
  bool askedUser_ = false;
};

}  // namespace rollagram::platform::wayland
