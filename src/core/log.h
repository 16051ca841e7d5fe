#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace rollagram::core {

// The one diagnostic sink. Every line goes to syslog (the journal), never to standard output;
// the two sinks only tell status lines (`out`) from detail (`system`) for whoever reads them.
// ROLLAGRAM_LOG=stderr mirrors every line to stderr.
// There are no levels: each line is one event, written as given.
class Log {
 public:
  enum class Sink { system, standardOutput };

  struct Line {
    Sink sink;
    std::string text;
  };

  static void system(std::string_view line);
  static void system(const char* line) { system(std::string_view(line)); }
  static void system(const QString& line);
  static void out(std::string_view line);
  static void out(const char* line) { out(std::string_view(line)); }
  static void out(const QString& line);
  static void write(Sink sink, std::string_view line);

  // Records every line written while it lives (tests assert exact formats through it).
  // Captures nest; each sees the lines written during its own lifetime.
  class Capture {
   public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Line> lines() const;
    std::vector<std::string> texts(Sink sink = Sink::system) const;
    bool contains(std::string_view text) const;          // an exact line, either sink
    bool containsPrefix(std::string_view prefix) const;  // a line that starts with prefix
    void clear();

   private:
    friend class Log;
    void add(const Line& line);
    std::vector<Line> lines_;
  };
};

// printf-style formatting into a std::string (for the exact diagnostic formats).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace rollagram::core
