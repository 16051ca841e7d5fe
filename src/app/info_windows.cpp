#include "app/info_windows.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include "app/app_icon.h"
#include "core/texts.h"

namespace rollagram::app {

namespace {

constexpr int kGuideWidth = 460;
constexpr int kGuideHeight = 430;
constexpr int kAboutWidth = 340;
constexpr int kAboutHeight = 220;

// Layouts are given with the origin at the bottom-left of the content; widgets want the top-left.
QRect fromBottomLeft(int contentHeight, int x, int y, int w, int h) { return QRect(x, contentHeight - y - h, w, h); }

QFont systemFont(int pointSize, QFont::Weight weight) {
  QFont font;
  font.setPixelSize(pointSize);
  font.setWeight(weight);
  return font;
}

const QColor kAccent(0x3d, 0x8b, 0xfd);

}  // namespace

GuideWindow::GuideWindow(bool dontShowChecked, const QString& scrollingKeys, const QString& regionKeys, QWidget* parent)
    : QWidget(parent, Qt::Window) {
  setWindowTitle(core::L("guide.title"));
  setWindowIcon(appIcon());
  setFixedSize(kGuideWidth, kGuideHeight);
  setAttribute(Qt::WA_DeleteOnClose, true);

  auto* icon = new QLabel(this);
  icon->setPixmap(appIconPixmap(48, kAccent));
  icon->setGeometry(fromBottomLeft(kGuideHeight, 206, 350, 48, 48));

  auto* headline = new QLabel(core::L("guide.headline"), this);
  headline->setFont(systemFont(20, QFont::DemiBold));
  headline->adjustSize();
  headline->move((kGuideWidth - headline->width()) / 2, kGuideHeight - 300 - headline->height());

  const int rows[] = {241, 191, 141, 91};
  for (int i = 0; i < 4; ++i) {
    const int y = rows[i];
    const QString step = QString::number(i + 1);
    auto* badge = new QLabel(step, this);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(systemFont(14, QFont::Bold));
    badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 12px;").arg(kAccent.name()));
    badge->setGeometry(fromBottomLeft(kGuideHeight, 40, y + 12, 24, 24));
    auto* title = new QLabel(core::L(qPrintable(QStringLiteral("guide.step%1.title").arg(step))), this);
    title->setFont(systemFont(14, QFont::Medium));
    title->setGeometry(fromBottomLeft(kGuideHeight, 76, y + 18, 340, 20));
    QString description = core::L(qPrintable(QStringLiteral("guide.step%1.desc").arg(step)));
    // The text names the keys of another platform; here they are the user's bindings.
    description.replace(QStringLiteral("⌘⇧1"), scrollingKeys).replace(QStringLiteral("⌘⇧2"), regionKeys);
    auto* desc = new QLabel(description, this);
    desc->setFont(systemFont(12, QFont::Normal));
    desc->setForegroundRole(QPalette::PlaceholderText);
    desc->setGeometry(fromBottomLeft(kGuideHeight, 76, y, 340, 16));
  }

  dontShow_ = new QCheckBox(core::L("guide.dontShow"), this);
  dontShow_->setChecked(dontShowChecked);
  dontShow_->setGeometry(fromBottomLeft(kGuideHeight, 40, 20, 200, 20));
  connect(dontShow_, &QCheckBox::toggled, this, [this](bool checked) {
    if (onDontShowChanged) onDontShowChanged(checked);
  });

  auto* start = new QPushButton(core::L("guide.startBtn"), this);
  start->setGeometry(fromBottomLeft(kGuideHeight, 320, 16, 100, 32));
  start->setDefault(true);
  start->setAutoDefault(true);
  connect(start, &QPushButton::clicked, this, [this] {
    if (onClose) onClose();
  });
  auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
  connect(returnKey, &QShortcut::activated, start, &QPushButton::click);
  start->setFocus();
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
  setFixedSize(kAboutWidth, kAboutHeight);
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* icon = new QLabel(this);
  icon->setPixmap(appIconPixmap(72, kAccent));
  icon->setGeometry(fromBottomLeft(kAboutHeight, 134, 130, 72, 72));

  auto* name = new QLabel(QStringLiteral("rollagram"), this);
  name->setFont(systemFont(18, QFont::DemiBold));
  name->setAlignment(Qt::AlignCenter);
  name->setGeometry(fromBottomLeft(kAboutHeight, 0, 95, 340, 24));

  QString versionText = core::L("about.version");
  versionText.replace(QStringLiteral("%@"), version);
  auto* info =
      new QLabel(versionText + QStringLiteral(" (") + build + QStringLiteral(")\n") + core::L("about.tagline"), this);
  info->setFont(systemFont(12, QFont::Normal));
  info->setForegroundRole(QPalette::PlaceholderText);
  info->setAlignment(Qt::AlignCenter);
  info->setGeometry(fromBottomLeft(kAboutHeight, 30, 45, 280, 40));

  auto* ok = new QPushButton(core::L("about.ok"), this);
  ok->setGeometry(fromBottomLeft(kAboutHeight, 120, 10, 100, 28));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (onClose) onClose();
  });
  auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
  connect(returnKey, &QShortcut::activated, ok, &QPushButton::click);
}

}  // namespace rollagram::app
