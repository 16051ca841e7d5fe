#pragma once

namespace rollagram::core {

// Seconds on the monotonic clock that frame presentation times are stamped with.
double mediaClockNow();

}  // namespace rollagram::core
