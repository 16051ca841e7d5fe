#include "hotkeys/preferences_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/settings.h"
#include "core/texts.h"
#include "hotkeys/global_hotkey_manager.h"
#include "hotkeys/hotkey_recorder_view.h"

namespace rollagram::hotkeys {

namespace {

QLabel* sectionHeader(const char* textKey, QWidget* parent) {
  auto* header = new QLabel(core::L(textKey), parent);
  QFont font = header->font();
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  header->setFont(font);
  return header;
}

std::size_t index(HotkeySlot slot) { return static_cast<std::size_t>(slotValue(slot) - 1); }

}  // namespace

PreferencesWindow::PreferencesWindow(PreferencesServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)) {
  setWindowTitle(core::L("pref.title"));
  // A click on the background takes the focus, which ends a recording the way a click
  // anywhere else does.
  setFocusPolicy(Qt::ClickFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->setSpacing(0);

  auto* hotkeysHeader = new QHBoxLayout;
  hotkeysHeader->addWidget(sectionHeader("pref.hotkeysHeader", this), 0, Qt::AlignVCenter);
  hotkeysHeader->addStretch(1);
  resetBtn_ = new QPushButton(core::L("pref.resetBtn"), this);
  QFont small = resetBtn_->font();
  small.setPixelSize(11);
  resetBtn_->setFont(small);
  connect(resetBtn_, &QPushButton::clicked, this, [this] { resetAll(); });
  hotkeysHeader->addWidget(resetBtn_, 0, Qt::AlignVCenter);
  layout->addLayout(hotkeysHeader);
  layout->addSpacing(16);

  auto* stack = new QVBoxLayout;
  stack->setSpacing(6);
  for (HotkeySlot slot : kAllSlots) {
    auto* recorder = new HotkeyRecorderView(slot, this);
    recorder->onChange = [this, slot](const HotkeyConfig& config) { hotkeyRecorded(slot, config); };
    recorders_[index(slot)] = recorder;
    stack->addWidget(recorder, 0, Qt::AlignLeft);
  }
  layout->addLayout(stack);
  layout->addSpacing(16);

  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);
  layout->addWidget(separator);
  layout->addSpacing(16);

  layout->addWidget(sectionHeader("pref.generalHeader", this), 0, Qt::AlignLeft);
  layout->addSpacing(12);
  launchAtLogin_ = new QCheckBox(core::L("pref.launchAtLogin"), this);
  launchAtLogin_->setChecked(services_.launchAtLoginEnabled
                                 ? services_.launchAtLoginEnabled()
                                 : core::Settings::shared().boolValue(core::SettingsKey::launchAtLogin));
  connect(launchAtLogin_, &QCheckBox::clicked, this, [this](bool on) { toggleLaunchAtLogin(on); });
  layout->addWidget(launchAtLogin_, 0, Qt::AlignLeft);
  layout->addSpacing(8);

  auto* formatRow = new QHBoxLayout;
  formatRow->setSpacing(12);
  formatRow->addWidget(new QLabel(core::L("pref.defaultFormat"), this), 0, Qt::AlignVCenter);
  formatPopUp_ = new QComboBox(this);
  formatPopUp_->addItems({QStringLiteral("PNG"), QStringLiteral("JPEG"), QStringLiteral("PDF")});
  formatPopUp_->setCurrentIndex(static_cast<int>(core::Settings::shared().defaultFormat()));
  connect(formatPopUp_, &QComboBox::currentIndexChanged, this, [this](int index) { formatChanged(index); });
  formatRow->addWidget(formatPopUp_, 0, Qt::AlignVCenter);
  formatRow->addStretch(1);
  layout->addLayout(formatRow);

  if (services_.apiKey.write) {
    layout->addSpacing(12);
    apiKeyRow_ = new ApiKeyRow(services_.apiKey, this);
    layout->addWidget(apiKeyRow_);
  }
  layout->addStretch(1);

  setFixedSize(kWidth, qMax(kHeight, layout->minimumSize().height()));
}

HotkeyRecorderView* PreferencesWindow::recorder(HotkeySlot slot) const { return recorders_[index(slot)]; }

void PreferencesWindow::hotkeyRecorded(HotkeySlot slot, const HotkeyConfig& config) {
  GlobalHotkeyManager::saveConfig(slot, config);
  if (onHotkeyChanged) onHotkeyChanged(slot, config);
}

void PreferencesWindow::resetAll() {
  for (HotkeySlot slot : kAllSlots) {
    const HotkeyConfig binding = builtInConfig(slot);
    GlobalHotkeyManager::saveConfig(slot, binding);
    if (onHotkeyChanged) onHotkeyChanged(slot, binding);
  }
  for (HotkeySlot slot : kAllSlots) recorder(slot)->setConfig(GlobalHotkeyManager::config(slot));
}

void PreferencesWindow::toggleLaunchAtLogin(bool on) {
  QString error;
  if (services_.setLaunchAtLogin && !services_.setLaunchAtLogin(on, &error)) {
    // The box shows whether the program really starts with the session.
    launchAtLogin_->setChecked(services_.launchAtLoginEnabled ? services_.launchAtLoginEnabled() : !on);
  }
  core::Settings::shared().setBool(core::SettingsKey::launchAtLogin, launchAtLogin_->isChecked());
}

void PreferencesWindow::formatChanged(int index) {
  core::Settings::shared().setInteger(core::SettingsKey::defaultFormat, index);
}

void PreferencesWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PreferencesWindow::closeEvent(QCloseEvent* event) {
  if (onClose) onClose();
  event->accept();
}

}  // namespace rollagram::hotkeys
