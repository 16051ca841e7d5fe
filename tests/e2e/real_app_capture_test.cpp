// The built program capturing real applications from Debian packages, each on a private X server
// with a long document of ours: auto-scrolled (wheel or keys, as the program finds), scrolled by a
// person's wheel clicks (manual), and Capture from Top. Every result is compared row by row with
// the application's own picture of the whole document, and a table of frames, rows and times is
// printed (and collected in test-output/real-app-captures.txt).
//
// One test per application (and window manager), so ctest runs them side by side.

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QThread>

#include "real_app_capture.h"
#include "real_app_targets.h"

namespace rollagram::e2e {
namespace {

using testing::RealApp;
using testing::WindowInfo;

bool installed(const char* program) {
  return !QStandardPaths::findExecutable(QLatin1String(program)).isEmpty() || QFile::exists(QLatin1String(program));
}

#define REQUIRE_PROGRAM(program) \
  if (!installed(program)) GTEST_SKIP() << program << " is not installed (scripts/install-deps)"

// Applications on a bare X server.
class RealAppCapture : public ::testing::Test {
 protected:
  virtual WindowManager manager() const { return WindowManager::none; }
  void start(const QSize& screen) {
    std::string error;
    ASSERT_TRUE(scene_.start(screen, manager(), &error)) << error;
  }
  std::string suffix() const { return manager() == WindowManager::openbox ? ", openbox" : ""; }

  Scene scene_;
};

// The applications that scroll by keys, and Capture from Top (keys too), once without a window
// manager and once under openbox: the keys must reach the window under the region either way.
class RealAppCaptureUnderWindowManagers : public RealAppCapture, public ::testing::WithParamInterface<WindowManager> {
 protected:
  WindowManager manager() const override { return GetParam(); }
};

// Browsers: the page's own script scrolls it to either end; the truth is the window as tall as
// the page.

TEST_F(RealAppCapture, ChromiumDocsPage) {
  REQUIRE_PROGRAM("chromium");
  start({900, 4200});
  RealApp app;
  Target target;
  ASSERT_TRUE(browserTarget(scene_, app, /*chromium=*/true, "docs.html", target));
  captureAndCompare(scene_, target, CaptureMode::autoScroll);
  captureAndCompare(scene_, target, CaptureMode::manual);
}

TEST_P(RealAppCaptureUnderWindowManagers, ChromiumFromTop) {
  REQUIRE_PROGRAM("chromium");
  start({900, 4200});
  RealApp app;
  Target target;
  ASSERT_TRUE(browserTarget(scene_, app, /*chromium=*/true, "docs.html", target));
  target.application += suffix();
  captureAndCompare(scene_, target, CaptureMode::fromTop);
}

TEST_F(RealAppCapture, FirefoxEsrDarkPage) {
  REQUIRE_PROGRAM("firefox-esr");
  start({900, 4200});
  RealApp app;
  Target target;
  ASSERT_TRUE(browserTarget(scene_, app, /*chromium=*/false, "dark.html", target));
  target.application += suffix();
  captureAndCompare(scene_, target, CaptureMode::autoScroll);
  captureAndCompare(scene_, target, CaptureMode::manual);
}

// Text views: the same window made tall enough for the whole file is the truth.

// The editors' and less's document: a C source of about 2 000 rows at their font, ending with a
// line of text (less is seen to have drawn it all when the last line shows ink).
QString sourceFile(Scene& scene) { return firstLines(scene, realAppsData("line_index.c"), 99); }

// zenity's text view, set up the same way for every capture of it.
void zenityTarget(Scene& scene, RealApp& app, Target& target) {
  transparentGtkCaret(app);
  ASSERT_TRUE(editorTarget(scene, app,
                           testing::apps::zenityTextInfo(sourceFile(scene), {700, 500}, QStringLiteral("text")),
                           {700, 500}, 2600, target));
  target.application = "zenity --text-info (GTK)";
}

TEST_F(RealAppCapture, GtkTextView) {
  REQUIRE_PROGRAM("zenity");
  start({900, 2700});
  RealApp app;
  Target target;
  ASSERT_NO_FATAL_FAILURE(zenityTarget(scene_, app, target));
  captureAndCompare(scene_, target, CaptureMode::autoScroll);
  captureAndCompare(scene_, target, CaptureMode::manual);
}

TEST_P(RealAppCaptureUnderWindowManagers, GtkTextViewFromTop) {
  REQUIRE_PROGRAM("zenity");
  start({900, 2700});
  RealApp app;
  Target target;
  ASSERT_NO_FATAL_FAILURE(zenityTarget(scene_, app, target));
  target.application += suffix();
  captureAndCompare(scene_, target, CaptureMode::fromTop);
}

TEST_F(RealAppCapture, QtEditorFeatherPad) {
  REQUIRE_PROGRAM("featherpad");
  start({900, 2700});
  RealApp app;
  Target target;
  target.truth.clippedTop = 3;
  // The caret is drawn in the text only while the text has the focus: the focus goes to the
  // search field, so no caret blinks in the text (nor in the truth).
  ASSERT_TRUE(editorTarget(scene_, app, testing::apps::featherpad(sourceFile(scene_)), {700, 500}, 2600, target,
                           [&](const WindowInfo& window) {
                             scene_.x().focus(window.id);
                             scene_.x().key("f", testing::control);
                             QThread::msleep(300);
                           }));
  target.application = "FeatherPad (Qt)" + suffix();
  captureAndCompare(scene_, target, CaptureMode::autoScroll);
  captureAndCompare(scene_, target, CaptureMode::manual);
}

TEST_F(RealAppCapture, Mousepad) {
  REQUIRE_PROGRAM("mousepad");
  start({1000, 2700});
  RealApp app;
  transparentGtkCaret(app);
  Target target;
  ASSERT_TRUE(editorTarget(scene_, app, testing::apps::mousepad(sourceFile(scene_)), {900, 500}, 2600, target));
  target.application = "Mousepad (GTK)" + suffix();
  captureAndCompare(scene_, target, CaptureMode::autoScroll);
  captureAndCompare(scene_, target, CaptureMode::manual);
}

// Terminals: a second xterm tall enough for every line is the truth.

TEST_F(RealAppCapture, XtermScrollback) {
  REQUIRE_PROGRAM("xterm");
  start({1600, 3100});
  RealApp big, small;
  Target target;
  ASSERT_TRUE(
      xtermScrollbackTarget(scene_, big, small, firstLines(scene_, realAppsData("terminal_log.txt"), 150), target));
  target.application = "xterm scrollback" + suffix();
  captureAndCompare(scene_, target, CaptureMode::autoScroll);
  captureAndCompare(scene_, target, CaptureMode::manual);
}

TEST_F(RealAppCapture, XtermShortLines) {
  REQUIRE_PROGRAM("xterm");
  start({1600, 3100});
  RealApp big, small;
  Target target;
  ASSERT_TRUE(xtermScrollbackTarget(scene_, big, small, writeShortLines(scene_, 150), target));
  target.application = "xterm, short lines" + suffix();
  captureAndCompare(scene_, target, CaptureMode::autoScroll);
  captureAndCompare(scene_, target, CaptureMode::manual);
}

TEST_P(RealAppCaptureUnderWindowManagers, XtermLess) {
  REQUIRE_PROGRAM("xterm");
  start({1600, 2200});
  RealApp big, small;
  Target target;
  ASSERT_TRUE(xtermLessTarget(scene_, big, small, sourceFile(scene_), /*wheelSendsKeys=*/false, target));
  target.application = "less in xterm" + suffix();
  captureAndCompare(scene_, target, CaptureMode::autoScroll);
  if (manager() == WindowManager::none) {
    // In xterm's default set-up the wheel does not reach less; with alternateScroll it sends
    // arrow keys, which is how people scroll less by hand.
    small.stop();
    big.stop();
    Target wheel;
    ASSERT_TRUE(xtermLessTarget(scene_, big, small, sourceFile(scene_), /*wheelSendsKeys=*/true, wheel));
    wheel.application = "less in xterm (alternateScroll)";
    captureAndCompare(scene_, wheel, CaptureMode::manual);
  }
}

// A viewer that shows one page at a time.

TEST_P(RealAppCaptureUnderWindowManagers, MupdfPages) {
  REQUIRE_PROGRAM("/usr/lib/mupdf/mupdf-x11");
  start({800, 1400});
  RealApp app;
  Target target;
  ASSERT_TRUE(mupdfTarget(scene_, app, target));
  target.application += suffix();
  captureAndCompare(scene_, target, CaptureMode::autoScroll);
}

TEST_F(RealAppCapture, MupdfPagesByHand) {
  REQUIRE_PROGRAM("/usr/lib/mupdf/mupdf-x11");
  start({800, 1400});
  RealApp app;
  Target target;
  ASSERT_TRUE(mupdfTarget(scene_, app, target));
  captureAndCompare(scene_, target, CaptureMode::manual);
}

INSTANTIATE_TEST_SUITE_P(Desktops, RealAppCaptureUnderWindowManagers,
                         ::testing::Values(WindowManager::none, WindowManager::openbox),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                           return std::string(info.param == WindowManager::openbox ? "openbox" : "bare");
                         });

}  // namespace
}  // namespace rollagram::e2e
