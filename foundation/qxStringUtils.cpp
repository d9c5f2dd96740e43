#include "foundation/qxStringUtils.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/qxCaseFolding.h"

namespace orv {

const TCharSet SPACES = [] {
  TCharSet set;
  for (int c = 0; c <= 32; ++c) set.Include(static_cast<char>(c));
  return set;
}();

namespace {

bool InSet(const TCharSet& set, char16_t c) {
  return c <= 0xFF && set.Contains(static_cast<char>(c));
}

// Each byte becomes the code unit of the same value.
std::u16string Widen(std::string_view s) {
  std::u16string r(s.size(), u'\0');
  for (size_t i = 0; i < s.size(); ++i) r[i] = static_cast<uint8_t>(s[i]);
  return r;
}

int32_t Len(std::u16string_view s) {
  return static_cast<int32_t>(s.size());
}

[[noreturn]] void RaiseConvertError(std::u16string_view text) {
  // The exception narrows the UTF-16 message to 8 bits, a unit above 255 becoming "?".
  throw EConvertError(FormatMsg(u"\"%1\" is not a valid integer value", {std::u16string(text)}));
}

// ---- integer text

// Reads integer text into a value of the given width; false when the text is not a number of that
// width.
bool ValInteger(std::u16string_view s, int bits, int64_t& value) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && IsSpaceOrTab(s[i])) ++i;
  bool negative = false;
  if (i < n && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  uint32_t base = 10;
  if (i < n) {
    switch (s[i]) {
      case u'$':
      case u'x':
      case u'X':
        base = 16;
        ++i;
        break;
      case u'&':
        base = 8;
        ++i;
        break;
      case u'%':
        base = 2;
        ++i;
        break;
      case u'0':
        if (i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
          base = 16;
          i += 2;
        }
        break;
      default:
        break;
    }
  }
  if (i >= n) return false;
  // The largest magnitude the width allows: a negative number down to -2^(bits-1); a positive
  // decimal one up to 2^(bits-1)-1; other bases fill every bit and wrap to the signed value.
  const uint64_t signBit = uint64_t(1) << (bits - 1);
  const uint64_t limit = negative ? signBit : (base == 10 ? signBit - 1 : signBit + (signBit - 1));
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const int32_t digit = HexValue(s[i]);
    if (digit < 0 || uint32_t(digit) >= base) return false;
    const uint32_t d = uint32_t(digit);
    if (magnitude > (limit - d) / base) return false;
    magnitude = magnitude * base + d;
  }
  uint64_t bitsValue = negative ? uint64_t(0) - magnitude : magnitude;
  if (bits < 64) {
    // Sign-extend the low bits so that "$FFFFFFFF" reads as -1 in 32 bits.
    bitsValue &= (uint64_t(1) << bits) - 1;
    if (bitsValue & signBit) bitsValue |= ~((uint64_t(1) << bits) - 1);
  }
  value = static_cast<int64_t>(bitsValue);
  return true;
}

// ---- floating-point text

// Reads floating-point text: 0 and the value, or the 1-based position of the first unit that
// cannot be read (length + 1 when the text ends early or the value is beyond the double range).
int32_t ValFloat(std::u16string_view s, double& value) {
  value = 0;
  const size_t n = s.size();
  size_t i = 0;
  while (i < n && IsSpaceOrTab(s[i])) ++i;
  bool negative = false;
  if (i < n && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  std::string intDigits;
  std::string fracDigits;
  while (i < n && IsDigit(s[i])) intDigits.push_back(static_cast<char>(s[i++]));
  if (i < n && s[i] == u'.') {
    ++i;
    while (i < n && IsDigit(s[i])) fracDigits.push_back(static_cast<char>(s[i++]));
  }
  if (intDigits.empty() && fracDigits.empty()) return static_cast<int32_t>(i + 1);
  int64_t exponent = 0;
  bool hasExponent = false;
  if (i < n && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) negativeExponent = s[i++] == u'-';
    if (i >= n || !IsDigit(s[i])) return static_cast<int32_t>(i + 1);
    for (; i < n && IsDigit(s[i]); ++i) {
      // Far beyond any double; the exact size no longer matters.
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - u'0');
    }
    if (negativeExponent) exponent = -exponent;
    hasExponent = true;
  }
  if (i < n) return static_cast<int32_t>(i + 1);

  std::string text = intDigits.empty() ? std::string("0") : intDigits;
  // Appended piece by piece: GCC 12 warns falsely of overlapping copies for "." + fracDigits.
  if (!fracDigits.empty()) {
    text += '.';
    text += fracDigits;
  }
  if (hasExponent) {
    text += 'e';
    text += std::to_string(exponent);
  }
  double parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec == std::errc::result_out_of_range) {
    // Too small to represent reads as zero; too large is not a number of this type.
    const size_t firstInt = intDigits.find_first_not_of('0');
    int64_t leadExponent;
    if (firstInt != std::string::npos) {
      leadExponent = static_cast<int64_t>(intDigits.size() - firstInt) - 1;
    } else {
      leadExponent = -static_cast<int64_t>(fracDigits.find_first_not_of('0')) - 1;
    }
    if (leadExponent + exponent >= 0) return static_cast<int32_t>(n + 1);
    parsed = 0;
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return static_cast<int32_t>(n + 1);
  }
  value = negative ? -parsed : parsed;
  return 0;
}

// ---- comma lists

// Calls read for each item of a comma list: items end at a comma or the end of the text, a comma
// at the very end starts no item, and an item longer than one unit is trimmed of tabs and spaces.
template <class F>
void ForEachArrayItem(std::u16string_view s, F&& read) {
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(u',', i);
    if (j == std::u16string_view::npos) j = s.size();
    std::u16string_view item = s.substr(i, j - i);
    if (item.size() > 1) {
      while (!item.empty() && IsSpaceOrTab(item.front())) item.remove_prefix(1);
      while (!item.empty() && IsSpaceOrTab(item.back())) item.remove_suffix(1);
    }
    read(item);
    i = j + 1;
  }
}

// The loop of the comma parsers: leading tabs and spaces of each item skipped, the item up to the
// next comma. read(item, item number, 0-based index of the item's first unit in s) gives 0 or a
// negative error position. Returns the item count or that error.
template <class F>
int32_t ParseCommaItems(std::u16string_view s, F&& read) {
  size_t i = 0;
  int32_t count = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSpaceOrTab(s[i])) ++i;
    size_t j = s.find(u',', i);
    if (j == std::u16string_view::npos) j = s.size();
    const int32_t error = read(s.substr(i, j - i), count, i);
    if (error < 0) return error;
    ++count;
    i = j + 1;
  }
  return count;
}

// Position of subStr in s at a 0-based window start from lo to hi (inclusive), searching forward or
// backward; -1 when none. A running sum of the window's units screens the windows so that only
// those with the pattern's sum are compared unit by unit.
int64_t FindWindow(std::u16string_view subStr, std::u16string_view s, int64_t lo, int64_t hi, bool backward) {
  const int64_t m = static_cast<int64_t>(subStr.size());
  if (m == 0 || lo > hi) return -1;
  if (m == 1) {
    const char16_t c = subStr[0];
    if (backward) {
      for (int64_t p = hi; p >= lo; --p)
        if (s[p] == c) return p;
    } else {
      for (int64_t p = lo; p <= hi; ++p)
        if (s[p] == c) return p;
    }
    return -1;
  }
  uint32_t target = 0;
  for (char16_t c : subStr) target += c;
  int64_t p = backward ? hi : lo;
  uint32_t sum = 0;
  for (int64_t k = 0; k < m; ++k) sum += s[p + k];
  for (;;) {
    if (sum == target && s.substr(p, m) == subStr) return p;
    if (backward) {
      if (p == lo) return -1;
      --p;
      sum += s[p];
      sum -= s[p + m];
    } else {
      if (p == hi) return -1;
      sum -= s[p];
      sum += s[p + m];
      ++p;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Trimming

std::u16string Trim(std::u16string_view s) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && s[first] == SPACECHAR) ++first;
  while (last > first && s[last - 1] == SPACECHAR) --last;
  return std::u16string(s.substr(first, last - first));
}

std::u16string TrimLeft(std::u16string_view s) {
  size_t first = 0;
  while (first < s.size() && s[first] <= 32) ++first;
  return std::u16string(s.substr(first));
}

std::u16string TrimRight(std::u16string_view s) {
  size_t last = s.size();
  while (last > 0 && s[last - 1] <= 32) --last;
  return std::u16string(s.substr(0, last));
}

int32_t TrimLength(std::u16string_view s) {
  size_t last = s.size();
  while (last > 0 && s[last - 1] < 32) --last;
  return static_cast<int32_t>(last);
}

// ---------------------------------------------------------------------------------------------
// Scanning

int32_t ScanWhile(std::u16string_view s, const TCharSet& charSet, int32_t start) {
  return ScanWhileEx(s, charSet, start, Len(s), false);
}

int32_t ScanTo(std::u16string_view s, const TCharSet& charSet, int32_t start) {
  return ScanToEx(s, charSet, start, Len(s), false);
}

namespace {

// The scan both Ex forms share: the first position (from the chosen end) whose membership in the
// set equals wanted.
int32_t ScanFor(std::u16string_view s, const TCharSet& charSet, int32_t start, int32_t endPos, bool backward,
                bool wanted) {
  const int32_t lo = start < 1 ? 1 : start;
  const int32_t hi = endPos < Len(s) ? endPos : Len(s);
  if (backward) {
    for (int32_t p = hi; p >= lo; --p)
      if (InSet(charSet, s[p - 1]) == wanted) return p;
    return lo - 1;
  }
  for (int32_t p = lo; p <= hi; ++p)
    if (InSet(charSet, s[p - 1]) == wanted) return p;
  return hi + 1;
}

}  // namespace

int32_t ScanWhileEx(std::u16string_view s, const TCharSet& charSet, int32_t start, int32_t endPos,
                    bool backward) {
  return ScanFor(s, charSet, start, endPos, backward, false);
}

int32_t ScanToEx(std::u16string_view s, const TCharSet& charSet, int32_t start, int32_t endPos,
                 bool backward) {
  return ScanFor(s, charSet, start, endPos, backward, true);
}

int32_t WStrScan(std::u16string_view s, char16_t ch) {
  const size_t p = s.find(ch);
  return p == std::u16string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

int32_t WStrRScan(std::u16string_view s, char16_t ch) {
  const size_t p = s.rfind(ch);
  return p == std::u16string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

bool IsDelimiter(std::u16string_view delimiters, std::u16string_view s, int32_t index) {
  return index >= 1 && index <= Len(s) && delimiters.find(s[index - 1]) != std::u16string_view::npos;
}

int32_t LastDelimiter(std::u16string_view delimiters, std::u16string_view s) {
  const size_t p = s.find_last_of(delimiters);
  return p == std::u16string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

int32_t LastDelimiter(std::string_view delimiters, std::string_view s) {
  const size_t p = s.find_last_of(delimiters);
  return p == std::string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

// ---------------------------------------------------------------------------------------------
// Brackets

std::u16string AddBracket(std::u16string_view s, char16_t bracket) {
  if (s.size() > 1 && s.front() == bracket && s.back() == bracket) return std::u16string(s);
  std::u16string r;
  r.reserve(s.size() + 2);
  r += bracket;
  r += s;
  r += bracket;
  return r;
}

std::u16string RemoveBracket(std::u16string_view s, char16_t bracket) {
  if (s.size() > 1 && s.front() == bracket && s.back() == bracket)
    return std::u16string(s.substr(1, s.size() - 2));
  return std::u16string(s);
}

std::u16string AddBracketA(std::string_view s, char bracket) {
  return AddBracket(Widen(s), static_cast<uint8_t>(bracket));
}

std::u16string RemoveBracketA(std::string_view s, char bracket) {
  return RemoveBracket(Widen(s), static_cast<uint8_t>(bracket));
}

// ---------------------------------------------------------------------------------------------
// Formatting

std::u16string FormatMsg(std::u16string_view fmt, const std::vector<std::u16string>& args) {
  std::u16string result(fmt);
  size_t i = 0;
  while (i < result.size()) {
    if (result[i] != u'%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    uint64_t number = 0;
    for (; j < result.size() && IsDigit(result[j]); ++j) {
      // Saturates: any number past the argument count inserts nothing.
      if (number <= args.size()) number = number * 10 + (result[j] - u'0');
    }
    const size_t placeholder = j - i;
    result.erase(i, placeholder);
    if (number >= 1 && number <= args.size()) {
      const std::u16string& arg = args[number - 1];
      result.insert(i, arg);
      i += arg.size();
    } else {
      i += placeholder;
    }
  }
  return result;
}

std::u16string FormatMsgA(std::string_view fmt, const std::vector<std::string>& args) {
  std::vector<std::u16string> wideArgs;
  wideArgs.reserve(args.size());
  for (const std::string& a : args) wideArgs.push_back(Widen(a));
  return FormatMsg(Widen(fmt), wideArgs);
}

// ---------------------------------------------------------------------------------------------
// Number conversion

int32_t StrToInt(std::u16string_view s) {
  int64_t v = 0;
  if (!ValInteger(s, 32, v)) RaiseConvertError(s);
  return static_cast<int32_t>(v);
}

int32_t StrToIntA(std::string_view s) {
  return StrToInt(Widen(s));
}

int64_t StrToInt64(std::u16string_view s) {
  int64_t v = 0;
  if (!ValInteger(s, 64, v)) RaiseConvertError(s);
  return v;
}

int64_t StrToInt64A(std::string_view s) {
  return StrToInt64(Widen(s));
}

double StrToFloat(std::u16string_view s) {
  double v = 0;
  if (ValFloat(s, v) != 0) RaiseConvertError(s);
  return v;
}

double StrToFloatA(std::string_view s) {
  return StrToFloat(Widen(s));
}

int32_t StrToIntDef(std::u16string_view s, int32_t defaultValue) {
  int64_t v = 0;
  return ValInteger(s, 32, v) ? static_cast<int32_t>(v) : defaultValue;
}

int32_t StrToIntDefA(std::string_view s, int32_t defaultValue) {
  return StrToIntDef(Widen(s), defaultValue);
}

int32_t WideVal(std::u16string_view s, int64_t& value) {
  const int32_t len = TrimLength(s);
  if (len == 0) {
    value = 0;
    return 1;
  }
  int32_t pos = 1;
  bool negative = false;
  if (len >= 2 && s[0] == u'-' && IsDigit(s[1])) {
    negative = true;
    pos = 2;
  }
  // The magnitude of a negative value may reach 2^63.
  const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  uint64_t magnitude = 0;
  for (; pos <= len && IsDigit(s[pos - 1]); ++pos) {
    const uint32_t d = s[pos - 1] - u'0';
    if (magnitude > (limit - d) / 10) break;
    magnitude = magnitude * 10 + d;
  }
  value = static_cast<int64_t>(negative ? uint64_t(0) - magnitude : magnitude);
  return pos > len ? 0 : pos;
}

int32_t WideVal(std::u16string_view s, int32_t& value) {
  int64_t v = 0;
  const int32_t result = WideVal(s, v);
  if (TrimLength(s) == 0) value = 0;
  if (result != 0) return result;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    return TrimLength(s) + 1;
  }
  value = static_cast<int32_t>(v);
  return 0;
}

int32_t WideVal(std::u16string_view s, double& value) {
  return ValFloat(s, value);
}

// ---------------------------------------------------------------------------------------------
// Comma lists

TBytes StrToByteArray(std::u16string_view s) {
  TBytes r;
  ForEachArrayItem(s, [&](std::u16string_view item) { r.push_back(static_cast<uint8_t>(StrToInt(item))); });
  return r;
}

std::vector<int32_t> StrToIntArray(std::u16string_view s) {
  std::vector<int32_t> r;
  ForEachArrayItem(s, [&](std::u16string_view item) { r.push_back(StrToInt(item)); });
  return r;
}

std::vector<float> StrToFloatArray(std::u16string_view s) {
  std::vector<float> r;
  ForEachArrayItem(s, [&](std::u16string_view item) {
    const double v = StrToFloat(item);
    // Beyond the single range the value becomes an infinity, as the hardware would make it.
    if (std::fabs(v) > std::numeric_limits<float>::max()) {
      const float inf = std::numeric_limits<float>::infinity();
      r.push_back(v > 0 ? inf : -inf);
    } else {
      r.push_back(static_cast<float>(v));
    }
  });
  return r;
}

int32_t ParseCommaDoubles(std::u16string_view s, std::span<double> values, double defaultValue) {
  return ParseCommaItems(s, [&](std::u16string_view item, int32_t index, size_t itemStart) -> int32_t {
    double v = defaultValue;
    if (!item.empty()) {
      const int32_t error = ValFloat(item, v);
      if (error != 0) return -static_cast<int32_t>(itemStart + error);
    }
    if (static_cast<size_t>(index) < values.size()) values[index] = v;
    return 0;
  });
}

int32_t ParseCommaInts(std::u16string_view s, std::span<int32_t> values) {
  return ParseCommaItems(s, [&](std::u16string_view item, int32_t index, size_t itemStart) -> int32_t {
    int32_t v = 0;
    for (size_t k = 0; k < item.size(); ++k) {
      const char16_t c = item[k];
      if (!IsDigit(c) || v > (std::numeric_limits<int32_t>::max() - (c - u'0')) / 10) {
        return -static_cast<int32_t>(itemStart + k + 1);
      }
      v = v * 10 + (c - u'0');
    }
    if (static_cast<size_t>(index) < values.size()) values[index] = v;
    return 0;
  });
}

int32_t GetCommaList(std::u16string_view s, std::span<std::u16string> items) {
  std::u16string text(s);
  text += u',';
  return ParseCommaItems(text, [&](std::u16string_view item, int32_t index, size_t) -> int32_t {
    if (static_cast<size_t>(index) < items.size()) items[index] = std::u16string(item);
    return 0;
  });
}

// ---------------------------------------------------------------------------------------------
// Other

uint32_t GetHash(std::u16string_view s) {
  uint32_t h = 0;
  for (char16_t c : s) {
    h = (h << 4) + (c & 0xFF);
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

namespace {

// Reads count hex digits at the 1-based position pos; false at a unit that is no hex digit.
template <class T>
bool ReadHex(std::u16string_view s, int32_t pos, int32_t count, T& value) {
  uint64_t v = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t d = HexValue(s[pos - 1 + k]);
    if (d < 0) return false;
    v = v * 16 + uint32_t(d);
    value = static_cast<T>(v);
  }
  return true;
}

}  // namespace

bool Str2Guid(std::u16string_view s, TGUID& guid) {
  if (s.size() != 38 || s[0] != u'{' || s[37] != u'}') return false;
  for (int32_t dash : {10, 15, 20, 25})
    if (s[dash - 1] != u'-') return false;
  if (!ReadHex(s, 2, 8, guid.D1) || !ReadHex(s, 11, 4, guid.D2) || !ReadHex(s, 16, 4, guid.D3)) return false;
  constexpr int32_t pairs[8] = {21, 23, 26, 28, 30, 32, 34, 36};
  for (int k = 0; k < 8; ++k)
    if (!ReadHex(s, pairs[k], 2, guid.D4[k])) return false;
  return true;
}

int32_t PosEx(std::u16string_view subStr, std::u16string_view s, int32_t startPos, int32_t endPos) {
  const int64_t lo = startPos < 1 ? 0 : int64_t(startPos) - 1;
  const int64_t lastEnd = endPos < Len(s) ? endPos : Len(s);
  const int64_t p = FindWindow(subStr, s, lo, lastEnd - static_cast<int64_t>(subStr.size()), false);
  return p < 0 ? 0 : static_cast<int32_t>(p + 1);
}

int32_t BackwardPos(std::u16string_view subStr, std::u16string_view s, int32_t minPos, int32_t maxPos) {
  const int64_t lo = minPos < 1 ? 0 : int64_t(minPos) - 1;
  const int64_t lastEnd = maxPos < Len(s) ? maxPos : Len(s);
  const int64_t p = FindWindow(subStr, s, lo, lastEnd - static_cast<int64_t>(subStr.size()), true);
  return p < 0 ? 0 : static_cast<int32_t>(p + 1);
}

std::u16string StringReplace(std::u16string_view s, std::u16string_view oldPattern,
                             std::u16string_view newPattern, bool ignoreCase) {
  if (oldPattern.empty() || oldPattern.size() > s.size()) return std::u16string(s);
  // Simple case folding keeps every text's length, so positions found in the folded copies are
  // positions in s.
  std::u16string foldedText;
  std::u16string foldedPattern;
  std::u16string_view text = s;
  std::u16string_view pattern = oldPattern;
  if (ignoreCase) {
    foldedText = FoldCase(s, 1, Len(s));
    foldedPattern = FoldCase(oldPattern, 1, Len(oldPattern));
    text = foldedText;
    pattern = foldedPattern;
  }
  std::u16string result;
  size_t copied = 0;
  const int64_t last = static_cast<int64_t>(text.size() - pattern.size());
  for (int64_t from = 0; from <= last;) {
    const int64_t p = FindWindow(pattern, text, from, last, false);
    if (p < 0) break;
    result.append(s.substr(copied, static_cast<size_t>(p) - copied));
    result.append(newPattern);
    copied = static_cast<size_t>(p) + pattern.size();
    from = static_cast<int64_t>(copied);
  }
  result.append(s.substr(copied));
  return result;
}

}  // namespace orv
