/*
 * Holds texts as shared blocks of bytes with a holder count, and parses, compares, hashes, joins
 * and builds them. Byte ranges are usually cut by CutArrayRange, which returns the first index and
 * changes count in place, so later steps must use the cut values. Text being built gathers in
 * TByteStringBuilder, whose Data vector is its capacity and whose Len is the used part; Close
 * hands that vector to TSharedBytes::Adopt, so the finished string needs no copy. TByteStringShare
 * gives repeated short pieces of a text one common block.
 */
#include "foundation/qxByteString.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "foundation/SysObjBlocks.h"
#include "foundation/qxUTF8.h"

namespace orv {

namespace {

// The text's bytes as a new shared array; nil for no bytes.
TByteString MakeByteString(const uint8_t* p, int32_t n) {
  TByteString s;
  if (n > 0) s.Data = TSharedBytes::Copy(p, size_t(n));
  return s;
}

// Skips leading blanks and backspaces (not tabs) and takes at most one sign. False when nothing
// remains after it.
bool SignStep(const uint8_t*& p, const uint8_t* end, bool& negative) {
  while (p < end && IsSpaceOrBackspace(*p)) ++p;
  negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // A lone sign therefore counts as no number. Blanks after the sign are left for the digit loop,
  // which refuses them.
  return p < end;
}

// Reads the rest of the range as decimal digits whose value must not exceed limit.
bool ReadMagnitude(const uint8_t* p, const uint8_t* end, uint64_t limit, uint64_t& value) {
  value = 0;
  for (; p < end; ++p) {
    if (!IsDigit(*p)) return false;
    const uint64_t d = *p - '0';
    // Tests value * 10 + d <= limit without computing it, so nothing overflows: with the limit
    // 2147483647, 214748364 may take a 7 but not an 8.
    if (value > (limit - d) / 10) return false;
    value = value * 10 + d;
  }
  return true;
}

int32_t ParseInt32(const uint8_t* p, const uint8_t* end, int32_t def) {
  bool negative;
  uint64_t v;
  if (!SignStep(p, end, negative)) return def;
  if (!ReadMagnitude(p, end, negative ? 0x80000000u : 0x7FFFFFFFu, v)) return def;
  // Negated in 64 bits, because 2147483648 itself does not fit an int32_t.
  return negative ? int32_t(-int64_t(v)) : int32_t(v);
}

int64_t ParseInt64(const uint8_t* p, const uint8_t* end, int64_t def) {
  bool negative;
  uint64_t v;
  if (!SignStep(p, end, negative)) return def;
  if (!ReadMagnitude(p, end, uint64_t(INT64_MAX), v)) return def;
  return negative ? -int64_t(v) : int64_t(v);
}

// 10^n by square-and-multiply in extended precision; beyond the extended range it is infinite.
long double Pow10(uint64_t n) {
  long double result = 1;
  long double base = 10;
  // For n = 5 (binary 101) result takes 10, base grows to 100 and then 10^4, and result becomes
  // 10^5.
  while (n != 0) {
    if (n & 1) result *= base;
    n >>= 1;
    if (n != 0) base *= base;
  }
  return result;
}

// The mantissa is kept below this so that it stays finite; integer digits beyond it raise the
// exponent instead and fraction digits beyond it are dropped (they cannot change the double).
constexpr long double kMantissaCap = 1e4000L;

// Digits gather in m as if there were no point, and exponent counts the fraction digits back:
// 12.5e1 gives m = 125 and exponent -1 + 1 = 0, hence 125. Anything after the number, even a
// blank, gives def; a power beyond the range gives infinity or zero, not def.
double ParseFloat(const uint8_t* p, const uint8_t* end, double def) {
  bool negative;
  if (!SignStep(p, end, negative)) return def;
  long double m = 0;
  int64_t exponent = 0;
  bool point = false;
  for (; p < end; ++p) {
    const uint8_t c = *p;
    if (IsDigit(c)) {
      if (m < kMantissaCap) {
        m = m * 10 + (c - '0');
        if (point) --exponent;
      } else if (!point) {
        ++exponent;
      }
    } else if (c == '.') {
      if (point) return def;
      point = true;
    } else {
      break;
    }
  }
  if (p < end) {
    if (*p != 'E' && *p != 'e') return def;
    ++p;
    if (p == end) return def;
    const int32_t e = ParseInt32(p, end, INT32_MAX);
    if (e == INT32_MAX) return def;
    exponent += e;
  }
  // A zero mantissa stays zero whatever the exponent (0 x infinity would give a NaN).
  if (exponent > 0 && m != 0)
    m *= Pow10(uint64_t(exponent));
  else if (exponent < 0 && m != 0)
    m /= Pow10(uint64_t(-exponent));
  const double d = double(m);
  return negative ? -d : d;
}

// A number parser over the cut range; an empty range gives the default.
template <class T>
T ParseRange(std::span<const uint8_t> bytes, int32_t start, int32_t count, T def,
             T (*parse)(const uint8_t*, const uint8_t*, T)) {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  if (count == 0) return def;
  const uint8_t* p = bytes.data() + first;
  return parse(p, p + count, def);
}

// The float text of InsertFloat, written into buffer, or into heap when it does not fit there.
std::string_view FloatText(double x, int32_t decimals, std::span<char> buffer, std::string& heap) {
  // The view returned points into buffer or heap, so both must outlive it. Negative decimals ask
  // for the shortest text that reads back as the same double.
  std::to_chars_result res;
  if (decimals < 0) {
    res = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
  } else {
    res = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) {
      // A double has at most 309 digits before the point, so 400 more than the decimals leaves
      // room for the sign and the point as well.
      heap.resize(size_t(decimals) + 400);
      res = std::to_chars(heap.data(), heap.data() + heap.size(), x, std::chars_format::fixed, decimals);
      buffer = std::span<char>(heap.data(), heap.size());
    }
  }
  std::string_view text(buffer.data(), size_t(res.ptr - buffer.data()));
  // The shortest form has no zeros to drop, and dropping them from an exponent would change it.
  if (decimals >= 0 && text.find('.') != std::string_view::npos) {
    while (text.back() == '0') text.remove_suffix(1);
    // 2.500 becomes 2.5 and 3.000 becomes 3; a 100 written without decimals never gets here and
    // keeps its zeros.
    if (text.back() == '.') text.remove_suffix(1);
  }
  return text;
}

inline std::span<const uint8_t> AsBytes(std::string_view text) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Joins the texts of Start .. Start + n - 1 (n = Count cut to the elements that remain).
template <class T, class TWrite>
TByteString JoinList(std::span<const T> values, int32_t start, int32_t count, uint8_t separator,
                     TWrite write) {
  const int32_t first = CutArrayRange(values.size(), start, count);
  TByteStringBuilder b;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) b.AddByte(separator);
    write(b, values[size_t(first + i)]);
  }
  return b.Close();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSharedBytes
//
// A block is its header followed either by the bytes or, when it took a buffer over, by that
// buffer's vector; Bytes tells which, since the bytes of a buffer never lie inside the block.

namespace {

// The block's header: its count, its length and the pointer to its bytes.
constexpr size_t kBlockHeaderSize = 16;

// Where a block's content starts, for bytes and for a buffer's vector alike. Comparing this
// address with Bytes is how TakeBuffer and Free tell the two kinds apart.
template <class T>
T* PastHeader(void* block) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(block) + kBlockHeaderSize);
}

}  // namespace

TSharedBytes TSharedBytes::Allocate(size_t n, uint8_t*& bytes) {
  // PastHeader counts on this size, while the memory below is reserved by sizeof(TBlock), so the
  // two must agree.
  static_assert(sizeof(TBlock) == kBlockHeaderSize);
  bytes = nullptr;
  if (n == 0) return TSharedBytes();
  // A length beyond 32 bits is beyond what a byte string can hold, like running out of memory.
  if (n > size_t(INT32_MAX)) throw std::bad_alloc();
  // Small blocks come from the thread's kept pieces instead of a search of the C library's bins: a
  // read text makes one for every name and value it does not share.
  void* memory = AllocHeapMemory(sizeof(TBlock) + n);
  if (!memory) throw std::bad_alloc();
  bytes = PastHeader<uint8_t>(memory);
  TSharedBytes result;
  // Starts with one holder, result itself. The caller fills the n bytes through the pointer it
  // got, before the string is handed on.
  result.FBlock = std::construct_at(static_cast<TBlock*>(memory), 1u, int32_t(n), bytes);
  return result;
}

TSharedBytes TSharedBytes::Copy(const uint8_t* p, size_t n) {
  uint8_t* bytes;
  TSharedBytes result = Allocate(n, bytes);
  if (n > 0) std::memcpy(bytes, p, n);
  return result;
}

TSharedBytes TSharedBytes::Adopt(TBytes&& buffer) {
  if (buffer.empty()) return TSharedBytes();
  if (buffer.size() > size_t(INT32_MAX)) throw std::bad_alloc();
  void* memory = AllocHeapMemory(sizeof(TBlock) + sizeof(TBytes));
  if (!memory) throw std::bad_alloc();
  // The vector is moved, not its bytes. It goes in before the header, which takes its length and
  // pointer from the vector in its final place.
  const TBytes* kept = std::construct_at(PastHeader<TBytes>(memory), std::move(buffer));
  TSharedBytes result;
  result.FBlock = std::construct_at(static_cast<TBlock*>(memory), 1u, int32_t(kept->size()), kept->data());
  return result;
}

// Gives an adopted vector back without copying. It refuses, leaving buffer as it was, when the
// bytes lie inside the block, since no vector owns them, and when there is a second holder, whose
// bytes would vanish.
bool TSharedBytes::TakeBuffer(TBytes& buffer) {
  if (!FBlock || FBlock->Bytes == PastHeader<const uint8_t>(FBlock) ||
      FBlock->Holders.load(std::memory_order_acquire) != 1)
    return false;
  buffer = std::move(*std::launder(PastHeader<TBytes>(FBlock)));
  // Clearing FBlock first keeps the block from being released again later. Free only compares the
  // stale Bytes pointer and never reads through it.
  Free(std::exchange(FBlock, nullptr));
  return true;
}

void TSharedBytes::Free(TBlock* block) {
  // Taken before the header is destroyed, as Bytes lives in it.
  const bool inside = block->Bytes == PastHeader<const uint8_t>(block);
  std::destroy_at(block);
  if (!inside) std::destroy_at(std::launder(PastHeader<TBytes>(block)));
  FreeObjectMemory(block);
}

// ---------------------------------------------------------------------------------------------
// TByteString

TByteString::TByteString(std::string_view text)
    : Data(TSharedBytes::Copy(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {}

int32_t TByteString::GetSubLen(int32_t start, int32_t count) const {
  CutArrayRange(size_t(GetLen()), start, count);
  return count;
}

std::u16string TByteString::ToString(int32_t start, int32_t count) const {
  return UTF8ToWideStringB(Bytes(), start, count);
}

TByteString TByteString::Copy(int32_t start, int32_t count, bool force) const {
  const int32_t len = GetLen();
  const int32_t first = CutArrayRange(size_t(len), start, count);
  // The whole string is shared instead of copied; force asks for a block of its own.
  if (count == len && !force) return *this;
  return MakeByteString(Bytes().data() + first, count);
}

int32_t TByteString::Move(int32_t start, int32_t count, std::span<uint8_t> dest, int32_t destStart) const {
  const int32_t first = CutArrayRange(size_t(GetLen()), start, count);
  // Moved to 0 without shortening count. What does not fit is left out: five bytes for position 8
  // of a ten-byte dest give 2.
  if (destStart < 0) destStart = 0;
  if (int64_t(destStart) >= int64_t(dest.size())) return 0;
  if (int64_t(count) > int64_t(dest.size()) - destStart) count = int32_t(dest.size() - size_t(destStart));
  if (count <= 0) return 0;
  std::memcpy(dest.data() + destStart, Data.data() + first, size_t(count));
  return count;
}

bool TByteString::IsEqual(const TByteString& other, int32_t start, int32_t count) const {
  // One block means the same bytes, so only the range decides. Two empty strings have no block and
  // take the other way.
  if (Data && Data == other.Data) return start <= 0 && count >= GetLen();
  return IsEqualBytes(other.Bytes(), start, count);
}

bool TByteString::IsEqualBytes(std::span<const uint8_t> bytes, int32_t start, int32_t count) const {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  return count == GetLen() &&
         (count == 0 || std::memcmp(Data.data(), bytes.data() + first, size_t(count)) == 0);
}

// Gives the length, not -1, when no byte of the set follows. With ScanWhile it cuts a text into
// pieces: in "ab,c" with a set of the comma, ScanTo(0) gives 2 and ScanWhile(2) gives 3.
int32_t TByteString::ScanTo(int32_t start, const TCodeSet& set) const {
  const int32_t len = GetLen();
  int32_t i = start < 0 ? 0 : start;
  while (i < len && !set.Contains(Data.data()[i])) ++i;
  return i < len ? i : len;
}

int32_t TByteString::ScanWhile(int32_t start, const TCodeSet& set) const {
  const int32_t len = GetLen();
  int32_t i = start < 0 ? 0 : start;
  while (i < len && set.Contains(Data.data()[i])) ++i;
  return i < len ? i : len;
}

int32_t TByteString::ToInt(int32_t start, int32_t count) const {
  return ToIntDef(0, start, count);
}

// Digits must reach the end of the range: "12a" and "12 " give def, as does a value outside the
// int32_t range.
int32_t TByteString::ToIntDef(int32_t def, int32_t start, int32_t count) const {
  return ParseRange(Bytes(), start, count, def, ParseInt32);
}

int64_t TByteString::ToInt64(int32_t start, int32_t count) const {
  return ToInt64Def(0, start, count);
}

int64_t TByteString::ToInt64Def(int64_t def, int32_t start, int32_t count) const {
  return ParseRange(Bytes(), start, count, def, ParseInt64);
}

double TByteString::ToFloat(int32_t start, int32_t count) const {
  return ToFloatDef(0, start, count);
}

double TByteString::ToFloatDef(double def, int32_t start, int32_t count) const {
  return ParseRange(Bytes(), start, count, def, ParseFloat);
}

bool TByteString::ToBool(int32_t start, int32_t count) const {
  return ToBoolDef(false, start, count);
}

bool TByteString::ToBoolDef(bool def, int32_t start, int32_t count) const {
  // A negative start is refused rather than cut. Only the single byte 1 or 0 is an answer, so
  // "true" and "01" give def.
  if (start < 0) return def;
  const int32_t first = CutArrayRange(size_t(GetLen()), start, count);
  if (count != 1) return def;
  const uint8_t c = Data.data()[first];
  return c == '1' ? true : c == '0' ? false : def;
}

int32_t TByteString::HexToInt(int32_t start, int32_t count) const {
  return HexToIntDef(0, start, count);
}

// Takes no sign, blank or prefix. The value is read as unsigned bits, so "FFFFFFFF" gives -1;
// beyond eight digits the first ones are shifted out. An empty range runs no step and gives 0, not
// def.
int32_t TByteString::HexToIntDef(int32_t def, int32_t start, int32_t count) const {
  const int32_t first = CutArrayRange(size_t(GetLen()), start, count);
  uint32_t v = 0;
  for (int32_t i = first; i < first + count; ++i) {
    const int32_t d = HexValue(Data.data()[i]);
    if (d < 0) return def;
    v = (v << 4) | uint32_t(d);
  }
  return int32_t(v);
}

uint32_t TByteString::GetUTF8Hash(int32_t start, int32_t count) const {
  const int32_t first = CutArrayRange(size_t(GetLen()), start, count);
  // The hash takes an end index, not a count; orv:: is needed because the method's own name hides
  // the function.
  return orv::GetUTF8Hash(Bytes(), first, first + count);
}

uint32_t TByteString::GetUTF8HashFoldCase(int32_t start, int32_t count) const {
  const int32_t first = CutArrayRange(size_t(GetLen()), start, count);
  return orv::GetUTF8HashFoldCase(Bytes(), first, first + count);
}

int32_t TByteString::Compare(const TByteString& other, int32_t start, int32_t count) const {
  return CompareBytes(other.Bytes(), start, count);
}

int32_t TByteString::CompareFoldCase(const TByteString& other, int32_t start, int32_t count) const {
  return CompareBytesFoldCase(other.Bytes(), start, count);
}

int32_t TByteString::CompareBytes(std::span<const uint8_t> bytes, int32_t start, int32_t count) const {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  // The range applies to the other bytes; this string is compared whole.
  return CompareUTF8Bytes(Bytes(), bytes, 0, GetLen(), first, first + count);
}

int32_t TByteString::CompareBytesFoldCase(std::span<const uint8_t> bytes, int32_t start,
                                          int32_t count) const {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  return CompareUTF8BytesFoldCase(Bytes(), bytes, 0, GetLen(), first, first + count);
}

int32_t TByteString::CompareString(std::u16string_view s, int32_t start, int32_t count) const {
  return CompareUTF8BytesWithString(Bytes(), 0, GetLen(), s, start, count);
}

int32_t TByteString::CompareStringFoldCase(std::u16string_view s, int32_t start, int32_t count) const {
  return CompareUTF8BytesWithStringFoldCase(Bytes(), 0, GetLen(), s, start, count);
}

int32_t TByteString::CompareSubString(int32_t start, int32_t count, std::u16string_view s, int32_t sStart,
                                      int32_t sCount) const {
  const int32_t first = CutArrayRange(size_t(GetLen()), start, count);
  return CompareUTF8BytesWithString(Bytes(), first, first + count, s, sStart, sCount);
}

int32_t TByteString::CompareSubStringFoldCase(int32_t start, int32_t count, std::u16string_view s,
                                              int32_t sStart, int32_t sCount) const {
  const int32_t first = CutArrayRange(size_t(GetLen()), start, count);
  return CompareUTF8BytesWithStringFoldCase(Bytes(), first, first + count, s, sStart, sCount);
}

// ---------------------------------------------------------------------------------------------
// Making byte strings

TByteString StringToByteString(std::u16string_view s, int32_t start, int32_t count) {
  // Ranges of UTF-16 text count from 1. A first pass measures the UTF-8 form and a second writes
  // it straight into a block of exactly that size, so both must treat the range alike.
  if (start < 1) start = 1;
  const int32_t size = UTF8SizeEx(s, start, count);
  TByteString result;
  if (size <= 0) return result;
  uint8_t* bytes;
  result.Data = TSharedBytes::Allocate(size_t(size), bytes);
  int32_t written = 0;
  WideStringToUTF8B(s, start, count, std::span<uint8_t>(bytes, size_t(size)), written, size);
  ORV_ASSERT(written == size, "");
  return result;
}

TByteString IntToByteString(int32_t n) {
  // Room for "-2147483648", 11 characters, so to_chars cannot fail and its error is not tested.
  char text[12];
  const auto res = std::to_chars(text, text + sizeof text, n);
  return MakeByteString(reinterpret_cast<const uint8_t*>(text), int32_t(res.ptr - text));
}

TByteString Int64ToByteString(int64_t n) {
  char text[21];
  const auto res = std::to_chars(text, text + sizeof text, n);
  return MakeByteString(reinterpret_cast<const uint8_t*>(text), int32_t(res.ptr - text));
}

TByteString FloatToByteString(double x, int32_t decimals) {
  char buffer[384];
  std::string heap;
  const std::string_view text = FloatText(x, decimals, buffer, heap);
  return MakeByteString(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

TByteString GuidToByteString(const TGUID& g) {
  return StringToByteString(GUID2Str(g));
}

TByteString IntListToByteString(std::span<const int32_t> values, int32_t start, int32_t count,
                                uint8_t separator) {
  return JoinList(values, start, count, separator,
                  [](TByteStringBuilder& b, int32_t v) { b.InsertInt(-1, v); });
}

TByteString FloatListToByteString(std::span<const double> values, int32_t decimals, int32_t start,
                                  int32_t count, uint8_t separator) {
  return JoinList(values, start, count, separator,
                  [decimals](TByteStringBuilder& b, double v) { b.InsertFloat(-1, v, decimals); });
}

TByteString ByteString(TBytes bytes) {
  TByteString s;
  s.Data = TSharedBytes::Adopt(std::move(bytes));
  return s;
}

TByteString ByteStringCopy(std::span<const uint8_t> bytes, int32_t start, int32_t count) {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  return MakeByteString(bytes.data() + first, count);
}

TByteString Data2ByteString(const void* buffer, int32_t count) {
  // A count of 0 or less gives an empty string and never reads buffer.
  return MakeByteString(static_cast<const uint8_t*>(buffer), count);
}

TByteString ByteStringConcat(const TByteString& a, const TByteString& b) {
  const TByteString list[2] = {a, b};
  return ByteStringConcatEx(list);
}

TByteString ByteStringConcatEx(std::span<const TByteString> list) {
  // Summed as size_t, so a total past 32 bits reaches Allocate unwrapped and is refused there.
  size_t total = 0;
  for (const TByteString& s : list) total += size_t(s.GetLen());
  if (total == 0) return EmptyStr;
  uint8_t* bytes;
  TByteString result;
  result.Data = TSharedBytes::Allocate(total, bytes);
  for (const TByteString& s : list) {
    // An empty string has no block and so no address to give memcpy.
    if (s.IsEmpty()) continue;
    std::memcpy(bytes, s.Data.data(), s.Data.size());
    bytes += s.Data.size();
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// TByteStringShare

namespace {

constexpr uint32_t kFewestShareSlots = 16;
constexpr uint32_t kMostShareSlots = 4096;
constexpr int64_t kTextBytesPerShareSlot = 24;
// Longer strings are seldom repeated (file names, captions) and cost more to compare than to copy.
constexpr int32_t kLongestShared = 40;

uint64_t Load64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

uint32_t Load32(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

uint64_t MixWord(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0xBF58476D1CE4E5B9u;
  return h ^ (h >> 29);
}

// A hash of the len bytes at p that takes them eight at a time (never reading past them): the
// readers look up every name and short value of a text, so a byte-by-byte hash was a good part of
// the read.
uint32_t ShareHash(const uint8_t* p, int32_t len) {
  uint64_t h = uint64_t(len) * 0x9E3779B97F4A7C15u;
  int32_t i = 0;
  for (; i + 8 <= len; i += 8) h = MixWord(h, Load64(p + i));
  const int32_t rest = len - i;
  if (rest >= 4) {
    // Two reads of four bytes overlap to cover 4 to 7 remaining ones: for len 13 they take bytes
    // 8..11 and 9..12.
    h = MixWord(h, Load32(p + i) | (uint64_t(Load32(p + len - 4)) << 32));
  } else if (rest > 0) {
    // First, middle and last of 1 to 3 bytes, some of them the same byte; the length in the seed
    // keeps such texts apart.
    h = MixWord(h, p[i] | (uint32_t(p[i + rest / 2]) << 8) | (uint32_t(p[len - 1]) << 16));
  }
  // The slot is picked by the low bits, so the high half is folded in.
  return uint32_t(h ^ (h >> 32));
}

}  // namespace

// The slot count stays a power of two, as FMask needs to pick a slot by the hash's low bits. A
// text of 1000 bytes gives 64 slots: 32 * 24 = 768 falls short, 64 * 24 = 1536 does not.
TByteStringShare::TByteStringShare(int64_t textSize) {
  uint32_t slots = kFewestShareSlots;
  while (slots < kMostShareSlots && int64_t(slots) * kTextBytesPerShareSlot < textSize) slots *= 2;
  FSlots.resize(slots);
  FMask = slots - 1;
}

TByteString TByteStringShare::Get(const TByteString& text, int32_t pos, int32_t len) {
  if (len <= 0) return TByteString();
  if (len > kLongestShared) return text.Copy(pos, len);
  // Unlike Copy, this does not cut the range: pos and len must lie inside text.
  const uint8_t* p = text.Bytes().data() + pos;
  const uint32_t hash = ShareHash(p, len);
  TSlot& slot = FSlots[hash & FMask];
  // Each hash has one slot, and another string there is simply replaced; holders of the old one
  // keep its block. Length and hash are compared first, and equal lengths let SameBytes read len
  // bytes on both sides.
  if (slot.Len != len || slot.Hash != hash || !SameBytes(slot.Bytes, p, size_t(len)))
    Fill(slot, text, pos, len, hash);
  return slot.Str;
}

// Apart from Get, so that a look-up that finds its string saves no registers for the copy.
void TByteStringShare::Fill(TSlot& slot, const TByteString& text, int32_t pos, int32_t len, uint32_t hash) {
  slot.Str = text.Copy(pos, len);
  // Points into the block slot.Str holds, so it must be set after Str and whenever Str changes.
  slot.Bytes = slot.Str.Bytes().data();
  slot.Len = len;
  slot.Hash = hash;
}

// ---------------------------------------------------------------------------------------------
// TByteStringBuilder

void TByteStringBuilder::Clear() {
  TBytes().swap(Data);
  Len = 0;
}

// Drops the content and makes n zero bytes ready. Data.size() is the capacity, so an equal size is
// reused as it is, without a new allocation.
void TByteStringBuilder::SetCapacity(int32_t n) {
  Len = 0;
  if (n <= 0) {
    TBytes().swap(Data);
  } else if (Data.size() == size_t(n)) {
    std::fill(Data.begin(), Data.end(), 0);
  } else {
    TBytes(size_t(n), 0).swap(Data);
  }
}

// Opens a gap of count bytes at pos and returns its index; a pos outside 0..Len, such as -1, means
// the end. With 14 of 16 bytes used, 5 bytes at 3 raise Len to 19 and the capacity to 32, and
// bytes 3..13 move to 8..18. With a negative fill the gap may keep stale bytes that the caller
// must overwrite.
int32_t TByteStringBuilder::Allocate(int32_t pos, int32_t count, int32_t fill) {
  int32_t p;
  if (Data.empty()) {
    if (count <= 0) {
      Len = 0;
      return 0;
    }
    Data.assign(size_t(count < 16 ? 16 : count), 0);
    Len = count;
    p = 0;
  } else {
    p = pos >= 0 && pos <= Len ? pos : Len;
    if (count <= 0) return p;
    // A text of 2 GB and more is beyond what the 32-bit length can hold.
    if (int64_t(Len) + count > INT32_MAX) throw std::bad_alloc();
    const int32_t oldLen = Len;
    Len += count;
    size_t capacity = Data.size();
    if (capacity < size_t(Len)) {
      while (capacity < size_t(Len)) capacity *= 2;
      // Reserving first makes this one allocation, and only the used bytes are copied.
      TBytes grown;
      grown.reserve(capacity);
      grown.assign(Data.begin(), Data.begin() + oldLen);
      grown.resize(capacity, 0);
      Data.swap(grown);
    }
    std::memmove(Data.data() + p + count, Data.data() + p, size_t(oldLen - p));
  }
  if (fill >= 0) std::memset(Data.data() + p, fill & 0xFF, size_t(count));
  return p;
}

int32_t TByteStringBuilder::AddByte(uint8_t b) {
  if (!Data.empty() && int64_t(Data.size()) > Len) {
    Data[size_t(Len)] = b;
    return Len++;
  }
  const int32_t p = Allocate(-1, 1);
  Data[size_t(p)] = b;
  return p;
}

int32_t TByteStringBuilder::Insert(int32_t pos, const TByteString& s, int32_t start, int32_t count) {
  return InsertBytes(pos, s.Bytes(), start, count);
}

// The bytes must not lie in this builder's own Data: Allocate may shift or replace it before they
// are copied.
int32_t TByteStringBuilder::InsertBytes(int32_t pos, std::span<const uint8_t> bytes, int32_t start,
                                        int32_t count) {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  const int32_t p = Allocate(pos, count);
  if (count > 0) std::memcpy(Data.data() + p, bytes.data() + first, size_t(count));
  return p;
}

int32_t TByteStringBuilder::InsertDataInt16LE(int32_t pos, int32_t value) {
  // Lowest byte first on every machine: 1234h is written as 34h 12h; higher bits of value are
  // dropped.
  const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
  return InsertBytes(pos, bytes);
}

int32_t TByteStringBuilder::InsertDataInt32LE(int32_t pos, int32_t value) {
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return InsertBytes(pos, bytes);
}

int32_t TByteStringBuilder::InsertString(int32_t pos, std::u16string_view s, int32_t start, int32_t count) {
  if (start < 1) start = 1;
  const int32_t size = UTF8SizeEx(s, start, count);
  int32_t units = count;
  CutStringRange(s.size(), start, units);
  const int32_t p = Allocate(pos, size);
  int32_t written = p;
  // Writes into the gap just opened. Measured and written sizes must agree, or stale bytes would
  // stay in the text.
  const int32_t consumed = WideStringToUTF8B(s, start, count, Data, written, p + size);
  ORV_ASSERT(consumed == units && written == p + size, "");
  return p;
}

int32_t TByteStringBuilder::InsertInt(int32_t pos, int32_t n) {
  char text[12];
  const auto res = std::to_chars(text, text + sizeof text, n);
  return InsertBytes(pos, AsBytes(std::string_view(text, size_t(res.ptr - text))));
}

int32_t TByteStringBuilder::InsertInt64(int32_t pos, int64_t n) {
  char text[21];
  const auto res = std::to_chars(text, text + sizeof text, n);
  return InsertBytes(pos, AsBytes(std::string_view(text, size_t(res.ptr - text))));
}

int32_t TByteStringBuilder::InsertFloat(int32_t pos, double x, int32_t decimals) {
  char buffer[384];
  std::string heap;
  return InsertBytes(pos, AsBytes(FloatText(x, decimals, buffer, heap)));
}

// Fills from the last digit back: 1AFh gives AF in two digits and 001AF in five. Past eight digits
// shift reaches 32, where shifting a uint32_t is undefined, so zeros are written instead.
int32_t TByteStringBuilder::InsertHex(int32_t pos, uint32_t value, int32_t digits) {
  static const char kHex[] = "0123456789ABCDEF";
  if (digits <= 0) return Allocate(pos, 0);
  const int32_t p = Allocate(pos, digits);
  for (int32_t i = digits - 1, shift = 0; i >= 0; --i, shift += 4)
    Data[size_t(p + i)] = uint8_t(kHex[shift < 32 ? (value >> shift) & 15 : 0]);
  return p;
}

int32_t TByteStringBuilder::InsertGuid(int32_t pos, const TGUID& g) {
  return InsertString(pos, GUID2Str(g));
}

// Closes the gap by moving the tail down and keeps the capacity. Unlike inserting, a pos outside
// the text does nothing, so -1 is not the end. With Len 10, asking for 5 bytes at 7 removes 3 and
// returns 3.
int32_t TByteStringBuilder::Delete(int32_t pos, int32_t count) {
  if (Data.empty() || pos < 0 || pos >= Len || count < 1) return 0;
  if (count > Len - pos) count = Len - pos;
  std::memmove(Data.data() + pos, Data.data() + pos + count, size_t(Len - pos - count));
  Len -= count;
  return count;
}

std::u16string TByteStringBuilder::ToString(int32_t start, int32_t count) const {
  return UTF8ToWideStringB(Used(), start, count);
}

TByteString TByteStringBuilder::ToByteString(int32_t start, int32_t count) const {
  return ByteStringCopy(Used(), start, count);
}

TByteString TByteStringBuilder::Close() {
  const int32_t len = GetLen();
  TBytes buffer;
  // The builder is left empty and can be used again.
  buffer.swap(Data);
  Len = 0;
  if (len <= 0) return EmptyStr;
  // Data's size is the capacity; uncut, the spare bytes behind Len would become part of the
  // string. Shrinking moves nothing, so the bytes are not copied.
  buffer.resize(size_t(len));
  return ByteString(std::move(buffer));
}

}  // namespace orv
