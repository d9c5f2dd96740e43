/*
 * Assembles PNG files from the inside out: raw rows go through Deflate into a Chunk, and PngFile
 * joins the chunks after the signature. Chunk order and content are not checked, so tests can also
 * build broken files.
 */
#pragma once
// PNG files built by the tests: chunks with their CRCs, zlib-compressed rows, whole files.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"

namespace orv::test {

inline void PutBE(TBytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

inline TBytes Chunk(const std::string& name, const TBytes& data, bool badCrc = false) {
  TBytes out;
  PutBE(out, uint32_t(data.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the name and the data but not the length, and the name must have four
  // characters.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(name.data()), 4);
  crc = crc32(crc, data.data(), uInt(data.size()));
  // A bad checksum differs in its lowest bit only.
  PutBE(out, uint32_t(crc) ^ (badCrc ? 1u : 0u));
  return out;
}

inline TBytes IHDR(uint32_t w, uint32_t h, uint8_t depth, uint8_t colorType, uint8_t interlace = 0) {
  TBytes d;
  PutBE(d, w);
  PutBE(d, h);
  d.insert(d.end(), {depth, colorType, 0, 0, interlace});
  return Chunk("IHDR", d);
}

inline TBytes Deflate(const TBytes& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  // Sized for the worst case; compress2 then sets size to the bytes used.
  TBytes out(size);
  compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
  out.resize(size);
  return out;
}

inline TBytes PngFile(std::initializer_list<TBytes> chunks) {
  TBytes out{137, 80, 78, 71, 13, 10, 26, 10};
  for (const TBytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

inline TRef<TMemoryStream> StreamOfBytes(std::span<const uint8_t> bytes) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  if (!bytes.empty()) s->WriteBuffer(bytes);
  s->SetPosition(0);
  return s;
}

}  // namespace orv::test
