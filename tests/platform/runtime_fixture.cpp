/*
 * Registers both fixture scripts and names Recorder's fields and methods for lookup.
 */
#include "runtime_fixture.h"

namespace fl {
FL_REGISTER(Recorder) {
  r.field("label", &Recorder::label);
  r.field("peer", &Recorder::peer);
  r.method("Hit", &Recorder::Hit);
  r.method("HitWith", &Recorder::HitWith);
}
FL_REGISTER(Quiet) {}
}  // namespace fl
