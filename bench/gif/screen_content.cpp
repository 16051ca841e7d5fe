#include "screen_content.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <cmath>

namespace rollagram::bench {

namespace {

const char* const kWords[] = {"the",     "stream",  "delivers", "frames",  "region", "scroll", "window", "capture",
                              "encoder", "palette", "colour",   "pixels",  "main",   "queue",  "timer",  "settings",
                              "GIF",     "record",  "button",   "display", "and",    "of",     "to",     "with"};

QString sentence(QRandomGenerator& random, int words) {
  QStringList parts;
  for (int i = 0; i < words; ++i) parts << kWords[random.bounded(int(std::size(kWords)))];
  return parts.join(' ');
}

// A long page laid out once; frames show a window onto it.
QImage document(int width) {
  QImage page(width, 2400, QImage::Format_ARGB32_Premultiplied);
  page.fill(Qt::white);
  QPainter p(&page);
  p.setRenderHint(QPainter::TextAntialiasing);
  QRandomGenerator random(42);
  QFont body("DejaVu Sans", 8);
  QFont heading("DejaVu Sans", 11, QFont::Bold);
  QFont code("DejaVu Sans Mono", 7);
  int y = 10;
  for (int section = 0; y < page.height() - 80; ++section) {
    p.setFont(heading);
    p.setPen(QColor(25, 25, 35));
    p.drawText(12, y + 14, QStringLiteral("%1. %2").arg(section + 1).arg(sentence(random, 3)));
    y += 26;
    p.setFont(body);
    const int lines = 4 + random.bounded(5);
    for (int l = 0; l < lines; ++l) {
      p.setPen(QColor(50, 50, 55));
      const QString text = sentence(random, 6 + random.bounded(6));
      p.drawText(12, y + 10, text);
      if (random.bounded(4) == 0) {  // a link in the line
        p.setPen(QColor(20, 90, 200));
        p.drawText(20 + p.fontMetrics().horizontalAdvance(text), y + 10, QStringLiteral("see more"));
      }
      y += 14;
    }
    if (section % 2 == 1) {  // a code block
      p.fillRect(QRect(12, y + 4, width - 24, 52), QColor(246, 248, 250));
      p.setPen(QColor(220, 222, 226));
      p.drawRect(QRect(12, y + 4, width - 25, 51));
      p.setFont(code);
      for (int l = 0; l < 4; ++l) {
        p.setPen(l % 2 ? QColor(160, 30, 120) : QColor(30, 110, 60));
        p.drawText(20, y + 18 + l * 11,
                   QStringLiteral("auto %1 = %2(%3);").arg(kWords[(section + l) % 24]).arg(kWords[l]).arg(l));
      }
      y += 64;
    }
    y += 10;
  }
  return page;
}

// Where the page is scrolled at frame i: still, then a burst of scrolling, and so on.
int scrollAt(int frame) {
  int offset = 0;
  for (int i = 1; i <= frame; ++i) {
    const int phase = i % 45;
    if (phase >= 15 && phase < 35) offset += 4 + (phase % 3);
  }
  return offset;
}

void drawPointer(QPainter& p, QPointF at) {
  QPainterPath arrow;
  arrow.moveTo(at);
  arrow.lineTo(at + QPointF(0, 14));
  arrow.lineTo(at + QPointF(4, 10));
  arrow.lineTo(at + QPointF(7, 16));
  arrow.lineTo(at + QPointF(9, 15));
  arrow.lineTo(at + QPointF(6, 9));
  arrow.lineTo(at + QPointF(11, 9));
  arrow.closeSubpath();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::black);
  p.drawPath(arrow);
  p.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace

std::vector<QImage> screenRecording(int count, int width, int height) {
  const QImage page = document(width - 110);
  std::vector<QImage> frames;
  frames.reserve(count);
  QFont ui("DejaVu Sans", 7);
  for (int i = 0; i < count; ++i) {
    QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&frame);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Title bar with window buttons and a title.
    QLinearGradient bar(0, 0, 0, 22);
    bar.setColorAt(0, QColor(236, 236, 236));
    bar.setColorAt(1, QColor(214, 214, 214));
    p.fillRect(QRect(0, 0, width, 22), bar);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor lights[] = {QColor(255, 95, 86), QColor(255, 189, 46), QColor(39, 201, 63)};
    for (int b = 0; b < 3; ++b) {
      p.setPen(Qt::NoPen);
      p.setBrush(lights[b]);
      p.drawEllipse(QPointF(12 + b * 16, 11), 5, 5);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(ui);
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRect(0, 0, width, 22), Qt::AlignCenter, QStringLiteral("Notes — release plan.md"));
    // Toolbar.
    p.fillRect(QRect(0, 22, width, 24), QColor(246, 246, 246));
    for (int b = 0; b < 6; ++b) {
      p.fillRect(QRect(8 + b * 30, 27, 24, 14), b == 2 ? QColor(0, 122, 255) : QColor(228, 228, 230));
    }
    p.fillRect(QRect(0, 45, width, 1), QColor(200, 200, 200));
    // Sidebar list; the selection steps down every second.
    p.fillRect(QRect(0, 46, 110, height - 46), QColor(240, 240, 244));
    const int selected = (i / 15) % 12;
    for (int row = 0; row < 12; ++row) {
      const QRect item(4, 50 + row * 18, 102, 16);
      if (row == selected) p.fillRect(item, QColor(0, 99, 225));
      p.setPen(row == selected ? Qt::white : QColor(40, 40, 45));
      p.fillRect(QRect(item.x() + 4, item.y() + 4, 8, 8), row == selected ? Qt::white : QColor(120, 130, 150));
      p.drawText(item.adjusted(16, 0, 0, 0), Qt::AlignVCenter,
                 QStringLiteral("Note %1 %2").arg(row + 1).arg(kWords[row]));
    }
    // The document viewport.
    const QRect viewport(110, 46, width - 110, height - 46 - 14);
    p.drawImage(viewport.topLeft(), page,
                QRect(0, scrollAt(i) % (page.height() - viewport.height()), viewport.width(), viewport.height()));
    // Status bar with a progress bar.
    p.fillRect(QRect(110, height - 14, width - 110, 14), QColor(236, 236, 236));
    p.fillRect(QRect(116, height - 10, 120, 6), QColor(210, 210, 214));
    p.fillRect(QRect(116, height - 10, 120 * (i % 90) / 90, 6), QColor(52, 199, 89));
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRect(250, height - 14, 200, 14), Qt::AlignVCenter,
               QStringLiteral("Syncing %1%").arg((i % 90) * 100 / 90));
    drawPointer(p, QPointF(200 + 120 * std::sin(i / 40.0), 140 + 60 * std::cos(i / 55.0)));
    p.end();
    frames.push_back(frame);
  }
  return frames;
}

}  // namespace rollagram::bench
