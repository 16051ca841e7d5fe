#pragma once

#include <QByteArray>
#include <optional>
#include <string>

struct _XDisplay;

namespace rollagram::support {

// Reads the X clipboard the way any other X program does: asks the owner for a target and takes
// the answer, also when it comes in pieces (the INCR protocol of large selections).
class XClipboardReader {
 public:
  explicit XClipboardReader(const std::string& display);
  ~XClipboardReader();
  XClipboardReader(const XClipboardReader&) = delete;
  XClipboardReader& operator=(const XClipboardReader&) = delete;

  bool isOpen() const { return display_ != nullptr; }
  // True when some client owns the CLIPBOARD selection.
  bool hasOwner();
  // The data of `target` ("image/png", "text/plain"), or nothing when the owner refuses or does not
  // answer within `timeoutMs`.
  std::optional<QByteArray> read(const char* target, int timeoutMs = 10000);
  // Whether the last answer came in pieces.
  bool lastReadWasIncremental() const { return incremental_; }

 private:
  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  bool incremental_ = false;
};

}  // namespace rollagram::support
