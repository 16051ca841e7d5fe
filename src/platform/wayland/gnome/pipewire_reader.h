#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

struct pw_loop;
struct pw_context;
struct pw_core;
struct pw_stream;

namespace rollagram::platform::wayland {

// A reader of one PipeWire video stream (a screen-cast node) on a loop of its own, driven by the
// thread that calls next(). Buffers are shared memory (memfd) mapped here; each picture is copied
// out as an opaque ARGB32_Premultiplied QImage. Not thread-safe: make and use it on one thread.
class PipeWireReader {
 public:
  enum class Wait { picture, stopped, timeout, failed };

  // Connects to the PipeWire daemon of the session (XDG_RUNTIME_DIR), or through `remoteFd` when
  // it is not -1 (the desktop portal's OpenPipeWireRemote, which shows only the nodes we were
  // granted; the reader takes it over), and asks for `node`'s stream. nullptr with the reason
  // when there is no daemon.
  static std::unique_ptr<PipeWireReader> connect(std::uint32_t node, QString* error, int remoteFd = -1);
  ~PipeWireReader();
  PipeWireReader(const PipeWireReader&) = delete;
  PipeWireReader& operator=(const PipeWireReader&) = delete;

  // Waits for the next picture the producer sends (the latest when several came) and hands it
  // over. `timeoutMs` < 0 waits without a limit; `stopFd` (when not -1) ends the wait once readable.
  Wait next(QImage* picture, int timeoutMs, int stopFd = -1);
  // Why the stream failed, after Wait::failed.
  QString error() const { return error_; }

  // Stream callbacks.
  void onStateChanged(int state, const char* message);
  void onParamChanged(std::uint32_t id, const void* param);
  void onProcess();

 private:
  PipeWireReader() = default;

  pw_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  struct Hooks;
  std::unique_ptr<Hooks> hooks_;
  std::uint32_t format_ = 0;  // as a wl_shm format: the same pixel layouts
  int width_ = 0;
  int height_ = 0;
  bool streaming_ = false;
  bool failed_ = false;
  QString error_;
  QImage latest_;
};

// A frame stream's loop over a reader: each picture is made a frame by `toFrame`, and a frame is
// handed to `onFrame` (with the media-clock time it came) only when it differs from the last one
// handed over, at most one per `intervalSeconds` (the latest that came in the meantime).
// `first`, when not null, is the first picture. Returns Wait::stopped or Wait::failed.
PipeWireReader::Wait deliverChangedFrames(PipeWireReader& reader, int stopFd, double intervalSeconds,
                                          const QImage& first, const std::function<QImage(const QImage&)>& toFrame,
                                          const std::function<void(const QImage&, double)>& onFrame);

}  // namespace rollagram::platform::wayland
