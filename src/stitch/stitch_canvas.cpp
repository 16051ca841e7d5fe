#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "core/settings.h"
#include "stitch/image_matrix.h"
#include "stitch/stitch_steps.h"

// The canvas is laid out with y growing upward from its bottom edge (frame positions, cuts and the
// debug overlay are all computed that way); QImage rows count from the top, so every canvas y is
// turned into a row with canvasH − y at the moment of drawing.

namespace rollagram::stitch::steps {

namespace {

// Rows y … y + h − 1 of an image, at `width` pixels per row (scaled when the image is narrower or
// wider). Null when those rows do not exist.
QImage readRows(const QImage& image, std::int64_t y, int h, int width) {
  if (y < 0 || h < 1 || image.height() < y + h) return {};
  const QImage argb = premultipliedArgb(image);
  QImage rows(argb.constScanLine(int(y)), argb.width(), h, argb.bytesPerLine(), argb.format());
  if (rows.width() == width) return rows;
  return premultipliedArgb(rows.scaled(width, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

std::int64_t rowDifference(const uchar* a, const uchar* b, int bytes) {
  std::int64_t sum = 0;
  for (int x = 0; x < bytes; ++x) sum += std::abs(int(a[x]) - int(b[x]));
  return sum;
}

using RowRange = std::pair<std::int64_t, std::int64_t>;  // canvas rows [first, end), counted from the top

// Canvas rows that `image` shows when its bottom edge sits at canvas y `y` and everything below
// `cut` (canvas y, upward) is clipped away.
RowRange visibleRows(std::int64_t canvasH, std::int64_t y, std::int64_t cut, int imageH) {
  const std::int64_t imageTop = canvasH - y - imageH;  // canvas row of the image's top row
  return {std::max<std::int64_t>(0, imageTop), std::min({canvasH - cut, imageTop + imageH, canvasH})};
}

// The parts of `range` outside the sorted, disjoint `covered` ranges.
std::vector<RowRange> uncoveredParts(RowRange range, const std::vector<RowRange>& covered) {
  std::vector<RowRange> parts;
  std::int64_t from = range.first;
  for (const RowRange& c : covered) {
    if (c.second <= from) continue;
    if (c.first >= range.second) break;
    if (c.first > from) parts.push_back({from, c.first});
    from = std::max(from, c.second);
  }
  if (from < range.second) parts.push_back({from, range.second});
  return parts;
}

void addCovered(RowRange range, std::vector<RowRange>& covered) {
  if (range.first >= range.second) return;
  covered.push_back(range);
  std::sort(covered.begin(), covered.end());
  std::vector<RowRange> merged;
  for (const RowRange& c : covered) {
    if (!merged.empty() && c.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, c.second);
    } else {
      merged.push_back(c);
    }
  }
  covered = std::move(merged);
}

// Copies canvas rows `rows` from `image`, whose bottom edge sits at canvas y `y`.
void copyRows(QImage& canvas, const QImage& image, std::int64_t y, int imageH, RowRange rows) {
  const int W = canvas.width();
  QImage source = premultipliedArgb(image);
  if (source.isNull() || imageH < 1 || rows.first >= rows.second) return;
  if (source.width() != W || source.height() != imageH) {
    source = premultipliedArgb(source.scaled(W, imageH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (source.isNull()) return;
  }
  const std::int64_t imageTop = std::int64_t(canvas.height()) - y - imageH;
  for (std::int64_t row = rows.first; row < rows.second; ++row)
    std::memcpy(canvas.scanLine(int(row)), source.constScanLine(int(row - imageTop)), size_t(W) * 4);
}

void drawDebugOverlay(QImage& canvas, const std::vector<MeasuredFrame>& measured,
                      const std::vector<std::int64_t>& cuts) {
  const int canvasH = canvas.height();
  const int W = canvas.width();
  QPainter painter(&canvas);
  // Text needs the font database of a GUI application; without one only the cut lines are drawn.
  const bool canDrawText = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(13);
  for (size_t j = 1; j < measured.size(); ++j) {
    const double rowY = double(canvasH) - double(cuts[j - 1]);
    QPen pen(QColor::fromRgbF(1, 0, 0, 0.7), 2);
    pen.setDashPattern({10.0 / 2, 5.0 / 2});  // in units of the pen width: 10 on, 5 off
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.drawLine(QPointF(0, rowY), QPointF(W, rowY));
    if (!canDrawText) continue;
    const auto offset = static_cast<long long>(measured[j].measuredOffset);
    const auto delta = static_cast<long long>(measured[j].measuredOffset - measured[j - 1].measuredOffset);
    painter.setFont(font);
    painter.setPen(QColor(255, 59, 48));
    painter.drawText(QPointF(10, rowY - 3), QStringLiteral("F%1 off=%2 d=%3").arg(j).arg(offset).arg(delta));
  }
}

}  // namespace

std::vector<int> overlaps(const std::vector<MeasuredFrame>& measured, int frameH, const StitchingConfig& config,
                          bool exactSmallSteps) {
  std::vector<int> result;
  for (size_t k = 0; k + 1 < measured.size(); ++k) {
    const double delta = std::trunc(measured[k + 1].measuredOffset - measured[k].measuredOffset);
    double overlap = double(frameH) - delta;
    if (!exactSmallSteps || delta < 1) overlap = std::min(overlap, double(frameH) - 80);
    if (overlap < config.minOverlapPixels + 1) overlap = config.minOverlapPixels;
    result.push_back(int(overlap));
  }
  return result;
}

std::int64_t refinedCut(const QImage& upper, const QImage& lower, std::int64_t upperY, std::int64_t lowerY, int overlap,
                        int imageH, int canvasWidth) {
  const int band = std::min(overlap / 2, 24);
  const std::int64_t d = upperY - lowerY;
  if (band < 1 || d < 0 || band + 1 >= imageH || std::int64_t(imageH) - band - 1 - d < 0) return upperY;
  const int e = imageH - band - 1;
  const QImage a = readRows(upper, e, band + 1, canvasWidth);
  const QImage b = readRows(lower, e - d, band + 1, canvasWidth);
  if (a.isNull() || b.isNull()) return upperY;
  std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
  int kept = 0;
  for (int i = 0; i <= band; ++i) {
    const std::int64_t diff = rowDifference(a.constScanLine(i), b.constScanLine(i), canvasWidth * 4);
    if (diff < smallest) {
      smallest = diff;
      kept = i;
    }
    if (diff == 0) break;
  }
  return upperY + kept;
}

bool debugOverlayEnabled() {
  if (qgetenv("ROLLAGRAM_STITCH_DEBUG") == "1") return true;
  return core::Settings::shared().stitchDebug();
}

QImage drawCanvas(const std::vector<MeasuredFrame>& measured, int frameH, const StitchingConfig& config,
                  bool debugOverlay, int footerRows, bool exactSmallSteps) {
  if (measured.empty()) return {};
  const QImage& first = measured.front().image;
  const int imageH = first.height();
  const int W = first.width();
  const size_t n = measured.size();
  const std::vector<int> overlap = overlaps(measured, frameH, config, exactSmallSteps);
  std::int64_t canvasH = frameH;
  for (const int o : overlap) canvasH += frameH - o;
  if (canvasH > config.maxCanvasHeight) canvasH = config.maxCanvasHeight;
  if (canvasH < 1) return first;

  core::Log::system(core::format("[rollagram] canvas: %dx%d, frames=%d", W, int(canvasH), int(n)));
  QImage canvas(W, int(canvasH), QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) return {};

  std::vector<std::int64_t> ys(n, 0), cuts(n, 0);
  std::int64_t y = 0;
  for (size_t k = n; k-- > 0;) {
    ys[k] = y;
    cuts[k] =
        k == n - 1 ? y : refinedCut(measured[k].image, measured[k + 1].image, ys[k], ys[k + 1], overlap[k], imageH, W);
    // A footer fixed at the bottom of every frame would hide the rows the next frame shows
    // there: only the last frame keeps its footer.
    if (k != n - 1 && footerRows > 0) cuts[k] = std::max<std::int64_t>(cuts[k], ys[k] + footerRows);
    core::Log::system(core::format("[rollagram] draw[%d] y=%.0f cut=%.0f offset=%.1f", int(k), double(ys[k]),
                                   double(cuts[k]), measured[k].measuredOffset));
    if (k > 0) y += frameH - overlap[k - 1];
  }

  // Frames are laid over each other from the last to the first, so each canvas row ends up with
  // the earliest frame that reaches it. Copying only those rows, once each, gives the same pixels
  // as painting every frame in turn, at a fraction of the copying; rows no frame reaches keep the
  // background (0.95 gray).
  std::vector<RowRange> covered;
  for (size_t k = 0; k < n; ++k) {
    const RowRange rows = visibleRows(canvasH, ys[k], cuts[k], imageH);
    if (rows.first >= rows.second || measured[k].image.isNull() || imageH < 1) continue;
    for (const RowRange& part : uncoveredParts(rows, covered)) copyRows(canvas, measured[k].image, ys[k], imageH, part);
    addCovered(rows, covered);
  }
  const QRgb background = qRgb(242, 242, 242);
  for (const RowRange& part : uncoveredParts({0, canvasH}, covered)) {
    for (std::int64_t row = part.first; row < part.second; ++row)
      std::fill_n(reinterpret_cast<QRgb*>(canvas.scanLine(int(row))), W, background);
  }
  if (debugOverlay) drawDebugOverlay(canvas, measured, cuts);
  core::Log::system(core::format("[rollagram] done: %dx%d", canvas.width(), canvas.height()));
  return canvas;
}

}  // namespace rollagram::stitch::steps
