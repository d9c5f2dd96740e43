/*
 * Puts the platform hooks for text behind plain functions: comparison, case mapping, and
 * conversion between UTF-16 and bytes. A range is either handed on to the hook or converter as
 * given, or cut to the text first through Range, CutStringRange or CutArrayRange. The 8-bit
 * comparisons widen their text and join the UTF-16 path, so both kinds follow one set of rules.
 * Nothing here keeps state between calls.
 */
#include "foundation/vuZivuvoRadez.h"

#include "foundation/FoundationPorting.h"
#include "foundation/qxUTF8.h"

namespace orv {

namespace {

// Works on code units, not characters: U+00E9 becomes the byte 0xE9, U+20AC becomes one question
// mark, and a character stored as a surrogate pair becomes two.
std::string Narrow(std::u16string_view s) {
  std::string out(s.size(), '\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = s[i] <= 0xFF ? char(s[i]) : '?';
  return out;
}

std::u16string Widen(std::string_view s) {
  std::u16string out(s.size(), u'\0');
  // The step through uint8_t matters where char is signed; without it 0xE9 would be sign-extended
  // to 0xFFE9.
  for (size_t i = 0; i < s.size(); ++i) out[i] = char16_t(uint8_t(s[i]));
  return out;
}

// The result is a view into s and lives no longer than the text behind it. CutStringRange must run
// before substr, because it also adjusts count.
std::u16string_view Range(std::u16string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  return s.substr(size_t(first), size_t(count));
}

}  // namespace

int32_t CompareString(std::u16string_view s1, std::u16string_view s2, bool ignoreCase) {
  return CompareStringHook(s1, s2, ignoreCase);
}

int32_t CompareString(std::u16string_view s1, int32_t count1, std::u16string_view s2, int32_t count2,
                      bool ignoreCase) {
  return CompareStringHook(Range(s1, 1, count1), Range(s2, 1, count2), ignoreCase);
}

int32_t CompareString(std::u16string_view s1, int32_t start1, int32_t count1, std::u16string_view s2,
                      int32_t start2, int32_t count2, bool ignoreCase) {
  // Ranges are cut to the strings, so a caller's bad range never reads outside them.
  return CompareStringHook(Range(s1, start1, count1), Range(s2, start2, count2), ignoreCase);
}

int32_t CompareStringA(std::string_view s1, std::string_view s2, bool ignoreCase) {
  return CompareString(Widen(s1), Widen(s2), ignoreCase);
}

int32_t CompareStringA(std::string_view s1, int32_t count1, std::string_view s2, int32_t count2,
                       bool ignoreCase) {
  // Widening gives one unit per byte, so counts in bytes fit the widened text unchanged. The
  // temporaries last until the call returns, which keeps the views on them valid.
  return CompareString(Widen(s1), count1, Widen(s2), count2, ignoreCase);
}

int32_t CompareStringA(std::string_view s1, int32_t start1, int32_t count1, std::string_view s2,
                       int32_t start2, int32_t count2, bool ignoreCase) {
  return CompareString(Widen(s1), start1, count1, Widen(s2), start2, count2, ignoreCase);
}

std::u16string WideUpperCase(std::u16string_view s) {
  return UpperCaseHook(s, 1, int32_t(s.size()));
}
std::u16string WideUpperCase(std::u16string_view s, int32_t n) {
  return UpperCaseHook(s, 1, n);
}
std::u16string WideUpperCase(std::u16string_view s, int32_t start, int32_t count) {
  return UpperCaseHook(s, start, count);
}

std::u16string WideLowerCase(std::u16string_view s) {
  return LowerCaseHook(s, 1, int32_t(s.size()));
}
std::u16string WideLowerCase(std::u16string_view s, int32_t n) {
  return LowerCaseHook(s, 1, n);
}
std::u16string WideLowerCase(std::u16string_view s, int32_t start, int32_t count) {
  return LowerCaseHook(s, start, count);
}

std::string String2OEM(std::u16string_view s) {
  return Narrow(s);
}
std::u16string OEM2String(std::string_view s) {
  return Widen(s);
}

std::string WideToSys(std::u16string_view s) {
  return Narrow(s);
}
std::string WideToSysEx(std::u16string_view s, int32_t start, int32_t count) {
  return Narrow(Range(s, start, count));
}

std::u16string SysToWide(std::string_view s) {
  return Widen(s);
}
std::u16string SysToWideEx(std::string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  return Widen(s.substr(size_t(first), size_t(count)));
}

bool IsStringUnicode(std::u16string_view) {
  return true;
}
bool IsStringUnicode(std::u16string_view, int32_t, int32_t) {
  return true;
}

TBytes EncodeString(std::u16string_view s, int32_t start, int32_t count, int32_t /*codePage*/) {
  return StringToUTF8(s, start, count);
}

std::u16string DecodeString(std::span<const uint8_t> bytes, int32_t start, int32_t count,
                            int32_t /*codePage*/) {
  // The decoder gets a bare pointer and a length and cannot see where the span ends, so the range
  // is cut before the call.
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  return DecodeUTF8Lenient(bytes.data() + first, count);
}

}  // namespace orv
