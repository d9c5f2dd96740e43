/*
 * Turns numbers and GUIDs into UTF-16 text, splits text, and does the arithmetic on index ranges,
 * rectangles, array capacities and packed bytes. Most functions work only on their arguments. The
 * exceptions share unit state: the start routine records the environment's code page and the end
 * routine frees the blocks that FillLowMem collected. Number texts build on each other, so a
 * change in IntToHex reaches GUID2Str and one in TrimFloatZeros reaches FloatToStr. The rectangle
 * functions all rely on the one emptiness test in IsRectEmpty.
 */
#include "foundation/ziZevod.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "foundation/qxUnits.h"

namespace orv {

int32_t ZIZEVOD_STATE = 0;
int32_t DefaultSystemCodePage = 0;

namespace {

// 0 means the unit's start has not run yet; ProcessCodePage never returns 0, so the two cannot be
// confused.
int32_t SavedSystemCodePage = 0;
std::vector<void*> LowMemBlocks;  // blocks held by FillLowMem until the unit ends

// Maps each char to one UTF-16 unit without decoding, which is enough for the ASCII that to_chars
// writes.
std::u16string Widen(std::string_view s) {
  return std::u16string(s.begin(), s.end());
}

// The code page the process would use for 8-bit text on its own: UTF-8 when the locale says so,
// plain ASCII (20127) for the C locale.
int32_t ProcessCodePage() {
  // The first variable that is set and not empty decides alone, in the POSIX order of precedence:
  // LC_ALL=C with LANG=en_US.UTF-8 gives 20127.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string v(value);
    // Lower case lets "UTF-8" and "utf8" spellings match; the unsigned char cast is needed because
    // tolower is undefined for negative values.
    for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos) ? 65001 : 20127;
  }
  return 20127;
}

void InitZiZevod() {
  ZIZEVOD_STATE = 1;
  SavedSystemCodePage = ProcessCodePage();
  DefaultSystemCodePage = 65001;
}

void FinalizeZiZevod() {
  ZIZEVOD_STATE = 2;
  for (void* block : LowMemBlocks) std::free(block);
  LowMemBlocks.clear();
  // clear() alone would keep the vector's own storage allocated.
  LowMemBlocks.shrink_to_fit();
}

TUnitRegistration ZiZevodUnit(uo_ziZevod, "ziZevod", InitZiZevod, FinalizeZiZevod);

// memcpy allows p to have any alignment, which a cast pointer would not. The bytes are taken in
// the machine's own order.
template <class T>
T LoadLE(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void StoreLE(T v, uint8_t* p) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TRange

void TRange::Init(int32_t first, int32_t count) {
  First = first;
  Count = count;
}

// Here last is inclusive: 3 to 7 gives Count 5, and 3 to 2 gives Count 0, an empty range.
void TRange::SetRange(int32_t first, int32_t last) {
  First = first;
  Count = static_cast<int32_t>(int64_t(last) - first + 1);
}

void TRange::Clear() {
  First = 0;
  Count = 0;
}

int32_t TRange::Last() const {
  return static_cast<int32_t>(int64_t(First) + Count - 1);
}

bool TRange::IsEmpty() const {
  return Count < 1;
}

// The sum is made in 64 bits so that a range ending at the largest int32_t does not wrap. A Count
// of 0 or less matches nothing.
bool TRange::IsInRange(int32_t x) const {
  return First <= x && int64_t(x) < int64_t(First) + Count;
}

// All empty ranges are equal, whatever their First.
bool TRange::IsEqual(const TRange& r) const {
  if (IsEmpty()) return r.Count <= 0;
  return First == r.First && Count == r.Count;
}

// The copy is made even when false is returned, so First of an empty range can change without
// being reported.
bool TRange::Assign(const TRange& r) {
  const bool changed = !IsEqual(r);
  *this = r;
  return changed;
}

int32_t TRange::Intersect(const TRange& r) {
  // Must come before First is overwritten, since Last() is computed from First. Ranges that do not
  // meet leave a Count of 0 or below: 0:2 with 10:12 gives First 10 and Count -7, which IsEmpty
  // accepts.
  const int32_t last = Min(Last(), r.Last());
  First = Max(First, r.First);
  Count = static_cast<int32_t>(int64_t(last) - First + 1);
  return Count;
}

// Widens the range to reach x and takes in everything between: 2:4 with point 8 becomes 2:8, Count
// 7. A point already inside changes nothing.
void TRange::AddPoint(int32_t x) {
  if (IsEmpty()) {
    First = x;
    Count = 1;
  } else if (x < First) {
    // Count is set before First because Last() still needs the old First.
    Count = static_cast<int32_t>(int64_t(Last()) - x + 1);
    First = x;
  } else if (x > Last()) {
    Count = static_cast<int32_t>(int64_t(x) - First + 1);
  }
}

std::u16string TRange::ToString() const {
  if (IsEmpty()) return u"Empty";
  return IntToStr(First) + u":" + IntToStr(Last());
}

// ---------------------------------------------------------------------------------------------
// Number text

std::u16string IntToStr(int32_t n) {
  return Int64ToStr(n);
}

std::u16string Int64ToStr(int64_t n) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  return Widen(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
}

// len is a minimum width; a longer number is returned uncut.
std::u16string IntToStrLen(int32_t n, int32_t len, char16_t ch) {
  std::u16string s = IntToStr(n);
  if (len > static_cast<int32_t>(s.size())) s.insert(0, static_cast<size_t>(len) - s.size(), ch);
  return s;
}

// Negative numbers appear as 64-bit two's complement, so -1 gives sixteen F's, also when it came
// from an int32_t. digits is only a minimum width, and 0 still yields one digit because the loop
// runs before its test.
std::u16string IntToHex(int64_t n, int32_t digits) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  uint64_t v = static_cast<uint64_t>(n);
  std::u16string s;
  do {
    s.insert(s.begin(), kHex[v & 15]);
    v >>= 4;
  } while (v != 0);
  if (digits > static_cast<int32_t>(s.size())) s.insert(0, static_cast<size_t>(digits) - s.size(), u'0');
  return s;
}

// Only zeros of a fraction go: "1.500" becomes "1.5" and "2.000" becomes "2", while "100" stays
// because no point is found. The backward search returns the text whole on meeting an exponent
// mark first, since cutting "1.5e+10" would change its value.
std::u16string TrimFloatZeros(const std::u16string& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == u'0') --end;
  if (end == text.size()) return text;
  if (end > 0 && text[end - 1] == u'.') return text.substr(0, end - 1);
  for (size_t i = end; i-- > 0;) {
    const char16_t c = text[i];
    if (c == u'.') return text.substr(0, end);
    if (c == u'E' || c == u'e') return text;
  }
  return text;
}

std::u16string FloatToStr(double x, int32_t digits) {
  if (digits < 0) digits = 0;
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
  // Fixed notation of a huge value with many digits can exceed the buffer; exponent form is then
  // used instead.
  if (res.ec != std::errc())
    res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, digits);
  std::u16string text = Widen(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
  return digits > 0 ? TrimFloatZeros(text) : text;
}

std::u16string Words2WideString(const char16_t* words, int32_t index, int32_t count) {
  if (count <= 0) return std::u16string();
  return std::u16string(words + index, static_cast<size_t>(count));
}

std::u16string Words2WideString(const uint16_t* words, int32_t index, int32_t count) {
  std::u16string s;
  if (count <= 0) return s;
  s.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) s[static_cast<size_t>(i)] = static_cast<char16_t>(words[index + i]);
  return s;
}

// pos is 1-based and is left on the delimiter that ended the part, or one past the end. Start with
// 0: "a,b" gives "a" (pos 2), "b" (pos 4), then false. Starting at 1 would skip a leading
// delimiter and lose the empty part before it. A trailing delimiter yields one last empty part. On
// false, pos and part are untouched.
bool GetStrPart(const std::u16string& s, int32_t& pos, std::u16string& part, char16_t delim) {
  const int32_t len = static_cast<int32_t>(s.size());
  if (len == 0 || pos > len) return false;
  if (pos < 1)
    pos = 1;
  else if (s[static_cast<size_t>(pos - 1)] == delim)
    ++pos;
  int32_t end = pos;
  while (end <= len && s[static_cast<size_t>(end - 1)] != delim) ++end;
  part = s.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(end - pos));
  pos = end;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Comparison and arithmetic

bool CompareMemory(const void* a, const void* b, int32_t len) {
  // A length of 0 or less counts as equal, and neither pointer is read.
  return len <= 0 || std::memcmp(a, b, static_cast<size_t>(len)) == 0;
}

bool IsEqualGUIDs(const TGUID& a, const TGUID& b) {
  return CompareMemory(&a, &b, sizeof(TGUID));
}

bool Less(uint32_t a, uint32_t b) {
  return a < b;
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) throw EDivByZero("Division by zero");
  // The 64-bit product keeps cases such as 100000 * 100000 / 50000 = 200000 exact, though the
  // product exceeds 32 bits.
  return static_cast<int32_t>(int64_t(a) * b / c);
}

// trunc moves toward zero, so only a positive remainder adds one: 2.1 gives 3, -2.5 gives -2.
int32_t Ceil(float x) {
  const float whole = std::trunc(x);
  return static_cast<int32_t>(whole) + (x - whole > 0 ? 1 : 0);
}

// Changes only the capacity number; on true the caller has to reallocate to it. The result exceeds
// count, leaving room for one more item, except at the INT32_MAX ceiling. The starting value is
// doubled at least once, so an empty array of 4-byte items goes from 0 through 8 to 16.
bool NeedGrow(int32_t count, int32_t& capacity, int32_t itemSize) {
  if (count < capacity) return false;
  if (capacity <= 0) capacity = itemSize <= 8 ? 8 : (itemSize <= 16 ? 4 : 2);
  do {
    if (capacity > INT32_MAX / 2) {  // cannot double any more
      capacity = INT32_MAX;
      break;
    }
    capacity *= 2;
  } while (count >= capacity);
  return true;
}

bool NeedGrowInt(int32_t count, int32_t& capacity) {
  return NeedGrow(count, capacity, 4);
}

bool NeedGrowPtr(int32_t count, int32_t& capacity) {
  return NeedGrow(count, capacity, 8);
}

// ---------------------------------------------------------------------------------------------
// GUIDs

TGUID CreateGUID() {
  TGUID g{};
  if (CoCreateGuid(g) != 0) {
    // Reached only when the system call reports failure; the generator is seeded once and kept for
    // later calls.
    static std::mt19937 gen{std::random_device{}()};
    uint8_t bytes[16];
    for (auto& b : bytes) b = static_cast<uint8_t>(gen() % 256);
    std::memcpy(&g, bytes, sizeof g);
  }
  return g;
}

std::u16string GUID2Str(const TGUID& g) {
  std::u16string s;
  // 32 hex digits, four hyphens and two braces. The fixed length depends on IntToHex padding each
  // field with zeros.
  s.reserve(38);
  s.append(u"{").append(IntToHex(g.D1, 8)).append(u"-").append(IntToHex(g.D2, 4)).append(u"-");
  s.append(IntToHex(g.D3, 4)).append(u"-");
  s.append(IntToHex(g.D4[0], 2)).append(IntToHex(g.D4[1], 2)).append(u"-");
  for (int i = 2; i < 8; ++i) s.append(IntToHex(g.D4[i], 2));
  s.append(u"}");
  return s;
}

// ---------------------------------------------------------------------------------------------
// Rectangles, points and sizes

bool PtInRect(const TRect& r, const TPoint& p) {
  return PtInRect(r, p.X, p.Y);
}

bool PtInRect(const TRect& r, int32_t x, int32_t y) {
  // Right and bottom edges lie outside: a rectangle 0,0,10,10 holds 9,9 but not 10,10.
  return r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom;
}

// Tests whether r2 lies within r1, shared edges included. EMPTYRECT, with its inverted extreme
// edges, passes as being inside any r1.
bool RectInRect(const TRect& r1, const TRect& r2) {
  return r2.Left >= r1.Left && r2.Top >= r1.Top && r2.Right <= r1.Right && r2.Bottom <= r1.Bottom;
}

bool IntersectRect(TRect& r, const TRect& r1, const TRect& r2) {
  // The new rectangle is complete before it is stored, so r may be the same object as r1 or r2.
  // Rectangles that merely touch have no common area and give false.
  r = TRect{Max(r1.Left, r2.Left), Max(r1.Top, r2.Top), Min(r1.Right, r2.Right), Min(r1.Bottom, r2.Bottom)};
  if (IsRectEmpty(r)) {
    r = EMPTYRECT;
    return false;
  }
  return true;
}

bool IsIntersectRect(const TRect& r1, const TRect& r2) {
  TRect r;
  return IntersectRect(r, r1, r2);
}

// Empty inputs are left out rather than merged, because the position of a zero-width rectangle
// would otherwise stretch the result.
bool UnionRect(TRect& r, const TRect& r1, const TRect& r2) {
  const bool e1 = IsRectEmpty(r1);
  const bool e2 = IsRectEmpty(r2);
  if (e1 && e2) {
    r = EMPTYRECT;
    return false;
  }
  if (e1) {
    r = r2;
  } else if (e2) {
    r = r1;
  } else {
    r = TRect{Min(r1.Left, r2.Left), Min(r1.Top, r2.Top), Max(r1.Right, r2.Right), Max(r1.Bottom, r2.Bottom)};
  }
  return true;
}

bool IsRectEmpty(const TRect& r) {
  // Inverted edges count as empty too, not just zero width or height.
  return !(r.Right > r.Left && r.Bottom > r.Top);
}

bool IsEqualRects(const TRect& r1, const TRect& r2) {
  return r1 == r2 || (IsRectEmpty(r1) && IsRectEmpty(r2));
}

bool OffsetRect(TRect& r, int32_t dx, int32_t dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
  return true;
}

// Each side moves by the full amount, so the width grows by 2 * dx; negative values shrink and can
// invert the rectangle.
bool InflateRect(TRect& r, int32_t dx, int32_t dy) {
  r.Left -= dx;
  r.Top -= dy;
  r.Right += dx;
  r.Bottom += dy;
  return true;
}

TRect ExpandRect(const TRect& r, int32_t dx, int32_t dy) {
  TRect e = r;
  InflateRect(e, dx, dy);
  return e;
}

TPoint CenterPoint(const TRect& r) {
  // The width is taken in 64 bits because it can exceed int32_t for far apart edges. An odd width
  // rounds toward Left: 3 to 8 gives 5.
  return TPoint{static_cast<int32_t>(r.Left + (int64_t(r.Right) - r.Left) / 2),
                static_cast<int32_t>(r.Top + (int64_t(r.Bottom) - r.Top) / 2)};
}

int32_t RectW(const TRect& r) {
  return r.Right - r.Left;
}
int32_t RectWidth(const TRect& r) {
  return r.Right - r.Left;
}
int32_t RectH(const TRect& r) {
  return r.Bottom - r.Top;
}
int32_t RectHeight(const TRect& r) {
  return r.Bottom - r.Top;
}
TSize RectSize(const TRect& r) {
  return TSize{r.Right - r.Left, r.Bottom - r.Top};
}
TRect SizeToRect(const TSize& s) {
  return TRect{0, 0, s.cx, s.cy};
}

bool OffsetPoint(TPoint& p, int32_t dx, int32_t dy) {
  p.X += dx;
  p.Y += dy;
  return true;
}

bool OffsetPoint(TPoint& p, const TPoint& d) {
  return OffsetPoint(p, d.X, d.Y);
}

bool IsEqualPoints(const TPoint& a, const TPoint& b) {
  return a == b;
}
bool IsEqualSmallPoints(const TSmallPoint& a, const TSmallPoint& b) {
  return a == b;
}
bool IsEqualSizes(const TSize& a, const TSize& b) {
  return a == b;
}
bool IsNullPoint(const TPoint& p) {
  return p.X == 0 && p.Y == 0;
}
bool IsNullSmallPoint(const TSmallPoint& p) {
  return p.x == 0 && p.y == 0;
}
bool IsNullSize(const TSize& s) {
  return s.cx == 0 && s.cy == 0;
}
// Each axis is chosen separately, so the result may match neither input: 2x9 and 5x3 give 2x3.
TSize MinSize(const TSize& a, const TSize& b) {
  return TSize{Min(a.cx, b.cx), Min(a.cy, b.cy)};
}
TSize MaxSize(const TSize& a, const TSize& b) {
  return TSize{Max(a.cx, b.cx), Max(a.cy, b.cy)};
}

// ---------------------------------------------------------------------------------------------
// Byte packing

uint32_t BytesToCardinal(const uint8_t* bytes, int32_t index) {
  return LoadLE<uint32_t>(bytes + index);
}
int64_t BytesToInt64(const uint8_t* bytes, int32_t index) {
  return LoadLE<int64_t>(bytes + index);
}
float BytesToSingle(const uint8_t* bytes, int32_t index) {
  return LoadLE<float>(bytes + index);
}
double BytesToDouble(const uint8_t* bytes, int32_t index) {
  return LoadLE<double>(bytes + index);
}

uint32_t BytesToCardinalBE(const uint8_t* bytes, int32_t index) {
  const uint8_t* p = bytes + index;
  // Shifts build the value independently of the machine's byte order: 01 02 03 04 gives
  // 0x01020304. Widening first keeps a high byte of 0x80 or more out of a signed int's sign bit.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

int64_t BytesToInt64BE(const uint8_t* bytes, int32_t index) {
  const uint64_t high = BytesToCardinalBE(bytes, index);
  const uint64_t low = BytesToCardinalBE(bytes, index + 4);
  return static_cast<int64_t>((high << 32) | low);
}

void CardinalToBytes(uint32_t value, uint8_t* bytes, int32_t index) {
  StoreLE(value, bytes + index);
}
void Int64ToBytes(int64_t value, uint8_t* bytes, int32_t index) {
  StoreLE(value, bytes + index);
}
void SingleToBytes(float value, uint8_t* bytes, int32_t index) {
  StoreLE(value, bytes + index);
}
void DoubleToBytes(double value, uint8_t* bytes, int32_t index) {
  StoreLE(value, bytes + index);
}

// ---------------------------------------------------------------------------------------------
// Other

int32_t GetSystemCodePage() {
  // Reports the environment's page, not DefaultSystemCodePage, and works it out afresh when called
  // before the unit's start.
  return SavedSystemCodePage ? SavedSystemCodePage : ProcessCodePage();
}

// Blocks stay held between calls, so both the limit and the result include those of earlier calls.
int32_t FillLowMem(int32_t blockSize) {
  constexpr size_t kMaxBlocks = 32768;
  constexpr uintptr_t kMark = uintptr_t(1) << 32;
  int32_t size = blockSize;
  while (size >= 4 && LowMemBlocks.size() < kMaxBlocks) {
    void* block = std::malloc(static_cast<size_t>(size));
    if (!block) break;
    LowMemBlocks.push_back(block);
    // A block above the mark means no low gap of this size was offered, so smaller ones are tried
    // next. Such blocks are kept as well. From 65536, fifteen high blocks bring the size below 4
    // and end the loop.
    if (reinterpret_cast<uintptr_t>(block) > kMark) size /= 2;
  }
  return static_cast<int32_t>(LowMemBlocks.size());
}

}  // namespace orv
