#include "platform/stream_worker.h"

#include <fcntl.h>
#include <unistd.h>

namespace rollagram::platform {

bool StreamWorker::openPipe() { return pipe2(pipe_, O_CLOEXEC) == 0; }

void StreamWorker::stop() {
  stopRequested_.store(true);
  if (thread_.joinable()) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(pipe_[1], &byte, 1);
    thread_.join();
  }
  for (int& fd : pipe_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace rollagram::platform
