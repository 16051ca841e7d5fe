#pragma once

#include <QDateTime>
#include <string>
#include <string_view>

namespace rollagram::capture {

// The append-only diagnostic file the stream start writes its display and geometry decisions
// to. On a shared machine /tmp is everybody's: the file is created 0600, a symbolic link (or any
// other non-regular file) in its place is refused, as is a file another user made first, and
// nothing is ever truncated. Failures are
// ignored: diagnostics never stop a capture.
class DebugLogFile {
 public:
  static constexpr const char* kDefaultPath = "/tmp/rollagram-debug.log";

  explicit DebugLogFile(std::string path = kDefaultPath) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // Appends "[<UTC date and time>] <message>\n".
  void write(std::string_view message) const;
  // "2025-01-31 09:05:00 +0000".
  static std::string timestamp(const QDateTime& time);

 private:
  std::string path_;
};

}  // namespace rollagram::capture
