#pragma once
// Icon containers made by the tests: icon-image bitmap forms, group data, a table of resources to
// write a container from, and the container's bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/qxColorTypes.h"
#include "storage/qxResUtils.h"

namespace orv::test {

inline void PutLE(TBytes& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The bitmap form of a 32-bit icon image of W x H pixels given top row first.
inline TBytes IconBitmapOf(uint32_t w, uint32_t h, const std::vector<TFColorA>& pixels) {
  TBytes out;
  PutLE(out, 40, 4);
  PutLE(out, w, 4);
  PutLE(out, h * 2, 4);
  PutLE(out, 1, 2);
  PutLE(out, 32, 2);
  out.resize(40, 0);
  for (uint32_t y = h; y-- > 0;)
    for (uint32_t x = 0; x < w; ++x) {
      const TFColorA& p = pixels[y * w + x];
      out.insert(out.end(), {p.B, p.G, p.R, p.A});
    }
  out.resize(out.size() + size_t((w + 31) / 32 * 4 * h), 0);
  return out;
}

// The bitmap form of a W x W 32-bit icon image of one colour with alpha 200 (so its mask is not used).
inline TBytes SolidIconBitmap(uint32_t w, uint8_t r, uint8_t g, uint8_t b) {
  return IconBitmapOf(w, w, std::vector<TFColorA>(size_t(w) * w, FColorA(r, g, b, 200)));
}

struct TEntry {
  uint8_t Size;
  uint16_t BitCount;
  uint16_t Id;
};

inline TBytes GroupData(const std::vector<TEntry>& entries) {
  TBytes out;
  PutLE(out, 0, 2);
  PutLE(out, 1, 2);
  PutLE(out, uint32_t(entries.size()), 2);
  for (const TEntry& e : entries) {
    out.insert(out.end(), {e.Size, e.Size, 0, 0});
    PutLE(out, 1, 2);
    PutLE(out, e.BitCount, 2);
    PutLE(out, 1000, 4);
    PutLE(out, e.Id, 2);
  }
  return out;
}

// The bytes of a container holding the named groups of Src (with their images); empty on failure.
inline std::string ContainerBytes(TResSource* src, const std::vector<std::u16string>& groups) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  {
    TRef<TQxResWriter> writer = New<TQxResWriter>(stream.Get(), false);
    for (const std::u16string& g : groups)
      if (!writer->Add(src, RESTYPE_ICONGROUP, g, u"")) return {};
    if (!writer->Finish()) return {};
  }
  std::string bytes(size_t(stream->GetSize()), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  return bytes;
}

}  // namespace orv::test
