/*
 * Packs the sound settings into one options object and returns what playClipAtPoint gives, or null
 * without playing anything when the clip is empty.
 */
#include "packages/fpskit/sound_at.h"

namespace fl {

AudioSource* playClipAt(const AudioClip& clip, const Vec3& position, float volume, float spatialBlend, float pitch,
                        float minDistance, float maxDistance) {
  if (!clip) return nullptr;
  AudioSource::PointOptions o;
  o.volume = volume;
  o.spatialBlend = spatialBlend;
  o.pitch = pitch;
  o.minDistance = minDistance;
  o.maxDistance = maxDistance;
  return AudioSource::playClipAtPoint(clip, position, o);
}

}  // namespace fl
