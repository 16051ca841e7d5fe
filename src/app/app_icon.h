#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace rollagram::app {

// The program's symbol: a viewfinder (four corner marks around a lens), drawn at any size.
QPixmap appIconPixmap(int size, const QColor& colour);
// The icon of the tray and the windows, in the common sizes.
QIcon appIcon();

}  // namespace rollagram::app
