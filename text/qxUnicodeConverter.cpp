#include "text/qxUnicodeConverter.h"

#include "foundation/SysObj.h"

namespace orv {

namespace {

// Length of the sequence a lead byte starts and the UTF-16 units it makes; 0 for a byte that cannot
// lead one.
struct TLead {
  int32_t Len;
  int32_t Units;
};

TLead LeadOf(uint8_t b) {
  if (b < 0x80) return {1, 1};
  if (b < 0xC0) return {0, 0};
  if (b < 0xE0) return {2, 1};
  if (b < 0xF0) return {3, 1};
  if (b < 0xF8) return {4, 2};
  return {0, 0};
}

// The payload bits of a lead byte of a sequence of len bytes.
uint32_t LeadBits(uint8_t b, int32_t len) {
  switch (len) {
    case 2:
      return b ^ 0xC0u;
    case 3:
      return b ^ 0xE0u;
    default:
      return b ^ 0xF0u;
  }
}

}  // namespace

void ExtractSurrogates(uint32_t codePoint, char16_t& hi, char16_t& lo) {
  if (codePoint < 0x10000 || codePoint > 0x10FFFF) {
    ORV_ASSERT_FAIL("Illegal char range for surrogates");
    hi = lo = 0xFFFD;
    return;
  }
  const uint32_t v = codePoint - 0x10000;
  hi = static_cast<char16_t>(0xD800 | (v >> 10));
  lo = static_cast<char16_t>(0xDC00 | (v & 0x3FF));
}

bool GetUTF8Length(std::span<const uint8_t> bytes, int32_t& pos, int32_t end, int32_t& count) {
  if (end > static_cast<int64_t>(bytes.size())) end = static_cast<int32_t>(bytes.size());
  if (pos < 0) pos = 0;
  count = 0;
  while (pos < end) {
    const TLead lead = LeadOf(bytes[static_cast<size_t>(pos)]);
    if (lead.Len == 0) return false;
    if (lead.Len > end - pos) break;
    pos += lead.Len;
    count += lead.Units;
  }
  return true;
}

bool UTF8Bytes2WideString(std::span<const uint8_t> bytes, int32_t& pos, int32_t end, std::u16string& s) {
  const int32_t start = pos < 0 ? 0 : pos;
  int32_t count = 0;
  const bool result = GetUTF8Length(bytes, pos, end, count);
  s.resize(static_cast<size_t>(count));
  int32_t k = 0;
  for (int32_t i = start; i < pos;) {
    const uint8_t b = bytes[static_cast<size_t>(i)];
    if (b < 0x80) {
      s[static_cast<size_t>(k++)] = b;
      ++i;
      continue;
    }
    const int32_t len = LeadOf(b).Len;
    uint32_t value = LeadBits(b, len);
    bool whole = true;
    for (int32_t j = 1; j < len; ++j) {
      const uint8_t c = bytes[static_cast<size_t>(i + j)];
      if ((c & 0xC0) != 0x80) {
        whole = false;
        break;
      }
      value = (value << 6) | (c & 0x3Fu);
    }
    // A broken sequence or a value no surrogate pair can carry is not text: the decoding ends there
    // instead of making up a character.
    if (!whole || value > 0x10FFFF) {
      s.resize(static_cast<size_t>(k));
      pos = i;
      return false;
    }
    if (value >= 0x10000) {
      ExtractSurrogates(value, s[static_cast<size_t>(k)], s[static_cast<size_t>(k + 1)]);
      k += 2;
    } else {
      s[static_cast<size_t>(k++)] = static_cast<char16_t>(value);
    }
    i += len;
  }
  // An overlong 4-byte form makes one unit where two were counted.
  s.resize(static_cast<size_t>(k));
  return result;
}

}  // namespace orv
