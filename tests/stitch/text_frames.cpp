#include "text_frames.h"

#include <QFont>
#include <QPainter>

namespace rollagram::stitch::testing {

QImage renderText(const TextPage& page) {
  QImage image(page.width, page.lineHeight * int(page.lines.size()) + 8, QImage::Format_ARGB32_Premultiplied);
  image.fill(page.dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
  QPainter painter(&image);
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(page.pixelSize);
  painter.setFont(font);
  painter.setPen(page.dark ? QColor(220, 220, 220) : QColor(20, 20, 20));
  for (int i = 0; i < page.lines.size(); ++i) painter.drawText(4, 4 + page.lineHeight * (i + 1) - 4, page.lines[i]);
  return image;
}

QStringList numberedLines(int count) {
  QStringList lines;
  for (int i = 1; i <= count; ++i) lines << QString::number(i);
  return lines;
}

QStringList shortLogLines(int count) {
  static const char* const kWords[] = {"ok", "GET /", "done", "retry", "warn", "200", "idle"};
  QStringList lines;
  for (int i = 1; i <= count; ++i) {
    lines << (i % 4 == 0 ? QString() : QStringLiteral("%1 %2").arg(i).arg(QLatin1String(kWords[i % 7])));
  }
  return lines;
}

}  // namespace rollagram::stitch::testing
