// Writes the icon container "icons.qxres" the icon service reads: the six icon ids, each an icon
// group of several sizes, drawn here from simple anti-aliased shapes (four by four samples a pixel)
// and stored in the bitmap form of icon images, largest first.
//   make_icons <output file>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxStream.h"
#include "foundation/qxUnits.h"
#include "storage/qxResUtils.h"

namespace orv {
namespace {

constexpr int32_t Sizes[] = {128, 64, 48, 32, 16};

// A shape answers whether the point (x, y) of the unit square lies inside it.
using TShape = std::function<bool(double x, double y)>;

struct TLayer {
  TShape Shape;
  TFColorA Color;
};

TShape Circle(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

TShape Rect(double l, double t, double r, double b) {
  return [=](double x, double y) { return x >= l && x <= r && y >= t && y <= b; };
}

// A stroke of half-width R from (X0, Y0) to (X1, Y1) with round ends.
TShape Stroke(double x0, double y0, double x1, double y1, double r) {
  return [=](double x, double y) {
    const double dx = x1 - x0, dy = y1 - y0;
    double t = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy);
    t = std::fmax(0.0, std::fmin(1.0, t));
    const double px = x0 + t * dx - x, py = y0 + t * dy - y;
    return px * px + py * py <= r * r;
  };
}

TShape Triangle(double ax, double ay, double bx, double by, double cx, double cy) {
  return [=](double x, double y) {
    const double d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
    const double d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
    const double d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
    const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
  };
}

// A page with its top-right corner cut off at Fold from the right edge.
TShape Page(double l, double t, double r, double b, double fold) {
  return
      [=](double x, double y) { return x >= l && x <= r && y >= t && y <= b && (x - (r - fold)) <= (y - t); };
}

TShape Union(TShape a, TShape b) {
  return [=](double x, double y) { return a(x, y) || b(x, y); };
}

std::vector<TLayer> IconLayers(const std::u16string& id) {
  const TFColorA white = FColorA(255, 255, 255, 255);
  const TFColorA blue = FColorA(0x2F, 0x6F, 0xD0, 255);
  if (id == u"dlg_error")
    return {{Circle(0.5, 0.5, 0.46), FColorA(0xD9, 0x30, 0x25, 255)},
            {Stroke(0.33, 0.33, 0.67, 0.67, 0.065), white},
            {Stroke(0.67, 0.33, 0.33, 0.67, 0.065), white}};
  if (id == u"dlg_warning")
    return {{Triangle(0.5, 0.05, 0.97, 0.92, 0.03, 0.92), FColorA(0xF2, 0xB0, 0x1E, 255)},
            {Stroke(0.5, 0.36, 0.5, 0.62, 0.055), FColorA(0x20, 0x20, 0x20, 255)},
            {Circle(0.5, 0.77, 0.06), FColorA(0x20, 0x20, 0x20, 255)}};
  if (id == u"dlg_question") {
    // The hook of the question mark: a ring around (0.5, 0.38), open toward the lower left.
    const TShape hook = [](double x, double y) {
      const double d = std::hypot(x - 0.5, y - 0.38);
      return d >= 0.1 && d <= 0.2 && (y <= 0.38 || x >= 0.5);
    };
    return {{Circle(0.5, 0.5, 0.46), blue},
            {hook, white},
            {Stroke(0.5, 0.53, 0.5, 0.6, 0.05), white},
            {Circle(0.5, 0.75, 0.06), white}};
  }
  if (id == u"dlg_information")
    return {{Circle(0.5, 0.5, 0.46), blue},
            {Circle(0.5, 0.27, 0.07), white},
            {Stroke(0.5, 0.44, 0.5, 0.74, 0.065), white}};
  if (id == u"file")
    return {{Page(0.17, 0.04, 0.83, 0.96, 0.22), FColorA(0x70, 0x70, 0x70, 255)},
            {Page(0.21, 0.08, 0.79, 0.92, 0.2), FColorA(0xFA, 0xFA, 0xFA, 255)},
            {Triangle(0.61, 0.04, 0.61, 0.26, 0.83, 0.26), FColorA(0xC8, 0xC8, 0xC8, 255)}};
  // "folder": the service exchanges red and blue and darkens it, so it is stored in blue tones that
  // come out golden.
  return {{Union(Rect(0.05, 0.16, 0.42, 0.3), Rect(0.05, 0.24, 0.95, 0.86)), FColorA(0x3C, 0xB4, 0xF5, 255)},
          {Rect(0.05, 0.36, 0.95, 0.86), FColorA(0x64, 0xD2, 0xFF, 255)}};
}

// Straight-alpha BGRA pixels, top row first.
std::vector<TFColorA> Draw(const std::vector<TLayer>& layers, int32_t size) {
  std::vector<TFColorA> pixels(size_t(size) * size_t(size), CLA_TRANSPARENT);
  for (const TLayer& layer : layers)
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) {
        int32_t hits = 0;
        for (int32_t sy = 0; sy < 4; ++sy)
          for (int32_t sx = 0; sx < 4; ++sx)
            if (layer.Shape((x + (sx + 0.5) / 4) / size, (y + (sy + 0.5) / 4) / size)) ++hits;
        if (hits == 0) continue;
        TFColorA c = layer.Color;
        c.A = uint8_t(c.A * hits / 16);
        DrawFColorAToFColorA(pixels[size_t(y) * size_t(size) + size_t(x)], c);
      }
  return pixels;
}

void PutLE(TBytes& out, uint32_t v, int32_t bytes) {
  for (int32_t i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The bitmap form of a 32-bit icon image: info header (height doubled for the mask), bottom-up
// colour rows, an empty AND mask.
TBytes IconBitmap(const std::vector<TFColorA>& pixels, int32_t size) {
  TBytes out;
  const uint32_t maskRow = uint32_t((size + 31) / 32 * 4);
  PutLE(out, 40, 4);
  PutLE(out, uint32_t(size), 4);
  PutLE(out, uint32_t(size * 2), 4);
  PutLE(out, 1, 2);
  PutLE(out, 32, 2);
  PutLE(out, 0, 4);
  PutLE(out, uint32_t(size * size * 4) + maskRow * uint32_t(size), 4);
  out.resize(40, 0);
  for (int32_t y = size - 1; y >= 0; --y)
    for (int32_t x = 0; x < size; ++x) {
      const TFColorA& p = pixels[size_t(y) * size_t(size) + size_t(x)];
      out.insert(out.end(), {p.B, p.G, p.R, p.A});
    }
  out.resize(out.size() + maskRow * uint32_t(size), 0);
  return out;
}

std::u16string DecimalName(uint32_t n) {
  std::u16string out;
  for (char c : std::to_string(n)) out += char16_t(c);
  return out;
}

bool WriteIcons(const std::string& fileName) {
  const std::u16string ids[] = {u"dlg_error",       u"dlg_warning", u"dlg_question",
                                u"dlg_information", u"file",        u"folder"};
  TRef<TMemoryResSource> src = New<TMemoryResSource>();
  uint16_t nextImage = 1;
  for (const std::u16string& id : ids) {
    TBytes group;
    PutLE(group, 0, 2);
    PutLE(group, 1, 2);
    PutLE(group, uint32_t(std::size(Sizes)), 2);
    for (int32_t size : Sizes) {
      TBytes image = IconBitmap(Draw(IconLayers(id), size), size);
      group.insert(group.end(), {uint8_t(size & 0xFF), uint8_t(size & 0xFF), 0, 0});
      PutLE(group, 1, 2);
      PutLE(group, 32, 2);
      PutLE(group, uint32_t(image.size()), 4);
      PutLE(group, nextImage, 2);
      src->Put(RESTYPE_ICON, DecimalName(nextImage), std::move(image));
      ++nextImage;
    }
    src->Put(RESTYPE_ICONGROUP, id, std::move(group));
  }
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  TRef<TQxResWriter> writer = New<TQxResWriter>(stream.Get(), false);
  for (const std::u16string& id : ids)
    if (!writer->Add(src.Get(), RESTYPE_ICONGROUP, id, u"")) return false;
  if (!writer->Finish()) return false;
  std::string bytes(size_t(stream->GetSize()), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons <output file>\n");
    return 2;
  }
  orv::RunUnitInitializations();
  const bool ok = orv::WriteIcons(argv[1]);
  orv::RunUnitFinalizations();
  if (!ok) std::fprintf(stderr, "make_icons: could not write %s\n", argv[1]);
  return ok ? 0 : 1;
}
