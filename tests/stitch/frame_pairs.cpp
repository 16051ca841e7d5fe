#include "frame_pairs.h"

#include <QPainter>
#include <random>

#include "support/document_fixture.h"

namespace rollagram::stitch::testing {

using support::Document;
using support::DocumentOptions;
using support::Theme;

namespace {

QImage stripes(int width, int height, int period, int shift) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    const bool dark = ((y + shift) / (period / 2)) % 2 == 0;
    image.scanLine(y);
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = dark ? qRgb(40, 40, 40) : qRgb(230, 230, 230);
  }
  return image;
}

QImage noise(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = qRgb(random() & 255, random() & 255, random() & 255);
  }
  return image;
}

QImage shiftedUp(const QImage& tall, int offset, int height) { return tall.copy(0, offset, tall.width(), height); }

}  // namespace

QImage solid(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

FramePair documentPair(int width, int height, double deviceScale, int trueOffset, int prediction, unsigned seed) {
  DocumentOptions options;
  options.widthPoints = int(width / deviceScale);
  options.minHeightPoints = int((height + trueOffset + 400) / deviceScale) + 200;
  options.deviceScale = deviceScale;
  options.seed = seed;
  const Document doc = Document::render(options);
  const int start = 200;
  return {"document", doc.frame(height, start), doc.frame(height, start + trueOffset), trueOffset, prediction};
}

std::vector<FramePair> realLookingPairs() {
  std::vector<FramePair> pairs;
  auto add = [&](std::string name, FramePair pair) {
    pair.name = std::move(name);
    pairs.push_back(std::move(pair));
  };
  add("document, well predicted", documentPair(800, 600, 1.0, 240, 236));
  add("document, prediction far off", documentPair(800, 600, 1.0, 320, 60, 2));
  add("document, best at window edge", documentPair(800, 600, 1.0, 130, 100, 3));
  add("HiDPI document", documentPair(1000, 700, 2.0, 300, 290, 4));
  add("table of identical rows, odd width", documentPair(1001, 500, 1.0, 150, 150, 5));
  {
    DocumentOptions options;
    options.widthPoints = 700;
    options.minHeightPoints = 1800;
    options.theme = Theme::dark;
    options.headerPoints = 60;
    options.scrollbar = true;
    options.seed = 6;
    const Document doc = Document::render(options);
    add("dark document with header and scrollbar", {"", doc.frame(500, 100), doc.frame(500, 280), 180, 170});
  }
  {
    const FramePair doc = documentPair(640, 480, 1.0, 200, 200, 7);
    add("identical frames", {"", doc.earlier, doc.earlier, 0, 200});
    QImage blink = doc.earlier.copy();
    QPainter(&blink).fillRect(20, 440, 8, 18, Qt::black);  // a caret below the compared band
    add("near-static: caret blinks", {"", doc.earlier, blink, 0, 120});
    QImage small = doc.earlier.copy();
    {
      QPainter painter(&small);
      painter.fillRect(100, 100, 60, 60, Qt::red);  // a changed picture inside the band
    }
    add("near-static: picture changed", {"", doc.earlier, small, 0, 150});
  }
  add("flat", {"", solid(640, 480, qRgb(250, 250, 250)), solid(640, 480, qRgb(250, 250, 250)), 0, 300});
  add("flat, slightly different",
      {"", solid(640, 480, qRgb(250, 250, 250)), solid(640, 480, qRgb(253, 250, 250)), 0, 300});
  add("repetitive stripes", {"", stripes(640, 480, 20, 0), stripes(640, 480, 20, 10), 10, 100});
  {
    const QImage tall = noise(333, 900, 8);
    add("noise, small move", {"", shiftedUp(tall, 0, 400), shiftedUp(tall, 25, 400), 25, 20});
    add("noise, large move", {"", shiftedUp(tall, 0, 400), shiftedUp(tall, 200, 400), 200, 40});
    add("noise, beyond the coarse reach", {"", shiftedUp(tall, 0, 400), shiftedUp(tall, 310, 400), 310, 40});
  }
  add("tiny frames", {"", solid(40, 8, qRgb(1, 2, 3)), solid(40, 8, qRgb(9, 9, 9)), 0, 30});
  return pairs;
}

}  // namespace rollagram::stitch::testing
