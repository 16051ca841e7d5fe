#include "capture/auto_scroll_controller.h"

#include <gtest/gtest.h>

namespace rollagram::capture {
namespace {

using Kind = StepEvidence::Kind;
using Reason = AutoScrollDecision::Reason;

constexpr ScrollMode kWheel = ScrollMode::scrollWheel;
constexpr ScrollMode kPage = ScrollMode::pageDown;
constexpr ScrollMode kArrow = ScrollMode::arrowDown;

// A state after `step`, in a capture of 600-row frames.
AutoScrollState after(ScrollStep step, std::array<bool, 3> moved = {}, std::array<double, 3> rowsPerUnit = {},
                      int stillSteps = 0) {
  AutoScrollState s = initialAutoScrollState(600);
  s.step = step;
  s.moved = moved;
  s.rowsPerUnit = rowsPerUnit;
  s.stillSteps = stillSteps;
  s.framesKept = 5;
  return s;
}

// What the frame after a step showed → what happens next: the whole policy, case by case.
TEST(AutoScrollControllerTest, DecidesEveryStepFromWhatThePicturesShowed) {
  struct Case {
    const char* name;
    AutoScrollState state;
    StepEvidence evidence;
    bool keep;
    bool finish;
    Reason reason;
    ScrollStep next;
  };
  const Case cases[] = {
      // Moving: keep, and size the next step for half a frame from what this one moved.
      {"wheel moved 300 rows in 3 clicks",
       after({kWheel, 3}),
       {Kind::moved, 300},
       true,
       false,
       Reason::none,
       {kWheel, 3}},
      {"wheel moved 60 rows in 3 clicks (20 a click)",
       after({kWheel, 3}),
       {Kind::moved, 60},
       true,
       false,
       Reason::none,
       {kWheel, 15}},
      {"wheel moved 3 rows a click: at most 40 clicks",
       after({kWheel, 3}),
       {Kind::moved, 9},
       true,
       false,
       Reason::none,
       {kWheel, 40}},
      {"page moved 500 rows", after({kPage, 1}), {Kind::moved, 500}, true, false, Reason::none, {kPage, 1}},
      {"arrows moved 17 rows a press", after({kArrow, 5}), {Kind::moved, 85}, true, false, Reason::none, {kArrow, 18}},
      // Too far to prove: undo it, then half as far; a page gives way to arrows.
      {"wheel step of 6 unproven", after({kWheel, 6}), {Kind::unproven}, false, false, Reason::none, {kWheel, 6, true}},
      {"page unproven", after({kPage, 1}), {Kind::unproven}, false, false, Reason::none, {kPage, 1, true}},
      // A single click that cannot be proven: blank or repeated content taller than the frame.
      {"one click unproven", after({kWheel, 1}), {Kind::unproven}, true, false, Reason::none, {kWheel, 1}},
      // Standing still after moving: the end, once confirmed.
      {"still after the wheel moved",
       after({kWheel, 3}, {true, false, false}),
       {Kind::still},
       false,
       false,
       Reason::none,
       {kWheel, 3}},
      {"still again: the end",
       after({kWheel, 3}, {true, false, false}, {}, 1),
       {Kind::still},
       false,
       true,
       Reason::reachedEnd,
       {kWheel, 3}},
      {"keys reach the end",
       after({kPage, 1}, {false, true, false}, {}, 1),
       {Kind::still},
       false,
       true,
       Reason::reachedEnd,
       {kPage, 1}},
      // Standing still in a mode that never moved anything: the next mode.
      {"wheel does nothing once", after({kWheel, 3}), {Kind::still}, false, false, Reason::none, {kWheel, 3}},
      {"wheel does nothing twice",
       after({kWheel, 3}, {}, {}, 1),
       {Kind::still},
       false,
       false,
       Reason::none,
       {kPage, 1}},
      {"page does nothing twice", after({kPage, 1}, {}, {}, 1), {Kind::still}, false, false, Reason::none, {kArrow, 5}},
      {"arrows do nothing: a longer run",
       after({kArrow, 5}, {}, {}, 0),
       {Kind::still},
       false,
       false,
       Reason::none,
       {kArrow, 20}},
      {"arrows do nothing three times: nothing scrolls",
       after({kArrow, 60}, {}, {}, 2),
       {Kind::still},
       false,
       true,
       Reason::nothingScrolls,
       {kArrow, 60}},
  };
  for (const Case& c : cases) {
    const AutoScrollDecision d = decideAfterStep(c.state, c.evidence);
    EXPECT_EQ(d.keepFrame, c.keep) << c.name;
    EXPECT_EQ(d.finish, c.finish) << c.name;
    EXPECT_EQ(d.reason, c.reason) << c.name;
    if (!d.finish) {
      EXPECT_EQ(d.next, c.next) << c.name << ": " << scrollModeText(d.next.mode) << " " << d.next.amount
                                << (d.next.backwards ? " back" : "");
      EXPECT_EQ(d.state.step, d.next) << c.name;
    }
  }
}

// An undone step is followed by the smaller one, from where the long one started; a smaller step
// that proves its join is kept and the one after is sized by it again.
TEST(AutoScrollControllerTest, UndoThenSmallerStepThenLearnedSize) {
  AutoScrollState s = after({kWheel, 8});
  AutoScrollDecision d = decideAfterStep(s, {Kind::unproven});
  ASSERT_EQ(d.next, (ScrollStep{kWheel, 8, true}));
  d = decideAfterStep(d.state, {Kind::still});  // back where it started
  ASSERT_EQ(d.next, (ScrollStep{kWheel, 4, false}));
  EXPECT_FALSE(d.keepFrame);
  d = decideAfterStep(d.state, {Kind::moved, 280});  // 70 rows a click
  EXPECT_TRUE(d.keepFrame);
  EXPECT_EQ(d.next, (ScrollStep{kWheel, 4, false}));  // 300 / 70 → 4

  // A page that left no provable overlap is undone, and arrows take over from there.
  s = after({kPage, 1}, {false, true, false}, {0, 560, 0});
  d = decideAfterStep(s, {Kind::unproven});
  ASSERT_EQ(d.next, (ScrollStep{kPage, 1, true}));
  d = decideAfterStep(d.state, {Kind::still});
  EXPECT_EQ(d.next, (ScrollStep{kArrow, 5, false}));
  // An undo that lands somewhere provable keeps that frame.
  d = decideAfterStep(after({kWheel, 8, true}), {Kind::moved, -40});
  EXPECT_TRUE(d.keepFrame);
}

TEST(AutoScrollControllerTest, LimitsEndTheCaptureWithoutKeepingTheFrame) {
  AutoScrollState s = after({kWheel, 3});
  s.elapsedSeconds = 120.5;
  AutoScrollDecision d = decideAfterStep(s, {Kind::moved, 300});
  EXPECT_TRUE(d.finish);
  EXPECT_EQ(d.reason, Reason::timeLimit);
  EXPECT_FALSE(d.keepFrame);
  s = after({kWheel, 3});
  s.framesKept = 200;
  d = decideAfterStep(s, {Kind::moved, 300});
  EXPECT_TRUE(d.finish);
  EXPECT_EQ(d.reason, Reason::frameLimit);
  EXPECT_FALSE(d.keepFrame);
}

}  // namespace
}  // namespace rollagram::capture
