#pragma once

#include <QToolButton>

namespace rollagram::editor {

// A toolbar button showing the theme's icon, or a text symbol where the theme has none; its
// tooltip (also its accessible description) is the text of `tooltipKey`.
QToolButton* makeSymbolButton(QWidget* parent, const char* iconName, const char* fallbackSymbol,
                              const char* tooltipKey);

}  // namespace rollagram::editor
