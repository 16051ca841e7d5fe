#pragma once

namespace rollagram::core {

// Keeps standard error quiet while it lives. Image decoders below Qt (libpng's default error
// handler) write their complaints straight to stderr, which would add lines to a command's one-line
// error. Only for the command line, held by one thread around all of its decoding (it swaps the
// process's stderr, so two at once would restore the wrong one).
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace rollagram::core
