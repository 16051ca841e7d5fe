#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace rollagram::hotkeys {

// Where the online OCR service's API key is kept (the desktop keyring in the application).
// Both calls may answer later, on the main thread; they must answer exactly once.
struct ApiKeyStore {
  // Reads the key; `done` gets it, empty when there is none.
  std::function<void(std::function<void(QString key)> done)> read;
  // Stores the key (empty: removes it); `done` gets an error text, empty on success.
  std::function<void(const QString& key, std::function<void(QString error)> done)> write;
};

// "OCR.space API Key" with a masked field and a Save button; a failure to store the key is shown
// under the row. The key itself is never shown in clear, logged or kept anywhere else.
class ApiKeyRow : public QWidget {
 public:
  ApiKeyRow(ApiKeyStore store, QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  QPushButton* saveButton() const { return save_; }
  QLabel* errorLabel() const { return error_; }

  // Stores the field's text (trimmed) when it differs from the stored key.
  void save();

 private:
  void keyRead(const QString& key);
  void keyWritten(const QString& key, const QString& error);
  void refreshButton();

  ApiKeyStore store_;
  QString storedKey_;
  bool reading_ = false;
  bool writing_ = false;
  bool savedOnce_ = false;
  QLineEdit* field_ = nullptr;
  QPushButton* save_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace rollagram::hotkeys
