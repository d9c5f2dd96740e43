#pragma once
// The small value types every unit passes around (rectangles, points, sizes, GUIDs, index ranges,
// arrays, bound methods), the number-to-text routines whose exact output goes into files and logs,
// GUID creation and text, rectangle and point arithmetic, little- and big-endian packing of numbers
// into byte arrays, and the growth rules of arrays.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxSets.h"
#include "foundation/wpExceptions.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// Value records

struct TRect {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
};

struct TPoint {
  int32_t X;
  int32_t Y;
};

struct TSize {
  int32_t cx;
  int32_t cy;
};

struct TSmallPoint {
  int16_t x;
  int16_t y;
};

inline bool operator==(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}
inline bool operator==(const TPoint& a, const TPoint& b) {
  return a.X == b.X && a.Y == b.Y;
}
inline bool operator==(const TSize& a, const TSize& b) {
  return a.cx == b.cx && a.cy == b.cy;
}
inline bool operator==(const TSmallPoint& a, const TSmallPoint& b) {
  return a.x == b.x && a.y == b.y;
}

// The three states of a check box and of an option that several variants share: none, some or
// all of them chosen.
enum TCheckBoxState : int32_t {
  cbs_Unchecked = 0,
  cbs_Neutral = 1,
  cbs_Checked = 2,
};

// An index range: first index and count; empty when the count is below 1.
struct TRange {
  int32_t First;
  int32_t Count;

  void Init(int32_t first, int32_t count);
  void SetRange(int32_t first, int32_t last);
  void Clear();
  int32_t Last() const;
  bool IsEmpty() const;
  bool IsInRange(int32_t x) const;
  bool IsEqual(const TRange& r) const;
  bool Assign(const TRange& r);  // true when the range changed
  int32_t Intersect(const TRange& r);
  void AddPoint(int32_t x);
  std::u16string ToString() const;
};

inline TRange MakeRange(int32_t first, int32_t count) {
  return TRange{first, count};
}

// Range cutting for a string or array of len elements, the one rule of every ranged operation: a
// start before the first element counts as the first, a count is cut to what remains, and an empty
// range gives an empty result. Returns the 0-based offset of the range's first element (for an
// empty range the start cut to 0 .. len, where an insertion would go); count is cut to what remains
// (0 for an empty range). Arrays and buffers take a 0-based start, strings a 1-based one.
inline int32_t CutArrayRange(size_t len, int32_t start, int32_t& count) {
  const int64_t size = int64_t(len);
  const int64_t first = start < 0 ? 0 : (start > size ? size : start);
  const int64_t remain = size - first;
  count = count <= 0 ? 0 : int32_t(count < remain ? count : remain);
  return int32_t(first);
}
inline int32_t CutStringRange(size_t len, int32_t start, int32_t& count) {
  return CutArrayRange(len, start < 1 ? 0 : start - 1, count);
}

// ---------------------------------------------------------------------------------------------
// Character classes of the texts the system parses, for bytes and UTF-16 units alike

// The two line-end bytes; every text reader takes CR LF, LF CR, a lone CR and a lone LF as one end.
constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;

template <class C>
constexpr bool IsDigit(C c) {
  return c >= C('0') && c <= C('9');
}
template <class C>
constexpr bool IsLineEnd(C c) {
  return c == C(kCR) || c == C(kLF);
}
// The value of a hexadecimal digit (either case), -1 for any other character.
template <class C>
constexpr int32_t HexValue(C c) {
  if (IsDigit(c)) return int32_t(c - C('0'));
  if (c >= C('A') && c <= C('F')) return int32_t(c - C('A')) + 10;
  if (c >= C('a') && c <= C('f')) return int32_t(c - C('a')) + 10;
  return -1;
}
// Space or tab: the blanks that number and list texts may carry around their items.
template <class C>
constexpr bool IsSpaceOrTab(C c) {
  return c == C(' ') || c == C('\t');
}
// Space or backspace: what a number text may carry before its sign.
constexpr bool IsSpaceOrBackspace(uint8_t b) {
  return b == ' ' || b == 8;
}
// A control byte or space (0 .. 32), line ends included: what name and value pairs are trimmed of.
constexpr bool IsControlOrSpace(uint8_t b) {
  return b <= 32;
}
// A control byte or space that is no line end: the blanks inside one line of INI text.
constexpr bool IsBlankInLine(uint8_t b) {
  return b <= 32 && !IsLineEnd(b);
}

using TBytes = std::vector<uint8_t>;
using TByteArray = uint8_t[];
using TDynStringArray = std::vector<std::u16string>;
using TDynObjectArray = std::vector<TRefObject*>;

// Calendar records; their arithmetic and text forms are in qxDateTimeUtils.
struct TDateComponents {
  uint16_t Year;
  uint16_t Month;      // 1 to 12
  uint16_t DayOfWeek;  // 0 Sunday to 6 Saturday
  uint16_t Day;        // 1 to 31
};

struct TTimeComponents {
  uint16_t Hour;
  uint16_t Minute;
  uint16_t Second;
  uint16_t Millisecond;
};

// 16 bytes: the date components followed by the time components, addressed as eight numbers.
struct TDateTime {
  uint16_t Year;
  uint16_t Month;
  uint16_t DayOfWeek;
  uint16_t Day;
  uint16_t Hour;
  uint16_t Minute;
  uint16_t Second;
  uint16_t Millisecond;

  TDateComponents Date() const { return TDateComponents{Year, Month, DayOfWeek, Day}; }
  TTimeComponents Time() const { return TTimeComponents{Hour, Minute, Second, Millisecond}; }
  void SetDate(const TDateComponents& d) {
    Year = d.Year;
    Month = d.Month;
    DayOfWeek = d.DayOfWeek;
    Day = d.Day;
  }
  void SetTime(const TTimeComponents& t) {
    Hour = t.Hour;
    Minute = t.Minute;
    Second = t.Second;
    Millisecond = t.Millisecond;
  }
};
static_assert(sizeof(TDateTime) == 16);

// A set of 8-bit characters.
class TCharSet {
 public:
  TCharSet() = default;
  TCharSet(std::initializer_list<char> chars) {
    for (char c : chars) Include(c);
  }
  void Include(char c) {
    FBits[static_cast<uint8_t>(c) >> 6] |= uint64_t(1) << (static_cast<uint8_t>(c) & 63);
  }
  void Exclude(char c) {
    FBits[static_cast<uint8_t>(c) >> 6] &= ~(uint64_t(1) << (static_cast<uint8_t>(c) & 63));
  }
  bool Contains(char c) const {
    return (FBits[static_cast<uint8_t>(c) >> 6] >> (static_cast<uint8_t>(c) & 63)) & 1;
  }

 private:
  uint64_t FBits[4] = {0, 0, 0, 0};
};

// A method bound to an object: a code pointer and the object it runs on, comparable as a pair.
// Make one with TMethod<Sig>::Of<&TClass::Method>(object), or from a plain function and a data
// pointer with TMethod<Sig>::FromProc(fn, data) (fn receives data as its first argument).
template <class Sig>
class TMethod;

template <class R, class... A>
class TMethod<R(A...)> {
 public:
  using TCode = R (*)(void* data, A... args);

  TMethod() = default;
  TMethod(std::nullptr_t) {}
  TMethod(TCode code, void* data) : Code(code), Data(data) {}

  template <auto Member, class C>
  static TMethod Of(C* object) {
    return TMethod(&Trampoline<C, Member>, static_cast<void*>(object));
  }
  static TMethod FromProc(TCode code, void* data) { return TMethod(code, data); }

  R operator()(A... args) const { return Code(Data, std::forward<A>(args)...); }
  explicit operator bool() const { return Code != nullptr; }
  bool operator==(const TMethod& other) const { return Code == other.Code && Data == other.Data; }

  TCode Code = nullptr;
  void* Data = nullptr;

 private:
  template <class C, auto Member>
  static R Trampoline(void* data, A... args) {
    return (static_cast<C*>(data)->*Member)(std::forward<A>(args)...);
  }
};

using TProcedure = TMethod<void()>;
using TNotifyEvent = TMethod<void(TRefObject* Sender)>;

template <class Sig>
bool IsEqualObjectProc(const TMethod<Sig>& p1, const TMethod<Sig>& p2) {
  return p1 == p2;
}

// ---------------------------------------------------------------------------------------------
// Constants

constexpr TRect EMPTYRECT{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
constexpr TRect NULLRECT{0, 0, 0, 0};
constexpr TPoint NULLPOINT{0, 0};
constexpr TSize NULLSIZE{0, 0};
constexpr TSmallPoint NULLSMALLPOINT{0, 0};

// 0 before the unit's start, 1 after it, 2 after its end.
extern int32_t ZIZEVOD_STATE;
// Code page of 8-bit text of the run time (65001, UTF-8, from the unit's start on).
extern int32_t DefaultSystemCodePage;

// ---------------------------------------------------------------------------------------------
// Number and string text

std::u16string IntToStr(int32_t n);
std::u16string Int64ToStr(int64_t n);
std::u16string IntToStrLen(int32_t n, int32_t len, char16_t ch);
std::u16string IntToHex(int64_t n, int32_t digits);
std::u16string FloatToStr(double x, int32_t digits);
std::u16string Words2WideString(const char16_t* words, int32_t index, int32_t count);
std::u16string Words2WideString(const uint16_t* words, int32_t index, int32_t count);
bool GetStrPart(const std::u16string& s, int32_t& pos, std::u16string& part, char16_t delim);

// The trimming step of FloatToStr applied to any fixed-point or exponent text.
std::u16string TrimFloatZeros(const std::u16string& text);

// ---------------------------------------------------------------------------------------------
// Comparison and arithmetic

bool CompareMemory(const void* a, const void* b, int32_t len);
bool IsEqualGUIDs(const TGUID& a, const TGUID& b);
bool Less(uint32_t a, uint32_t b);

template <class T>
constexpr T Max(T a, T b) {
  return a > b ? a : b;
}
template <class T>
constexpr T Min(T a, T b) {
  return a < b ? a : b;
}
template <class T>
constexpr T MinMax(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// A·B in 64 bits divided by C, truncated toward zero; C = 0 raises EDivByZero.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);
int32_t Ceil(float x);
bool NeedGrow(int32_t count, int32_t& capacity, int32_t itemSize);
bool NeedGrowInt(int32_t count, int32_t& capacity);
bool NeedGrowPtr(int32_t count, int32_t& capacity);

// The run time's integer division error.
ORV_DECLARE_EXCEPTION(EDivByZero, Exception);

// ---------------------------------------------------------------------------------------------
// GUIDs

TGUID CreateGUID();
// Its text as bytes: GuidToByteString (qxByteString).
std::u16string GUID2Str(const TGUID& g);

// ---------------------------------------------------------------------------------------------
// Rectangles, points and sizes

constexpr TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
  return TRect{l, t, r, b};
}
constexpr TRect Rect(const TPoint& topLeft, const TPoint& bottomRight) {
  return TRect{topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y};
}
constexpr TRect Bounds(int32_t l, int32_t t, int32_t w, int32_t h) {
  return TRect{l, t, l + w, t + h};
}
constexpr TRect Bounds(const TPoint& p, const TSize& s) {
  return Bounds(p.X, p.Y, s.cx, s.cy);
}
constexpr TPoint Point(int32_t x, int32_t y) {
  return TPoint{x, y};
}
constexpr TSmallPoint SmallPoint(int16_t x, int16_t y) {
  return TSmallPoint{x, y};
}
constexpr TSize Size(int32_t cx, int32_t cy) {
  return TSize{cx, cy};
}

bool PtInRect(const TRect& r, const TPoint& p);
bool PtInRect(const TRect& r, int32_t x, int32_t y);
bool RectInRect(const TRect& r1, const TRect& r2);
bool IntersectRect(TRect& r, const TRect& r1, const TRect& r2);
bool IsIntersectRect(const TRect& r1, const TRect& r2);
bool UnionRect(TRect& r, const TRect& r1, const TRect& r2);
bool IsRectEmpty(const TRect& r);
bool IsEqualRects(const TRect& r1, const TRect& r2);
bool OffsetRect(TRect& r, int32_t dx, int32_t dy);
bool InflateRect(TRect& r, int32_t dx, int32_t dy);
TRect ExpandRect(const TRect& r, int32_t dx, int32_t dy);
TPoint CenterPoint(const TRect& r);
int32_t RectW(const TRect& r);
int32_t RectWidth(const TRect& r);
int32_t RectH(const TRect& r);
int32_t RectHeight(const TRect& r);
TSize RectSize(const TRect& r);
TRect SizeToRect(const TSize& s);
bool OffsetPoint(TPoint& p, int32_t dx, int32_t dy);
bool OffsetPoint(TPoint& p, const TPoint& d);
bool IsEqualPoints(const TPoint& a, const TPoint& b);
bool IsEqualSmallPoints(const TSmallPoint& a, const TSmallPoint& b);
bool IsEqualSizes(const TSize& a, const TSize& b);
bool IsNullPoint(const TPoint& p);
bool IsNullSmallPoint(const TSmallPoint& p);
bool IsNullSize(const TSize& s);
TSize MinSize(const TSize& a, const TSize& b);
TSize MaxSize(const TSize& a, const TSize& b);

// ---------------------------------------------------------------------------------------------
// Byte packing: no bounds test, the caller keeps the value inside the array.

uint32_t BytesToCardinal(const uint8_t* bytes, int32_t index);
int64_t BytesToInt64(const uint8_t* bytes, int32_t index);
float BytesToSingle(const uint8_t* bytes, int32_t index);
double BytesToDouble(const uint8_t* bytes, int32_t index);
uint32_t BytesToCardinalBE(const uint8_t* bytes, int32_t index);
int64_t BytesToInt64BE(const uint8_t* bytes, int32_t index);
void CardinalToBytes(uint32_t value, uint8_t* bytes, int32_t index);
void Int64ToBytes(int64_t value, uint8_t* bytes, int32_t index);
void SingleToBytes(float value, uint8_t* bytes, int32_t index);
void DoubleToBytes(double value, uint8_t* bytes, int32_t index);

// ---------------------------------------------------------------------------------------------
// Other

int32_t GetSystemCodePage();
// Start-up diagnostic that pushes later allocations above the 4 GiB address mark; returns the
// number of blocks held.
int32_t FillLowMem(int32_t blockSize);

}  // namespace orv
