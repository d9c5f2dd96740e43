/*
 * Provides comparison, case mapping and UTF-8 conversion through ICU, and sets them as the
 * foundation's hooks at the end. Case mapping and both conversions call ICU twice: once without a
 * buffer to learn the length, then again to fill a string of exactly that length. A failed mapping
 * or conversion gives an empty string, while a failed comparison falls back to plain unit order.
 */
#include "foundation/icu/icuStringUtils.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "foundation/FoundationPorting.h"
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
  // Measuring without a buffer reports an overflow whenever there is something to write, so that
  // code is expected here.
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
  std::u16string out(size_t(length), u'\0');
  // ICU functions return at once when they are handed a failure code, so the overflow must be
  // cleared before the second call.
  err = U_ZERO_ERROR;
  // There is no room for a terminating zero; ICU reports that as a warning, which U_FAILURE does
  // not count.
  mapper(out.data(), length, src, count, "", &err);
  if (U_FAILURE(err)) return {};
  return out;
}

}  // namespace

int32_t IcuCompareString(std::u16string_view s1, std::u16string_view s2, bool ignoreCase) {
  UErrorCode err = U_ZERO_ERROR;
  const uint32_t options = ignoreCase ? U_COMPARE_IGNORE_CASE : 0;
  const int32_t r =
      unorm_compare(Chars(s1), int32_t(s1.size()), Chars(s2), int32_t(s2.size()), options, &err);
  if (U_FAILURE(err)) {
    // This order knows neither canonical equivalence nor ignoreCase.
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

std::string IcuWideToUTF8(std::u16string_view s) {
  return IcuWideToUTF8(s, 1, int32_t(s.size()));
}

std::string IcuWideToUTF8(std::u16string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  const UChar* src = s.data() + first;
  // Convert up to the first unit that is no character, as a conversion without a loss byte does.
  int32_t valid = 0;
  // The index moves by one or two units, and valid follows to the end of the last whole character.
  // For "ab", a lone surrogate and "c" it stops at 2, so "ab" is converted. A range that ends
  // inside a surrogate pair loses the half it holds.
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
  // Ill-formed bytes end up here and nothing is kept, unlike IcuWideToUTF8, which keeps the text
  // before the bad unit.
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return {};
  std::u16string out(size_t(length), u'\0');
  err = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), length, nullptr, text.data(), int32_t(text.size()), &err);
  if (U_FAILURE(err)) return {};
  return out;
}

// The foundation's hooks, filled before any code runs (FoundationPorting.h).
constinit TCompareStringFunc CompareStringHook = &IcuCompareString;
constinit TCaseMapFunc UpperCaseHook = &IcuUpperCase;
constinit TCaseMapFunc LowerCaseHook = &IcuLowerCase;
// The cast picks the overload for a whole text from the two of that name.
constinit TUTF8ToWideFunc UTF8ToWideHook = static_cast<std::u16string (*)(std::string_view)>(&IcuUTF8ToWide);

}  // namespace orv
