#include "app/user_dialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include "core/texts.h"
#include "editor/save_dialog.h"

namespace rollagram::app {

int WidgetDialogs::runAlert(const Alert& alert) {
  QMessageBox box;
  switch (alert.style) {
    case AlertStyle::informational:
      box.setIcon(QMessageBox::Information);
      break;
    case AlertStyle::warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case AlertStyle::critical:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  if (!alert.icon.isEmpty() && QIcon::hasThemeIcon(alert.icon)) {
    box.setIconPixmap(QIcon::fromTheme(alert.icon).pixmap(48, 48));
  }
  box.setWindowTitle(QStringLiteral("rollagram"));
  box.setText(alert.message);
  box.setInformativeText(alert.informativeText);
  QList<QAbstractButton*> buttons;
  const QStringList titles = alert.buttons.isEmpty() ? QStringList{core::L("about.ok")} : alert.buttons;
  for (int i = 0; i < titles.size(); ++i) {
    buttons << box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
  }
  box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
  return int(buttons.indexOf(box.clickedButton()));
}

std::optional<QString> WidgetDialogs::askSaveFile(const QString& title, const QString& proposedName,
                                                  const QString& filter) {
  QFileDialog dialog(nullptr, title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(filter);
  dialog.setDirectory(QDir::home());
  dialog.selectFile(proposedName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

std::optional<std::pair<QString, core::ImageFormat>> WidgetDialogs::askSaveImage() {
  return editor::askImageSaveTarget(nullptr);
}

template <typename Ask>
auto TrackedDialogs::whileOpen(Ask ask) {
  ++open_;
  auto answer = ask();
  if (--open_ == 0 && onAllClosed) onAllClosed();
  return answer;
}

int TrackedDialogs::runAlert(const Alert& alert) {
  return whileOpen([&] { return inner_.runAlert(alert); });
}

std::optional<QString> TrackedDialogs::askSaveFile(const QString& title, const QString& proposedName,
                                                   const QString& filter) {
  return whileOpen([&] { return inner_.askSaveFile(title, proposedName, filter); });
}

std::optional<std::pair<QString, core::ImageFormat>> TrackedDialogs::askSaveImage() {
  return whileOpen([&] { return inner_.askSaveImage(); });
}

}  // namespace rollagram::app
