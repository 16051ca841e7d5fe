#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace rollagram::editor {

// The modal alert that asks for a text label: the "Enter text" message, an empty 250 × 24 field that
// holds the keyboard focus, and an accepting button (the default) and a cancelling one.
class AnnotationTextDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AnnotationTextDialog(QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

  // Runs the dialog modally: the field's text when confirmed, nullopt when cancelled.
  static std::optional<QString> ask(QWidget* parent);

 private:
  QLabel* message_ = nullptr;
  QLineEdit* field_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace rollagram::editor
