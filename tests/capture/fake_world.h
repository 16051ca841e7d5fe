#pragma once

#include <QImage>

#include "core/manual_scheduler.h"
#include "platform/fake/fake_platform.h"

namespace rollagram::testing {

// A fake desktop on virtual time: one 1920×1080 monitor, no windows, the pointer at the origin.
struct FakeWorld {
  core::ManualScheduler scheduler;
  platform::fake::FakePlatform platform{scheduler};
  platform::fake::FakeDesktop& desktop = platform.desktop();
};

// A document whose every row has its own colour, so a pixel tells which content row shows.
QImage numberedRows(int width, int height);
// The content row shown at (x, y) of `image`, or -1 when the pixel is not a numbered row.
int rowAt(const QImage& image, int x, int y);

// A scrollable window over numberedRows content.
platform::fake::WindowSpec scrollableWindow(QRect bounds, int contentHeight, std::int32_t pid = 0,
                                            int headerHeight = 0);

}  // namespace rollagram::testing
