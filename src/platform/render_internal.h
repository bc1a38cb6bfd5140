#pragma once
// Helpers shared by the render files; not part of the render interface.
#include <string>

#include "platform/render.h"

namespace fl::render_detail {

// The running engine's render system, or null with no engine.
RenderSystem* renderSystem();
// The same, for calls that cannot go on without one: reports and stops.
RenderSystem& requireRenderSystem();
// The component as an image pass: an active, enabled script that has one.
Script* imagePass(Component& c);
const std::string& emptyString();

}  // namespace fl::render_detail
