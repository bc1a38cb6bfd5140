/*
 * Builds the interface's font atlas from a Latin base font and a font covering Chinese merged into
 * it. loadFonts drives the rest: it adds the base, asks findCjkFont for a file, collects the
 * characters the content uses through contentCharacters, and passes ImGui the glyph ranges made
 * from them. The order matters, since a merge needs a font already in the atlas. File and
 * directory errors give an empty path or a shorter result, not an exception.
 */
#include "fonts.h"

#include <imgui.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#ifdef FIRELINE_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "platform/log.h"

namespace fl::window {

namespace {

// The Debian packages' files, for a machine where fontconfig knows none of them.
const char* const kCjkPaths[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/arphic/uming.ttc",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
};
const char* const kLatinPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};

#ifdef FIRELINE_HAVE_FONTCONFIG
FontFile askFontconfig() {
  FontFile out;
  if (!FcInit()) return out;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  // Both substitutions must run before the match: they apply the configured aliases and fill in
  // the defaults that FcFontMatch relies on.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match) {
    // The best match may still be a Latin-only font when nothing covers Chinese: check a glyph.
    FcCharSet* chars = nullptr;
    // This will point into memory owned by match, so the path is copied into out before match is
    // destroyed. A pattern without an index leaves index at 0, the first face.
    FcChar8* file = nullptr;
    int index = 0;
    bool chinese = FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, 0x4E2D) &&
                   FcCharSetHasChar(chars, 0x5173);
    if (chinese && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      out.path = reinterpret_cast<const char*>(file);
      out.index = index;
    }
    FcPatternDestroy(match);
  }
  FcLangSetDestroy(langs);
  FcPatternDestroy(pattern);
  return out;
}
#endif

bool isFile(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// Decodes UTF-8; a broken sequence is skipped a byte at a time.
void addCharacters(const std::string& text, std::set<unsigned>& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    // The lead byte tells how many continuation bytes follow, or -1 if it cannot start a sequence.
    // 0xE4 >> 4 is 0xE, so two follow; the mask 0x3F >> 2 keeps its low bits, 4. With 0xB8 and
    // 0xAD, cp grows from 4 to 0x138 to 0x4E2D.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= n) {
      ++i;
      continue;
    }
    unsigned cp = extra == 0 ? c : c & (0x3Fu >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned b = s[i + static_cast<size_t>(k)];
      if ((b & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!ok) {
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    if (cp >= 0x20 && cp <= 0xFFFF) out.insert(cp);
  }
}

}  // namespace

FontFile findCjkFont() {
#ifdef FIRELINE_HAVE_FONTCONFIG
  if (FontFile f = askFontconfig(); !f.path.empty() && isFile(f.path)) return f;
#endif
  for (const char* p : kCjkPaths)
    if (isFile(p)) return {p, 0};
  return {};
}

std::vector<unsigned> contentCharacters(const std::filesystem::path& dir) {
  std::set<unsigned> chars;
  std::error_code ec;
  // With the error code, a missing or unreadable directory ends the loop instead of throwing, and
  // the characters found so far are returned. The set makes the result sorted and free of
  // duplicates.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    addCharacters(text, chars);
  }
  return {chars.begin(), chars.end()};
}

LoadedFonts loadFonts(ImGuiIO& io, const std::filesystem::path& contentDir, float pixels) {
  LoadedFonts used;
  // The first file that exists and loads wins. Existence is checked first so that ImGui is not
  // asked to open a missing file.
  for (const char* f : kLatinPaths)
    if (isFile(f) && io.Fonts->AddFontFromFileTTF(f, pixels)) {
      used.latin = f;
      break;
    }
  if (used.latin.empty()) {
    ImFontConfig base;
    base.SizePixels = pixels;
    io.Fonts->AddFontDefault(&base);
  }
  FontFile cjk = findCjkFont();
  if (cjk.path.empty()) {
    Log::warning("no font with Chinese characters is installed (fontconfig knows none, nor " + std::string(kCjkPaths[0]) +
                 "): the game's texts show as \"?\"; install the Debian package fonts-wqy-microhei");
    return used;
  }
  // The atlas keeps its own copy of the ranges until it is built: they live in static storage.
  static ImVector<ImWchar> ranges;
  // BuildRanges appends to the vector, so what an earlier call left in this static one has to go
  // first.
  ranges.clear();
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(io.Fonts->GetGlyphRangesChineseSimplifiedCommon());  // texts the code writes
  for (unsigned c : contentCharacters(contentDir)) builder.AddChar(static_cast<ImWchar>(c));
  builder.BuildRanges(&ranges);
  ImFontConfig merge;
  // Merging adds the glyphs to the font added just before, so the Latin or default font above must
  // already be in the atlas.
  merge.MergeMode = true;
  merge.FontNo = cjk.index;
  if (io.Fonts->AddFontFromFileTTF(cjk.path.c_str(), pixels, &merge, ranges.Data)) used.cjk = cjk;
  else Log::warning("the font " + cjk.path + " could not be read: the game's texts show as \"?\"");
  return used;
}

}  // namespace fl::window
