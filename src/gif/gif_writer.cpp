#include "gif/gif_writer.h"

#include <gif_lib.h>
#include <unistd.h>

#include <QRect>
#include <cerrno>
#include <memory>

namespace rollagram::gif {

namespace {

int writeToFd(GifFileType* gif, const GifByteType* data, int length) {
  const int fd = *static_cast<int*>(gif->UserData);
  int written = 0;
  while (written < length) {
    const ssize_t n = ::write(fd, data + written, static_cast<size_t>(length - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<int>(n);
  }
  return written;
}

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColorMap = std::unique_ptr<ColorMapObject, MapDeleter>;

// GIF colour tables hold a power of two of entries; the unused tail is black. One entry past the
// palette is always there, for the transparent index.
ColorMap colorMap(const std::vector<PaletteColor>& palette) {
  const int bits = std::max(1, GifBitSize(static_cast<int>(palette.size()) + 1));
  std::vector<GifColorType> colors(static_cast<std::size_t>(1) << bits, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < palette.size(); ++i) colors[i] = GifColorType{palette[i].r, palette[i].g, palette[i].b};
  return ColorMap(GifMakeMapObject(static_cast<int>(colors.size()), colors.data()));
}

bool putLoopForever(GifFileType* gif) {
  static const char kApplication[] = "NETSCAPE2.0";
  const GifByteType loop[3] = {1, 0, 0};  // sub-block 1: loop count 0 = for ever
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, kApplication) == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool putFrameControl(GifFileType* gif, int delayCentiseconds, int transparentIndex) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = std::clamp(delayCentiseconds, 0, 0xffff);
  control.TransparentColor = transparentIndex;
  GifByteType bytes[4];
  const size_t length = EGifGCBToExtension(&control, bytes);
  return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), bytes) == GIF_OK;
}

// The bounding box of the pixels whose shown colour changes from `shown` to `next`. A frame
// identical to the one before still needs a pixel to carry its delay.
QRect changedArea(const std::vector<PaletteColor>& shown, const IndexedFrame& next, int width, int height) {
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      if (shown[row + x] == next.palette[next.indexes[row + x]]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return QRect(0, 0, 1, 1);
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool writeFrames(GifFileType* gif, const IndexedAnimation& animation, const std::vector<int>& delays,
                 bool onlyChangedArea) {
  const int width = animation.width;
  const int height = animation.height;
  const std::vector<PaletteColor>& global = animation.frames.front().palette;
  ColorMap globalMap = colorMap(global);
  if (!globalMap) return false;
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, width, height, 8, 0, globalMap.get()) != GIF_OK) return false;
  if (!putLoopForever(gif)) return false;

  std::vector<PaletteColor> shown(static_cast<std::size_t>(width) * height);
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (std::size_t i = 0; i < animation.frames.size(); ++i) {
    const IndexedFrame& frame = animation.frames[i];
    const QRect area = i > 0 && onlyChangedArea ? changedArea(shown, frame, width, height) : QRect(0, 0, width, height);
    ColorMap localMap;
    if (frame.palette != global) {
      localMap = colorMap(frame.palette);
      if (!localMap) return false;
    }
    // Inside the changed area, pixels that keep their colour are transparent: the frame below
    // shows the same colour there, and long runs of one index compress far better.
    const bool seeThrough = i > 0 && onlyChangedArea && frame.palette.size() < 256;
    const int transparent = seeThrough ? static_cast<int>(frame.palette.size()) : NO_TRANSPARENT_COLOR;
    if (!putFrameControl(gif, i < delays.size() ? delays[i] : 0, transparent)) return false;
    if (EGifPutImageDesc(gif, area.x(), area.y(), area.width(), area.height(), false, localMap.get()) != GIF_OK) {
      return false;
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
      const std::size_t start = static_cast<std::size_t>(y) * width + area.x();
      for (int x = 0; x < area.width(); ++x) {
        const std::uint8_t index = frame.indexes[start + x];
        line[x] = seeThrough && shown[start + x] == frame.palette[index] ? transparent : index;
      }
      if (EGifPutLine(gif, line.data(), area.width()) != GIF_OK) return false;
    }
    for (std::size_t p = 0; p < shown.size(); ++p) shown[p] = frame.palette[frame.indexes[p]];
  }
  return true;
}

}  // namespace

bool writeGIF(int fd, const IndexedAnimation& animation, const std::vector<int>& delaysCentiseconds,
              bool onlyChangedArea) {
  if (animation.frames.empty() || animation.width <= 0 || animation.height <= 0) return false;
  int descriptor = fd;
  int error = 0;
  GifFileType* gif = EGifOpen(&descriptor, writeToFd, &error);
  if (!gif) return false;
  const bool written = writeFrames(gif, animation, delaysCentiseconds, onlyChangedArea);
  // Closing writes the trailer; it must run even after a failure to free giflib's state.
  const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
  return written && closed;
}

}  // namespace rollagram::gif
