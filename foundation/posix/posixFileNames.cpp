#include "foundation/posix/posixFileNames.h"

#include "foundation/qxUTF8.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace {

bool IsContinuation(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

// The length of the well-formed sequence at p[0..n) and its code point in c; 0 when the bytes there
// do not start one (overlong forms, surrogates and values above U+10FFFF are not well-formed).
int32_t ScanSequence(const uint8_t* p, int32_t n, uint32_t& c) {
  const uint8_t b = p[0];
  int32_t length;
  uint32_t min;
  if (b < 0x80) {
    c = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    length = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, c = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (n < length) return 0;
  for (int32_t k = 1; k < length; ++k) {
    if (!IsContinuation(p[k])) return 0;
    c = (c << 6) | (p[k] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

std::u16string DecodeName(const uint8_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (p[i] == 0) {
      n = i;
      break;
    }
  std::u16string out;
  out.reserve(size_t(n));
  for (int32_t i = 0; i < n;) {
    uint32_t c = 0;
    const int32_t length = ScanSequence(p + i, n - i, c);
    if (length == 0) {
      // A byte that does not start a well-formed sequence stands for itself.
      out += char16_t(0xDC00 + p[i]);
      ++i;
      continue;
    }
    i += length;
    if (c <= 0xFFFF) {
      out += char16_t(c);
    } else {
      out += char16_t(0xD7C0 + (c >> 10));
      out += char16_t(0xDC00 | (c & 0x3FF));
    }
  }
  return out;
}

}  // namespace

std::u16string PosixToString(std::span<const uint8_t> bytes, int32_t start, int32_t count) {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  return DecodeName(bytes.data() + first, count);
}

std::u16string PosixToString(std::span<const char> chars, int32_t start, int32_t count) {
  return PosixToString(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(chars.data()), chars.size()),
                       start, count);
}

std::u16string PosixToString(std::string_view s) {
  return DecodeName(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}

std::string StringToPosix(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 3 + 1);
  for (size_t i = 0; i < s.size();) {
    const uint32_t c = ReadCodePoint(s, i);
    if (c >= 0xDC80 && c <= 0xDCFF) {
      out += char(c - 0xDC00);  // a byte that was not part of valid UTF-8 in the name read
    } else {
      AppendCodePointUTF8(out, c);  // a lone surrogate gets the 3-byte form of its unit
    }
  }
  out += '\0';
  return out;
}

}  // namespace orv
