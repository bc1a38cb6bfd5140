// Shared by the navmesh builder and its tile cache.
#pragma once

#include <cstdint>

#include "platform/navigation.h"

namespace fl {

// The build settings' share of a cache key; it covers the cache file's format and Detour's data
// version too, so a change of either gives new keys and old files are rebuilt, never misread.
uint64_t navSettingsHash(const NavBuildSettings& s, uint64_t seed);

}  // namespace fl
