#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace rollagram::stitch::testing {

// Lines of monospaced text as a terminal or a log viewer shows them: one line every lineHeight
// pixels, short lines leaving most of each row blank, blank lines blank.
struct TextPage {
  QStringList lines;
  int width = 640;
  int lineHeight = 17;
  bool dark = true;
  int pixelSize = 13;  // of the font
};

QImage renderText(const TextPage& page);

// "1" … "count", one per line, as `seq 1 count` prints them.
QStringList numberedLines(int count);
// Numbered lines with a blank line after every third and a short log word on some.
QStringList shortLogLines(int count);

}  // namespace rollagram::stitch::testing
