#pragma once

#include <QImage>
#include <QSize>
#include <functional>

#include "history/capture_history.h"

class QMenu;

namespace rollagram::history {

// What the menu's items do; the application supplies both.
struct HistoryMenuActions {
  // An entry was chosen; the argument is its tag, the entry's index (see openHistoryItem).
  std::function<void(int index)> openItem;
  // "Clear History" was chosen (the application clears the history and rebuilds the menu).
  std::function<void()> clearHistory;
};

// The menu icon's size for a stored thumbnail: 32 wide, height in proportion, at least 1 and at
// most 32 (a taller thumbnail shows its top part).
QSize historyIconSize(QSize thumbnailSize);
// "Scrolling · 4000×1000 · 5m ago" (the entry's age on the history's clock, now).
QString historyItemTitle(const CaptureHistory& history, const CaptureHistoryItem& item);

// The "Capture History" submenu of the status menu: the first item with that title; null when
// there is none or it has no submenu.
QMenu* findHistoryMenu(const QMenu& statusMenu);

// Refills the submenu on the main thread: one item per entry, newest first (thumbnail icon, title,
// data = index), or the disabled "No captures yet"; then a separator and "Clear History". Each
// time the submenu opens, the entries' ages ("Just now", "5m ago") are written anew.
// Safe to call from one of the submenu's own item actions: the old items are deleted later.
void rebuildHistoryMenu(QMenu& submenu, const CaptureHistory& history, const HistoryMenuActions& actions);

// Opens entry index: calls open with its image and returns true; an index outside the list does
// nothing and returns false.
bool openHistoryItem(const CaptureHistory& history, int index, const std::function<void(const QImage&)>& open);

}  // namespace rollagram::history
