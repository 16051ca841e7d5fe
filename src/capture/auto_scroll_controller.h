#pragma once

#include <array>
#include <string>

namespace rollagram::capture {

// How auto-scroll moves the target application.
enum class ScrollMode { scrollWheel, pageDown, arrowDown };
const char* scrollModeText(ScrollMode mode);

// One step of auto-scroll.
struct ScrollStep {
  ScrollMode mode = ScrollMode::scrollWheel;
  int amount = 3;          // wheel clicks, or key presses
  bool backwards = false;  // undoes the step before: wheel up, Page Up, Arrow Up

  bool operator==(const ScrollStep&) const = default;
};

// What the picture after a step showed against the last frame kept, by the stitcher's rules.
struct StepEvidence {
  enum class Kind { moved, still, unproven } kind = Kind::unproven;
  int offset = 0;  // rows the content moved up, when it moved

  bool operator==(const StepEvidence&) const = default;
};

// Everything the decisions of one capture depend on. Starts with initialAutoScrollState.
struct AutoScrollState {
  int frameRows = 0;                               // height of a frame in pixels
  ScrollStep step;                                 // the step just taken
  ScrollMode retryMode = ScrollMode::scrollWheel;  // after an undo: the smaller step to try instead
  int retryAmount = 0;
  std::array<double, 3> rowsPerUnit{};  // learned per mode: rows one click or press moves
  std::array<bool, 3> moved{};          // modes that have moved the content in this capture
  int stillSteps = 0;                   // steps in a row after which the picture stood still
  int framesKept = 1;                   // the first frame is kept before any step
  double elapsedSeconds = 0;

  bool operator==(const AutoScrollState&) const = default;
};

struct AutoScrollLimits {
  int maxFrames = 200;
  double maxSeconds = 120;
};

struct AutoScrollDecision {
  enum class Reason { none, reachedEnd, nothingScrolls, frameLimit, timeLimit };
  bool finish = false;
  Reason reason = Reason::none;
  bool keepFrame = false;  // the frame after the step joins the capture
  ScrollStep next;         // the step to take next, unless finishing
  AutoScrollState state;   // the state after this decision
  std::string note;        // what changed, for the diagnostic line; empty when nothing did

  bool operator==(const AutoScrollDecision&) const = default;
};

AutoScrollState initialAutoScrollState(int frameRows);

// The whole auto-scroll policy, with no desktop in sight: after `state.step` the picture showed
// `evidence` (measured against the last kept frame); what now.
//
// - A step that moved the content keeps its frame, and the next step is sized from what this
//   mode was seen to move, for about half a frame: every join keeps an overlap the pixels prove.
// - A step that moved too far for the pixels to prove the join is undone and tried at half the
//   size (Page Down gives way to Arrow Down); only a single click or press that cannot be proven
//   keeps its frame as an unproven join (blank or repeated content taller than the frame).
// - A picture standing still after a mode has moved the content is the end of the content, once
//   confirmed by one more step; standing still in a mode that never moved anything gives way to
//   the next mode (wheel, Page Down, Arrow Down), and after the last, nothing scrolls.
AutoScrollDecision decideAfterStep(const AutoScrollState& state, const StepEvidence& evidence,
                                   const AutoScrollLimits& limits = {});

}  // namespace rollagram::capture
