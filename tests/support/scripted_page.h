#pragma once

#include <optional>
#include <string>

#include "support/real_apps.h"

namespace rollagram::testing {

// What one of our pages (tests/data/real_apps/*.html with page_driver.js) reports in its title
// after every change, once painted. Lengths in device pixels.
struct PageState {
  int seq = 0;           // counts the reports
  double y = 0;          // scroll position, read back from the page (may be fractional)
  int height = 0;        // document height
  int viewport = 0;      // window's inner height
  int staticTop = 0;     // bottom of the fixed header band, shadow included
  int contentLeft = 0;   // right edge of a fixed side rail (0 without one)
  int contentRight = 0;  // right edge of the page, where the scrollbar starts
  double dpr = 1;
};

std::optional<PageState> parsePageTitle(const std::string& title);

// A browser window showing one of our pages: scrolls it by typing the position (digits and
// Return, which the page's script turns into window.scrollTo), and waits for the page to say it
// has painted the new state.
class ScriptedPage {
 public:
  ScriptedPage(const XDriver& x, XWindowId window) : x_(x), window_(window) {}

  // The next report with a sequence number above `afterSeq`.
  std::optional<PageState> waitForReport(int afterSeq, int timeoutMs = 20000) const;
  std::optional<PageState> current() const;

  // Scrolls to `y` device pixels (the browser clamps it to the end of the page) and waits for the
  // report; then for the pixels on screen to settle.
  std::optional<PageState> scrollTo(int y, int timeoutMs = 10000) const;
  // Resizes the window and waits for the page's report of the new size.
  std::optional<PageState> resize(const QRect& geometry, int timeoutMs = 30000) const;

  XWindowId window() const { return window_; }

 private:
  const XDriver& x_;
  XWindowId window_;
};

}  // namespace rollagram::testing
