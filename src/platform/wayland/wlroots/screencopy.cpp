#include "platform/wayland/wlroots/screencopy.h"

#include <wayland-client.h>

#include <QPainter>

#include "platform/wayland/connection.h"
#include "platform/wayland/shm_image.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace rollagram::platform::wayland {

namespace {

PlatformError copyError(PlatformError::Kind kind, int code, const QString& message) {
  return PlatformError{kind, QStringLiteral("WlrScreencopy"), code, message};
}

// What the compositor said about one frame.
struct FrameState {
  std::uint32_t format = 0;
  QSize size;
  int stride = 0;
  bool haveShm = false;
  bool buffersListed = false;  // buffer_done, or the shm buffer event before version 3
  bool yInvert = false;
  bool ready = false;
  bool failed = false;
};

void onBuffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
              uint32_t stride) {
  auto* state = static_cast<FrameState*>(data);
  state->format = format;
  state->size = QSize(static_cast<int>(width), static_cast<int>(height));
  state->stride = static_cast<int>(stride);
  state->haveShm = true;
}
void onFlags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
  static_cast<FrameState*>(data)->yInvert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void onReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
  static_cast<FrameState*>(data)->ready = true;
}
void onFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->failed = true; }
void onDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void onBufferDone(void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->buffersListed = true; }

const zwlr_screencopy_frame_v1_listener kFrameListener = {onBuffer, onFlags,  onReady,     onFailed,
                                                          onDamage, onDmabuf, onBufferDone};

}  // namespace

Screencopy::Screencopy(Connection& connection) : connection_(connection) {}

Screencopy::~Screencopy() = default;

std::optional<PlatformError> Screencopy::unsupported(const Output& output) {
  if (output.transform != WL_OUTPUT_TRANSFORM_NORMAL) {
    return copyError(PlatformError::Kind::unavailable, -20,
                     QStringLiteral("output %1 is rotated or flipped; captures need it upright").arg(output.name));
  }
  if (output.scale != 1) {
    return copyError(
        PlatformError::Kind::unavailable, -21,
        QStringLiteral("output %1 is scaled by %2; captures need scale 1").arg(output.name).arg(output.scale));
  }
  return std::nullopt;
}

Screencopy::Result Screencopy::copy(const Output& output, QRect part, bool waitForDamage, int stopFd) {
  Result result;
  if (connection_.screencopy() == nullptr) {
    result.error = copyError(PlatformError::Kind::unavailable, -1,
                             QStringLiteral("the compositor offers no wlr-screencopy (not a wlroots compositor?)"));
    return result;
  }
  if (auto problem = unsupported(output)) {
    result.error = problem;
    return result;
  }
  const QRect local = part.translated(-output.logical.topLeft());
  FrameState state;
  zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output_region(
      connection_.screencopy(), 0, output.output, local.x(), local.y(), local.width(), local.height());
  zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &state);
  const bool listsBuffers = connection_.screencopyVersion() >= 3;
  auto finish = [&](bool dispatched) {
    zwlr_screencopy_frame_v1_destroy(frame);
    if (!dispatched && !result.error) {
      if (connection_.isLost()) {
        result.error = copyError(PlatformError::Kind::connectionLost, -2,
                                 QStringLiteral("the Wayland compositor closed the connection"));
      } else {
        result.stopped = true;
      }
    }
    return result;
  };
  const bool listed = connection_.dispatchUntil(
      [&] { return state.failed || (listsBuffers ? state.buffersListed : state.haveShm); }, -1, stopFd);
  if (!listed) return finish(false);
  if (state.failed || !state.haveShm) {
    result.error = copyError(PlatformError::Kind::failed, -3, QStringLiteral("the compositor refused the screen copy"));
    return finish(true);
  }
  if (!isReadableShmFormat(state.format)) {
    result.error = copyError(PlatformError::Kind::unavailable, -4,
                             QStringLiteral("screen copies come in pixel format 0x%1, which we cannot read")
                                 .arg(state.format, 8, 16, QLatin1Char('0')));
    return finish(true);
  }
  if (!buffer_ || !buffer_->fits(state.format, state.size, state.stride)) {
    buffer_.reset();
    buffer_ = ShmBuffer::create(connection_.shm(), state.format, state.size, state.stride);
    if (!buffer_) {
      result.error = copyError(PlatformError::Kind::failed, -5, QStringLiteral("no shared memory for the screen copy"));
      return finish(true);
    }
  }
  if (waitForDamage && connection_.screencopyVersion() >= 2) {
    zwlr_screencopy_frame_v1_copy_with_damage(frame, buffer_->buffer());
  } else {
    zwlr_screencopy_frame_v1_copy(frame, buffer_->buffer());
  }
  if (!connection_.dispatchUntil([&] { return state.ready || state.failed; }, -1, stopFd)) return finish(false);
  if (state.failed) {
    result.error = copyError(PlatformError::Kind::failed, -6, QStringLiteral("the screen copy failed"));
    return finish(true);
  }
  result.image = imageFromShm(buffer_->data(), state.format, state.size, state.stride, state.yInvert);
  if (result.image.size() != part.size()) {
    result.image = QImage();
    result.error = copyError(PlatformError::Kind::failed, -7,
                             QStringLiteral("the compositor copied %1×%2 pixels for a %3×%4 region")
                                 .arg(state.size.width())
                                 .arg(state.size.height())
                                 .arg(part.width())
                                 .arg(part.height()));
  }
  return finish(true);
}

Screencopy::Result copyRegion(Connection& connection, Screencopy& screencopy, QRect region) {
  Screencopy::Result result;
  std::vector<std::pair<QRect, const Output*>> parts;
  for (const auto& output : connection.outputs()) {
    const QRect part = region.intersected(output->logical);
    if (!part.isEmpty()) parts.emplace_back(part, output.get());
  }
  if (parts.empty()) {
    result.error = PlatformError{PlatformError::Kind::failed, QStringLiteral("WlrScreencopy"), -8,
                                 QStringLiteral("the region lies off the screen")};
    return result;
  }
  // The usual case, one output covering the whole region, needs no composing.
  if (parts.size() == 1 && parts.front().first == region) return screencopy.copy(*parts.front().second, region, false);
  QImage whole(region.size(), QImage::Format_ARGB32_Premultiplied);
  whole.fill(0xff000000u);
  QPainter painter(&whole);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (const auto& [part, output] : parts) {
    Screencopy::Result piece = screencopy.copy(*output, part, false);
    if (!piece.image.isNull()) {
      painter.drawImage(part.topLeft() - region.topLeft(), piece.image);
      continue;
    }
    painter.end();
    return piece;
  }
  painter.end();
  result.image = whole;
  return result;
}

}  // namespace rollagram::platform::wayland
