#pragma once
// Light-weight views and containers over byte strings: TCommaList reads small separated lists such
// as '10,20' or colour and rectangle values in place; ReplaceCommaListValue rewrites one item of
// such a text; FirstLine/NextLine split UTF-8 text into lines; TStringIntern keeps one shared copy
// of equal byte strings; TByteStringList is a growable list of byte strings (TByteStringListClass
// its reference-counted form); TPListParser reads records of the form 'name: value; name: value'
// by declared field names.
//
// Everything but TByteStringListClass is a value used by one thread at a time. Nothing raises:
// missing items give the caller's default, an empty string or -1.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxSort2.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// Comma lists

// A read-only view of a byte string split at a separator byte. Items are neither trimmed nor
// unquoted; an empty item reads as missing. Up to five separators within the first 63 bytes are
// packed into DivCount itself, so the usual coordinates, sizes and colours allocate nothing.
struct TCommaList {
  TByteString Text;
  // Negative (bit 31 set): up to five separator positions + 1 in 6-bit groups from bit 0, a group of
  // 0 ending the list. Otherwise the number of separator positions in Divs.
  int32_t DivCount = 0;
  std::vector<int32_t> Divs;

  // 0 for an empty text, else the number of separators + 1.
  int32_t GetCount() const;
  // Position of separator I, or -1.
  int32_t GetDiv(int32_t i) const;
  // The byte range of item Index; true when it holds at least one byte. For an Index outside the
  // items Start is 0 (negative Index) or the text's length, Len 0.
  bool GetItemPos(int32_t index, int32_t& start, int32_t& len) const;
  std::u16string GetItem(int32_t index) const;
  std::u16string ToString(int32_t index, std::u16string_view def) const;
  TByteString GetByteString(int32_t index) const;
  int32_t ToInt(int32_t index, int32_t def) const;
  int64_t ToInt64(int32_t index, int64_t def) const;
  double ToFloat(int32_t index, double def) const;
  // "0" false, "1" true, anything else the default.
  bool ToBool(int32_t index, bool def) const;

  // Records one more separator position (positions come in ascending order).
  void AddDiv(int32_t pos);
  // Separators recorded so far.
  int32_t DivTotal() const;
};

TCommaList EmptyCommaList();
// Every separator byte of S.
TCommaList CommaList(const TByteString& s, uint8_t separator);
// With Start below 0 every separator byte of S; with Start at or beyond its end none; otherwise
// Start itself and the separator bytes after it.
TCommaList CommaListEx(const TByteString& s, int32_t start, uint8_t separator);
TCommaList StringToCommaList(std::u16string_view s, uint8_t separator);

// Replaces item Index of the separated text S by Value, adding separators when S has too few items.
// False, and S unchanged, only for a negative Index.
bool ReplaceCommaListValue(TByteString& s, int32_t index, const TByteString& value, uint8_t separator);

// ---------------------------------------------------------------------------------------------
// Lines

// The line from Start: Len is the number of bytes up to the first CR or LF or the end. False (Len 0)
// when Start is not inside the text.
bool FirstLine(std::span<const uint8_t> text, int32_t start, int32_t& len);
// Moves from the line (Start, Len) past its line end (CR LF and LF CR are one, CR CR and LF LF two)
// to the next line. False at the end of the text; a text ending in a line end has a last, empty line.
bool NextLine(std::span<const uint8_t> text, int32_t& start, int32_t& len);

inline bool FirstLine(const TByteString& text, int32_t start, int32_t& len) {
  return FirstLine(text.Bytes(), start, len);
}
inline bool NextLine(const TByteString& text, int32_t& start, int32_t& len) {
  return NextLine(text.Bytes(), start, len);
}

// ---------------------------------------------------------------------------------------------
// Interning

struct TInternItem {
  TByteString Str;
  int32_t Next = 0;  // index + 1 of the next item of the bucket; 0 ends the chain
};

// A hash table that keeps one shared byte string per text. Items and Buckets always have the same
// length, a power of two (64 at first); an item's bucket is its code-point hash masked with that
// length - 1. Look-ups return an item index or -1; ranges follow the byte-string rules.
struct TStringIntern {
  std::vector<TInternItem> Items;
  std::vector<int32_t> Buckets;  // index + 1 of the first item of each bucket, 0 when empty
  int32_t Count = 0;

  int32_t GetCount() const { return Items.empty() ? 0 : Count; }
  void Clear();
  // Index of a new item slot; a full table doubles and is rehashed.
  int32_t AllocItem();
  // Makes N (a power of two not below the count) the capacity and rebuilds the buckets.
  void BuildHash(int32_t n);
  // Makes room for N items; returns the bucket count.
  int32_t SetCapacity(int32_t n);
  // Stores S as a new item at the head of the hash's bucket chain; returns its index.
  int32_t AddHash(const TByteString& s, uint32_t hash);

  // Store the range without looking for an equal item (a part of a byte string, a byte array and a
  // UTF-16 text are stored as new arrays); return the index.
  int32_t Add(const TByteString& s, int32_t start = 0, int32_t count = INT32_MAX);
  int32_t AddBytes(std::span<const uint8_t> bytes, int32_t start = 0, int32_t count = INT32_MAX);
  int32_t AddString(std::u16string_view s, int32_t start = 1, int32_t count = INT32_MAX);

  int32_t IsInterned(const TByteString& s, int32_t start = 0, int32_t count = INT32_MAX) const;
  int32_t IsInternedBytes(std::span<const uint8_t> bytes, int32_t start = 0, int32_t count = INT32_MAX) const;
  int32_t IsInternedString(std::u16string_view s, int32_t start = 1, int32_t count = INT32_MAX) const;
  int32_t IsInternedHash(const TByteString& s, int32_t start, int32_t count, uint32_t hash) const;
  int32_t IsInternedBytesHash(std::span<const uint8_t> bytes, int32_t start, int32_t count,
                              uint32_t hash) const;
  int32_t IsInternedStringHash(std::u16string_view s, int32_t start, int32_t count, uint32_t hash) const;

  // The stored byte string equal to the range, stored first when there is none (a whole byte
  // string as it is, anything else as a new array).
  TByteString Intern(const TByteString& s, int32_t start = 0, int32_t count = INT32_MAX);
  TByteString InternBytes(std::span<const uint8_t> bytes, int32_t start = 0, int32_t count = INT32_MAX);
  TByteString InternString(std::u16string_view s, int32_t start = 1, int32_t count = INT32_MAX);

 private:
  template <class TEqual>
  int32_t FindInBucket(uint32_t hash, const TEqual& equal) const;
};

// ---------------------------------------------------------------------------------------------
// Byte-string lists

// A growable list of byte strings: Items holds the capacity (16, then doubling), slots at or beyond
// Count hold the empty string.
struct TByteStringList {
  TByteStringArray Items;
  int32_t Count = 0;

  int32_t GetCount() const { return Items.empty() ? 0 : Count; }
  void Clear();
  // Index of a new last slot.
  int32_t AllocItem();
  int32_t Add(const TByteString& s);
  // Inserts before Index (0 .. Count); false for any other Index.
  bool Insert(int32_t index, const TByteString& s);
  // Removes item Index and returns it; the empty string for an Index outside the list.
  TByteString Delete(int32_t index);
  // Removes the empty items keeping the order of the others; returns how many went.
  int32_t Pack();
  // First index whose item has exactly the same bytes, or -1.
  int32_t IndexOf(const TByteString& s) const;
  int32_t ToInt(int32_t index, int32_t def) const;
  double ToFloat(int32_t index, double def) const;
  // Count empty items (capacity grown by doubling from 16).
  void SetEmpty(int32_t count);
};

// A byte-string list as a reference-counted object.
class TByteStringListClass : public TRefObject {
 public:
  TByteStringList List;

  void Dispose() override;
  // Takes the given list's items and count (the byte strings stay shared).
  void SetList(const TByteStringList& list);
  // Item Index, or the empty string outside the list.
  TByteString GetItemDef(int32_t index) const;
  int32_t Add(const TByteString& s);
  // Refuses an Index below 0 or beyond Count.
  bool Insert(int32_t index, const TByteString& s);
  TByteString Delete(int32_t index);
  int32_t IndexOf(const TByteString& s) const;
  // Code-point order of item I against item J.
  int32_t DefCmpFunc(int32_t i, int32_t j);
  void Exchange(int32_t i, int32_t j);
  // Sorts items Lo .. Hi (cut to the list) with the given compare method, or DefCmpFunc without one.
  void Sort(TCompareItemsFunc compare, int32_t lo, int32_t hi);
};

// ---------------------------------------------------------------------------------------------
// Record parser

// Reads records 'name: value; name: value' into a list by declared field names. Names match under
// case folding and must come in the order of declaration (a name may repeat).
struct TPListParser {
  TByteStringList Names;         // declared field names, UTF-8
  std::vector<int32_t> Indexes;  // result index of each field; empty while each is its own position

  // Declares a field; indexes must grow with every declaration (else an assertion, and the field is
  // declared all the same).
  void AddField(std::u16string_view name, int32_t index);
  // Fills Result (one empty slot per result index first) and returns the number of entries read, or
  // -(position of the offending name + 1) for a name without separator, unknown or out of order;
  // the values read before it stay in Result.
  int32_t Parse(TByteStringList& result, const TByteString& text, uint8_t fieldSeparator,
                uint8_t recordSeparator) const;

 private:
  int32_t FieldIndex(int32_t j) const { return Indexes.empty() ? j : Indexes[size_t(j)]; }
};

}  // namespace orv
