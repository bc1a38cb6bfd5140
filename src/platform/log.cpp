/*
 * Passes each log line to every sink in one mutex-guarded list shared by the whole program; a
 * LogCapture is a sink that stores the lines it receives until its destructor removes it.
 */
#include "platform/log.h"

#include <algorithm>
#include <mutex>

namespace fl {
namespace {
struct Sinks {
  std::mutex mutex;
  int next = 1;
  std::vector<std::pair<int, Log::Sink>> list;
};
Sinks& sinks() {
  // Built on first use, so static initialisers elsewhere can already log.
  static Sinks s;
  return s;
}
}  // namespace

void Log::write(LogLevel level, std::string_view text) {
  auto& s = sinks();
  std::vector<std::pair<int, Sink>> copy;
  {
    std::lock_guard lock(s.mutex);
    if (s.list.empty()) return;
    // Sinks run from this copy with the mutex released, so a sink may itself log or add and remove
    // sinks without deadlock.
    copy = s.list;
  }
  LogLine line{level, std::string(text)};
  for (auto& [id, sink] : copy) sink(line);
}

int Log::addSink(Sink sink) {
  auto& s = sinks();
  std::lock_guard lock(s.mutex);
  int id = s.next++;
  s.list.emplace_back(id, std::move(sink));
  return id;
}

void Log::removeSink(int id) {
  auto& s = sinks();
  std::lock_guard lock(s.mutex);
  // An id not in the list removes nothing.
  std::erase_if(s.list, [id](auto& p) { return p.first == id; });
}

LogCapture::LogCapture() {
  // The sink holds this object's address, so a capture must stay where it was built.
  id_ = Log::addSink([this](const LogLine& line) { lines_.push_back(line); });
}
LogCapture::~LogCapture() { Log::removeSink(id_); }

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

bool LogCapture::containsSubstring(std::string_view text) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.text.find(text) != std::string::npos; });
}

size_t LogCapture::count(std::string_view text) const {
  return static_cast<size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

}  // namespace fl
