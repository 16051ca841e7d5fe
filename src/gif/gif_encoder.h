#pragma once

#include <QImage>
#include <QString>
#include <optional>
#include <vector>

#include "gif/indexed_frames.h"

namespace rollagram::gif {

// Choices the benchmark compares; the defaults are what recordings use.
struct EncodeOptions {
  PaletteMode palette = PaletteMode::shared;
  bool onlyChangedArea = true;
};

// Writes `frames` as a GIF89a that loops for ever, each frame shown for `delaySeconds`.
// Without a location the file is created exclusively (mode 0600) in QDir::tempPath() as
// "rollagram-<unix seconds>.gif", or "rollagram-<unix seconds>-<k>.gif" when that name is
// taken. With a location the GIF is written next to it under a fresh name and renamed over it
// when complete, so an existing file there is replaced whole or not at all.
// Returns the file's path, or none when there are no frames or anything fails; a failed write
// leaves no file behind. Safe on any thread.
std::optional<QString> encodeGIF(const std::vector<QImage>& frames, double delaySeconds,
                                 std::optional<QString> location = std::nullopt, const EncodeOptions& options = {});

// GIF delays are whole centiseconds. Frame i is shown from round(i·d) to round((i+1)·d) in
// centiseconds, so 1/15 s becomes 7, 6, 7, 7, 6, 7, ...: every frame starts within half a
// centisecond of its true time and 15 frames last exactly one second.
std::vector<int> frameDelaysCentiseconds(std::size_t count, double delaySeconds);

}  // namespace rollagram::gif
