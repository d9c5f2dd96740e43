// Feeds arbitrary outlines to the scanline rasterizer: the first bytes pick the size and the fill
// rule, the rest are contours of points (a zero flag byte starts a new contour). Every run handed
// out must lie inside the limits and every cell hold at most a full pixel of coverage; a crash, a
// hang or undefined behaviour is a finding too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "text/qxRasterizer.h"

namespace {

using orv::fuzz::Check;

struct TBounds {
  int32_t W = 0, H = 0, LastRow = -1;
  void Row(orv::TOutline*, int32_t row, int32_t x1, int32_t x2, std::vector<uint16_t>& cover) {
    Check(row >= 0 && row < H && row >= LastRow);  // rows inside the limits, top to bottom
    Check(x1 >= 0 && x1 <= x2 && x2 < W);          // runs inside the limits
    for (int32_t x = x1; x <= x2; ++x) Check(cover[size_t(x)] > 0 && cover[size_t(x)] <= 256);
    LastRow = row;
  }
};

float FloatAt(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size < 3 || size > 1 << 16) return 0;
  TBounds bounds;
  bounds.W = 1 + data[0] % 128;
  bounds.H = 1 + data[1] % 128;
  TRef<TOutline> outline = New<TOutline>();
  TRef<TRasterizer> rasterizer = New<TRasterizer>();
  outline->EvenOdd = data[2] & 1;
  outline->OnScanline = TOnScanline::Of<&TBounds::Row>(&bounds);
  // Small values as fractions of the area, the rest of the bytes as raw floats (huge, NaN).
  const bool raw = data[2] & 2;
  bool open = false;
  for (size_t i = 3; i + 9 <= size; i += 9) {
    TFloatPoint p;
    if (raw) {
      p = TFloatPoint{FloatAt(data + i + 1), FloatAt(data + i + 5)};
    } else {
      p = TFloatPoint{float(int16_t(data[i + 1] | data[i + 2] << 8)) / 64.0f,
                      float(int16_t(data[i + 5] | data[i + 6] << 8)) / 64.0f};
    }
    if (!open || data[i] == 0) {
      outline->StartPoint(p);
      open = true;
    } else {
      outline->AddPoint(p);
    }
  }
  rasterizer->RasterizeOutline(outline.Get(), bounds.W, bounds.H);
  // A second sweep of the same outline, as the glyph cache makes, starts from clean rows.
  bounds.LastRow = -1;
  rasterizer->RasterizeOutline(outline.Get(), bounds.W, bounds.H);
  return 0;
}
