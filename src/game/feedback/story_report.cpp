/*
 * The sink receives views, in two of the reports of a local string, so one that keeps the detail
 * must copy it.
 */
#include "game/feedback/story_report.h"

#include <string>

namespace fl {

void StoryReport::vehicleDown(std::string_view name) {
  if (!sink) return;
  std::string d(name);
  d += " down";
  sink("vehicle", d);
}

void StoryReport::cutscene(std::string_view name, std::string_view phase) {
  if (!sink) return;
  std::string d(name);
  d += ' ';
  d += phase;
  sink("cutscene", d);
}

void StoryReport::killcam(std::string_view phase) {
  if (sink) sink("killcam", phase);
}

}  // namespace fl
