#include "support/document_fixture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace rollagram::support {
namespace {

constexpr int kScrollbarPoints = 12;
constexpr int kMarginPoints = 24;

struct Palette {
  QColor background, text, muted, codeBackground, codeText, border, tableHead, accent, headerBackground, headerText,
      sideBackground, sideText, sideSelected, track, thumb;
};

Palette paletteFor(Theme theme) {
  if (theme == Theme::dark) {
    return {QColor(30, 31, 34),    QColor(222, 224, 228), QColor(150, 154, 160), QColor(43, 45, 50),
            QColor(200, 220, 170), QColor(70, 73, 80),    QColor(52, 56, 64),    QColor(110, 160, 240),
            QColor(22, 23, 26),    QColor(235, 236, 240), QColor(36, 38, 42),    QColor(190, 192, 198),
            QColor(60, 80, 120),   QColor(40, 42, 46),    QColor(105, 108, 116)};
  }
  return {QColor(255, 255, 255), QColor(28, 30, 33),    QColor(100, 104, 110), QColor(244, 245, 247),
          QColor(60, 70, 110),   QColor(214, 217, 222), QColor(235, 238, 244), QColor(30, 100, 220),
          QColor(246, 247, 249), QColor(20, 22, 26),    QColor(250, 250, 251), QColor(60, 64, 70),
          QColor(220, 232, 252), QColor(240, 241, 243), QColor(176, 180, 186)};
}

// Qt can only lay out text with a QGuiApplication; tests that link plain gtest_main get one here.
void ensureGuiApplication() {
  if (QGuiApplication::instance() != nullptr) return;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "rollagram-test";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

QFont sansFont(int pixelSize, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

QFont monoFont(int pixelSize) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(pixelSize);
  return font;
}

// A fixed generator: std::mt19937's sequence is defined by the standard, unlike its distributions.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}
  // A range given upside down (min above max) means just its lower end.
  int between(int lo, int hi) {
    return hi <= lo ? lo : lo + static_cast<int>(engine_() % static_cast<std::uint32_t>(hi - lo + 1));
  }

 private:
  std::mt19937 engine_;
};

const QStringList& words() {
  static const QStringList list = QStringLiteral(
                                      "the frame region scroll content window capture offset pixel row image "
                                      "stitch measure column header table layout canvas border text line viewport "
                                      "document paragraph render height width point scale value list block "
                                      "shadow gradient colour theme light dark tall joined exact search band")
                                      .split(QLatin1Char(' '));
  return list;
}

QString sentence(Dice& dice, int wordCount) {
  QStringList out;
  for (int i = 0; i < wordCount; ++i) out << words()[dice.between(0, static_cast<int>(words().size()) - 1)];
  QString text = out.join(QLatin1Char(' '));
  text[0] = text[0].toUpper();
  return text + QLatin1Char('.');
}

// Paints blocks one below the other into the content image (in points; the painter scales).
class ContentPainter {
 public:
  ContentPainter(QPainter& painter, const Palette& palette, double width, Dice& dice, const DocumentOptions& options)
      : p_(painter), pal_(palette), width_(width), dice_(dice), options_(options) {}

  double paint(BlockKind kind, double y) {
    switch (kind) {
      case BlockKind::heading:
        return heading(y);
      case BlockKind::paragraph:
        return paragraph(y);
      case BlockKind::code:
        return code(y);
      case BlockKind::table:
        return table(y);
      case BlockKind::picture:
        return picture(y);
      case BlockKind::list:
        return list(y);
      case BlockKind::blank:
        return dice_.between(options_.minBlankPoints, options_.maxBlankPoints);
    }
    return 0;
  }

 private:
  QPainter& p_;
  const Palette& pal_;
  double width_;
  Dice& dice_;
  const DocumentOptions& options_;
  int headingNumber_ = 0;

  double textWidth() const { return width_ - 2 * kMarginPoints; }

  double heading(double y) {
    p_.setFont(sansFont(dice_.between(0, 2) == 0 ? 28 : 22, true));
    p_.setPen(pal_.text);
    QString title = QStringLiteral("%1. %2").arg(++headingNumber_).arg(sentence(dice_, dice_.between(2, 4)));
    title.chop(1);
    QRectF bounds;
    p_.drawText(QRectF(kMarginPoints, y + 18, textWidth(), 200), Qt::AlignLeft | Qt::AlignTop, title, &bounds);
    p_.fillRect(QRectF(kMarginPoints, bounds.bottom() + 6, textWidth(), 1), pal_.border);
    return bounds.bottom() + 20 - y;
  }

  double paragraph(double y) {
    QStringList sentences;
    for (int i = dice_.between(2, 6); i > 0; --i) sentences << sentence(dice_, dice_.between(6, 16));
    p_.setFont(sansFont(15));
    p_.setPen(pal_.text);
    QRectF bounds;
    p_.drawText(QRectF(kMarginPoints, y + 8, textWidth(), 2000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                sentences.join(QLatin1Char(' ')), &bounds);
    return bounds.bottom() + 14 - y;
  }

  double code(double y) {
    static const char* lines[] = {"for (int row = 0; row < rows; ++row) {",
                                  "    total += std::abs(a[row] - b[row]);",
                                  "}",
                                  "if (total < best) {",
                                  "    best = total;",
                                  "    bestOffset = offset;",
                                  "}",
                                  "    return value;",
                                  "// identical lines are common in code",
                                  "    return value;"};
    const int count = dice_.between(5, 12);
    const double lineHeight = 18;
    const QRectF box(kMarginPoints, y + 8, textWidth(), count * lineHeight + 20);
    p_.fillRect(box, pal_.codeBackground);
    p_.fillRect(QRectF(box.left(), box.top(), 3, box.height()), pal_.accent);
    p_.setFont(monoFont(13));
    p_.setPen(pal_.codeText);
    for (int i = 0; i < count; ++i) {
      const char* line = lines[dice_.between(0, static_cast<int>(std::size(lines)) - 1)];
      p_.drawText(QPointF(box.left() + 14, box.top() + 10 + lineHeight * i + 13), QString::fromLatin1(line));
    }
    return box.bottom() + 12 - y;
  }

  // Identical rows one after the other: the periodic content that makes overlap search ambiguous.
  double table(double y) {
    const double rowHeight = 26;
    const int rows = dice_.between(options_.minTableRows, options_.maxTableRows);
    const double left = kMarginPoints;
    const double columns[] = {0.0, 0.45, 0.7, 1.0};
    auto cellX = [&](int c) { return left + columns[c] * textWidth(); };
    double top = y + 10;
    p_.fillRect(QRectF(left, top, textWidth(), rowHeight), pal_.tableHead);
    const QString head[] = {QStringLiteral("Item"), QStringLiteral("Quantity"), QStringLiteral("Status")};
    const QString cells[] = {QStringLiteral("Widget frame"), QStringLiteral("12"), QStringLiteral("in stock")};
    for (int r = 0; r <= rows; ++r) {
      p_.setFont(sansFont(14, r == 0));
      p_.setPen(pal_.text);
      for (int c = 0; c < 3; ++c) {
        p_.drawText(QRectF(cellX(c) + 8, top, cellX(c + 1) - cellX(c) - 16, rowHeight),
                    Qt::AlignLeft | Qt::AlignVCenter, r == 0 ? head[c] : cells[c]);
      }
      p_.fillRect(QRectF(left, top + rowHeight - 1, textWidth(), 1), pal_.border);
      top += rowHeight;
    }
    for (int c = 0; c <= 3; ++c) p_.fillRect(QRectF(cellX(c) - (c == 3 ? 1 : 0), y + 10, 1, top - y - 10), pal_.border);
    return top + 14 - y;
  }

  double picture(double y) {
    const double height = dice_.between(160, 320);
    const QRectF box(kMarginPoints, y + 10, textWidth(), height);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor::fromHsv(dice_.between(0, 359), 120, 230));
    gradient.setColorAt(1, QColor::fromHsv(dice_.between(0, 359), 200, 120));
    p_.fillRect(box, gradient);
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing);
    p_.setClipRect(box);
    for (int i = dice_.between(3, 7); i > 0; --i) {
      QColor colour = QColor::fromHsv(dice_.between(0, 359), dice_.between(80, 255), dice_.between(120, 255));
      p_.setBrush(colour);
      p_.setPen(QPen(colour.darker(150), 2));
      const QPointF centre(box.left() + dice_.between(20, static_cast<int>(box.width()) - 20),
                           box.top() + dice_.between(20, static_cast<int>(height) - 20));
      const double r = dice_.between(12, 60);
      if (i % 2 == 0) {
        p_.drawEllipse(centre, r, r * 0.7);
      } else {
        p_.drawPolygon(QPolygonF({centre + QPointF(0, -r), centre + QPointF(r, r), centre + QPointF(-r, r * 0.6)}));
      }
    }
    p_.restore();
    p_.setFont(sansFont(12));
    p_.setPen(pal_.muted);
    p_.drawText(QPointF(box.left(), box.bottom() + 18), QStringLiteral("Figure: ") + sentence(dice_, 5));
    return box.bottom() + 30 - y;
  }

  double list(double y) {
    p_.setFont(sansFont(15));
    p_.setPen(pal_.text);
    double top = y + 6;
    for (int i = dice_.between(3, 7); i > 0; --i) {
      p_.setBrush(pal_.text);
      p_.setPen(Qt::NoPen);
      p_.drawEllipse(QPointF(kMarginPoints + 8, top + 11), 3, 3);
      p_.setPen(pal_.text);
      QRectF bounds;
      p_.drawText(QRectF(kMarginPoints + 22, top, textWidth() - 22, 400),
                  Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, sentence(dice_, dice_.between(4, 14)), &bounds);
      top = bounds.bottom() + 6;
    }
    return top + 8 - y;
  }
};

QImage newImage(int width, int height, double scale, const QColor& fill) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  image.setDevicePixelRatio(scale);
  return image;
}

int toPixels(double points, double scale) { return qRound(points * scale); }

// Copies `width` pixels of row `fromRow` of `from` (starting at column fromX) to row `toRow` of `to` at column toX.
void copyRow(const QImage& from, int fromRow, int fromX, QImage& to, int toRow, int toX, int width) {
  if (width <= 0) return;
  std::memcpy(to.scanLine(toRow) + toX * 4, from.constScanLine(fromRow) + fromX * 4, static_cast<size_t>(width) * 4);
}

}  // namespace

Document Document::render(const DocumentOptions& options) {
  ensureGuiApplication();
  Document doc;
  doc.options_ = options;
  const double scale = options.deviceScale;
  const Palette pal = paletteFor(options.theme);
  const int contentPoints = options.widthPoints - options.sideColumnPoints - (options.scrollbar ? kScrollbarPoints : 0);

  // Content: blocks until tall enough. The first round shows every kind once; later the seed decides.
  const int maxBlockPoints = 1200;
  QImage canvas = newImage(toPixels(contentPoints, scale), toPixels(options.minHeightPoints + maxBlockPoints, scale),
                           scale, pal.background);
  Dice dice(options.seed);
  double contentBottom = 0;
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);
    ContentPainter blocks(painter, pal, contentPoints, dice, options);
    const BlockKind firstRound[] = {BlockKind::heading,   BlockKind::paragraph, BlockKind::code, BlockKind::table,
                                    BlockKind::paragraph, BlockKind::picture,   BlockKind::list, BlockKind::blank};
    const BlockKind later[] = {BlockKind::heading, BlockKind::paragraph, BlockKind::paragraph, BlockKind::code,
                               BlockKind::table,   BlockKind::picture,   BlockKind::list,      BlockKind::blank};
    double y = 0;
    for (int i = 0; y < options.minHeightPoints; ++i) {
      const BlockKind kind = i < static_cast<int>(std::size(firstRound))
                                 ? firstRound[i]
                                 : later[dice.between(0, static_cast<int>(std::size(later)) - 1)];
      const double height = blocks.paint(kind, y);
      doc.blocks_.push_back({kind, toPixels(y, scale), toPixels(height, scale)});
      y += height;
    }
    contentBottom = y + kMarginPoints;
  }
  canvas = canvas.copy(0, 0, canvas.width(), toPixels(contentBottom, scale));
  canvas.setDevicePixelRatio(1.0);
  doc.content_ = canvas;

  const int width = toPixels(options.widthPoints, scale);
  if (options.headerPoints > 0) {
    QImage header = newImage(width, toPixels(options.headerPoints, scale), scale, pal.headerBackground);
    QPainter painter(&header);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = options.headerPoints;
    painter.fillRect(QRectF(0, h - 1, options.widthPoints, 1), pal.border);
    painter.setFont(sansFont(16, true));
    painter.setPen(pal.headerText);
    painter.drawText(QRectF(16, 0, options.widthPoints / 2.0, h), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Release notes — rollagram"));
    painter.setFont(sansFont(13));
    const QString buttons[] = {QStringLiteral("Share"), QStringLiteral("Edit"), QStringLiteral("Search")};
    double x = options.widthPoints - 16;
    for (const QString& label : buttons) {
      const double w = 64;
      x -= w;
      const QRectF button(x, h / 2 - 13, w - 8, 26);
      painter.setPen(pal.border);
      painter.setBrush(pal.background);
      painter.drawRoundedRect(button, 5, 5);
      painter.setPen(pal.headerText);
      painter.drawText(button, Qt::AlignCenter, label);
    }
    painter.end();
    header.setDevicePixelRatio(1.0);
    doc.header_ = header;
  }

  if (options.sideColumnPoints > 0) {
    const int heightPoints = static_cast<int>(doc.content_.height() / scale) + 1;
    QImage side =
        newImage(toPixels(options.sideColumnPoints, scale), toPixels(heightPoints, scale), scale, pal.sideBackground);
    QPainter painter(&side);
    const double w = options.sideColumnPoints;
    painter.fillRect(QRectF(w - 1, 0, 1, heightPoints), pal.border);
    painter.setFont(sansFont(14));
    const QString items[] = {QStringLiteral("Overview"),  QStringLiteral("Install"), QStringLiteral("Capture"),
                             QStringLiteral("Stitching"), QStringLiteral("Editor"),  QStringLiteral("Shortcuts"),
                             QStringLiteral("Settings"),  QStringLiteral("History")};
    for (int i = 0; i < static_cast<int>(std::size(items)) && i * 30 + 16 < heightPoints; ++i) {
      const QRectF row(8, 12 + i * 30, w - 16, 26);
      if (i == 3) painter.fillRect(row, pal.sideSelected);
      painter.setPen(pal.sideText);
      painter.drawText(row.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, items[i]);
    }
    painter.end();
    side.setDevicePixelRatio(1.0);
    doc.sideColumn_ = side;
  }
  return doc;
}

int Document::frameWidth() const { return toPixels(options_.widthPoints, options_.deviceScale); }

int Document::sideColumnWidth() const { return sideColumn_.isNull() ? 0 : sideColumn_.width(); }

int Document::scrollbarWidth() const {
  return options_.scrollbar ? toPixels(kScrollbarPoints, options_.deviceScale) : 0;
}

QColor Document::background() const { return paletteFor(options_.theme).background; }

QRect Document::contentRect(int viewportHeight) const {
  return QRect(sideColumnWidth(), headerHeight(), content_.width(), viewportHeight - headerHeight());
}

int Document::maxOffset(int viewportHeight) const { return content_.height() - (viewportHeight - headerHeight()); }

void Document::drawScrollbar(QImage& frame, int viewportHeight, int offset) const {
  const int width = scrollbarWidth();
  if (width == 0) return;
  const Palette pal = paletteFor(options_.theme);
  const int left = frame.width() - width;
  const int top = headerHeight();
  const int track = viewportHeight - top;
  const int visible = track;
  const int inset = std::max(1, width / 4);
  const int thumb = std::max(toPixels(20, options_.deviceScale),
                             static_cast<int>(static_cast<long long>(track) * visible / content_.height()));
  const int range = std::max(1, maxOffset(viewportHeight));
  const int thumbTop = top + static_cast<int>((static_cast<long long>(track - thumb) * offset + range / 2) / range);
  const QRgb trackColour = pal.track.rgba();
  const QRgb thumbColour = pal.thumb.rgba();
  for (int y = top; y < viewportHeight; ++y) {
    auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
    const bool inThumb = y >= thumbTop && y < thumbTop + thumb;
    for (int x = left; x < frame.width(); ++x) {
      line[x] = inThumb && x >= left + inset && x < frame.width() - inset ? thumbColour : trackColour;
    }
  }
}

QImage Document::frame(int viewportHeight, int offset) const {
  if (viewportHeight <= headerHeight() || offset < 0 || offset > maxOffset(viewportHeight)) return {};
  QImage out(frameWidth(), viewportHeight, QImage::Format_ARGB32_Premultiplied);
  const int header = headerHeight();
  const int side = sideColumnWidth();
  for (int y = 0; y < header; ++y) copyRow(header_, y, 0, out, y, 0, out.width());
  for (int y = header; y < viewportHeight; ++y) {
    copyRow(sideColumn_, y - header, 0, out, y, 0, side);
    copyRow(content_, offset + y - header, 0, out, y, side, content_.width());
  }
  drawScrollbar(out, viewportHeight, offset);
  return out;
}

std::vector<QImage> Document::frames(int viewportHeight, const std::vector<int>& offsets) const {
  std::vector<QImage> out;
  out.reserve(offsets.size());
  for (int offset : offsets) out.push_back(frame(viewportHeight, offset));
  return out;
}

QImage Document::expectedStitch(int viewportHeight, const std::vector<int>& offsets) const {
  if (offsets.empty() || !std::is_sorted(offsets.begin(), offsets.end())) return {};
  std::vector<QImage> shots = frames(viewportHeight, offsets);
  for (const QImage& shot : shots) {
    if (shot.isNull()) return {};
  }
  const int header = headerHeight();
  const int visible = viewportHeight - header;
  const int first = offsets.front();
  const int rows = offsets.back() - first + visible;
  QImage out(frameWidth(), header + rows, QImage::Format_ARGB32_Premultiplied);
  out.fill(background());
  for (int y = 0; y < header; ++y) copyRow(shots.front(), y, 0, out, y, 0, out.width());
  const int side = sideColumnWidth();
  const int bar = scrollbarWidth();
  size_t owner = 0;
  for (int row = 0; row < rows; ++row) {
    const int docRow = first + row;
    const int outRow = header + row;
    copyRow(content_, docRow, 0, out, outRow, side, content_.width());
    // The earliest frame showing this document row supplies the chrome beside it.
    while (owner < offsets.size() && offsets[owner] + visible <= docRow) ++owner;
    if (owner < offsets.size() && offsets[owner] <= docRow) {
      const int frameRow = header + docRow - offsets[owner];
      copyRow(shots[owner], frameRow, 0, out, outRow, 0, side);
      copyRow(shots[owner], frameRow, out.width() - bar, out, outRow, out.width() - bar, bar);
    }
  }
  return out;
}

}  // namespace rollagram::support
