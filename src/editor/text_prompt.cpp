#include "editor/text_prompt.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/texts.h"

namespace rollagram::editor {

AnnotationTextDialog::AnnotationTextDialog(QWidget* parent) : QDialog(parent) {
  setModal(true);
  setWindowTitle(core::L("annotation.textTitle"));
  auto* layout = new QVBoxLayout(this);
  message_ = new QLabel(core::L("annotation.textTitle"), this);
  QFont bold = message_->font();
  bold.setBold(true);
  message_->setFont(bold);
  layout->addWidget(message_);

  field_ = new QLineEdit(this);
  field_->setFixedSize(250, 24);
  layout->addWidget(field_);

  auto* buttons = new QDialogButtonBox(this);
  confirm_ = buttons->addButton(core::L("textPrompt.confirm"), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(core::L("textPrompt.cancel"), QDialogButtonBox::RejectRole);
  // Return confirms, as the first button of an alert does.
  confirm_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  field_->setFocus(Qt::OtherFocusReason);
  setFocusProxy(field_);
}

std::optional<QString> AnnotationTextDialog::ask(QWidget* parent) {
  AnnotationTextDialog dialog(parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.field()->text();
}

}  // namespace rollagram::editor
