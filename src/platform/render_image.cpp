// Images, full-screen copies and the pool of scratch images.
#include "platform/render.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/render_internal.h"

namespace fl {

using render_detail::requireRenderSystem;

// ---------------------------------------------------------------------------------------------
// Images

RenderImage::RenderImage(int width, int height, const Color& fillColor) {
  // Sizing comes first because fill only overwrites bytes that already exist; a side of zero or
  // less leaves the image empty and the fill then does nothing.
  resize(width, height);
  fill(fillColor);
}

// Does not clear or rearrange old pixels: a vector keeps its leading bytes when resized, so after
// a change of width the content is meaningless until it is overwritten.
void RenderImage::resize(int width, int height) {
  // Larger than any screen: refuse sizes that would only come from a bug.
  constexpr int maxSide = 16384;
  width_ = std::clamp(width, 0, maxSide);
  height_ = std::clamp(height, 0, maxSide);
  // An image has pixels in both directions or in neither, so a request for 0 by 50 ends as 0 by 0.
  if (width_ == 0 || height_ == 0) width_ = height_ = 0;
  pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
}

uint8_t RenderImage::toByte(float c) {
  // Written as a negated test so that NaN also ends up as 0 instead of reaching the rounding
  // below; for 0.5 that rounding gives 127.5, stored as 128.
  if (!(c > 0)) return 0;
  if (c >= 1) return 255;
  return static_cast<uint8_t>(std::lround(c * 255.0f));
}

void RenderImage::fill(const Color& c) {
  const uint8_t px[4] = {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
  for (size_t i = 0; i < pixels_.size(); i += 4) std::copy(px, px + 4, &pixels_[i]);
}

Color RenderImage::getPixel(int x, int y) const {
  // Reads outside the image give the clear colour, and setPixel drops writes there, so callers may
  // run over an edge.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::clear;
  const uint8_t* p = pixel(x, y);
  return {toFloat(p[0]), toFloat(p[1]), toFloat(p[2]), toFloat(p[3])};
}

void RenderImage::setPixel(int x, int y, const Color& c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = pixel(x, y);
  p[0] = toByte(c.r);
  p[1] = toByte(c.g);
  p[2] = toByte(c.b);
  p[3] = toByte(c.a);
}

// Works in place: dst is resized only when it is a different image, and a pixel's grey value is
// computed before its channels are overwritten.
void greyscale(const RenderImage& src, RenderImage& dst) {
  if (&src != &dst) dst.resize(src.width(), src.height());
  const auto& in = src.pixels();
  auto& out = dst.pixels();
  for (size_t i = 0; i + 3 < in.size(); i += 4) {
    // The weights add up to 1, so white stays 255, while pure red (255, 0, 0) gives 76.245 and is
    // stored as 76.
    float y = 0.299f * in[i] + 0.587f * in[i + 1] + 0.114f * in[i + 2];
    auto g = static_cast<uint8_t>(std::min(255L, std::lround(y)));
    uint8_t a = in[i + 3];
    out[i] = out[i + 1] = out[i + 2] = g;
    out[i + 3] = a;
  }
}

namespace {
// Nearest-pixel scaling into dst's size.
void scaleInto(const RenderImage& src, RenderImage& dst) {
  if (src.empty()) {
    dst.fill(Color::clear);
    return;
  }
  for (int y = 0; y < dst.height(); ++y) {
    // Rounds down, so sy stays below the source height: shrinking 4 rows to 2 picks rows 0 and 2,
    // and growing 2 rows to 4 picks 0, 0, 1, 1.
    int sy = static_cast<int>(static_cast<int64_t>(y) * src.height() / dst.height());
    for (int x = 0; x < dst.width(); ++x) {
      int sx = static_cast<int>(static_cast<int64_t>(x) * src.width() / dst.width());
      std::copy(src.pixel(sx, sy), src.pixel(sx, sy) + 4, dst.pixel(x, y));
    }
  }
}
}  // namespace

void Graphics::blit(const RenderImage& src, RenderImage& dst) {
  if (&src == &dst) return;
  // An empty destination takes on the source's size; one that has a size keeps it and gets a
  // scaled picture.
  if (dst.empty() || (dst.width() == src.width() && dst.height() == src.height())) {
    dst = src;
    return;
  }
  scaleInto(src, dst);
}

void Graphics::blit(const RenderImage& src, RenderImage& dst, const Material& material) {
  Shader sh = material.shader();
  if (!sh || !sh.info()->pass) {
    blit(src, dst);
    return;
  }
  RenderImage copy;
  const RenderImage* in = &src;
  if (&src == &dst) {
    // The pass reads one image while writing the other, so blitting an image onto itself needs a
    // separate copy as input.
    copy = src;
    in = &copy;
  }
  if (dst.empty() || (dst.width() == in->width() && dst.height() == in->height())) {
    dst.resize(in->width(), in->height());
    sh.info()->pass(*in, dst, material);
    return;
  }
  // The pass is handed input and output of equal size, so it runs at the source's size first and
  // only its result is scaled.
  RenderImage full(in->width(), in->height());
  sh.info()->pass(*in, full, material);
  scaleInto(full, dst);
}

// ---------------------------------------------------------------------------------------------
// Render textures

RenderTexture* RenderTexture::getTemporary(int width, int height) {
  return requireRenderSystem().getTemporary(width, height);
}

void RenderTexture::releaseTemporary(RenderTexture* t) { requireRenderSystem().releaseTemporary(t); }

RenderTexture* RenderSystem::getTemporary(int width, int height) {
  // Raised to 1 before the search, so a request for 0 by 0 finds and reuses a 1 by 1 texture.
  width = std::max(1, width);
  height = std::max(1, height);
  uint64_t frame = engine_.time().frameCount;
  for (auto& t : pool_) {
    // Only an exact size match is reused, and its old pixels are not cleared here.
    if (!t->inUse_ && t->width() == width && t->height() == height) {
      t->inUse_ = true;
      t->lastUsedFrame_ = frame;
      return t.get();
    }
  }
  auto t = std::make_unique<RenderTexture>(width, height);
  t->pooled_ = true;
  t->inUse_ = true;
  t->lastUsedFrame_ = frame;
  pool_.push_back(std::move(t));
  // The pool keeps ownership. The pointer survives growth of the pool because the vector moves the
  // unique_ptr and not the texture.
  return pool_.back().get();
}

void RenderSystem::releaseTemporary(RenderTexture* t) {
  if (!t) return;
  for (auto& p : pool_) {
    if (p.get() != t) continue;
    if (!p->inUse_) {
      Log::warning("a temporary render texture was released twice");
      return;
    }
    p->inUse_ = false;
    // Restarts the idle count: endOfFrame frees a released texture once more than 120 frames have
    // passed since this one.
    p->lastUsedFrame_ = engine_.time().frameCount;
    return;
  }
  Log::warning("releaseTemporary: that render texture did not come from the temporary pool");
}

}  // namespace fl
