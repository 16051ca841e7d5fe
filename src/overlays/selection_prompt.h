#pragma once

#include <QString>

namespace rollagram::overlays {

// What a region selection says and offers: each capture kind selects for its own purpose, and an
// overlay that promises a scrolling capture for a screenshot misleads.
struct SelectionPrompt {
  QString hint;           // the large line while nothing is selected
  QString sub;            // the line under it
  QString confirmTitle;   // the confirm button
  QString adjustingKeys;  // the key reminder under the buttons
  bool offersQuickCopy = false;
  bool offersAutoScroll = false;

  static SelectionPrompt scrolling();
  static SelectionPrompt region();
  static SelectionPrompt ocr();
  static SelectionPrompt gif();
};

}  // namespace rollagram::overlays
