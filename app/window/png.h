#pragma once
// Pictures of the window: an RGB image read back from the frame, written as a PNG file.
//
// The PNG is written by hand (stored deflate blocks, no compression) so the window needs no image
// library; a 1280 x 720 shot is under 3 MB.
#include <cstdint>
#include <string>
#include <vector>

namespace fl::window {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows from the top, 3 bytes a pixel

  struct Pixel {
    uint8_t r = 0, g = 0, b = 0;
  };
  // x from the left, y from the top.
  Pixel at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The PNG file's bytes.
std::vector<uint8_t> encodePng(const Picture& p);
// Writes it; false with the reason when the file cannot be written.
bool writePng(const Picture& p, const std::string& path, std::string& error);

}  // namespace fl::window
