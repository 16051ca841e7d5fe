#include "app/demo_document.h"

#include <QPainter>
#include <QTextDocument>
#include <cmath>

namespace rollagram::app {

namespace {

constexpr int kMargin = 24;

const char* const kParagraphs[] = {
    "A scrolling capture records the part of the screen you choose while its content moves, keeps a frame "
    "whenever enough new rows have come into view, and joins the frames into one tall picture. Every row of the "
    "page appears exactly once, in order, whatever the speed of the scrolling.",
    "Frames are measured against each other while the capture runs. Each new frame is compared with the one "
    "before it, and the offset that lines up their shared rows tells where the new rows begin. Runs of identical "
    "rows, such as blank space or the body of a table, make that search ambiguous; the scroll position tracked "
    "from the wheel narrows it down.",
    "With automatic scrolling the program moves the page itself: three wheel clicks at a time, then a short "
    "pause while the application redraws, then the next frame. When the wheel stops having an effect it tries "
    "Page Down, and then the arrow keys, before it decides that the end of the page has been reached.",
    "Fixed bars at the top or bottom of a window stay in place while the content under them moves. They are "
    "detected by comparing the frames, kept once, and left out of the measurement so that they do not pull the "
    "offsets towards zero.",
};

QString section(int index) {
  static const char* const kColours[] = {"#e8f1fb", "#fdf1e3", "#eaf7ea", "#f6e9f7"};
  QString html;
  html +=
      QStringLiteral("<h2 style='color:#1d3c6e'>%1. %2</h2>")
          .arg(index + 1)
          .arg(QStringList{"Recording", "Measuring", "Scrolling", "Joining", "Exporting", "Checking"}.at(index % 6));
  html += QStringLiteral("<p>%1</p>").arg(QString::fromUtf8(kParagraphs[index % 4]));
  switch (index % 3) {
    case 0:
      html += QStringLiteral("<ul>");
      for (int i = 0; i < 5; ++i) {
        html += QStringLiteral("<li>Step %1.%2: frame %3 kept after %4 rows of movement</li>")
                    .arg(index + 1)
                    .arg(i + 1)
                    .arg(index * 5 + i)
                    .arg(120 + 37 * ((index * 5 + i) % 7));
      }
      html += QStringLiteral("</ul>");
      break;
    case 1:
      html += QStringLiteral(
          "<table border='1' cellspacing='0' cellpadding='4' width='100%'>"
          "<tr style='background:#dde6f3'><th>Frame</th><th>Offset</th><th>Confidence</th></tr>");
      for (int i = 0; i < 8; ++i) {
        html += QStringLiteral("<tr><td>%1</td><td>%2 px</td><td>%3</td></tr>")
                    .arg(index * 8 + i)
                    .arg(300 - (i % 3) * 17)
                    .arg(QString::number(0.9 + 0.01 * ((i * 7 + index) % 10), 'f', 2));
      }
      html += QStringLiteral("</table>");
      break;
    case 2:
      html += QStringLiteral("<pre style='background:#f3f3f3'>");
      for (int i = 0; i < 6; ++i) {
        html += QStringLiteral("offset[%1] = search(frame[%2], frame[%3], predicted=%4);\n")
                    .arg(i)
                    .arg(i)
                    .arg(i + 1)
                    .arg(300 + 10 * ((index + i) % 4));
      }
      html += QStringLiteral("</pre>");
      break;
  }
  html += QStringLiteral(
              "<table width='100%' cellpadding='10' style='background:%1'><tr><td>Note %2: the rows of "
              "this box are %3 pixels apart from the box before.</td></tr></table>")
              .arg(QString::fromLatin1(kColours[index % 4]))
              .arg(index + 1)
              .arg(400 + 13 * index);
  html += QStringLiteral("<p>%1</p>").arg(QString::fromUtf8(kParagraphs[(index + 2) % 4]));
  return html;
}

}  // namespace

QImage renderDemoDocument(int width) {
  QString html = QStringLiteral(
      "<h1 style='color:#102a52'>rollagram</h1><p><i>A page taller than the window, captured by scrolling "
      "it.</i></p>");
  for (int i = 0; i < 8; ++i) html += section(i);
  html += QStringLiteral("<h2>The end</h2><p>This is the last line of the page.</p>");

  QTextDocument document;
  document.setDocumentMargin(kMargin);
  document.setHtml(html);
  document.setTextWidth(width);
  const int height = static_cast<int>(std::ceil(document.size().height()));
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  document.drawContents(&painter);
  painter.end();
  return image;
}

}  // namespace rollagram::app
