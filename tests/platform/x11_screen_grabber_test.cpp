#include "platform/x11_fixture.h"
#include "support/real_apps.h"

namespace rollagram::platform::x11::testing {
namespace {

using X11ScreenGrabberTest = X11PlatformTest;

QImage opaqueBlack(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(0xff000000u);
  return image;
}

TEST_F(X11ScreenGrabberTest, RegionGrabIsExactlyTheWindowsPixels) {
  const QRect bounds(130, 70, 257, 143);  // odd sizes catch row-stride mistakes
  const QImage pattern = patternImage(bounds.size(), 1);
  const unsigned long window = client_->createWindow({.bounds = bounds, .className = "RollTestPattern"});
  client_->paint(window, pattern);

  const GrabResult whole = platform_->screenGrabber().grabRegion(bounds);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole.image.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(whole.image, pattern);

  const GrabResult inner = platform_->screenGrabber().grabRegion(QRect(bounds.x() + 10, bounds.y() + 5, 40, 30));
  ASSERT_TRUE(inner.ok());
  EXPECT_EQ(inner.image, pattern.copy(10, 5, 40, 30));
}

TEST_F(X11ScreenGrabberTest, RegionReachingOffTheScreenIsBlackThere) {
  const QRect bounds(1820, 980, 100, 100);  // the bottom-right corner of the screen
  const QImage pattern = patternImage(bounds.size(), 2);
  client_->paint(client_->createWindow({.bounds = bounds, .className = "RollTestCorner"}), pattern);

  const GrabResult result = platform_->screenGrabber().grabRegion(QRect(1870, 1030, 100, 100));
  ASSERT_TRUE(result.ok());
  QImage expected = opaqueBlack(QSize(100, 100));
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 50; ++x) expected.setPixel(x, y, pattern.pixel(50 + x, 50 + y));
  }
  EXPECT_EQ(result.image, expected);

  const GrabResult outside = platform_->screenGrabber().grabRegion(QRect(2000, 2000, 10, 10));
  ASSERT_TRUE(outside.ok());
  EXPECT_EQ(outside.image, opaqueBlack(QSize(10, 10)));
  EXPECT_FALSE(platform_->screenGrabber().grabRegion(QRect()).ok());
}

TEST_F(X11ScreenGrabberTest, CoveredWindowWithoutCompositorIsRedirectedForItsGrab) {
  const QRect bounds(200, 100, 160, 90);
  const QImage pattern = patternImage(bounds.size(), 3);
  const unsigned long window = client_->createWindow({.bounds = bounds, .className = "RollTestPattern"});
  client_->paintKept(window, pattern);

  GrabResult result = platform_->screenGrabber().grabWindow(window);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.image, pattern);

  // Covered: the window's own pixels, not the cover's that the screen shows.
  const QImage cover = patternImage(QSize(60, 40), 4);
  client_->paint(client_->createWindow({.bounds = QRect(220, 110, 60, 40), .className = "RollTestCover"}), cover);
  ASSERT_EQ(platform_->screenGrabber().grabRegion(bounds).image.copy(20, 10, 60, 40), cover);
  result = platform_->screenGrabber().grabWindow(window);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.image, pattern);
  // The redirection lasted only for the grab: the screen shows the cover again.
  const GrabResult screen = platform_->screenGrabber().grabRegion(QRect(220, 110, 60, 40));
  ASSERT_TRUE(screen.ok());
  EXPECT_EQ(screen.image, cover);
}

// A real application, which repaints what is exposed when its window is redirected for the grab.
TEST_F(X11ScreenGrabberTest, CoveredXtermIsGrabbedWithItsOwnText) {
  using rollagram::testing::RealApp;
  RealApp xterm;
  std::string error;
  ASSERT_TRUE(xterm.start(server_.display(),
                          rollagram::testing::apps::xterm(
                              QStringLiteral("covered"), 60, 20, QPoint(100, 80),
                              QStringLiteral("for i in $(seq 1 19); do echo line $i of the covered terminal; done; "
                                             "exec sleep 600")),
                          &error))
      << error;
  rollagram::testing::XDriver x;
  ASSERT_TRUE(x.open(server_.display(), &error)) << error;
  x.parkPointer();
  const auto window = x.waitForWindow({.nameContains = "covered"}, 30000);
  ASSERT_TRUE(window) << xterm.output();
  // The truth: the terminal as the screen shows it while nothing covers it.
  const QImage uncovered = x.grabSettled(window->geometry, 150, 10000);
  ASSERT_FALSE(uncovered.isNull());

  const QRect middle = window->geometry.adjusted(60, 40, -60, -40);
  client_->paint(client_->createWindow({.bounds = middle, .className = "RollTestCover"}),
                 patternImage(middle.size(), 21));
  ASSERT_NE(x.grab(window->geometry), uncovered);
  const GrabResult result = platform_->screenGrabber().grabWindow(window->id);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.image.convertToFormat(QImage::Format_RGB32), uncovered.convertToFormat(QImage::Format_RGB32));
  xterm.stop();
}

TEST_F(X11ScreenGrabberTest, RedirectedWindowIsGrabbedFromItsPixmapEvenWhenCovered) {
  const QRect bounds(300, 200, 180, 120);
  const QImage pattern = patternImage(bounds.size(), 5);
  const unsigned long window =
      client_->createWindow({.bounds = bounds, .className = "RollTestRedirected", .redirect = true});
  client_->paint(window, pattern);
  client_->paint(client_->createWindow({.bounds = QRect(250, 150, 200, 200), .className = "RollTestCover"}),
                 patternImage(QSize(200, 200), 6));

  const GrabResult result = platform_->screenGrabber().grabWindow(window);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.image, pattern);
}

TEST_F(X11ScreenGrabberTest, FramedClientIsCutFromItsRedirectedFrame) {
  const QRect bounds(700, 300, 150, 100);
  const QImage pattern = patternImage(bounds.size(), 12);
  const unsigned long client =
      client_->createFramedWindow({.bounds = bounds, .className = "RollTestFramed", .redirect = true}, QPoint(3, 19));
  client_->paint(client, pattern);
  client_->paint(client_->createWindow({.bounds = QRect(650, 250, 300, 300), .className = "RollTestCover"}),
                 patternImage(QSize(300, 300), 13));

  const GrabResult result = platform_->screenGrabber().grabWindow(client);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.image, pattern);
}

TEST_F(X11ScreenGrabberTest, UnknownOrUnmappedWindowIsNoWindow) {
  const unsigned long hidden =
      client_->createWindow({.bounds = QRect(0, 0, 50, 50), .className = "RollTestHidden", .map = false});
  for (const WindowId id : {WindowId(hidden), WindowId(0x7fffff), WindowId(0)}) {
    const GrabResult result = platform_->screenGrabber().grabWindow(id);
    EXPECT_FALSE(result.ok());
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->kind, PlatformError::Kind::noWindow) << id;
  }
}

}  // namespace
}  // namespace rollagram::platform::x11::testing
