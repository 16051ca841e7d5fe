#include "history/history_menu.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "core/texts.h"

namespace rollagram::history {

namespace {

constexpr int kIconWidth = 32;

QIcon thumbnailIcon(const QImage& thumbnail) {
  if (thumbnail.isNull()) return {};
  QImage icon(historyIconSize(thumbnail.size()), QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // A thumbnail taller than the icon shows its top, at the icon's aspect ratio.
  const double sourceHeight = double(thumbnail.width()) * icon.height() / icon.width();
  painter.drawImage(QRectF(icon.rect()), thumbnail,
                    QRectF(0, 0, thumbnail.width(), std::min<double>(thumbnail.height(), sourceHeight)));
  painter.end();
  return QIcon(QPixmap::fromImage(icon));
}

}  // namespace

QSize historyIconSize(QSize thumbnailSize) {
  if (thumbnailSize.width() <= 0) return {kIconWidth, 1};
  const int height = qRound(double(kIconWidth) * thumbnailSize.height() / thumbnailSize.width());
  return {kIconWidth, std::clamp(height, 1, kIconWidth)};
}

QString historyItemTitle(const CaptureHistory& history, const CaptureHistoryItem& item) {
  static const QString separator = QStringLiteral(" · ");
  return captureTypeText(item.type) + separator + item.dimensions + separator +
         history.relativeTimeText(item.timestamp);
}

QMenu* findHistoryMenu(const QMenu& statusMenu) {
  const QString title = core::L("menu.history");
  for (QAction* action : statusMenu.actions()) {
    if (action->text() == title) return action->menu();
  }
  return nullptr;
}

void rebuildHistoryMenu(QMenu& submenu, const CaptureHistory& history, const HistoryMenuActions& actions) {
  // Deleting at once would free the action whose triggered() may be calling us right now.
  for (QAction* old : submenu.actions()) {
    submenu.removeAction(old);
    if (old->parent() == &submenu) old->deleteLater();
  }

  // The ages in the titles are those of the moment the menu opens, not of the last rebuild.
  if (!submenu.property("refreshesAges").toBool()) {
    submenu.setProperty("refreshesAges", true);
    QObject::connect(&submenu, &QMenu::aboutToShow, &submenu, [&submenu, &history] {
      const std::vector<CaptureHistoryItem> current = history.items();
      for (QAction* action : submenu.actions()) {
        if (!action->data().isValid()) continue;
        const int index = action->data().toInt();
        if (index >= 0 && index < int(current.size())) action->setText(historyItemTitle(history, current[index]));
      }
    });
  }

  const std::vector<CaptureHistoryItem> items = history.items();
  if (items.empty()) {
    submenu.addAction(core::L("history.empty"))->setEnabled(false);
    return;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const int index = int(i);
    auto* entry =
        new QAction(thumbnailIcon(history.loadThumbnail(items[i].id)), historyItemTitle(history, items[i]), &submenu);
    entry->setData(index);
    QObject::connect(entry, &QAction::triggered, &submenu, [open = actions.openItem, index] {
      if (open) open(index);
    });
    submenu.addAction(entry);
  }
  submenu.addSeparator();
  QAction* clear = submenu.addAction(core::L("history.clear"));
  QObject::connect(clear, &QAction::triggered, &submenu, [clearHistory = actions.clearHistory] {
    if (clearHistory) clearHistory();
  });
}

bool openHistoryItem(const CaptureHistory& history, int index, const std::function<void(const QImage&)>& open) {
  const std::optional<CaptureHistoryItem> item = history.item(index);
  if (!item) return false;
  if (open) open(item->image);
  return true;
}

}  // namespace rollagram::history
