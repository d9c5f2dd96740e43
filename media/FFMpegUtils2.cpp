/*
 * Moves decoded pictures between separate Y, U and V planes, packed bitmaps and reduced copies,
 * with a few small number and text helpers beside them. A TImagePlanes is filled either by
 * InitYUV422 with bitmaps of its own or by LockYUVImage with planes that UnlockYUVImage must give
 * back; Count tells how many planes are in use and, on unlock, which components they belong to.
 * The packed copies write Y, U, V in the byte order that the in-place row converters further down
 * read. The reducers work on raw rows and do not use the plane struct.
 */
#include "media/FFMpegUtils2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// TImagePlanes

void TImagePlanes::InitYUV422(int32_t width, int32_t height) {
  ORV_ASSERT(width >= 1 && height >= 1, "TImagePlanes.InitYUV422: empty picture");
  // Free resets Count and Size as well as the planes, so it has to run before the new values are
  // stored.
  Free();
  Size = TSize{width, height};
  Planes[0] = AllocSysBitmap(width, height, PF_GRAY8);
  // Chroma is halved in both directions and rounded up: a 5 x 3 picture gets 3 x 2 chroma planes,
  // so column 4 / 2 and row 2 / 2 still exist for the last luma sample.
  Planes[1] = AllocSysBitmap((width + 1) / 2, (height + 1) / 2, PF_GRAY8);
  Planes[2] = AllocSysBitmap((width + 1) / 2, (height + 1) / 2, PF_GRAY8);
  Count = 3;
  Gray = false;
}

void TImagePlanes::Free() {
  for (int32_t i = 0; i < Count && i < 3; ++i) Planes[i] = nullptr;
  Count = 0;
  Size = TSize{0, 0};
}

namespace {

template <int32_t Bytes>
bool CopyYUVToBitmap(const TImagePlanes& planes, TSysBitmap* bitmap) {
  if (planes.Count != 3 || !bitmap || !bitmap->PixelFormat || bitmap->PixelFormat->BitsPerPixel != Bytes * 8)
    return false;
  // Only the area common to both is written; a larger bitmap keeps its other pixels.
  const int32_t w = std::min(planes.Size.cx, bitmap->Width);
  const int32_t h = std::min(planes.Size.cy, bitmap->Height);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* ys = planes.Planes[0]->ScanLines[size_t(y)];
    const uint8_t* us = planes.Planes[1]->ScanLines[size_t(y / 2)];
    const uint8_t* vs = planes.Planes[2]->ScanLines[size_t(y / 2)];
    uint8_t* d = bitmap->ScanLines[size_t(y)];
    for (int32_t x = 0; x < w; ++x, d += Bytes) {
      d[0] = ys[x];
      d[1] = us[x / 2];
      d[2] = vs[x / 2];
      if constexpr (Bytes == 4) d[3] = 255;
    }
  }
  return true;
}

}  // namespace

bool TImagePlanes::CopyYUVToBitmap24(TSysBitmap* bitmap) const {
  return CopyYUVToBitmap<3>(*this, bitmap);
}

bool TImagePlanes::CopyYUVToBitmap32(TSysBitmap* bitmap) const {
  return CopyYUVToBitmap<4>(*this, bitmap);
}

// ---------------------------------------------------------------------------------------------
// Reduced planes

namespace {

template <typename T>
void ReduceSamples(const uint8_t* src, ptrdiff_t stride, int32_t sw, int32_t sh, TSysBitmap* dst,
                   int32_t level) {
  if (!src || !dst || level < 0 || level > 15 || sw < 1 || sh < 1 ||
      int32_t(dst->ScanLines.size()) < dst->Height)
    return;
  const int32_t f = 1 << level;
  // Rounded up so that a cut block still yields a sample: 5 samples at level 1 (f = 2) give (5 +
  // 1) / 2 = 3.
  const int32_t ow = std::min(dst->Width, (sw + f - 1) / f), oh = std::min(dst->Height, (sh + f - 1) / f);
  auto row = [&](int32_t y) { return reinterpret_cast<const T*>(src + ptrdiff_t(y) * stride); };
  if (level == 0) {
    for (int32_t y = 0; y < oh; ++y) std::memcpy(dst->ScanLines[size_t(y)], row(y), size_t(ow) * sizeof(T));
    return;
  }
  std::vector<uint32_t> sums;
  for (int32_t oy = 0; oy < oh; ++oy) {
    const int32_t y0 = oy * f, y1 = std::min(y0 + f, sh), rows = y1 - y0;
    T* out = reinterpret_cast<T*>(dst->ScanLines[size_t(oy)]);
    // Shortcut for two full rows. Adding 2 before the shift rounds: 1, 2, 2, 2 gives (7 + 2) >> 2
    // = 2. A lone last row takes the general path below.
    if (level == 1 && rows == 2) {
      const T* a = row(y0);
      const T* b = row(y0 + 1);
      const int32_t pairs = std::min(sw / 2, ow);
      for (int32_t x = 0; x < pairs; ++x)
        out[x] = T((uint32_t(a[2 * x]) + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
      // With an odd width the last column has no right neighbour: for sw = 5 and ow = 3, pairs is
      // 2 and out[2] is the mean of a[4] and b[4].
      if (pairs < ow) out[pairs] = T((uint32_t(a[2 * pairs]) + b[2 * pairs] + 1) >> 1);
      continue;
    }
    // The rows of a block are first added up per column, then each output sample sums its f
    // columns, so the source is read row by row.
    sums.assign(size_t(sw), 0u);
    for (int32_t y = y0; y < y1; ++y) {
      const T* r = row(y);
      for (int32_t x = 0; x < sw; ++x) sums[size_t(x)] += r[x];
    }
    for (int32_t ox = 0; ox < ow; ++ox) {
      const int32_t x0 = ox * f, x1 = std::min(x0 + f, sw);
      uint32_t sum = 0;
      for (int32_t x = x0; x < x1; ++x) sum += sums[size_t(x)];
      // The divisor is the number of samples really present: a corner block 1 wide and 3 high
      // divides by 3. Adding n / 2 rounds to nearest.
      const uint32_t n = uint32_t((x1 - x0) * rows);
      out[ox] = T((sum + n / 2) / n);
    }
  }
}

}  // namespace

void ReduceSamples8(const uint8_t* src, ptrdiff_t stride, int32_t w, int32_t h, TSysBitmap* dst,
                    int32_t level) {
  ReduceSamples<uint8_t>(src, stride, w, h, dst, level);
}

void ReduceSamples16(const uint8_t* src, ptrdiff_t stride, int32_t w, int32_t h, TSysBitmap* dst,
                     int32_t level) {
  ReduceSamples<uint16_t>(src, stride, w, h, dst, level);
}

// ---------------------------------------------------------------------------------------------
// Plane locks

bool LockYUVImage(TYUVImage* image, TImagePlanes& planes) {
  if (!image) return false;
  bool ok;
  if (image->IsRGBA || image->IsGray) {
    // Count and Gray are set before locking because UnlockYUVImage reads them when a partly failed
    // lock is undone below.
    planes.Count = 1;
    planes.Gray = !image->IsRGBA;
    planes.Planes[0] = image->LockTexture(image->IsRGBA ? fc_alpha : fc_gray);
    ok = planes.Planes[0] != nullptr;
  } else {
    planes.Count = 3;
    planes.Gray = false;
    planes.Planes[0] = image->LockTexture(fc_y);
    planes.Planes[1] = image->LockTexture(fc_u);
    planes.Planes[2] = image->LockTexture(fc_v);
    ok = planes.Planes[0] && planes.Planes[1] && planes.Planes[2];
  }
  if (ok) {
    planes.Size = TSize{image->Width, image->Height};
  } else {
    UnlockYUVImage(image, planes);
  }
  return ok;
}

bool UnlockYUVImage(TYUVImage* image, TImagePlanes& planes) {
  if (!image) return false;
  bool ok = true;
  if (planes.Count == 1) {
    if (planes.Planes[0])
      ok = image->UnlockTexture(planes.Gray ? fc_gray : fc_alpha, std::move(planes.Planes[0])) && ok;
  } else {
    static constexpr TFrameComponent kComponents[3] = {fc_y, fc_u, fc_v};
    // The call stands left of the && so that one failed unlock does not keep the remaining planes
    // locked.
    for (int32_t i = 0; i < planes.Count && i < 3; ++i)
      if (planes.Planes[i]) ok = image->UnlockTexture(kComponents[i], std::move(planes.Planes[i])) && ok;
  }
  for (auto& p : planes.Planes) p = nullptr;
  planes.Count = 0;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Small routines

const uint16_t* GrayTable() {
  static const auto table = [] {
    std::array<uint16_t, 256> t{};
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t a = int32_t(std::trunc(i * 0.8588235294117647 + 16));
      // 2049 is 2048 + 1 and puts the same five bits into red and blue, while 32 shifts the six
      // green bits into place. For i = 0 the level is 16, giving 4 * 32 + 2 * 2049 = 4226.
      t[size_t(i)] = uint16_t((a / 4) * 32 + (a / 8) * 2049);
    }
    return t;
  }();
  return table.data();
}

TAspectRatio GetAspectRatioOfVideo(float aspect) {
  if (aspect == 0) return arNone;
  // 1.778 is about 0.0002 away and matches; 1.33 is about 0.0033 away from 4/3 and falls through
  // to arNone.
  if (std::fabs(double(aspect) - 16.0 / 9.0) < 0.001) return ar169;
  if (std::fabs(double(aspect) - 4.0 / 3.0) < 0.001) return ar43;
  return arNone;
}

int32_t _sprintf(char* buffer, int32_t bufferSize, const char* format,
                 std::initializer_list<int64_t> values) {
  if (!buffer || bufferSize < 1) return 0;
  std::string out;
  auto next = values.begin();
  for (const char* p = format; p && *p; ++p) {
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 'i' || p[1] == 'u')) {
      // A placeholder without a value left disappears from the text, and surplus values are
      // ignored. Widths and flags are not understood: "%5d" is copied as it stands.
      if (next != values.end()) out += std::to_string(*next++);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  // The answer is the length after cutting: 12345 into a buffer of 4 gives "123" and 3.
  const size_t n = std::min(out.size(), size_t(bufferSize - 1));
  std::copy_n(out.data(), n, buffer);
  buffer[n] = 0;
  return int32_t(n);
}

uint8_t ClampByte(int32_t value) {
  return uint8_t(std::clamp(value, 0, 255));
}

void YUVToRGBInt(int32_t y, int32_t u, int32_t v, uint8_t& r, uint8_t& g, uint8_t& b) {
  // Coefficients are scaled by 256, and the 128 added before each shift rounds. With neutral
  // chroma, y = 16 gives 0 and y = 235 gives (219 * 298 + 128) >> 8 = 255.
  const int32_t c = (y - 16) * 298, d = u - 128, e = v - 128;
  r = ClampByte((c + 409 * e + 128) >> 8);
  g = ClampByte((c - 100 * d - 208 * e + 128) >> 8);
  b = ClampByte((c + 516 * d + 128) >> 8);
}

namespace {
template <int32_t Bytes>
void YUVRowToBGRInt(uint8_t* row, int32_t count) {
  for (int32_t i = 0; i < count; ++i, row += Bytes) {
    uint8_t r, g, b;
    // All three results are computed before the first byte is overwritten, which makes the
    // in-place conversion work. A fourth byte is left as it is.
    YUVToRGBInt(row[0], row[1], row[2], r, g, b);
    row[0] = b;
    row[1] = g;
    row[2] = r;
  }
}
}  // namespace

void YUVRowToBGR24Int(uint8_t* row, int32_t count) {
  YUVRowToBGRInt<3>(row, count);
}
void YUVRowToBGRA32Int(uint8_t* row, int32_t count) {
  YUVRowToBGRInt<4>(row, count);
}

int64_t GetFrameInterval(int32_t num, int32_t den) {
  if (num <= 0 || den <= 0) return 0;
  // Widened before multiplying, since den * 1000000 can exceed 32 bits. 30000 / 1001 gives 33366,
  // the fraction dropped.
  return int64_t(den) * 1000000 / num;
}

}  // namespace orv
