#include "app/info_windows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "app/app_icon.h"
#include "core/texts.h"

namespace rollagram::app {

namespace {

constexpr int kGuideWidth = 460;
constexpr int kGuideHeight = 430;
constexpr int kAboutWidth = 340;
constexpr int kAboutHeight = 220;

QFont systemFont(int pointSize, QFont::Weight weight) {
  QFont font;
  font.setPixelSize(pointSize);
  font.setWeight(weight);
  return font;
}

const QColor kAccent(0x3d, 0x8b, 0xfd);

}  // namespace

GuideWindow::GuideWindow(bool dontShowChecked, const QStringList& hotkeyTexts, QWidget* parent)
    : QWidget(parent, Qt::Window) {
  setWindowTitle(core::L("guide.title"));
  setWindowIcon(appIcon());
  setAttribute(Qt::WA_DeleteOnClose, true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 24, 40, 16);
  layout->setSpacing(0);

  auto* icon = new QLabel(this);
  icon->setPixmap(appIconPixmap(48, kAccent, devicePixelRatioF()));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);
  layout->addSpacing(12);

  auto* headline = new QLabel(core::L("guide.headline"), this);
  headline->setFont(systemFont(20, QFont::DemiBold));
  headline->setAlignment(Qt::AlignCenter);
  headline->setWordWrap(true);
  layout->addWidget(headline);
  layout->addSpacing(24);

  auto* steps = new QGridLayout;
  steps->setHorizontalSpacing(12);
  steps->setVerticalSpacing(18);
  steps->setColumnStretch(1, 1);
  for (int i = 0; i < 4; ++i) {
    const QString step = QString::number(i + 1);
    auto* badge = new QLabel(step, this);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(systemFont(14, QFont::Bold));
    badge->setFixedSize(24, 24);
    badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 12px;").arg(kAccent.name()));
    steps->addWidget(badge, i, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = new QLabel(core::L(qPrintable(QStringLiteral("guide.step%1.title").arg(step))), this);
    title->setFont(systemFont(14, QFont::Medium));
    title->setWordWrap(true);
    text->addWidget(title);
    QString description = core::L(qPrintable(QStringLiteral("guide.step%1.desc").arg(step)));
    // The first step names every hotkey by its current binding.
    if (i == 0) {
      description = description.arg(hotkeyTexts.value(0), hotkeyTexts.value(1), hotkeyTexts.value(2),
                                    hotkeyTexts.value(3), hotkeyTexts.value(4));
    }
    auto* desc = new QLabel(description, this);
    desc->setFont(systemFont(12, QFont::Normal));
    desc->setForegroundRole(QPalette::PlaceholderText);
    desc->setWordWrap(true);
    text->addWidget(desc);
    steps->addLayout(text, i, 1);
  }
  layout->addLayout(steps);
  layout->addSpacing(24);
  layout->addStretch(1);

  auto* bottom = new QHBoxLayout;
  dontShow_ = new QCheckBox(core::L("guide.dontShow"), this);
  dontShow_->setChecked(dontShowChecked);
  bottom->addWidget(dontShow_);
  bottom->addStretch(1);
  connect(dontShow_, &QCheckBox::toggled, this, [this](bool checked) {
    if (onDontShowChanged) onDontShowChanged(checked);
  });

  auto* start = new QPushButton(core::L("guide.startBtn"), this);
  start->setMinimumSize(100, 32);
  start->setDefault(true);
  start->setAutoDefault(true);
  bottom->addWidget(start);
  layout->addLayout(bottom);
  connect(start, &QPushButton::clicked, this, [this] {
    if (onClose) onClose();
  });
  auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
  connect(returnKey, &QShortcut::activated, start, &QPushButton::click);
  start->setFocus();
  // As wide as designed; as tall as the texts of the user's language need.
  setFixedSize(kGuideWidth, std::max(kGuideHeight, layout->totalHeightForWidth(kGuideWidth)));
}

void GuideWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (onClose) {
    onClose();
  } else {
    close();
  }
}

AboutWindow::AboutWindow(const QString& version, const QString& build, QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QString());
  setWindowIcon(appIcon());
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 18, 24, 10);
  layout->setSpacing(6);

  auto* icon = new QLabel(this);
  icon->setPixmap(appIconPixmap(72, kAccent, devicePixelRatioF()));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);

  auto* name = new QLabel(QStringLiteral("rollagram"), this);
  name->setFont(systemFont(18, QFont::DemiBold));
  name->setAlignment(Qt::AlignCenter);
  layout->addWidget(name);

  QString versionText = core::L("about.version");
  versionText.replace(QStringLiteral("%@"), version);
  auto* info =
      new QLabel(versionText + QStringLiteral(" (") + build + QStringLiteral(")\n") + core::L("about.tagline"), this);
  info->setFont(systemFont(12, QFont::Normal));
  info->setForegroundRole(QPalette::PlaceholderText);
  info->setAlignment(Qt::AlignCenter);
  info->setWordWrap(true);
  layout->addWidget(info);
  layout->addStretch(1);

  auto* ok = new QPushButton(core::L("about.ok"), this);
  ok->setMinimumSize(100, 28);
  ok->setDefault(true);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (onClose) onClose();
  });
  auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
  connect(returnKey, &QShortcut::activated, ok, &QPushButton::click);
  setFixedSize(kAboutWidth, std::max(kAboutHeight, layout->totalHeightForWidth(kAboutWidth)));
}

}  // namespace rollagram::app
