// Long use in one process: a thousand region captures and fifty scrolling captures on the fake
// desktop must not make the program grow.
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include "app/shell_fixture.h"
#include "editor/quick_access_panel.h"
#include "editor/result_window.h"
#include "overlays/selection_overlay.h"
#include "overlays/selection_view.h"

namespace rollagram::app {
namespace {

using rollagram::testing::scrollableWindow;

constexpr QRect kWindow{200, 100, 640, 600};
const QRectF kRegion(200, 1080 - 100 - 600, 640, 600);

// Resident memory in bytes, after giving freed heap pages back so only what is held counts.
long residentBytes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  malloc_trim(0);
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) : -1;
}

class SoakTest : public testing::ShellTest {
 protected:
  void SetUp() override {
    const auto id = world.desktop.addWindow(scrollableWindow(kWindow, 20000, 4242));
    world.desktop.setFocusedWindow(id);
    world.desktop.setPointer(QPoint(500, 400));
    core::Settings::shared().setLastSelectionRegion(kRegion);
    launch();
  }

  void regionCapture() {
    delegate->request(CaptureKind::repeat);
    advance(0.05);
    ASSERT_NE(delegate->quickAccessPanel(), nullptr);
    delegate->quickAccessPanel()->onCopy();
  }

  void scrollingCapture() {
    advance(0.6);
    delegate->request(CaptureKind::scrolling);
    ASSERT_NE(delegate->selectionOverlay(), nullptr);
    delegate->selectionOverlay()->view()->onComplete(kRegion);
    advance(0.5);
    for (int step = 0; step < 4; ++step) {
      world.desktop.userWheel(QPoint(500, 400), -150);
      advance(0.6);
    }
    advance(0.6);
    delegate->request(CaptureKind::scrolling);
    for (int i = 0; i < 200 && !delegate->resultWindow(); ++i) advance(0.05);
    ASSERT_NE(delegate->resultWindow(), nullptr);
    delegate->closeResultWindow();
    advance(0.1);
  }
};

TEST_F(SoakTest, AThousandRegionAndFiftyScrollingCapturesDoNotGrow) {
  long baseline = 0;
  int scrolling = 0;
  for (int i = 0; i < 1000; ++i) {
    regionCapture();
    if (i % 20 == 0) {
      scrollingCapture();
      ++scrolling;
    }
    if (HasFatalFailure()) return;
    // The fixture records every log line; kept for a thousand captures they would be the growth.
    log.clear();
    // The history keeps the last ten results with their images by design, so the reference is
    // taken once ten scrolling captures (and their results) have been made.
    if (scrolling == 10 && baseline == 0) baseline = residentBytes();
    if (i % 100 == 99) {
      std::printf("after %d: %ld KiB resident, %zu KiB of heap in use\n", i + 1, residentBytes() / 1024,
                  mallinfo2().uordblks / 1024);
    }
  }
  const long after = residentBytes();
  EXPECT_EQ(scrolling, 50);
  EXPECT_TRUE(dialogs.alerts.empty());
  ASSERT_GT(baseline, 0);
  RecordProperty("rss_after_first_10_kib", int(baseline / 1024));
  RecordProperty("rss_after_run_kib", int(after / 1024));
  std::printf("resident memory: %ld KiB after the first 10 scrolling captures, %ld KiB after 1000 + 50 (%.2f %%)\n",
              baseline / 1024, after / 1024, 100.0 * double(after - baseline) / double(baseline));
  EXPECT_LE(after, baseline + baseline / 20) << "grew from " << baseline << " to " << after;
}

}  // namespace
}  // namespace rollagram::app
