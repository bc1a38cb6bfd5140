#pragma once
// A sound played once at a position by a short-lived source of its own (head-shot dings,
// explosions, shells landing).
#include "platform/audio.h"

namespace fl {

AudioSource* playClipAt(const AudioClip& clip, const Vec3& position, float volume, float spatialBlend = 1,
                        float pitch = 1, float minDistance = 1, float maxDistance = 500);

}  // namespace fl
