#include "gif/gif_reader.h"

#include <gif_lib.h>

#include <QFile>
#include <cstring>

namespace rollagram::testing {

namespace {

std::optional<int> loopCountOf(const SavedImage& image) {
  for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& block = image.ExtensionBlocks[i];
    if (block.Function != APPLICATION_EXT_FUNC_CODE || block.ByteCount != 11 ||
        std::memcmp(block.Bytes, "NETSCAPE2.0", 11) != 0) {
      continue;
    }
    const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
    if (data.ByteCount >= 3 && data.Bytes[0] == 1) return data.Bytes[1] | (data.Bytes[2] << 8);
  }
  return std::nullopt;
}

}  // namespace

std::optional<DecodedGIF> readGIF(const QString& path) {
  DecodedGIF result;
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    result.signature = file.read(6);
  }
  int error = 0;
  GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
  if (!gif) return std::nullopt;
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount == 0) {
    DGifCloseFile(gif, &error);
    return std::nullopt;
  }
  result.screen = QSize(gif->SWidth, gif->SHeight);
  result.loopCount = loopCountOf(gif->SavedImages[0]);
  QImage canvas(result.screen, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  bool ok = true;
  for (int i = 0; i < gif->ImageCount && ok; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    result.delays.push_back(control.DelayTime);
    result.disposals.push_back(control.DisposalMode);
    result.transparentIndexes.push_back(control.TransparentColor);
    const GifImageDesc& desc = image.ImageDesc;
    const QRect rect(desc.Left, desc.Top, desc.Width, desc.Height);
    result.rects.push_back(rect);
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !QRect(QPoint(0, 0), result.screen).contains(rect)) {
      ok = false;
      break;
    }
    const QImage before = canvas.copy();
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const int index = image.RasterBits[y * desc.Width + x];
        if (index == control.TransparentColor) continue;
        if (index >= map->ColorCount) {
          ok = false;
          continue;
        }
        const GifColorType c = map->Colors[index];
        canvas.setPixel(desc.Left + x, desc.Top + y, qRgb(c.Red, c.Green, c.Blue));
      }
    }
    result.shown.push_back(canvas.copy());
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) canvas.setPixel(x, y, qRgb(0, 0, 0));
      }
    } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = before;
    }
  }
  DGifCloseFile(gif, &error);
  if (!ok) return std::nullopt;
  return result;
}

}  // namespace rollagram::testing
