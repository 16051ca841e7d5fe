#include "editor/save_dialog.h"

#include <QFileDialog>
#include <QStringList>

#include "core/texts.h"
#include "editor/output.h"

namespace rollagram::editor {

std::optional<std::pair<QString, core::ImageFormat>> askImageSaveTarget(QWidget* parent) {
  QFileDialog dialog(parent, core::L("save.title"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  const QStringList filters{QStringLiteral("PNG (*.png)"), QStringLiteral("JPG (*.jpg *.jpeg)"),
                            QStringLiteral("PDF (*.pdf)")};
  dialog.setNameFilters(filters);
  const auto initial = core::Settings::shared().defaultFormat();
  dialog.selectNameFilter(filters[int(initial)]);
  dialog.setDefaultSuffix(formatExtension(initial));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& filter) {
    dialog.setDefaultSuffix(formatExtension(core::ImageFormat(std::max(0, int(filters.indexOf(filter))))));
  });
  dialog.selectFile(proposedFileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const int index = int(filters.indexOf(dialog.selectedNameFilter()));
  return std::pair{dialog.selectedFiles().first(), core::ImageFormat(std::max(0, index))};
}

}  // namespace rollagram::editor
