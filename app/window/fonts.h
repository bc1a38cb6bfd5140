#pragma once
// The interface fonts: a Latin font for the base and a CJK font merged into it, because the game's
// texts are Chinese. The CJK font is found through fontconfig (any installed font that covers
// Chinese), then from a short list of the Debian packages' paths; without one the texts show "?"
// and a warning names the package to install.
#include <filesystem>
#include <string>
#include <vector>

struct ImGuiIO;

namespace fl::window {

struct FontFile {
  std::string path;
  int index = 0;  // the face inside a collection (.ttc)
};

// A font that covers Chinese, or an empty path.
FontFile findCjkFont();
// Every distinct character of every file under `dir` (the texts of scenes, templates and data),
// so the font atlas holds each glyph the content can show. Code points above U+FFFF are left out
// (the atlas holds 16-bit characters).
std::vector<unsigned> contentCharacters(const std::filesystem::path& dir);

struct LoadedFonts {
  std::string latin;  // the files used, empty when ImGui's own font stands in
  FontFile cjk;
};
// Adds the fonts to io's atlas at `pixels` size. Logs a warning when no CJK font is found.
LoadedFonts loadFonts(ImGuiIO& io, const std::filesystem::path& contentDir, float pixels);

}  // namespace fl::window
