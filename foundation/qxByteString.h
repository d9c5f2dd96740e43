#pragma once
// TByteString, the immutable shared UTF-8 text in which every file content of the system is read
// (INI-like trees, JSON, effect descriptions), and TByteStringBuilder, which produces such texts.
//
// A TByteString shares one byte array among all its copies; nothing ever changes the bytes of an
// existing array, and every producing operation makes a new one (the builder hands its own buffer
// over on Close). A nil array is the empty string, so every empty result is nil. Positions are
// 0-based bytes. A byte range is (Start, Count): a Start below 0 counts as 0, Count is cut to what
// remains after Start, and an empty range gives an empty result; UTF-16 ranges take a 1-based Start.
// Numbers are read and written with "." and without regard to the process locale. Nothing here
// raises; malformed numbers give the caller's default.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <ext/atomicity.h>

#include "foundation/SysObj.h"
#include "foundation/qxByteStringUtils.h"
#include "foundation/ziZevod.h"

namespace orv {

// A set of byte values, one bit per value.
class TCodeSet {
 public:
  constexpr TCodeSet() = default;
  constexpr TCodeSet(std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes) Include(c);
  }
  constexpr void Include(uint8_t c) { FBits[c >> 6] |= uint64_t(1) << (c & 63); }
  constexpr void IncludeRange(uint8_t lo, uint8_t hi) {
    for (int32_t c = lo; c <= hi; ++c) Include(uint8_t(c));
  }
  constexpr void Exclude(uint8_t c) { FBits[c >> 6] &= ~(uint64_t(1) << (c & 63)); }
  constexpr bool Contains(uint8_t c) const { return (FBits[c >> 6] >> (c & 63)) & 1; }

 private:
  uint64_t FBits[4] = {0, 0, 0, 0};
};

// The shared bytes of byte strings: a handle on one block that holds the count of its holders, the
// length and the bytes themselves, so that a new string takes one allocation and one free. A buffer
// taken over whole (ByteString, TByteStringBuilder::Close) stays where it is: its block holds the
// buffer instead of the bytes, and the bytes are read through the same pointer either way. Copies
// share the block; the last holder to let go frees it, on whichever thread. Nil is no bytes.
class TSharedBytes {
 public:
  TSharedBytes() = default;
  TSharedBytes(std::nullptr_t) {}  // NOLINT: nil converts as it does for a pointer
  TSharedBytes(const TSharedBytes& other) noexcept : FBlock(other.FBlock) {
    if (FBlock) AddHolder(FBlock);
  }
  TSharedBytes(TSharedBytes&& other) noexcept : FBlock(std::exchange(other.FBlock, nullptr)) {}
  TSharedBytes& operator=(const TSharedBytes& other) noexcept {
    TSharedBytes(other).Swap(*this);
    return *this;
  }
  TSharedBytes& operator=(TSharedBytes&& other) noexcept {
    TSharedBytes(std::move(other)).Swap(*this);
    return *this;
  }
  ~TSharedBytes() {
    if (FBlock) Release(FBlock);
  }

  // A new block holding a copy of the n bytes at p; nil for n = 0.
  static TSharedBytes Copy(const uint8_t* p, size_t n);
  // A new block of n bytes for the caller to fill before anyone else sees it; nil for n = 0.
  static TSharedBytes Allocate(size_t n, uint8_t*& bytes);
  // Takes the buffer over without copying it; nil for an empty buffer.
  static TSharedBytes Adopt(TBytes&& buffer);
  // Gives a buffer taken over by Adopt back into buffer when this is its only holder, so that its
  // memory can be filled again; this is nil afterwards. False, and nothing changed, otherwise.
  bool TakeBuffer(TBytes& buffer);

  explicit operator bool() const { return FBlock != nullptr; }
  const uint8_t* data() const { return FBlock ? FBlock->Bytes : nullptr; }
  size_t size() const { return FBlock ? size_t(FBlock->Len) : 0; }
  std::span<const uint8_t> Bytes() const {
    return FBlock ? std::span<const uint8_t>(FBlock->Bytes, size_t(FBlock->Len)) : std::span<const uint8_t>();
  }
  // The holders of the block (0 for nil); a moment's figure when other threads hold it too.
  int32_t HolderCount() const {
    return FBlock ? int32_t(FBlock->Holders.load(std::memory_order_relaxed)) : 0;
  }
  void Swap(TSharedBytes& other) noexcept { std::swap(FBlock, other.FBlock); }

  // The same block (identity, not contents).
  friend bool operator==(const TSharedBytes& a, const TSharedBytes& b) { return a.FBlock == b.FBlock; }

 private:
  // Bytes points just past the block for bytes kept in it, else into the buffer the block took over.
  struct TBlock {
    // Spelled out: not every compiler builds an aggregate from parentheses (construct_at).
    TBlock(uint32_t holders, int32_t len, const uint8_t* bytes) : Holders(holders), Len(len), Bytes(bytes) {}
    std::atomic<uint32_t> Holders;
    int32_t Len;
    const uint8_t* Bytes;
  };

  // While the process has a single thread nobody else can reach the count, and a locked
  // read-modify-write would cost several times the plain one (the standard shared pointer decides
  // the same way). The thread start that ends this makes the counts so far visible to the new thread.
  static void AddHolder(TBlock* block) {
    if (__gnu_cxx::__is_single_threaded())
      block->Holders.store(block->Holders.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    else
      block->Holders.fetch_add(1, std::memory_order_relaxed);
  }
  static void Release(TBlock* block) {
    // A sole holder needs no read-modify-write either: nobody else can reach the block to add one.
    const uint32_t holders = block->Holders.load(std::memory_order_acquire);
    if (holders == 1)
      Free(block);
    else if (__gnu_cxx::__is_single_threaded())
      block->Holders.store(holders - 1, std::memory_order_relaxed);
    else if (block->Holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
      Free(block);
  }
  static void Free(TBlock* block);

  TBlock* FBlock = nullptr;
};

class TByteString {
 public:
  // The shared bytes; nil is the empty string.
  TSharedBytes Data;

  TByteString() = default;
  // A new array holding the bytes of the text (nil for an empty text).
  explicit TByteString(std::string_view text);

  int32_t GetLen() const { return int32_t(Data.size()); }
  // Bytes in the cut range.
  int32_t GetSubLen(int32_t start, int32_t count) const;
  // The byte at Pos; 0 outside the string.
  uint8_t GetChar(int32_t pos) const { return pos >= 0 && pos < GetLen() ? Data.data()[pos] : 0; }
  bool IsEmpty() const { return !Data; }
  // The bytes as a span (empty for nil); for passing to the byte-array routines.
  std::span<const uint8_t> Bytes() const { return Data.Bytes(); }

  // The range decoded from UTF-8 (invalid bytes fail an assertion and give the empty string).
  std::u16string ToString(int32_t start = 0, int32_t count = INT32_MAX) const;
  // The range as a byte string; the whole string without Force shares the array.
  TByteString Copy(int32_t start, int32_t count, bool force = false) const;
  // Copies the range into dest from DestStart (below 0 counts as 0), no further than dest's end;
  // returns the number of bytes copied.
  int32_t Move(int32_t start, int32_t count, std::span<uint8_t> dest, int32_t destStart) const;
  // Self equals the cut range of the other, byte for byte.
  bool IsEqual(const TByteString& other, int32_t start = 0, int32_t count = INT32_MAX) const;
  bool IsEqualBytes(std::span<const uint8_t> bytes, int32_t start = 0, int32_t count = INT32_MAX) const;
  // The first position from Start whose byte is (ScanTo) or is not (ScanWhile) in the set, or the
  // length. A Start below 0 counts as 0.
  int32_t ScanTo(int32_t start, const TCodeSet& set) const;
  int32_t ScanWhile(int32_t start, const TCodeSet& set) const;

  // Numbers of the range. Blanks and backspaces may lead, then one sign; nothing else but digits
  // (and for floats one "." and an exponent) may follow. Anything else gives the default.
  int32_t ToInt(int32_t start = 0, int32_t count = INT32_MAX) const;
  int32_t ToIntDef(int32_t def, int32_t start = 0, int32_t count = INT32_MAX) const;
  int64_t ToInt64(int32_t start = 0, int32_t count = INT32_MAX) const;
  int64_t ToInt64Def(int64_t def, int32_t start = 0, int32_t count = INT32_MAX) const;
  double ToFloat(int32_t start = 0, int32_t count = INT32_MAX) const;
  double ToFloatDef(double def, int32_t start = 0, int32_t count = INT32_MAX) const;
  // True only for the single byte "1"; false for a Start below 0.
  bool ToBool(int32_t start = 0, int32_t count = INT32_MAX) const;
  // "0" false, "1" true, anything else (also a Start below 0) the default.
  bool ToBoolDef(bool def, int32_t start = 0, int32_t count = INT32_MAX) const;
  // Hexadecimal digits without sign, blank or prefix, in 32 bits (higher bits fall away); an empty
  // range gives 0.
  int32_t HexToInt(int32_t start = 0, int32_t count = INT32_MAX) const;
  int32_t HexToIntDef(int32_t def, int32_t start = 0, int32_t count = INT32_MAX) const;

  // Hashes and comparisons. The self range of the hashes and of CompareSubString runs from Start
  // (below 0 counts as 0) for Count bytes; the other operand's range is cut the same way.
  uint32_t GetUTF8Hash(int32_t start = 0, int32_t count = INT32_MAX) const;
  uint32_t GetUTF8HashFoldCase(int32_t start = 0, int32_t count = INT32_MAX) const;
  int32_t Compare(const TByteString& other, int32_t start = 0, int32_t count = INT32_MAX) const;
  int32_t CompareFoldCase(const TByteString& other, int32_t start = 0, int32_t count = INT32_MAX) const;
  int32_t CompareBytes(std::span<const uint8_t> bytes, int32_t start = 0, int32_t count = INT32_MAX) const;
  int32_t CompareBytesFoldCase(std::span<const uint8_t> bytes, int32_t start = 0,
                               int32_t count = INT32_MAX) const;
  int32_t CompareString(std::u16string_view s, int32_t start = 1, int32_t count = INT32_MAX) const;
  int32_t CompareStringFoldCase(std::u16string_view s, int32_t start = 1, int32_t count = INT32_MAX) const;
  int32_t CompareSubString(int32_t start, int32_t count, std::u16string_view s, int32_t sStart = 1,
                           int32_t sCount = INT32_MAX) const;
  int32_t CompareSubStringFoldCase(int32_t start, int32_t count, std::u16string_view s, int32_t sStart = 1,
                                   int32_t sCount = INT32_MAX) const;
};

using TByteStringArray = std::vector<TByteString>;

inline const TByteString EmptyStr{};

// Making byte strings.
TByteString StringToByteString(std::u16string_view s, int32_t start = 1, int32_t count = INT32_MAX);
TByteString IntToByteString(int32_t n);
TByteString Int64ToByteString(int64_t n);
TByteString FloatToByteString(double x, int32_t decimals);
// The text of GUID2Str as bytes.
TByteString GuidToByteString(const TGUID& g);
// The decimal texts of the elements Start .. Start + n - 1 joined by the separator.
TByteString IntListToByteString(std::span<const int32_t> values, int32_t start, int32_t count,
                                uint8_t separator);
TByteString FloatListToByteString(std::span<const double> values, int32_t decimals, int32_t start,
                                  int32_t count, uint8_t separator);
// Shares the array (takes it over without copying).
TByteString ByteString(TBytes bytes);
// The shared bytes; empty for the empty string.
inline std::span<const uint8_t> GetBytes(const TByteString& s) {
  return s.Data.Bytes();
}
TByteString ByteStringCopy(std::span<const uint8_t> bytes, int32_t start, int32_t count);
TByteString Data2ByteString(const void* buffer, int32_t count);
TByteString ByteStringConcat(const TByteString& a, const TByteString& b);
TByteString ByteStringConcatEx(std::span<const TByteString> list);
// Whether the n bytes at a and b are equal. The names and short values of a text are compared
// again and again as they are read, mostly against a different one of the same length: short ones
// are compared a word at a time here, without a call into the C library.
inline bool SameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  const auto word = [](const uint8_t* p, auto w) {
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  if (n >= 8) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    // The first and the last eight bytes, which overlap below 16.
    return word(a, uint64_t()) == word(b, uint64_t()) &&
           word(a + n - 8, uint64_t()) == word(b + n - 8, uint64_t());
  }
  if (n >= 4)
    return word(a, uint32_t()) == word(b, uint32_t()) &&
           word(a + n - 4, uint32_t()) == word(b + n - 4, uint32_t());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Identity of the arrays, not equality of contents; two empty strings are identical.
inline bool IsEqualByteStringBytes(const TByteString& a, const TByteString& b) {
  return a.Data == b.Data;
}

// Hands out equal byte strings of one text as one shared array. Readers of large trees meet the same
// names and short values again and again (every slide's "duration", every photo's "opacity=1"); a
// byte string never changes once made, so sharing one array saves an allocation per repeat and the
// memory it would hold. A direct-mapped table sized to the text: a new string takes the place of the
// one in its slot. Owned by one reader on one thread.
class TByteStringShare {
 public:
  // A table for a text of about textSize bytes.
  explicit TByteStringShare(int64_t textSize);
  // The bytes text[pos, pos + len) (0-based, inside the text) as a byte string: shared with an
  // earlier equal one when it is still in its slot, else new. Empty for len 0 or less.
  TByteString Get(const TByteString& text, int32_t pos, int32_t len);

 private:
  // A slot keeps its string's bytes, length and hash at hand: most look-ups of a large text then
  // decide on the slot alone, without reaching through the string to its array first.
  struct TSlot {
    TByteString Str;
    const uint8_t* Bytes = nullptr;
    int32_t Len = 0;
    uint32_t Hash = 0;
  };
  [[gnu::noinline]] static void Fill(TSlot& slot, const TByteString& text, int32_t pos, int32_t len,
                                     uint32_t hash);
  std::vector<TSlot> FSlots;
  uint32_t FMask = 0;
};

// Builds a byte string by appending and inserting. Data is the buffer (its length is the capacity;
// an empty buffer is no buffer), Len the bytes in use. The first bytes take a buffer of at least 16
// bytes; afterwards the capacity doubles until the new length fits. Every Insert returns the
// position its bytes start at; a Pos below 0 or beyond Len means the end. A text that would pass the
// 32-bit length raises std::bad_alloc, like running out of memory.
class TByteStringBuilder {
 public:
  TBytes Data;
  int32_t Len = 0;

  // Releases the buffer.
  void Clear();
  // Empties the builder and gives it a zero-filled buffer of N bytes.
  void SetCapacity(int32_t n);
  int32_t GetLen() const { return Data.empty() ? 0 : Len; }
  // Opens a gap of Count bytes at Pos and returns its position. Fill -1 leaves the gap's bytes as
  // they are, 0 .. 255 fills the gap with that byte.
  int32_t Allocate(int32_t pos, int32_t count, int32_t fill = -1);
  int32_t AddByte(uint8_t b);
  int32_t Insert(int32_t pos, const TByteString& s, int32_t start = 0, int32_t count = INT32_MAX);
  int32_t InsertBytes(int32_t pos, std::span<const uint8_t> bytes, int32_t start = 0,
                      int32_t count = INT32_MAX);
  int32_t InsertDataInt16LE(int32_t pos, int32_t value);
  int32_t InsertDataInt32LE(int32_t pos, int32_t value);
  // The UTF-8 form of the UTF-16 range, surrogates written one by one.
  int32_t InsertString(int32_t pos, std::u16string_view s, int32_t start = 1, int32_t count = INT32_MAX);
  int32_t InsertInt(int32_t pos, int32_t n);
  int32_t InsertInt64(int32_t pos, int64_t n);
  // Fixed-point text with Decimals digits after the point, then trailing zeros (and a bare point)
  // dropped. Decimals below 0 write the shortest text that reads back as the same double.
  int32_t InsertFloat(int32_t pos, double x, int32_t decimals);
  // Exactly Digits upper-case hexadecimal digits of the low 4 x Digits bits; nothing for Digits <= 0.
  int32_t InsertHex(int32_t pos, uint32_t value, int32_t digits);
  int32_t InsertGuid(int32_t pos, const TGUID& g);
  // Removes up to Count bytes from Pos; returns how many.
  int32_t Delete(int32_t pos, int32_t count);
  std::u16string ToString(int32_t start = 0, int32_t count = INT32_MAX) const;
  // A copy of the cut range of the bytes in use.
  TByteString ToByteString(int32_t start = 0, int32_t count = INT32_MAX) const;
  // Hands the buffer, cut to Len, over to the result without copying; the builder is empty after.
  TByteString Close();

 private:
  std::span<const uint8_t> Used() const { return std::span<const uint8_t>(Data.data(), size_t(GetLen())); }
};

}  // namespace orv
