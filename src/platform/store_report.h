#pragma once
// Problems with the files the game keeps between runs (a store moved aside as not valid, a store
// whose changes cannot be saved, an event store that is refused) concern the player whatever the
// log settings: each is written to the engine log as an error and also handed to the report sink,
// which by default prints it as one line on stderr. The tools, which show the log on their own
// stream already, silence the sink while they run.
#include <functional>
#include <string>
#include <string_view>

namespace fl {

using StoreReportSink = std::function<void(std::string_view text)>;

// Logs text as an error and hands it to the sink. Main thread (like the log's other callers).
void reportStoreProblem(std::string_view text);

// Replaces the sink; an empty function restores the default (stderr). Returns the previous one.
StoreReportSink setStoreReportSink(StoreReportSink sink);

// Silences the sink while it lives.
class QuietStoreReports {
 public:
  QuietStoreReports() : saved_(setStoreReportSink([](std::string_view) {})) {}
  ~QuietStoreReports() { setStoreReportSink(std::move(saved_)); }
  QuietStoreReports(const QuietStoreReports&) = delete;
  QuietStoreReports& operator=(const QuietStoreReports&) = delete;

 private:
  StoreReportSink saved_;
};

}  // namespace fl
