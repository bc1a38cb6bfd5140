/*
 * Encodes an RGB picture as a PNG in memory, then writes those bytes to disk. Each chunk is
 * length, type, data and checksum, and the pixels travel in a zlib stream that carries a checksum
 * of its own. The writer checks the picture's size first, since the encoder copies rows without
 * testing them.
 */
#include "png.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace fl::window {

namespace {

const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Returns the running value before the closing inversion, which chunk() applies.
uint32_t crc(const uint8_t* data, size_t n, uint32_t c = 0xFFFFFFFFu) {
  const auto& t = crcTable();
  for (size_t i = 0; i < n; ++i) c = t[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c;
}

// Highest byte first, the order PNG and the zlib trailer need: 1280 goes out as 00 00 05 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  // Taken after the length is written, because the checksum covers the type and data only.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

}  // namespace

std::vector<uint8_t> encodePng(const Picture& p) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32(header, static_cast<uint32_t>(p.width));
  put32(header, static_cast<uint32_t>(p.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  chunk(out, "IHDR", header);

  // Each row: filter byte 0, then the pixels; the rows go into deflate blocks stored as they are.
  const size_t row = static_cast<size_t>(p.width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((row + 1) * static_cast<size_t>(p.height));
  for (int y = 0; y < p.height; ++y) {
    raw.push_back(0);
    const uint8_t* src = p.rgb.data() + row * static_cast<size_t>(y);
    raw.insert(raw.end(), src, src + row);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    // b sums the successive values of a, so a is updated first; both stay below 65521 and fit 16
    // bits each in the trailer.
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  size_t at = 0;
  // A stored block holds at most 65535 bytes, so 1280 x 720 (2,765,520 raw bytes) takes 43 blocks,
  // the last with 13,050. The loop runs once even for no data, as the stream needs a final block.
  do {
    size_t n = std::min<size_t>(raw.size() - at, 65535);
    bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n & 0xFF));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n & 0xFF));
    z.push_back(static_cast<uint8_t>((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  put32(z, (b << 16) | a);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

bool writePng(const Picture& p, const std::string& path, std::string& error) {
  if (p.width <= 0 || p.height <= 0 || p.rgb.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3) {
    error = "no picture to write";
    return false;
  }
  std::vector<uint8_t> bytes = encodePng(p);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late failure such as a full disk shows in the test below.
  f.close();
  if (!f) {
    error = path + ": the write failed";
    return false;
  }
  return true;
}

}  // namespace fl::window
