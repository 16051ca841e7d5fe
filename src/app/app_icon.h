#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace rollagram::app {

// The program's symbol: a viewfinder (four corner marks around a lens), drawn at any size;
// `size` is in device-independent pixels, drawn sharp for a screen of `pixelRatio`.
QPixmap appIconPixmap(int size, const QColor& colour, qreal pixelRatio = 1.0);
// The icon of the tray and the windows, in the common sizes.
QIcon appIcon();

}  // namespace rollagram::app
