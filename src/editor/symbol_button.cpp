#include "editor/symbol_button.h"

#include <QIcon>

#include "core/texts.h"

namespace rollagram::editor {

QToolButton* makeSymbolButton(QWidget* parent, const char* iconName, const char* fallbackSymbol,
                              const char* tooltipKey) {
  auto* button = new QToolButton(parent);
  const QIcon icon = QIcon::fromTheme(QString::fromLatin1(iconName));
  if (icon.isNull()) {
    button->setText(QString::fromUtf8(fallbackSymbol));
  } else {
    button->setIcon(icon);
  }
  button->setToolTip(core::L(tooltipKey));
  button->setAccessibleDescription(button->toolTip());
  button->setAutoRaise(true);
  return button;
}

}  // namespace rollagram::editor
