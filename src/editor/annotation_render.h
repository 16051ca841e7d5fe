#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>

namespace rollagram::editor {

// The annotation tools; a tool's toolbar button has the tag 400 + its value.
enum class AnnotationTool : std::uint8_t {
  none = 0,
  arrow = 1,
  rect = 2,
  text = 3,
  brush = 4,
  ellipse = 5,
  line = 6,
  counter = 7
};

inline constexpr int annotationToolTagBase = 400;

// The preset colours by toolbar tag 0–3 (red, yellow, blue, black); none for other tags.
std::optional<QColor> presetColor(int tag);
// The colour annotations start with.
QColor defaultAnnotationColor();

// Arrow head geometry in image pixels, the same at every line width.
inline constexpr double arrowHeadLength = 12.0;
inline constexpr double arrowHeadHalfWidth = 4.8;

// The renderers below take points in image view coordinates (origin at the bottom-left of the
// displayed image, y up, zoomed points); dividing by the zoom gives image pixels counted from the
// bottom-left pixel. Each returns a new image of the same size; widths are image pixels.
QImage renderShape(const QImage& image, AnnotationTool tool, const QColor& color, QPointF from, QPointF to, double zoom,
                   double width);
// The same drawing straight onto `canvas` (ARGB32 premultiplied), for strokes over tall images.
// Returns the rectangle that may have changed, in stored pixels (top-left origin).
QRect drawShapeInto(QImage& canvas, AnnotationTool tool, const QColor& color, QPointF from, QPointF to, double zoom,
                    double width);
QImage renderCounterBadge(const QImage& image, int number, QPointF point, double zoom);
// The label's top-left corner is at the point.
QImage renderTextLabel(const QImage& image, const QString& text, QPointF point, double zoom);

// A badge's radius: a fiftieth of the shorter side, at least 16.
int counterBadgeRadius(int imageWidth, int imageHeight);
// A label's font size in image pixels: 24 points on screen below zoom 1, 24 pixels above, at least 14.
double textLabelFontSize(double zoom);

}  // namespace rollagram::editor
