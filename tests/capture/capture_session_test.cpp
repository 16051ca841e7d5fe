#include "capture/capture_session.h"

#include <gtest/gtest.h>

#include <functional>

#include "capture/fake_world.h"
#include "core/log.h"
#include "support/document_fixture.h"
#include "support/row_comparison.h"
#include "support/text_language.h"

namespace rollagram::capture {
namespace {

using testing::FakeWorld;
using testing::scrollableWindow;

// A document window filling part of the fake screen, and a session capturing its viewport.
struct SessionTest : ::testing::Test {
  static constexpr QRect kWindow{200, 100, 640, 600};

  FakeWorld world;
  ScreenCaptureService service{world.platform, world.scheduler};
  std::shared_ptr<CaptureSession> session = CaptureSession::create(world.platform, world.scheduler, service);
  core::Log::Capture log;
  int stitchCompletions = 0;
  int captureCompletions = 0;
  std::vector<QString> statusTexts;

  SessionTest() {
    session->onStitchComplete = [this] { ++stitchCompletions; };
    session->onCaptureComplete = [this] { ++captureCompletions; };
    session->onStatusText = [this](const QString& text) { statusTexts.push_back(text); };
  }

  // The window's viewport as a capture region: points, origin bottom-left (scale 1, screen 1080).
  static QRectF regionOf(QRect window) {
    return QRectF(window.x(), 1080 - window.y() - window.height(), window.width(), window.height());
  }

  platform::WindowId addDocumentWindow(const QImage& content, double pixelsPerClick = 100) {
    platform::fake::WindowSpec spec;
    spec.bounds = kWindow;
    spec.pid = 4242;
    spec.identifier = QStringLiteral("org.example.Viewer");
    platform::fake::ScrollableContent scrollable;
    scrollable.content = content;
    scrollable.pixelsPerWheelClick = pixelsPerClick;
    spec.scrollable = scrollable;
    const auto id = world.desktop.addWindow(spec);
    world.desktop.setFocusedWindow(id);
    return id;
  }

  // Runs virtual time until the capture has stopped and its stitch has come back (or a limit).
  void runUntilStitched(double limitSeconds = 300) {
    for (double t = 0; t < limitSeconds && stitchCompletions == 0; t += 0.05) world.scheduler.advance(0.05);
  }
};

// The main job: auto-scroll a long document from its top to its bottom and join it exactly.
TEST_F(SessionTest, AutoScrollCapturesTheWholeDocumentExactly) {
  const ::rollagram::test::ScopedTextLanguage chinese({"zh_CN"});
  support::DocumentOptions options;
  options.widthPoints = kWindow.width();
  options.minHeightPoints = 3000;
  const support::Document doc = support::Document::render(options);
  addDocumentWindow(doc.content());

  session->autoScroll = true;
  int passthroughOn = 0, passthroughOff = 0;
  session->onOverlayMousePassthrough = [&](bool on) { (on ? passthroughOn : passthroughOff)++; };
  const QPoint pointerBefore(5, 5);
  world.desktop.setPointer(pointerBefore);
  ASSERT_FALSE(session->startCapture(regionOf(kWindow)).has_value());
  EXPECT_TRUE(log.contains("[rollagram] pre-startCapture: target PID=4242 at (520,400)"));
  EXPECT_TRUE(log.contains("[rollagram] autoScroll started (scrollWheel, cursor warped)"));
  runUntilStitched();

  ASSERT_EQ(stitchCompletions, 1);
  EXPECT_FALSE(session->isCapturing());
  EXPECT_TRUE(log.containsPrefix("[rollagram] autoScroll: reached bottom (sameFrame=2 after "));
  EXPECT_EQ(passthroughOn, 1);
  EXPECT_GE(passthroughOff, 1);
  EXPECT_EQ(world.desktop.pointer(), pointerBefore);  // given back
  ASSERT_TRUE(session->lastResult().has_value());
  const QImage result = session->lastResult()->image;
  const QImage expected = doc.content().copy(0, 0, doc.content().width(), doc.content().height());
  EXPECT_TRUE(support::rowsIdentical(result, expected));
  EXPECT_FALSE(statusTexts.empty());
  EXPECT_EQ(statusTexts.front(), QString::fromUtf8("🔄 自动滚动中… 已录 1 帧"));
}

// What covers the region as the capture starts (our selection going away, an application
// redrawing itself with the focus given back) is not the first frame: the capture waits until the
// region's pixels settle.
TEST_F(SessionTest, TheFirstFrameIsTakenOnceTheRegionHasSettled) {
  support::DocumentOptions options;
  options.widthPoints = kWindow.width();
  options.minHeightPoints = 1500;
  const support::Document doc = support::Document::render(options);
  addDocumentWindow(doc.content());
  platform::fake::WindowSpec cover;
  cover.bounds = kWindow;
  cover.pid = 1;
  cover.fill = QColor(90, 90, 90);
  const auto coverId = world.desktop.addWindow(cover);
  session->autoScroll = true;
  ASSERT_FALSE(session->startCapture(regionOf(kWindow)).has_value());
  world.scheduler.postAfter(0.3, [&] { world.desktop.removeWindow(coverId); });
  runUntilStitched();
  ASSERT_EQ(stitchCompletions, 1);
  ASSERT_TRUE(session->lastResult().has_value());
  EXPECT_TRUE(support::rowsIdentical(session->lastResult()->image, doc.content()));
}

// A window that ignores the wheel: two stagnant wheel steps switch to Page Down.
TEST_F(SessionTest, AWindowIgnoringTheWheelIsScrolledWithPageDown) {
  support::DocumentOptions options;
  options.widthPoints = kWindow.width();
  options.minHeightPoints = 2500;
  options.minTableRows = 3;  // short tables: every page step is decided by the pixels alone
  options.maxTableRows = 4;
  const support::Document doc = support::Document::render(options);
  platform::fake::WindowSpec spec;
  spec.bounds = kWindow;
  spec.pid = 4242;
  platform::fake::ScrollableContent scrollable;
  scrollable.content = doc.content();
  scrollable.ignoresWheel = true;
  scrollable.pageOverlapPixels = 80;  // browsers keep about an eighth of the page
  spec.scrollable = scrollable;
  const auto id = world.desktop.addWindow(spec);
  // Another window has the keyboard focus: key scrolling must take it and give it back.
  platform::fake::WindowSpec other;
  other.bounds = QRect(1000, 100, 300, 300);
  other.pid = 5151;
  const auto otherId = world.desktop.addWindow(other);
  world.desktop.setFocusedWindow(otherId);
  session->autoScroll = true;
  ASSERT_FALSE(session->startCapture(regionOf(kWindow)).has_value());
  runUntilStitched();
  EXPECT_EQ(world.desktop.focusedWindow(), otherId);
  EXPECT_TRUE(log.containsPrefix("[rollagram] autoScroll: focused window 0x"));
  EXPECT_TRUE(log.contains("[rollagram] autoScroll: scrollWheel stagnated (stag=2), switching to Page Down"));
  // Page Down scrolls this window to its end; having moved the page before, the keys standing
  // still there mean the bottom, not a failure.
  EXPECT_EQ(world.desktop.scrollOffset(id), world.desktop.bottomOffset(id));
  EXPECT_TRUE(log.containsPrefix("[rollagram] autoScroll: reached bottom (sameFrame=2 after "));
  EXPECT_FALSE(log.containsPrefix("[rollagram] autoScroll: Page Down failed"));
  EXPECT_FALSE(log.containsPrefix("[rollagram] autoScroll: all scroll methods failed"));
  ASSERT_EQ(stitchCompletions, 1);
  ASSERT_TRUE(session->lastResult().has_value());
  EXPECT_TRUE(support::rowsIdentical(session->lastResult()->image, doc.content()));
}

// Applications that scroll in ways the first steps do not suit, each captured exactly: a pager
// that moves by exactly one window (consecutive pages share no row), a viewer that moves 20 rows
// a click, and one that shades the bottom edge for two seconds after every scroll (also at the
// end, where the frames then differ only in that shading).
TEST_F(SessionTest, StepsAdaptUntilEveryJoinIsProven) {
  support::DocumentOptions options;
  options.widthPoints = kWindow.width();
  options.minHeightPoints = 2600;
  const support::Document doc = support::Document::render(options);
  struct Case {
    const char* name;
    std::function<void(platform::fake::ScrollableContent&)> setUp;
    const char* line;  // a line that must appear
  };
  const Case cases[] = {
      {"pages by exactly one window",
       [](auto& c) {
         c.ignoresWheel = true;
         c.pageOverlapPixels = 0;
         c.arrowStepPixels = 17;
       },
       "[rollagram] autoScroll: Page Down left no provable overlap; undoing it, Arrow Down from here"},
      {"20 rows a click", [](auto& c) { c.pixelsPerWheelClick = 20; }, "[rollagram] autoFrame #2: "},
      {"shades the bottom edge after every scroll", [](auto& c) { c.edgeShadingSeconds = 2.0; },
       "[rollagram] autoScroll: reached bottom (sameFrame=2 after "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld fresh;
    ScreenCaptureService freshService{fresh.platform, fresh.scheduler};
    auto s = CaptureSession::create(fresh.platform, fresh.scheduler, freshService);
    int stitched = 0;
    s->onStitchComplete = [&] { ++stitched; };
    platform::fake::WindowSpec spec;
    spec.bounds = kWindow;
    spec.pid = 4242;
    platform::fake::ScrollableContent scrollable;
    scrollable.content = doc.content();
    c.setUp(scrollable);
    spec.scrollable = scrollable;
    fresh.desktop.setFocusedWindow(fresh.desktop.addWindow(spec));
    core::Log::Capture lines;
    s->autoScroll = true;
    ASSERT_FALSE(s->startCapture(regionOf(kWindow)).has_value());
    for (double t = 0; t < 400 && stitched == 0; t += 0.05) fresh.scheduler.advance(0.05);
    ASSERT_EQ(stitched, 1);
    EXPECT_TRUE(lines.containsPrefix(c.line));
    EXPECT_TRUE(lines.containsPrefix("[rollagram] autoScroll: reached bottom"));
    ASSERT_TRUE(s->lastResult().has_value());
    EXPECT_TRUE(s->lastResult()->unverifiedJoins.empty());
    EXPECT_TRUE(support::rowsIdentical(s->lastResult()->image, doc.content()));
  }
}

// Ctrl+Shift of the hotkey still held: a wheel step would zoom the page. The first step waits for
// the keys to be let go, and lets go of them itself when the user does not.
TEST_F(SessionTest, InjectionWaitsForTheHotkeysModifiersToBeReleased) {
  for (bool userLetsGo : {true, false}) {
    SCOPED_TRACE(userLetsGo ? "the user lets go" : "the keys stay down");
    FakeWorld fresh;
    ScreenCaptureService freshService{fresh.platform, fresh.scheduler};
    auto s = CaptureSession::create(fresh.platform, fresh.scheduler, freshService);
    platform::fake::WindowSpec spec = scrollableWindow(kWindow, 6000, 4242);
    fresh.desktop.addWindow(spec);
    fresh.desktop.setModifiersHeld(true);
    s->autoScroll = true;
    const double start = fresh.scheduler.now();
    ASSERT_FALSE(s->startCapture(regionOf(kWindow)).has_value());
    for (int i = 0; i < 60; ++i) {
      fresh.scheduler.advance(0.05);
      if (userLetsGo && fresh.scheduler.now() - start >= 0.8) fresh.desktop.setModifiersHeld(false);
    }
    const auto events = fresh.desktop.injectedEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_GE(events.front().time - start, userLetsGo ? 0.8 : 1.5);
    EXPECT_EQ(fresh.desktop.modifierReleases(), userLetsGo ? 0 : 1);
    EXPECT_FALSE(fresh.desktop.modifiersHeld());
    s->stop();
  }
}

TEST_F(SessionTest, NothingScrollsTheTargetSoAllMethodsFail) {
  const ::rollagram::test::ScopedTextLanguage chinese({"zh_CN"});
  platform::fake::WindowSpec spec;
  spec.bounds = kWindow;
  spec.pid = 77;
  platform::fake::ScrollableContent scrollable;
  scrollable.content = testing::numberedRows(kWindow.width(), 6000);
  scrollable.ignoresWheel = true;
  scrollable.ignoresKeys = true;
  spec.scrollable = scrollable;
  world.desktop.setFocusedWindow(world.desktop.addWindow(spec));
  session->autoScroll = true;
  ASSERT_FALSE(session->startCapture(regionOf(kWindow)).has_value());
  for (int i = 0; i < 400 && session->isCapturing(); ++i) world.scheduler.advance(0.05);
  EXPECT_FALSE(session->isCapturing());
  EXPECT_TRUE(log.contains("[rollagram] autoScroll: Page Down failed (sameFrame=2), switching to Arrow Down"));
  EXPECT_TRUE(log.contains("[rollagram] autoScroll: all scroll methods failed — target app may not be scrollable"));
  EXPECT_EQ(statusTexts.back(),
            QString::fromUtf8("⚠️ 滚动注入失败 — 目标应用可能不支持自动滚动"));
  // Every kept frame shows the same picture: the stitch gives that one picture.
  EXPECT_EQ(captureCompletions, 1);
  runUntilStitched();
  ASSERT_TRUE(session->lastResult().has_value());
  EXPECT_EQ(session->lastResult()->image.height(), kWindow.height());
}

TEST_F(SessionTest, AutoScrollEndsAfterTwoMinutesWithoutKeepingThatFrame) {
  // Slow content: 10 pixels per click, far too long to reach the bottom in 120 s.
  addDocumentWindow(testing::numberedRows(kWindow.width(), 40000), 10);
  session->autoScroll = true;
  ASSERT_FALSE(session->startCapture(regionOf(kWindow)).has_value());
  const double start = world.scheduler.now();
  for (int i = 0; i < 4000 && session->isCapturing(); ++i) world.scheduler.advance(0.05);
  EXPECT_TRUE(log.contains("[rollagram] autoScroll: timeout"));
  EXPECT_GT(world.scheduler.now() - start, 120.0);
  EXPECT_LT(world.scheduler.now() - start, 125.0);
}

// Manual mode, driven frame by frame: the tracker follows the user's wheel.
struct ManualTest : SessionTest {
  // Views of one document a few rows apart (n × 4 rows down), so that any two of them join.
  QImage frame(int n) {
    static const QImage doc = testing::numberedRows(kWindow.width(), kWindow.height() + 4 * 400);
    return doc.copy(0, 4 * n, kWindow.width(), kWindow.height());
  }
  // The user's scrolling as the tracker sees it (the frames are made up by the test).
  void scrollBy(double points) {
    world.desktop.emitScrollEvent(platform::ScrollEvent{-points, 0});
    world.scheduler.runPending();
  }
  // A frame after the velocity monitor had time to see the movement.
  void deliver(const QImage& image) {
    world.scheduler.advance(0.05);
    session->handleFrame(image, world.scheduler.now());
  }
  void start() {
    addDocumentWindow(testing::numberedRows(kWindow.width(), 6000));
    world.desktop.setStreamsPaused(true);  // only the test's frames
    ASSERT_FALSE(session->startCapture(regionOf(kWindow)).has_value());
  }
};

TEST_F(ManualTest, KeepsAFrameAfterEnoughMovementAtModerateSpeedOnly) {
  start();
  deliver(frame(10));
  ASSERT_EQ(session->capturedFrames().size(), 1u);

  // Not far enough: no request.
  scrollBy(200);
  world.scheduler.advance(0.5);
  deliver(frame(20));
  EXPECT_EQ(session->capturedFrames().size(), 1u);

  // Far enough but very fast: the request is retried every 0.15 s until the speed drops.
  scrollBy(400);
  session->handleFrame(frame(30), world.scheduler.now());
  world.scheduler.advance(0.01);
  session->handleFrame(frame(31), world.scheduler.now());
  EXPECT_EQ(session->capturedFrames().size(), 1u);
  world.scheduler.advance(0.3);
  deliver(frame(40));
  ASSERT_EQ(session->capturedFrames().size(), 2u);
  EXPECT_DOUBLE_EQ(session->capturedFrames()[1].scrollY, 600);
  EXPECT_TRUE(log.contains("[rollagram] frame #1: scrollY=600.0 pts=" +
                           core::format("%.3f", session->capturedFrames()[1].timestamp) + " total=2"));
}

// In a short region 300 points would leave little or no overlap once tracking undercounts or the
// picture lags a click behind: a frame is asked for after 40 % of the region's height there.
TEST_F(ManualTest, AShortRegionAsksForFramesSooner) {
  addDocumentWindow(testing::numberedRows(kWindow.width(), 6000));
  world.desktop.setStreamsPaused(true);
  QRectF shortRegion = regionOf(kWindow);
  shortRegion.setHeight(250);
  ASSERT_FALSE(session->startCapture(shortRegion).has_value());
  deliver(frame(10).copy(0, 0, kWindow.width(), 250));
  ASSERT_EQ(session->capturedFrames().size(), 1u);
  scrollBy(90);
  world.scheduler.advance(0.3);
  deliver(frame(20).copy(0, 0, kWindow.width(), 250));
  EXPECT_EQ(session->capturedFrames().size(), 1u) << "90 points is under 40 % of 250";
  scrollBy(15);
  world.scheduler.advance(0.3);
  deliver(frame(30).copy(0, 0, kWindow.width(), 250));
  ASSERT_EQ(session->capturedFrames().size(), 2u);
  EXPECT_DOUBLE_EQ(session->capturedFrames()[1].scrollY, 105);
}

// A flick carries the content past the whole region between the last kept frame and the next one
// asked for: the picture that came in between is kept as well when the pixels prove its join, or
// when nothing proves anything (its rows would be lost otherwise), and not when the next frame
// joins by itself.
TEST_F(ManualTest, APictureInBetweenIsKeptWhenTheNextFrameCannotBeJoined) {
  const QImage doc = testing::numberedRows(kWindow.width(), 3000);
  const auto at = [&](int row) { return doc.copy(0, row, kWindow.width(), kWindow.height()); };
  struct Case {
    const char* name;
    int spareRow, nextRow;
    std::size_t expectedFrames;
  };
  const std::vector<Case> cases = {{"next frame shares no row", 350, 700, 3},
                                   {"next frame joins itself", 350, 450, 2},
                                   {"nothing joins: the picture is kept all the same", 650, 1300, 3}};
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != &cases.front()) ASSERT_FALSE(session->startCapture(regionOf(kWindow)).has_value());
    deliver(at(0));
    ASSERT_EQ(session->capturedFrames().size(), 1u);
    scrollBy(100);
    deliver(at(c.spareRow));  // not asked for: only remembered
    ASSERT_EQ(session->capturedFrames().size(), 1u);
    scrollBy(200);
    world.scheduler.advance(0.3);
    deliver(at(c.nextRow));
    ASSERT_EQ(session->capturedFrames().size(), c.expectedFrames);
    EXPECT_EQ(session->capturedFrames().back().image, at(c.nextRow));
    if (c.expectedFrames == 3) {
      EXPECT_EQ(session->capturedFrames()[1].image, at(c.spareRow));
      EXPECT_DOUBLE_EQ(session->capturedFrames()[1].scrollY, 100);
    }
    session->stop();
    world.scheduler.runPending();
  }
}

// A viewer that turns pages: the pictures in between show the end of one page and then the next
// page's top, which shares no row with anything before it. Every row shown is kept: the newest
// picture each kept frame proves, then the first one after the turn, then the asked-for frame.
TEST_F(ManualTest, PicturesAcrossAPageTurnAreKeptInOrder) {
  const QImage doc = testing::numberedRows(kWindow.width(), 3000);
  const auto at = [&](int row) { return doc.copy(0, row, kWindow.width(), kWindow.height()); };
  start();
  deliver(at(0));
  ASSERT_EQ(session->capturedFrames().size(), 1u);
  for (int row : {300, 600, 2000, 2020, 2040}) deliver(at(row));  // not asked for: only remembered
  ASSERT_EQ(session->capturedFrames().size(), 1u);
  scrollBy(300);
  world.scheduler.advance(0.3);
  deliver(at(2300));
  const std::vector<int> expected = {0, 300, 600, 2000, 2300};
  ASSERT_EQ(session->capturedFrames().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(session->capturedFrames()[i].image, at(expected[i]))
        << "frame " << i << " should show row " << expected[i];
  }
  session->stop();
  runUntilStitched();
  ASSERT_TRUE(session->lastResult().has_value());
  const stitch::StitchResult& result = *session->lastResult();
  EXPECT_EQ(result.unverifiedJoins.size(), 1u);
  EXPECT_EQ(result.image.height(), 1200 + 8 + 900) << "rows 0-1199, the separator, rows 2000-2899";
}

// Wheel clicks jump: the frame showing a click arrives while the speed still reads high, and
// nothing new comes after it. The retry keeps that picture instead of waiting for the next click.
TEST_F(ManualTest, RetryAfterAJumpKeepsTheIdlePictureWithoutAnotherFrame) {
  start();
  deliver(frame(10));
  scrollBy(300);
  world.scheduler.advance(0.05);  // a frame is asked for once the speed has dropped
  scrollBy(100);                  // the next click: the velocity monitor measures its jump
  world.scheduler.advance(0.01);
  session->handleFrame(frame(30), world.scheduler.now());
  EXPECT_EQ(session->capturedFrames().size(), 1u);
  world.scheduler.advance(0.3);
  ASSERT_EQ(session->capturedFrames().size(), 2u);
  EXPECT_DOUBLE_EQ(session->capturedFrames()[1].scrollY, 400);
  EXPECT_EQ(session->capturedFrames()[1].image, frame(30));
}

// A requested frame whose position is back within 2 points of the last kept one is not kept, and
// no new request is made until 300 points of movement again.
TEST_F(ManualTest, FrameBackAtTheLastPositionIsNotKeptAndAsksForNothing) {
  start();
  deliver(frame(10));
  ASSERT_EQ(session->capturedFrames().size(), 1u);
  scrollBy(300);
  world.scheduler.advance(0.3);  // the monitor asks for a frame
  scrollBy(-298.5);              // the user scrolls back before it arrives
  world.scheduler.advance(0.3);
  deliver(frame(20));
  deliver(frame(30));
  EXPECT_EQ(session->capturedFrames().size(), 1u);
  scrollBy(300);
  world.scheduler.advance(0.3);
  deliver(frame(40));
  EXPECT_EQ(session->capturedFrames().size(), 2u);
}

// The view on the screen when the user stops belongs in the result whenever it is not the last
// frame kept; the stitcher leaves it out again if the pixels show it did not move. Tracking plays
// no part: scrolling by the scrollbar or by keys is not tracked at all.
TEST_F(ManualTest, TheViewAtTheStopIsKeptWhenItDiffers) {
  struct Case {
    const char* name;
    double movedPoints;
    bool differentPicture;
    std::size_t framesAtStop;
  };
  const Case cases[] = {
      {"tracked 40, different: final frame", 40, true, 3},
      {"tracked 0, different: final frame", 0, true, 3},
      {"tracked 60, same picture: no final frame", 60, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld fresh;
    ScreenCaptureService freshService{fresh.platform, fresh.scheduler};
    auto s = CaptureSession::create(fresh.platform, fresh.scheduler, freshService);
    std::size_t handed = 0;
    s->onCaptureComplete = [&] { handed = s->lastResult() ? std::size_t(s->lastResult()->inputFrameCount) : 0; };
    fresh.desktop.addWindow(scrollableWindow(kWindow, 6000));
    fresh.desktop.setStreamsPaused(true);
    ASSERT_FALSE(s->startCapture(regionOf(kWindow)).has_value());
    auto wheel = [&](double points) {
      fresh.desktop.emitScrollEvent(platform::ScrollEvent{-points, 0});
      fresh.scheduler.advance(0.5);
    };
    s->handleFrame(frame(10), fresh.scheduler.now());
    wheel(300);
    s->handleFrame(frame(90), fresh.scheduler.now());
    ASSERT_EQ(s->capturedFrames().size(), 2u);
    wheel(c.movedPoints);
    s->handleFrame(c.differentPicture ? frame(200) : frame(90), fresh.scheduler.now());
    s->stop();
    EXPECT_EQ(handed, c.framesAtStop);
  }
}

TEST_F(ManualTest, OneFrameIsTheResultAndNoFramesKeepTheOldResult) {
  start();
  session->setLastResult({frame(1), 0, 1});
  session->stop();  // no frame
  ASSERT_TRUE(session->lastResult().has_value());
  EXPECT_EQ(session->lastResult()->image, frame(1));
  EXPECT_EQ(captureCompletions, 1);

  ASSERT_FALSE(session->startCapture(regionOf(kWindow)).has_value());
  deliver(frame(50));
  session->stop();
  EXPECT_EQ(session->lastResult()->image, frame(50));
  EXPECT_EQ(session->lastResult()->inputFrameCount, 1);
  world.scheduler.advance(1);
  EXPECT_EQ(stitchCompletions, 0);
  EXPECT_TRUE(log.contains("[rollagram] stop: 0 frames, scrollY: -1.0 → -1.0"));
}

// At the frame limit the capture ends with every frame it holds (the first one too) and says
// why, instead of dropping the oldest frames and cutting the top off the result.
TEST_F(ManualTest, TheFrameLimitEndsTheCaptureWithEveryFrameKept) {
  std::vector<QString> statuses;
  session->onStatusText = [&](const QString& text) { statuses.push_back(text); };
  start();
  deliver(frame(0));
  for (int i = 1; i < 260 && session->isCapturing(); ++i) {
    scrollBy(300);
    world.scheduler.advance(0.2);
    deliver(frame(i % 250));
  }
  world.scheduler.runPending();
  EXPECT_FALSE(session->isCapturing());
  EXPECT_TRUE(log.contains("[rollagram] stop: 200 frames, scrollY: 0.0 → 59700.0"));
  ASSERT_FALSE(statuses.empty());
  EXPECT_TRUE(statuses.back().startsWith("Frame limit reached (200 frames)")) << statuses.back().toStdString();
}

TEST_F(ManualTest, SecondStartWhileCapturingChangesNothing) {
  start();
  deliver(frame(10));
  EXPECT_FALSE(session->startCapture(QRectF(0, 0, 10, 10)).has_value());
  EXPECT_EQ(session->captureRegion(), regionOf(kWindow));
  EXPECT_EQ(session->capturedFrames().size(), 1u);
}

}  // namespace
}  // namespace rollagram::capture
