#include "hotkeys/api_key_row.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "core/texts.h"

namespace rollagram::hotkeys {

ApiKeyRow::ApiKeyRow(ApiKeyStore store, QWidget* parent) : QWidget(parent), store_(std::move(store)) {
  auto* title = new QLabel(core::L("pref.ocrSpaceKey"), this);
  field_ = new QLineEdit(this);
  field_->setEchoMode(QLineEdit::Password);
  field_->setAttribute(Qt::WA_InputMethodEnabled, false);
  save_ = new QPushButton(core::L("pref.saveKey"), this);
  error_ = new QLabel(this);
  QFont small = error_->font();
  small.setPixelSize(11);
  error_->setFont(small);
  QPalette palette = error_->palette();
  palette.setColor(QPalette::WindowText, QColor(200, 30, 30));
  error_->setPalette(palette);
  error_->setWordWrap(false);
  // The line is kept even when empty so the window does not change its height.
  error_->setFixedHeight(error_->fontMetrics().height());

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(8);
  layout->setVerticalSpacing(4);
  layout->addWidget(title, 0, 0);
  layout->addWidget(field_, 0, 1);
  layout->addWidget(save_, 0, 2);
  layout->addWidget(error_, 1, 0, 1, 3);
  layout->setColumnStretch(1, 1);

  QObject::connect(field_, &QLineEdit::textEdited, this, [this] {
    savedOnce_ = false;
    error_->clear();
    refreshButton();
  });
  QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { save(); });
  QObject::connect(save_, &QPushButton::clicked, this, [this] { save(); });

  if (store_.read) {
    reading_ = true;
    QPointer<ApiKeyRow> self(this);
    store_.read([self](QString key) {
      if (self) self->keyRead(key);
    });
  }
  refreshButton();
}

void ApiKeyRow::keyRead(const QString& key) {
  reading_ = false;
  storedKey_ = key;
  // Something typed meanwhile wins over the stored key.
  if (!field_->isModified()) field_->setText(key);
  refreshButton();
}

void ApiKeyRow::save() {
  const QString key = field_->text().trimmed();
  if (!store_.write || reading_ || writing_ || key == storedKey_) return;
  writing_ = true;
  error_->clear();
  refreshButton();
  QPointer<ApiKeyRow> self(this);
  store_.write(key, [self, key](QString error) {
    if (self) self->keyWritten(key, error);
  });
}

void ApiKeyRow::keyWritten(const QString& key, const QString& error) {
  writing_ = false;
  if (error.isEmpty()) {
    storedKey_ = key;
    savedOnce_ = true;
    if (field_->text().trimmed() == key) field_->setText(key);
    field_->setModified(false);
  } else {
    error_->setText(error);
  }
  refreshButton();
}

void ApiKeyRow::refreshButton() {
  const bool changed = field_->text().trimmed() != storedKey_;
  save_->setEnabled(store_.write && !reading_ && !writing_ && changed);
  save_->setText(core::L(savedOnce_ && !changed ? "pref.keySaved" : "pref.saveKey"));
}

}  // namespace rollagram::hotkeys
