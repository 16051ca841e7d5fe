#include "editor/symbol_button.h"

#include "core/texts.h"

namespace rollagram::editor {

QToolButton* makeSymbolButton(QWidget* parent, core::Glyph glyph, const char* tooltipKey, const QColor& color) {
  auto* button = new QToolButton(parent);
  button->setIcon(core::drawnIcon(glyph, color));
  button->setIconSize(QSize(18, 18));
  button->setToolTip(core::L(tooltipKey));
  button->setAccessibleDescription(button->toolTip());
  button->setAutoRaise(true);
  return button;
}

}  // namespace rollagram::editor
