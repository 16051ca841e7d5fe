#pragma once

#include <QColor>
#include <QToolButton>

#include "core/icons.h"

namespace rollagram::editor {

// A toolbar button showing a drawn icon (in `color`, or the palette's button text); its tooltip
// (also its accessible description) is the text of `tooltipKey`.
QToolButton* makeSymbolButton(QWidget* parent, core::Glyph glyph, const char* tooltipKey,
                              const QColor& color = QColor());

}  // namespace rollagram::editor
