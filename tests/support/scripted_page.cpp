#include "support/scripted_page.h"

#include <cstdio>

namespace rollagram::testing {

std::optional<PageState> parsePageTitle(const std::string& title) {
  const size_t start = title.find("page seq=");
  if (start == std::string::npos) return std::nullopt;
  PageState state;
  if (std::sscanf(title.c_str() + start, "page seq=%d y=%lf height=%d viewport=%d top=%d left=%d right=%d dpr=%lf",
                  &state.seq, &state.y, &state.height, &state.viewport, &state.staticTop, &state.contentLeft,
                  &state.contentRight, &state.dpr) != 8) {
    return std::nullopt;
  }
  return state;
}

std::optional<PageState> ScriptedPage::current() const { return parsePageTitle(x_.windowName(window_)); }

std::optional<PageState> ScriptedPage::waitForReport(int afterSeq, int timeoutMs) const {
  std::optional<PageState> state;
  waitUntil([&] { return (state = current()) && state->seq > afterSeq; }, timeoutMs, 10);
  if (!state || state->seq <= afterSeq) return std::nullopt;
  return state;
}

std::optional<PageState> ScriptedPage::scrollTo(int y, int timeoutMs) const {
  const std::optional<PageState> before = current();
  if (!before) return std::nullopt;
  x_.focus(window_);
  x_.type(std::to_string(y));
  x_.key("Return");
  return waitForReport(before->seq, timeoutMs);
}

std::optional<PageState> ScriptedPage::resize(const QRect& geometry, int timeoutMs) const {
  const std::optional<PageState> before = current();
  if (!before) return std::nullopt;
  x_.moveResize(window_, geometry);
  std::optional<PageState> state;
  // A resize may be reported in steps; wait for the one with the new height.
  waitUntil(
      [&] {
        state = current();
        return state && state->seq > before->seq && state->viewport == geometry.height();
      },
      timeoutMs, 20);
  if (!state || state->viewport != geometry.height()) return std::nullopt;
  return state;
}

}  // namespace rollagram::testing
