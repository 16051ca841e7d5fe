#include "capture/auto_scroll_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rollagram::capture {

namespace {

// A step aims at half a frame: the other half is the overlap that proves the join.
constexpr double kTargetShareOfFrame = 0.5;
constexpr std::array<int, 3> kFirstAmount{3, 1, 5};
constexpr std::array<int, 3> kMaxAmount{40, 1, 80};
// Arrow Down in a text view first moves the caret down the page, so it gets larger runs before
// it counts as not scrolling.
constexpr std::array<int, 3> kArrowRuns{5, 20, 60};
// Still pictures in a row before a mode that never moved anything gives way to the next one.
constexpr int kStillStepsBeforeSwitching = 2;
// Still pictures in a row, after a mode has moved the content, that mean its end (one to see it,
// one to confirm it).
constexpr int kStillStepsAtTheEnd = 2;

std::size_t index(ScrollMode mode) { return static_cast<std::size_t>(mode); }

std::string printf1(const char* format, int a, int b = 0) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// The forward step of `mode` sized for about half a frame from what the mode was seen to move.
ScrollStep sizedStep(const AutoScrollState& state, ScrollMode mode) {
  const double perUnit = state.rowsPerUnit[index(mode)];
  int amount = kFirstAmount[index(mode)];
  if (perUnit > 0) amount = int(std::lround(kTargetShareOfFrame * state.frameRows / perUnit));
  return {mode, std::clamp(amount, 1, kMaxAmount[index(mode)]), false};
}

AutoScrollDecision finishWith(AutoScrollDecision d, AutoScrollDecision::Reason reason, std::string note) {
  d.finish = true;
  d.reason = reason;
  d.keepFrame = false;
  d.note = std::move(note);
  return d;
}

}  // namespace

const char* scrollModeText(ScrollMode mode) {
  switch (mode) {
    case ScrollMode::scrollWheel:
      return "scrollWheel";
    case ScrollMode::pageDown:
      return "pageDown";
    case ScrollMode::arrowDown:
      return "arrowDown";
  }
  return "scrollWheel";
}

AutoScrollState initialAutoScrollState(int frameRows) {
  AutoScrollState state;
  state.frameRows = frameRows;
  state.step = {ScrollMode::scrollWheel, kFirstAmount[0], false};
  return state;
}

AutoScrollDecision decideAfterStep(const AutoScrollState& state, const StepEvidence& evidence,
                                   const AutoScrollLimits& limits) {
  AutoScrollDecision d;
  d.state = state;
  AutoScrollState& s = d.state;
  const ScrollStep& step = state.step;
  const ScrollMode mode = step.mode;
  using Reason = AutoScrollDecision::Reason;

  if (state.elapsedSeconds > limits.maxSeconds) return finishWith(d, Reason::timeLimit, "timeout");
  if (state.framesKept >= limits.maxFrames) return finishWith(d, Reason::frameLimit, "frame limit");

  switch (evidence.kind) {
    case StepEvidence::Kind::moved: {
      d.keepFrame = true;
      s.framesKept += 1;
      s.stillSteps = 0;
      s.moved[index(mode)] = true;
      if (!step.backwards && evidence.offset > 0) s.rowsPerUnit[index(mode)] = double(evidence.offset) / step.amount;
      // Right after an undo the smaller step is taken once before learning sizes it again.
      d.next = step.backwards ? ScrollStep{s.retryMode, s.retryAmount, false} : sizedStep(s, mode);
      break;
    }
    case StepEvidence::Kind::still: {
      if (step.backwards) {
        // Back where the too-long step started: try the smaller one.
        d.next = {s.retryMode, s.retryAmount, false};
        break;
      }
      s.stillSteps += 1;
      if (s.moved[index(mode)]) {
        if (s.stillSteps >= kStillStepsAtTheEnd) {
          return finishWith(d, Reason::reachedEnd,
                            printf1("reached bottom (sameFrame=%d after %d frames)", s.stillSteps, s.framesKept));
        }
        d.next = step;  // once more, to be sure
        break;
      }
      if (mode == ScrollMode::scrollWheel && s.stillSteps >= kStillStepsBeforeSwitching) {
        d.note = printf1("scrollWheel stagnated (stag=%d), switching to Page Down", s.stillSteps);
        s.stillSteps = 0;
        d.next = sizedStep(s, ScrollMode::pageDown);
      } else if (mode == ScrollMode::pageDown && s.stillSteps >= kStillStepsBeforeSwitching) {
        d.note = printf1("Page Down failed (sameFrame=%d), switching to Arrow Down", s.stillSteps);
        s.stillSteps = 0;
        d.next = {ScrollMode::arrowDown, kArrowRuns[0], false};
      } else if (mode == ScrollMode::arrowDown) {
        if (s.stillSteps >= int(kArrowRuns.size())) {
          return finishWith(d, Reason::nothingScrolls, "all scroll methods failed — target app may not be scrollable");
        }
        d.next = {mode, kArrowRuns[std::size_t(s.stillSteps)], false};
      } else {
        d.next = step;
      }
      break;
    }
    case StepEvidence::Kind::unproven: {
      if (step.backwards) {
        // Not back where it started, and not provably anywhere: keep what shows, go on slowly.
        d.keepFrame = true;
        s.framesKept += 1;
        s.stillSteps = 0;
        d.note = "undoing the step did not come back to a provable place: frame kept as an unproven join";
        d.next = {s.retryMode, 1, false};
        break;
      }
      if (mode == ScrollMode::pageDown) {
        // A page is as small as Page Down gets: undo it and go on by arrow presses.
        d.note = "Page Down left no provable overlap; undoing it, Arrow Down from here";
        s.retryMode = ScrollMode::arrowDown;
        s.retryAmount = sizedStep(s, ScrollMode::arrowDown).amount;
        d.next = {ScrollMode::pageDown, 1, true};
        break;
      }
      if (step.amount > 1) {
        d.note = printf1("a step of %d left no provable overlap; undoing it, then %d", step.amount,
                         std::max(1, step.amount / 2));
        s.retryMode = mode;
        s.retryAmount = std::max(1, step.amount / 2);
        d.next = {mode, step.amount, true};
        break;
      }
      // A single click or press that cannot be proven: blank or repeated content taller than the
      // frame. Its frame is kept; the stitcher shows the join as unproven.
      d.keepFrame = true;
      s.framesKept += 1;
      s.stillSteps = 0;
      d.note = "a single step left no provable overlap: frame kept as an unproven join";
      d.next = step;
      break;
    }
  }
  s.step = d.next;
  return d;
}

}  // namespace rollagram::capture
