#include "core/log.h"

#include <syslog.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace rollagram::core {

namespace {

std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<Log::Capture*>& captures() {
  static std::vector<Log::Capture*> list;
  return list;
}

bool mirrorToStderr() {
  static const bool mirror = [] {
    const char* value = std::getenv("ROLLAGRAM_LOG");
    return value != nullptr && std::strcmp(value, "stderr") == 0;
  }();
  return mirror;
}

void openSyslogOnce() {
  static std::once_flag once;
  std::call_once(once, [] { openlog("rollagram", LOG_PID, LOG_USER); });
}

}  // namespace

void Log::system(std::string_view line) { write(Sink::system, line); }

void Log::out(std::string_view line) { write(Sink::standardOutput, line); }

void Log::system(const QString& line) { write(Sink::system, line.toStdString()); }

void Log::out(const QString& line) { write(Sink::standardOutput, line.toStdString()); }

void Log::write(Sink sink, std::string_view line) {
  const std::string text(line);
  std::lock_guard lock(logMutex());
  for (Capture* capture : captures()) capture->add(Line{sink, text});
  // Both kinds of line are diagnostics and go to the journal: standard output belongs to the
  // commands' own results (`-o -` writes an image there).
  openSyslogOnce();
  syslog(LOG_NOTICE, "%s", text.c_str());
  if (mirrorToStderr()) {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

Log::Capture::Capture() {
  std::lock_guard lock(logMutex());
  captures().push_back(this);
}

Log::Capture::~Capture() {
  std::lock_guard lock(logMutex());
  auto& list = captures();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Log::Capture::add(const Line& line) { lines_.push_back(line); }

std::vector<Log::Line> Log::Capture::lines() const {
  std::lock_guard lock(logMutex());
  return lines_;
}

std::vector<std::string> Log::Capture::texts(Sink sink) const {
  std::lock_guard lock(logMutex());
  std::vector<std::string> result;
  for (const auto& line : lines_) {
    if (line.sink == sink) result.push_back(line.text);
  }
  return result;
}

bool Log::Capture::contains(std::string_view text) const {
  std::lock_guard lock(logMutex());
  return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text == text; });
}

bool Log::Capture::containsPrefix(std::string_view prefix) const {
  std::lock_guard lock(logMutex());
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const Line& l) { return std::string_view(l.text).substr(0, prefix.size()) == prefix; });
}

void Log::Capture::clear() {
  std::lock_guard lock(logMutex());
  lines_.clear();
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string result;
  if (size > 0) {
    result.resize(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(result.data(), result.size(), fmt, args);
    result.resize(static_cast<std::size_t>(size));
  }
  va_end(args);
  return result;
}

}  // namespace rollagram::core
