#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "core/memory.h"
#include "core/settings.h"
#include "stitch/stitch_layout.h"
#include "stitch/thresholds.h"

namespace rollagram::stitch {

namespace {

constexpr QRgb kSeparatorEdge = qRgb(90, 90, 90);
constexpr QRgb kSeparatorStripe = qRgb(255, 59, 48);
constexpr QRgb kSeparatorGap = qRgb(255, 255, 255);
constexpr int kStripePeriod = 16;

// A band of diagonal red stripes between dark edges: unmistakably not part of the content.
void drawSeparator(QImage& canvas, std::int64_t firstRow) {
  const int W = canvas.width();
  for (int i = 0; i < thresholds::kSeparatorRows; ++i) {
    const std::int64_t row = firstRow + i;
    if (row < 0 || row >= canvas.height()) continue;
    auto* px = reinterpret_cast<QRgb*>(canvas.scanLine(int(row)));
    const bool edge = i == 0 || i == thresholds::kSeparatorRows - 1;
    for (int x = 0; x < W; ++x) {
      px[x] = edge ? kSeparatorEdge : ((x + i) % kStripePeriod < kStripePeriod / 2 ? kSeparatorStripe : kSeparatorGap);
    }
  }
}

void drawDebugOverlay(QImage& canvas, const StitchLayout& layout) {
  QPainter painter(&canvas);
  // Text needs the font database of a GUI application; without one only the cut lines are drawn.
  const bool canDrawText = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(13);
  for (const StitchLayout::Cut& cut : layout.cuts) {
    const double rowY = double(cut.canvasRow);
    QPen pen(QColor::fromRgbF(1, 0, 0, 0.7), 2);
    pen.setDashPattern({10.0 / 2, 5.0 / 2});  // in units of the pen width: 10 on, 5 off
    painter.setPen(pen);
    painter.drawLine(QPointF(0, rowY), QPointF(canvas.width(), rowY));
    if (!canDrawText) continue;
    painter.setFont(font);
    painter.setPen(QColor(255, 59, 48));
    painter.drawText(QPointF(10, rowY - 3), QStringLiteral("F%1 off=%2 d=%3")
                                                .arg(cut.lowerFrame)
                                                .arg(static_cast<long long>(cut.lowerPosition))
                                                .arg(static_cast<long long>(cut.step)));
  }
}

// Rows of `width` pixels that fit into `maxBytes` (0: a share of the memory available now).
std::int64_t rowsThatFit(int width, std::int64_t maxBytes) {
  std::int64_t budget = maxBytes;
  if (budget <= 0) {
    const std::int64_t available = core::availableMemoryBytes();
    if (available <= 0) return std::numeric_limits<int>::max();
    budget = std::int64_t(double(available) * thresholds::kCanvasMemoryShare);
  }
  return std::min<std::int64_t>(budget / (std::int64_t(width) * 4), std::numeric_limits<int>::max());
}

}  // namespace

bool debugOverlayEnabled() {
  if (qgetenv("ROLLAGRAM_STITCH_DEBUG") == "1") return true;
  return core::Settings::shared().stitchDebug();
}

Canvas drawLayout(const std::vector<QImage>& frames, const StitchLayout& layout, std::int64_t maxBytes,
                  bool debugOverlay) {
  Canvas result;
  const int W = layout.width;
  if (W < 1 || layout.height < 1) return result;
  std::int64_t rows = std::min(layout.height, rowsThatFit(W, maxBytes));
  core::Log::system(core::format("[rollagram] canvas: %dx%lld, frames=%d", W, static_cast<long long>(layout.height),
                                 int(frames.size())));
  QImage canvas;
  // The budget is an estimate: if even that much cannot be had, keep halving.
  while (rows >= 1) {
    canvas = core::largeImage(W, int(rows), QImage::Format_ARGB32_Premultiplied);
    if (!canvas.isNull()) break;
    rows /= 2;
  }
  if (canvas.isNull()) return result;
  if (rows < layout.height) {
    result.omittedRows = layout.height - rows;
    core::Log::system(core::format("[rollagram] canvas cut to %lld of %lld rows: not enough memory",
                                   static_cast<long long>(rows), static_cast<long long>(layout.height)));
  }

  for (const StitchLayout::Piece& piece : layout.pieces) {
    const QImage& frame = frames[std::size_t(piece.frame)];
    for (int i = 0; i < piece.rows; ++i) {
      const std::int64_t row = piece.canvasRow + i;
      if (row >= rows) break;
      std::memcpy(canvas.scanLine(int(row)), frame.constScanLine(piece.sourceRow + i), std::size_t(W) * 4);
    }
  }
  for (std::int64_t separator : layout.separators) drawSeparator(canvas, separator);
  if (debugOverlay) drawDebugOverlay(canvas, layout);
  result.image = canvas;
  core::Log::system(core::format("[rollagram] done: %dx%d", canvas.width(), canvas.height()));
  return result;
}

}  // namespace rollagram::stitch
