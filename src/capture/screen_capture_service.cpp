#include "capture/screen_capture_service.h"

#include "capture/coordinates.h"
#include "core/log.h"
#include "core/texts.h"

namespace rollagram::capture {

namespace {

std::string describeDisplay(const platform::DisplayInfo& display, double scale) {
  const QRectF frame(display.frame.x() / scale, display.frame.y() / scale, display.frame.width() / scale,
                     display.frame.height() / scale);
  return std::to_string(static_cast<int>(frame.width())) + "x" + std::to_string(static_cast<int>(frame.height())) +
         " id=" + std::to_string(display.id) + " frame=" + formatRect(frame);
}

std::string displaySize(const platform::DisplayInfo& display, double scale) {
  return std::to_string(static_cast<int>(display.frame.width() / scale)) + "x" +
         std::to_string(static_cast<int>(display.frame.height() / scale));
}

}  // namespace

ScreenCaptureService::ScreenCaptureService(platform::Platform& platform, core::Scheduler& scheduler,
                                           DebugLogFile debugLog)
    : platform_(platform), scheduler_(scheduler), debugLog_(std::move(debugLog)) {}

ScreenCaptureService::~ScreenCaptureService() {
  receiver_.reset();
  if (stream_) stream_->stop();
}

std::optional<platform::PlatformError> ScreenCaptureService::startStream(const QRectF& region, int fps,
                                                                         FrameCallback onFrame, ErrorCallback onError) {
  // A second start replaces the first stream rather than leaving it running unowned.
  if (stream_) {
    stream_->stop();
    stream_.reset();
  }
  receiver_ = std::make_shared<Receiver>(Receiver{std::move(onFrame), std::move(onError)});

  if (!platform_.permissions().canCaptureScreen()) {
    return platform::PlatformError{platform::PlatformError::Kind::unavailable, kErrorDomain, -2,
                                   platform_.permissions().missingDescription()};
  }

  auto& windowSystem = platform_.windowSystem();
  const ScreenGeometry geometry = ScreenGeometry::of(windowSystem);
  const std::vector<platform::DisplayInfo> displays = windowSystem.displays();

  std::string list = "[";
  for (std::size_t i = 0; i < displays.size(); ++i) {
    if (i > 0) list += ", ";
    list += "\"" + describeDisplay(displays[i], geometry.scale) + "\"";
  }
  list += "]";
  debugLog_.write("displays: " + list);

  const QPoint pointer = windowSystem.pointerLocation();
  const auto chosen = chooseDisplay(displays, pointer);
  if (!chosen) {
    return platform::PlatformError{platform::PlatformError::Kind::noDisplay, kErrorDomain, -1,
                                   core::L("capture.noDisplay")};
  }
  const platform::DisplayInfo& display = displays[*chosen];
  debugLog_.write("selected display: " + displaySize(display, geometry.scale) + ", mouse at " +
                  formatPoint(geometry.pixelsToPoint(pointer)));

  sourcePixels_ = geometry.toPixels(region);
  outputSize_ = sourcePixels_.size();
  debugLog_.write("selected display: " + displaySize(display, geometry.scale));
  debugLog_.write("region(NS): " + formatRect(region) +
                  " → flipped(CG): " + formatRect(geometry.toTopLeftPoints(region)));
  debugLog_.write("output size: " + std::to_string(outputSize_.width()) + "x" + std::to_string(outputSize_.height()));

  stream_ = platform_.createFrameStream();
  if (!stream_) {
    return platform::PlatformError{platform::PlatformError::Kind::unavailable, kErrorDomain, -3,
                                   QStringLiteral("no frame stream")};
  }
  std::weak_ptr<Receiver> weak = receiver_;
  core::Scheduler& scheduler = scheduler_;
  const QSize expected = outputSize_;
  auto frameArrived = [weak, &scheduler, expected](const QImage& frame, double time) {
    if (frame.isNull()) return;
    QImage image = frame.size() == expected ? frame.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                            : frame.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return;
    scheduler.post([weak, image = std::move(image), time] {
      if (auto receiver = weak.lock(); receiver && receiver->onFrame) receiver->onFrame(image, time);
    });
  };
  auto streamFailed = [weak, &scheduler](const platform::PlatformError& error) {
    scheduler.post([weak, error] {
      if (auto receiver = weak.lock(); receiver && receiver->onError) receiver->onError(error);
    });
  };
  if (auto error = stream_->start(sourcePixels_, fps, std::move(frameArrived), std::move(streamFailed))) {
    return error;
  }
  core::Log::out(core::format("[Capture] ✅ Stream started: %d×%dpt @ %dfps", static_cast<int>(region.width()),
                              static_cast<int>(region.height()), fps));
  return std::nullopt;
}

void ScreenCaptureService::stopStream() {
  if (stream_) {
    stream_->stop();
    stream_.reset();
  }
  receiver_.reset();
  core::Log::out("[Capture] Stream stopped");
}

}  // namespace rollagram::capture
