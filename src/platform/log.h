#pragma once
// The engine log. Every line goes to the installed sinks (the headless runner prints them in its
// transcript when asked, tests capture them). Logging is cheap when nobody listens.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fl {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  using Sink = std::function<void(const LogLine&)>;

  static void info(std::string_view text) { write(LogLevel::Info, text); }
  static void warning(std::string_view text) { write(LogLevel::Warning, text); }
  static void error(std::string_view text) { write(LogLevel::Error, text); }
  static void write(LogLevel level, std::string_view text);

  // Returns an id for removeSink. Sinks are called on the thread that logs; the game logs from
  // the main thread only, worker threads of the service packages log through their dispatch.
  static int addSink(Sink sink);
  static void removeSink(int id);
};

// Captures every line written while it lives; for tests and the scenario runner.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const { return lines_; }
  bool contains(std::string_view text) const;  // a line equal to text
  bool containsSubstring(std::string_view text) const;
  size_t count(std::string_view text) const;
  void clear() { lines_.clear(); }

 private:
  int id_;
  std::vector<LogLine> lines_;
};

}  // namespace fl
