#pragma once

#include <QImage>

namespace rollagram::app {

// The page the demo scrolls through: a long article with headings, paragraphs, lists, a table,
// code and coloured notes, laid out with Qt's text engine `width` pixels wide. Opaque, and the
// same on every run with the same fonts. Needs a GUI application.
QImage renderDemoDocument(int width);

}  // namespace rollagram::app
