/*
 * Orders two names by cutting both into runs of digits and of other characters, in step, and
 * returning the first run comparison that is not zero. Numbers are never converted: their digits
 * are compared as text, so a number of any length is ordered without overflow.
 */
#include "text/qxFileSortUtils.h"

#include "foundation/qxCaseFolding.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace {

// The run of s starting at pos (empty at the end); pos moves past it.
std::u16string_view NextRun(std::u16string_view s, size_t& pos, bool& digits) {
  size_t start = pos;
  if (start >= s.size()) {
    digits = false;
    return {};
  }
  digits = IsDigit(s[start]);
  // The first unit fixes the kind of the run, so a run has at least one unit and the loop in
  // CmpStrNum always advances.
  size_t end = start + 1;
  while (end < s.size() && IsDigit(s[end]) == digits) ++end;
  pos = end;
  return s.substr(start, end - start);
}

// First differing code unit of two runs of equal length, or 0.
int32_t CompareUnits(std::u16string_view a, std::u16string_view b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return int32_t(a[i]) - int32_t(b[i]);
  return 0;
}

std::u16string_view StripZeros(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == u'0') ++i;
  return s.substr(i);
}

int32_t CompareDigitRuns(std::u16string_view a, std::u16string_view b) {
  if (a.size() == b.size()) return CompareUnits(a, b);
  std::u16string_view sa = StripZeros(a), sb = StripZeros(b);
  // Without leading zeros the longer number is the larger: "2" against "10" gives 1 - 2 = -1.
  if (sa.size() != sb.size()) return int32_t(sa.size()) - int32_t(sb.size());
  if (int32_t r = CompareUnits(sa, sb)) return r;
  // Same value: more leading zeros sorts first.
  return int32_t(b.size()) - int32_t(a.size());
}

int32_t CompareTextRuns(std::u16string_view a, std::u16string_view b, int32_t ignoreCase) {
  if (a.empty() && b.empty()) return 0;
  int32_t r = CompareFoldEx(a, b, 1, 1, int32_t(a.size()), int32_t(b.size()));
  if (r != 0 || ignoreCase != 0) return r;
  // CompareUnits stops at the shorter run and gives 0 for a prefix, so the lengths have to decide
  // last.
  if (int32_t d = CompareUnits(a, b)) return d;
  return int32_t(a.size()) - int32_t(b.size());
}

}  // namespace

int32_t CmpStrNum(std::u16string_view a, std::u16string_view b, const int32_t& ignoreCase) {
  size_t pa = 0, pb = 0;
  while (pa < a.size() || pb < b.size()) {
    bool da = false, db = false;
    std::u16string_view ra = NextRun(a, pa, da);
    std::u16string_view rb = NextRun(b, pb, db);
    int32_t r = da && db ? CompareDigitRuns(ra, rb) : CompareTextRuns(ra, rb, ignoreCase);
    if (r != 0) return r;
  }
  return 0;
}

int32_t CmpNames(std::u16string_view a, std::u16string_view b) {
  return CmpStrNum(a, b, 0);
}

}  // namespace orv
