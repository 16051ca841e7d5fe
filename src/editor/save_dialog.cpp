#include "editor/save_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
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
  // The dialog opens where the last image went.
  core::Settings& settings = core::Settings::shared();
  const auto lastFolder = settings.string(core::SettingsKey::lastSaveFolder);
  if (lastFolder && QFileInfo(*lastFolder).isDir()) dialog.setDirectory(*lastFolder);
  dialog.selectFile(proposedFileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().first();
  settings.setString(core::SettingsKey::lastSaveFolder, QFileInfo(path).absolutePath());
  // A name typed with its own extension is written in that format whatever filter is chosen.
  const auto chosen = core::ImageFormat(std::max(0, int(filters.indexOf(dialog.selectedNameFilter()))));
  return std::pair{path, formatForFileName(path, chosen)};
}

}  // namespace rollagram::editor
