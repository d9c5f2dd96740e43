#include "foundation/icu/icuStringUtils.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "foundation/ziZevod.h"

namespace orv {

namespace {

// ICU refuses a null pointer even with a length of 0.
inline const UChar* Chars(std::u16string_view s) {
  return s.empty() ? u"" : s.data();
}

using TCaseMapper = int32_t (*)(UChar* dest, int32_t destCapacity, const UChar* src, int32_t srcLength,
                                const char* locale, UErrorCode* errorCode);

std::u16string MapCase(TCaseMapper mapper, std::u16string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  if (count == 0) return {};
  const UChar* src = s.data() + first;
  // The root locale ("") gives the same result whatever the user's or the process's language is.
  UErrorCode err = U_ZERO_ERROR;
  const int32_t length = mapper(nullptr, 0, src, count, "", &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
  std::u16string out(size_t(length), u'\0');
  err = U_ZERO_ERROR;
  mapper(out.data(), length, src, count, "", &err);
  if (U_FAILURE(err)) return {};
  return out;
}

// Strict UTF-8 of one code point.
void AppendUTF8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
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
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) {
      // Every byte of an ill-formed piece stands for itself.
      for (int32_t k = at; k < i; ++k) out += char16_t(0xDC00 + p[k]);
    } else if (c <= 0xFFFF) {
      out += char16_t(c);
    } else {
      out += U16_LEAD(c);
      out += U16_TRAIL(c);
    }
  }
  return out;
}

}  // namespace

int32_t IcuCompareString(std::u16string_view s1, std::u16string_view s2, bool ignoreCase) {
  UErrorCode err = U_ZERO_ERROR;
  const uint32_t options = ignoreCase ? U_COMPARE_IGNORE_CASE : 0;
  const int32_t r =
      unorm_compare(Chars(s1), int32_t(s1.size()), Chars(s2), int32_t(s2.size()), options, &err);
  if (U_FAILURE(err)) {
    const int c = s1.compare(s2);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::u16string IcuUpperCase(std::u16string_view s, int32_t start, int32_t count) {
  return MapCase(u_strToUpper, s, start, count);
}

std::u16string IcuLowerCase(std::u16string_view s, int32_t start, int32_t count) {
  return MapCase(u_strToLower, s, start, count);
}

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
  const int32_t n = int32_t(s.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U16_NEXT(s.data(), i, n, c);
    if (c >= 0xDC80 && c <= 0xDCFF) {
      out += char(c - 0xDC00);  // a byte that was not part of valid UTF-8 in the name read
    } else {
      AppendUTF8(out, uint32_t(c));  // a lone surrogate gets the 3-byte form of its unit
    }
  }
  out += '\0';
  return out;
}

std::string IcuWideToUTF8(std::u16string_view s) {
  return IcuWideToUTF8(s, 1, int32_t(s.size()));
}

std::string IcuWideToUTF8(std::u16string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  const UChar* src = s.data() + first;
  // Convert up to the first unit that is no character, as a conversion without a loss byte does.
  int32_t valid = 0;
  for (int32_t i = 0; i < count;) {
    UChar32 c;
    U16_NEXT(src, i, count, c);
    if (U_IS_SURROGATE(c)) break;
    valid = i;
  }
  if (valid == 0) return {};
  UErrorCode err = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8(nullptr, 0, &length, src, valid, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
  std::string out(size_t(length), '\0');
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), length, nullptr, src, valid, &err);
  if (U_FAILURE(err)) return {};
  return out;
}

std::u16string IcuUTF8ToWide(std::string_view s) {
  return IcuUTF8ToWide(s, 1, int32_t(s.size()));
}

std::u16string IcuUTF8ToWide(std::string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  std::string_view text = s.substr(size_t(first), size_t(count));
  text = text.substr(0, text.find('\0'));  // a C string ends at its first zero byte
  if (text.empty()) return {};
  UErrorCode err = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), int32_t(text.size()), &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
  std::u16string out(size_t(length), u'\0');
  err = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), length, nullptr, text.data(), int32_t(text.size()), &err);
  if (U_FAILURE(err)) return {};
  return out;
}

}  // namespace orv
