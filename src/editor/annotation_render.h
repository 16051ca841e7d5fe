#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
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

// A rectangle of an image to paint into: `pixels` holds `rect` (stored pixels, top-left origin) of
// an image of `imageSize`. Painting through a piece touches and clips to its rectangle only,
// so an annotation on a tall image costs the size of the annotation.
struct ImagePiece {
  QImage pixels;
  QRect rect;
  QSize imageSize;
};
// A piece whose pixels are the image's own (ARGB32 premultiplied): painting changes `image`, which
// is detached first when its pixels are shared. Valid while `image` keeps its pixels.
ImagePiece pieceOf(QImage& image, const QRect& rect);
// A piece holding a copy of the rectangle, for painting beside the image (a preview).
ImagePiece copiedPiece(const QImage& image, const QRect& rect);

// The annotations below take points in image view coordinates (origin at the bottom-left of the
// displayed image, y up, zoomed points); dividing by the zoom gives image pixels counted from the
// bottom-left pixel. Widths are image pixels. Each comes as three functions: where it paints
// (stored pixels, clipped to the image), the painting into a piece that covers that rectangle, and
// a whole new image with it.
QRect shapeBounds(QSize imageSize, AnnotationTool tool, QPointF from, QPointF to, double zoom, double width);
void paintShape(ImagePiece& piece, AnnotationTool tool, const QColor& color, QPointF from, QPointF to, double zoom,
                double width);
QImage renderShape(const QImage& image, AnnotationTool tool, const QColor& color, QPointF from, QPointF to, double zoom,
                   double width);

QRect counterBadgeBounds(QSize imageSize, int number, QPointF point, double zoom);
void paintCounterBadge(ImagePiece& piece, int number, QPointF point, double zoom);
QImage renderCounterBadge(const QImage& image, int number, QPointF point, double zoom);

// The label's top-left corner is at the point.
QRect textLabelBounds(QSize imageSize, const QString& text, QPointF point, double zoom);
void paintTextLabel(ImagePiece& piece, const QString& text, QPointF point, double zoom);
QImage renderTextLabel(const QImage& image, const QString& text, QPointF point, double zoom);

// A badge's radius: a fiftieth of the shorter side, at least 16.
int counterBadgeRadius(int imageWidth, int imageHeight);
// A label's font size in image pixels: 24 points on screen below zoom 1, 24 pixels above, at least 14.
double textLabelFontSize(double zoom);

}  // namespace rollagram::editor
