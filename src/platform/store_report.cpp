/*
 * Sends each reported store problem to the engine log and then to one replaceable sink, or to
 * stderr while none is set.
 */
#include "platform/store_report.h"

#include <cstdio>
#include <mutex>

#include "platform/log.h"

namespace fl {

namespace {

std::mutex g_mutex;
StoreReportSink g_sink;

void toStderr(std::string_view text) {
  std::fprintf(stderr, "fireline: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

}  // namespace

void reportStoreProblem(std::string_view text) {
  Log::error(text);
  StoreReportSink sink;
  {
    // The sink is copied out and called after the lock is released, so it may itself call
    // setStoreReportSink without deadlocking.
    std::lock_guard lock(g_mutex);
    sink = g_sink;
  }
  if (sink) {
    sink(text);
  } else {
    toStderr(text);
  }
}

StoreReportSink setStoreReportSink(StoreReportSink sink) {
  std::lock_guard lock(g_mutex);
  StoreReportSink old = std::move(g_sink);
  g_sink = std::move(sink);
  return old;
}

}  // namespace fl
