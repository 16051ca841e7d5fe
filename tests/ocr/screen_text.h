#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

namespace rollagram::ocr::testing {

enum class Theme { light, dark };

// An image as a screen shows text at 1x: anti-aliased text (DejaVu Sans unless told) at a pixel size, dark grey on
// white or light grey on an editor's dark ground, with the lines it shows.
struct ScreenText {
  QImage image;
  QString text;  // the lines, joined by "\n"
};

ScreenText renderLines(const QStringList& lines, int pixelSize, Theme theme,
                       const QString& family = QStringLiteral("DejaVu Sans"));

// A 1000×600 window of prose: a 20 px heading, 14 px paragraphs and a 12 px status line.
ScreenText renderScreenshot(Theme theme);

// A table as a spreadsheet or a web page shows it at 1x: a bold header row, cells left-aligned in
// columns 28 px apart, thin rules between the rows. `text` holds one line per row, cells
// separated by two spaces.
ScreenText renderTable(const std::vector<QStringList>& rows, int pixelSize, Theme theme);

// Edit distance between the texts (white space runs count as one space, ends trimmed) divided
// by the length of the expected text.
double characterErrorRate(const QString& expected, const QString& recognized);

}  // namespace rollagram::ocr::testing
