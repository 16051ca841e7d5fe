#pragma once

#include <QImage>

#include "core/scheduler.h"
#include "ocr/text_delivery.h"

namespace rollagram::ocr {

// The on-device engine. Recognizes `image` at full resolution on the user-initiated pool and
// calls completion once, on the main queue: the text lines in reading order joined by "\n"
// (empty when there is no text), or none when the engine could not run. Returns at once.
// `scheduler` must outlive the work (the program's QtScheduler waits for its pools).
void recognizeWithVision(const QImage& image, RecognitionCompletion completion, core::Scheduler& scheduler);

// The same work, synchronously on the calling thread (with the same log lines): the command
// line and benchmarks use it.
std::optional<QString> recognizeWithVisionNow(const QImage& image);

}  // namespace rollagram::ocr
