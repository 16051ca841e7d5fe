#include "platform/wayland/gnome/pipewire_reader.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <wayland-client-protocol.h>

#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/media_clock.h"
#include "platform/wayland/shm_image.h"

namespace rollagram::platform::wayland {

struct PipeWireReader::Hooks {
  spa_hook streamListener{};
  pw_stream_events events{};
};

namespace {

// The wl_shm format of the same memory layout; alpha is ignored either way (the screen is opaque).
std::uint32_t shmFormatOf(std::uint32_t videoFormat) {
  switch (videoFormat) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
      return WL_SHM_FORMAT_XRGB8888;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
      return WL_SHM_FORMAT_XBGR8888;
    default:
      return 0;
  }
}

void onStateChangedTrampoline(void* data, pw_stream_state, pw_stream_state state, const char* message) {
  static_cast<PipeWireReader*>(data)->onStateChanged(state, message);
}
void onParamChangedTrampoline(void* data, std::uint32_t id, const spa_pod* param) {
  static_cast<PipeWireReader*>(data)->onParamChanged(id, param);
}
void onProcessTrampoline(void* data) { static_cast<PipeWireReader*>(data)->onProcess(); }

}  // namespace

std::unique_ptr<PipeWireReader> PipeWireReader::connect(std::uint32_t node, QString* error, int remoteFd) {
  static std::once_flag initialized;
  std::call_once(initialized, [] { pw_init(nullptr, nullptr); });
  std::unique_ptr<PipeWireReader> reader(new PipeWireReader());
  reader->loop_ = pw_loop_new(nullptr);
  if (reader->loop_ != nullptr) reader->context_ = pw_context_new(reader->loop_, nullptr, 0);
  if (reader->context_ != nullptr) {
    reader->core_ = remoteFd >= 0 ? pw_context_connect_fd(reader->context_, remoteFd, nullptr, 0)
                                  : pw_context_connect(reader->context_, nullptr, 0);
  } else if (remoteFd >= 0) {
    close(remoteFd);
  }
  if (reader->core_ == nullptr) {
    if (error) *error = QStringLiteral("PipeWire is not running in this session");
    return nullptr;
  }
  reader->stream_ = pw_stream_new(reader->core_, "rollagram",
                                  pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                    PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  if (reader->stream_ == nullptr) {
    if (error) *error = QStringLiteral("PipeWire made no stream");
    return nullptr;
  }
  reader->hooks_ = std::make_unique<Hooks>();
  reader->hooks_->events.version = PW_VERSION_STREAM_EVENTS;
  reader->hooks_->events.state_changed = onStateChangedTrampoline;
  reader->hooks_->events.param_changed = onParamChangedTrampoline;
  reader->hooks_->events.process = onProcessTrampoline;
  pw_stream_add_listener(reader->stream_, &reader->hooks_->streamListener, &reader->hooks_->events, reader.get());

  // Plain memory formats only: without a GPU there is nothing to import a DMA buffer into.
  std::uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  spa_rectangle defaultSize{1280, 800}, minSize{1, 1}, maxSize{16384, 16384};
  spa_fraction defaultRate{0, 1}, minRate{0, 1}, maxRate{1000, 1};
  const spa_pod* params[1];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
  const int connected = pw_stream_connect(
      reader->stream_, PW_DIRECTION_INPUT, node,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
  if (connected < 0) {
    if (error) *error = QStringLiteral("cannot connect to PipeWire node %1").arg(node);
    return nullptr;
  }
  return reader;
}

PipeWireReader::~PipeWireReader() {
  if (stream_ != nullptr) {
    pw_stream_disconnect(stream_);
    pw_stream_destroy(stream_);
  }
  if (core_ != nullptr) pw_core_disconnect(core_);
  if (context_ != nullptr) pw_context_destroy(context_);
  if (loop_ != nullptr) pw_loop_destroy(loop_);
}

void PipeWireReader::onStateChanged(int state, const char* message) {
  if (state == PW_STREAM_STATE_STREAMING) streaming_ = true;
  if (state == PW_STREAM_STATE_ERROR) {
    failed_ = true;
    error_ = QStringLiteral("the screen stream failed: %1").arg(QString::fromUtf8(message ? message : "no reason"));
  } else if (state == PW_STREAM_STATE_UNCONNECTED && streaming_) {
    failed_ = true;
    error_ = QStringLiteral("the screen stream ended");
  }
}

void PipeWireReader::onParamChanged(std::uint32_t id, const void* param) {
  if (id != SPA_PARAM_Format || param == nullptr) return;
  spa_video_info_raw info{};
  if (spa_format_video_raw_parse(static_cast<const spa_pod*>(param), &info) < 0) return;
  format_ = shmFormatOf(info.format);
  width_ = static_cast<int>(info.size.width);
  height_ = static_cast<int>(info.size.height);
  if (format_ == 0) {
    failed_ = true;
    error_ = QStringLiteral("the screen stream offers pixel format %1, which we cannot read").arg(info.format);
    return;
  }
  std::uint8_t buffer[256];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const spa_pod* params[1];
  params[0] = static_cast<const spa_pod*>(
      spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
                                 SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
  pw_stream_update_params(stream_, params, 1);
}

void PipeWireReader::onProcess() {
  // Only the newest picture matters: older ones queued behind it go back at once.
  pw_buffer* newest = nullptr;
  while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream_)) {
    if (newest != nullptr) pw_stream_queue_buffer(stream_, newest);
    newest = buffer;
  }
  if (newest == nullptr) return;
  const spa_data& data = newest->buffer->datas[0];
  // A buffer without pixels (a cursor-only or corrupted update) carries no new picture.
  if (data.data != nullptr && data.chunk != nullptr && data.chunk->size > 0 &&
      (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0 && width_ > 0 && height_ > 0) {
    const int stride = data.chunk->stride > 0 ? data.chunk->stride : width_ * 4;
    const std::size_t offset = data.chunk->offset % std::max<std::uint32_t>(data.maxsize, 1);
    const auto* pixels = static_cast<const unsigned char*>(data.data) + offset;
    if (stride >= width_ * 4 &&
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_) <= data.maxsize - offset) {
      QImage picture = imageFromShm(pixels, format_, QSize(width_, height_), stride, false);
      if (!picture.isNull()) latest_ = std::move(picture);
    }
  }
  pw_stream_queue_buffer(stream_, newest);
}

PipeWireReader::Wait PipeWireReader::next(QImage* picture, int timeoutMs, int stopFd) {
  // The stop descriptor joins the loop while we wait: the loop's own wait also sends what is
  // queued for the daemon, which a wait of ours on the loop's descriptor would not.
  bool stopped = false;
  spa_source* stopSource = nullptr;
  if (stopFd >= 0) {
    stopSource = pw_loop_add_io(
        loop_, stopFd, SPA_IO_IN, false, [](void* data, int, std::uint32_t) { *static_cast<bool*>(data) = true; },
        &stopped);
  }
  QElapsedTimer timer;
  timer.start();
  Wait result = Wait::timeout;
  pw_loop_enter(loop_);
  for (;;) {
    if (!latest_.isNull()) {
      *picture = std::move(latest_);
      latest_ = QImage();
      result = Wait::picture;
      break;
    }
    if (failed_) {
      result = Wait::failed;
      break;
    }
    if (stopped) {
      result = Wait::stopped;
      break;
    }
    int wait = -1;
    if (timeoutMs >= 0) {
      wait = timeoutMs - static_cast<int>(timer.elapsed());
      if (wait <= 0) break;
    }
    if (pw_loop_iterate(loop_, wait) < 0 && errno != EINTR) {
      failed_ = true;
      error_ = QStringLiteral("waiting for the screen stream failed");
    }
  }
  pw_loop_leave(loop_);
  if (stopSource != nullptr) pw_loop_destroy_source(loop_, stopSource);
  return result;
}

PipeWireReader::Wait deliverChangedFrames(PipeWireReader& reader, int stopFd, double intervalSeconds,
                                          const QImage& first, const std::function<QImage(const QImage&)>& toFrame,
                                          const std::function<void(const QImage&, double)>& onFrame) {
  QImage previous;
  QImage pending;  // a new frame that came before the rate limit let it out
  double pendingTime = 0;
  double earliest = core::mediaClockNow();
  if (!first.isNull()) {
    pending = toFrame(first);
    pendingTime = core::mediaClockNow();
  }
  for (;;) {
    int timeoutMs = -1;
    if (!pending.isNull())
      timeoutMs = std::max(0, static_cast<int>(std::ceil((earliest - core::mediaClockNow()) * 1000)));
    QImage picture;
    const PipeWireReader::Wait waited = reader.next(&picture, timeoutMs, stopFd);
    if (waited == PipeWireReader::Wait::stopped || waited == PipeWireReader::Wait::failed) return waited;
    if (waited == PipeWireReader::Wait::picture) {
      const double time = core::mediaClockNow();
      QImage frame = toFrame(picture);
      // A redraw elsewhere on the monitor, or one that put back what was there.
      if (frame == (pending.isNull() ? previous : pending)) continue;
      pending = std::move(frame);
      pendingTime = time;
    }
    if (pending.isNull() || core::mediaClockNow() < earliest) continue;
    if (pending == previous) {
      pending = QImage();
      continue;
    }
    previous = std::move(pending);
    pending = QImage();
    earliest = std::max(pendingTime, core::mediaClockNow()) + intervalSeconds;
    if (onFrame) onFrame(previous, pendingTime);
  }
}

}  // namespace rollagram::platform::wayland
