#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

namespace rollagram::core {

// The row filters the encoder may pick from for each row (libpng's adaptive choice among them).
enum class PngFilters { none, sub, up, paeth, fast, all };
// zlib's match-finding strategy: `standard` finds any repeat, `filtered` favours the short ones
// that filtered rows leave, `rle` only runs of the previous byte.
enum class ZlibStrategy { standard, filtered, rle };

// The defaults are libpng's own, which Qt's writer uses.
struct PngSettings {
  int zlibLevel = 6;  // 0 (stored) … 9
  PngFilters filters = PngFilters::all;
  ZlibStrategy strategy = ZlibStrategy::filtered;
};

// What every PNG the program writes uses (saved files, standard output, clipboard, drag-out,
// history thumbnails): chosen for screen content (text, flat colours, some pictures) by
// bench/app/png_codec_bench.cpp, where the sizes and times of the alternatives are measured.
PngSettings screenContentPng();

// Writes `image` as an 8-bit PNG: RGB when it has no alpha channel, RGBA otherwise, with its pixel
// density when it has one. False (with the reason in `error`) when the image is null or the
// device does not take every byte.
bool writePng(const QImage& image, QIODevice& device, QString& error, const PngSettings& settings = screenContentPng());
// The PNG bytes of `image`; empty when it cannot be made.
QByteArray pngBytes(const QImage& image, const PngSettings& settings = screenContentPng());

}  // namespace rollagram::core
