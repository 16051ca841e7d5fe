#include "platform/types.h"

// The interfaces are header-only; this unit gives the library something to build and keeps
// the headers compiling on their own.
#include "platform/platform.h"
