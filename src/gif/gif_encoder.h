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
  float dithering = 1.0f;  // 0 none, 1 full Floyd-Steinberg
  int speed = 6;           // libimagequant's speed, 1 … 10
};

// Writes `frames` as a GIF89a that loops for ever, frame i shown for durationsSeconds[i] (a
// missing duration counts as 0), so the GIF plays as long as the durations add up to. A frame
// equal to the one before is not stored again: the one before is shown for both.
// Without a location the file is created exclusively (mode 0600) as "rollagram-<unix
// seconds>.gif" in a new folder of its own (mode 0700, "rollagram-XXXXXX") in QDir::tempPath(). With a location the GIF
// is written next to it under a fresh name and renamed over it when complete, so an existing file there is replaced
// whole or not at all. Returns the file's path, or none when there are no frames or anything fails; a failed write
// leaves no file behind. Safe on any thread.
std::optional<QString> encodeGIF(const std::vector<QImage>& frames, const std::vector<double>& durationsSeconds,
                                 std::optional<QString> location = std::nullopt, const EncodeOptions& options = {});
// The same with every frame shown for `delaySeconds`.
std::optional<QString> encodeGIF(const std::vector<QImage>& frames, double delaySeconds,
                                 std::optional<QString> location = std::nullopt, const EncodeOptions& options = {});

// Which frames a GIF stores and for how long, from how long each frame was on screen. GIF
// delays are whole centiseconds: at 1/15 s a frame, 7, 6, 7, 7, 6, 7, ..., so that every frame
// starts within half a centisecond of its true time and 15 frames last exactly one second.
struct FramePlan {
  std::vector<std::size_t> frames;  // indexes into the input, ascending
  std::vector<int> delays;          // centiseconds, one per stored frame
};
// Frame i starts at the running time of the durations before it, rounded to a centisecond, so
// the total stays exact. Viewers play a delay under 2 cs as 10 cs, so a frame that would be
// shown for less gives its place to the next one; the last frame, the picture the recording
// ended on, is kept and shown for at least 2 cs.
FramePlan planFrames(const std::vector<double>& durationsSeconds);

}  // namespace rollagram::gif
