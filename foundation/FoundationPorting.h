#pragma once
// What the foundation's back end provides. The portable units of foundation/ reach the platform's
// string services (ICU stands in for them) only through the hooks below. Strings are compared and
// converted from the first unit start on, so the back end fills its hooks where it defines them, by
// constant initialisation, before any code runs; a program without the back end does not link:
//   icu/icuStringUtils   CompareStringHook, UpperCaseHook, LowerCaseHook, UTF8ToWideHook
// Each entry: its contract, then the threads that may call it.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// -1, 0 or 1 in the order of UTF-16 units; canonically equivalent sequences compare equal;
// ignoreCase compares under full case folding, the same in every language. Any thread.
using TCompareStringFunc = int32_t (*)(std::u16string_view s1, std::u16string_view s2, bool ignoreCase);
extern TCompareStringFunc CompareStringHook;

// Upper or lower case of the range (1-based start) with the rules of no particular language; the
// result may be longer than the range. Empty when the mapping fails. Any thread.
using TCaseMapFunc = std::u16string (*)(std::u16string_view s, int32_t start, int32_t count);
extern TCaseMapFunc UpperCaseHook;
extern TCaseMapFunc LowerCaseHook;

// Strict UTF-8 text up to its first zero byte as UTF-16; empty when the bytes are not well-formed
// UTF-8. Any thread.
using TUTF8ToWideFunc = std::u16string (*)(std::string_view s);
extern TUTF8ToWideFunc UTF8ToWideHook;

}  // namespace orv
