#include "ocr/screen_text.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <vector>

namespace rollagram::ocr::testing {

namespace {

QColor ground(Theme theme) { return theme == Theme::light ? QColor(255, 255, 255) : QColor(30, 30, 30); }
QColor ink(Theme theme) { return theme == Theme::light ? QColor(36, 36, 36) : QColor(212, 212, 212); }

QFont font(int pixelSize, bool bold = false, const QString& family = QStringLiteral("DejaVu Sans")) {
  QFont f(family);
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

}  // namespace

ScreenText renderLines(const QStringList& lines, int pixelSize, Theme theme, const QString& family) {
  const QFont f = font(pixelSize, false, family);
  const QFontMetrics metrics(f);
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  const int margin = pixelSize;
  const int lineHeight = metrics.lineSpacing() + pixelSize / 3;
  QImage image(width + 2 * margin, int(lines.size()) * lineHeight + 2 * margin, QImage::Format_ARGB32_Premultiplied);
  image.fill(ground(theme));
  QPainter painter(&image);
  painter.setFont(f);
  painter.setPen(ink(theme));
  for (int i = 0; i < lines.size(); ++i) painter.drawText(margin, margin + i * lineHeight + metrics.ascent(), lines[i]);
  painter.end();
  return {image, lines.join(QLatin1Char('\n'))};
}

ScreenText renderScreenshot(Theme theme) {
  QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
  image.fill(ground(theme));
  QPainter painter(&image);
  painter.setPen(ink(theme));
  QStringList shown;
  int y = 28;
  auto draw = [&](const QFont& f, const QString& line, int advance) {
    painter.setFont(f);
    painter.drawText(32, y + QFontMetrics(f).ascent(), line);
    shown << line;
    y += advance;
  };
  draw(font(20, true), QStringLiteral("Release notes for version 2.4"), 44);
  const QStringList paragraphs[] = {
      {QStringLiteral("The capture window now remembers its last position and size between runs."),
       QStringLiteral("Scrolling captures stop on their own when the page no longer moves, and the"),
       QStringLiteral("preview shows how many frames were joined so far (up to 250 at once).")},
      {QStringLiteral("Fixed: pressing Escape during a countdown left the frame on the screen."),
       QStringLiteral("Fixed: a region of 1 x 1 pixels could not be saved as a PDF document."),
       QStringLiteral("Changed: the default JPEG quality is 85%; PNG files keep every pixel.")},
      {QStringLiteral("Text recognition reads English, Chinese, Japanese and Korean on the device,"),
       QStringLiteral("or sends the image to an online service when you choose it in the menu."),
       QStringLiteral("Questions and reports are welcome at the project page, issue #1207.")},
  };
  for (const QStringList& paragraph : paragraphs) {
    for (const QString& line : paragraph) draw(font(14), line, 22);
    y += 18;
  }
  y = 600 - 40;
  draw(font(12), QStringLiteral("Ready  |  Line 42, Column 7  |  UTF-8  |  Spaces: 4"), 0);
  painter.end();
  return {image, shown.join(QLatin1Char('\n'))};
}

ScreenText renderTable(const std::vector<QStringList>& rows, int pixelSize, Theme theme) {
  const QFont body = font(pixelSize), header = font(pixelSize, true);
  const int gutter = 28, margin = 16;
  std::vector<int> widths;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const QFontMetrics metrics(r == 0 ? header : body);
    for (qsizetype c = 0; c < rows[r].size(); ++c) {
      if (widths.size() <= std::size_t(c)) widths.push_back(0);
      widths[c] = std::max(widths[c], metrics.horizontalAdvance(rows[r][c]));
    }
  }
  int width = 2 * margin;
  for (int w : widths) width += w + gutter;
  const int rowHeight = QFontMetrics(body).lineSpacing() + 12;
  QImage image(width, int(rows.size()) * rowHeight + 2 * margin, QImage::Format_ARGB32_Premultiplied);
  image.fill(ground(theme));
  QPainter painter(&image);
  QStringList lines;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int top = margin + int(r) * rowHeight;
    if (r > 0) painter.fillRect(QRect(margin, top, width - 2 * margin, 1), QColor(128, 128, 128, 90));
    painter.setFont(r == 0 ? header : body);
    painter.setPen(ink(theme));
    int x = margin + gutter / 2;
    for (qsizetype c = 0; c < rows[r].size(); ++c) {
      painter.drawText(x, top + 6 + QFontMetrics(painter.font()).ascent(), rows[r][c]);
      x += widths[c] + gutter;
    }
    lines << rows[r].join(QStringLiteral("  "));
  }
  painter.end();
  return {image, lines.join(QLatin1Char('\n'))};
}

double characterErrorRate(const QString& expected, const QString& recognized) {
  const QString a = expected.simplified();
  const QString b = recognized.simplified();
  if (a.isEmpty()) return b.isEmpty() ? 0.0 : 1.0;
  std::vector<int> previous(b.size() + 1);
  std::vector<int> current(b.size() + 1);
  for (int j = 0; j <= b.size(); ++j) previous[j] = j;
  for (int i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (int j = 1; j <= b.size(); ++j) {
      const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return double(previous[b.size()]) / double(a.size());
}

}  // namespace rollagram::ocr::testing
