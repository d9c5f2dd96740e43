#pragma once
// Hand-built JPEG pieces for the segment, IPTC and EXIF tests: segments, resource blocks and IPTC
// data sets as bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "imaging/BRXExifJpegUtils.h"

namespace orv::test {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& to, const Bytes& more) {
  to.insert(to.end(), more.begin(), more.end());
}

inline Bytes Str(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

inline void PutBE16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

inline void PutBE32(Bytes& b, uint32_t v) {
  PutBE16(b, v >> 16);
  PutBE16(b, v & 0xFFFF);
}

// FF, marker, length (payload + 2), payload.
inline Bytes Segment(uint8_t marker, const Bytes& payload) {
  Bytes b{0xFF, marker};
  PutBE16(b, static_cast<uint32_t>(payload.size() + 2));
  Append(b, payload);
  return b;
}

// An image-resource block in the APP13 layout (name padded to even, data padded to even).
inline Bytes ResourceBlock(uint16_t type, const std::string& name, const Bytes& data,
                           const std::string& signature = "8BIM") {
  Bytes b = Str(signature);
  PutBE16(b, type);
  b.push_back(static_cast<uint8_t>(name.size()));
  Append(b, Str(name));
  if (name.size() % 2 == 0) b.push_back(0);
  PutBE32(b, static_cast<uint32_t>(data.size()));
  Append(b, data);
  if (data.size() % 2 != 0) b.push_back(0);
  return b;
}

// "Photoshop 3.0", a zero byte, then the blocks.
inline Bytes App13Payload(const std::vector<Bytes>& blocks) {
  Bytes b = Str("Photoshop 3.0");
  b.push_back(0);
  for (const Bytes& block : blocks) Append(b, block);
  return b;
}

// One IPTC data set with a plain 16-bit size.
inline Bytes DataSet(uint8_t record, uint8_t dataSet, const Bytes& data) {
  Bytes b{0x1C, record, dataSet};
  PutBE16(b, static_cast<uint32_t>(data.size()));
  Append(b, data);
  return b;
}

inline Bytes DataSet(uint8_t record, uint8_t dataSet, const std::string& text) {
  return DataSet(record, dataSet, Str(text));
}

// SOI, the segments, an SOS header, some entropy-coded bytes and EOI.
inline Bytes JpegWith(const std::vector<Bytes>& segments) {
  Bytes b{0xFF, 0xD8};
  for (const Bytes& s : segments) Append(b, s);
  Append(b, Segment(0xDA, Bytes{1, 2, 3}));
  Append(b, Bytes{0x12, 0x34, 0xFF, 0x00, 0x56});
  Append(b, Bytes{0xFF, 0xD9});
  return b;
}

inline TRef<TMemoryStream> MemStream(const Bytes& bytes) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  if (!bytes.empty()) s->WriteBuffer(bytes);
  s->SetPosition(0);
  return s;
}

inline Bytes StreamBytes(TCustomMemoryStream<TBytes>* s) {
  std::span<const uint8_t> b = s->Bytes();
  return Bytes(b.begin(), b.end());
}

}  // namespace orv::test
