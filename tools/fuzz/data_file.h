#pragma once
// Shared by the data-file fuzz targets: a content folder of the process's own, into which each
// input is written under the name the game would read it from, and an engine that reads from it.
// Every kind is read through the same public lookup the game uses (by name, through a fresh
// system each time so no cache hides a second read), so a change to a reader needs no change here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace fl::fuzz {

// The folder (made once, removed at exit) and an engine whose content folder it is.
const std::string& contentDir();
Engine& engine();
// Writes the input to contentDir()/relativePath, making its folders.
void writeInput(const std::string& relativePath, const uint8_t* data, size_t size);

}  // namespace fl::fuzz
