#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QFont;
class QPainter;
class QRectF;

namespace rollagram::core {

// The interface's icons, drawn as vector paths at whatever size and pixel ratio they are asked for,
// so no button depends on an icon theme or an emoji font being installed.
enum class Glyph {
  zoomOut,
  zoomIn,
  fit,
  crop,
  mosaic,
  arrow,
  rectangle,
  ellipse,
  line,
  pencil,
  text,
  number,
  lineWidth,
  pin,
  copy,
  save,
  close,
  stop,
  camera,
  clipboard,
  refresh,
  mouse,
  recognizeText,
  record,
  scissors,
  hourglass,
  warning,
};

// A drawn icon; an invalid colour follows the application palette's button text when painted.
QIcon drawnIcon(Glyph glyph, const QColor& color = QColor());

// A text that may begin with a pictograph ("📷 Start Capture"): the pictograph becomes a drawn
// icon and the rest, without the space after it, is what is written.
struct SymbolText {
  bool hasGlyph = false;
  Glyph glyph = Glyph::camera;
  QString text;
};
SymbolText splitLeadingSymbol(const QString& text);

// Draws `glyph` into `box` in `color` (used by overlays that paint their own buttons).
void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color);

// A text that may begin with a pictograph, painted with the painter's font and `color`: the icon
// (as tall as a line) and a space, then the text, placed in `box` by `alignment`.
void paintSymbolText(QPainter& painter, const QRectF& box, int alignment, const QString& text, const QColor& color);
// The width paintSymbolText needs for `text` in `font`.
qreal symbolTextWidth(const QFont& font, const QString& text);

}  // namespace rollagram::core
