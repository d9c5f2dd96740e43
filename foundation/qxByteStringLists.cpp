/*
 * Splits, edits, stores and parses texts held as byte strings. A comma list records separator
 * positions once, and its item reads go through GetItemPos, which turns an item index into a byte
 * range. The line functions keep no state: the caller hands start and len from FirstLine on to
 * NextLine. The intern table and the byte-string list both treat the size of Items as capacity and
 * Count as the slots in use, so the number of items comes from GetCount, not from the vector. The
 * record parser uses such a list for its declared names and another for its result, and needs its
 * AddField calls before Parse.
 */
#include "foundation/qxByteStringLists.h"

#include <new>
#include <utility>

#include "foundation/qxByteStringUtils.h"
#include "foundation/qxUTF8.h"

namespace orv {

namespace {

// The flag in bit 31 makes DivCount negative, which is how the packed form is told from a plain
// count. Five groups of 6 bits fill bits 0 to 29 and so never touch it.
constexpr uint32_t kPacked = 0x80000000u;
constexpr int32_t kPackedGroups = 5;
// A group stores position + 1 in 6 bits, at most 63, so 62 is the last position that fits.
constexpr int32_t kPackedMaxPos = 62;
constexpr int32_t kInternFirstCapacity = 64;
constexpr int32_t kListFirstCapacity = 16;

// Groups in use of a packed DivCount.
int32_t PackedCount(int32_t divCount) {
  // Unsigned, so that the right shifts bring in zeros and not copies of the sign bit.
  const uint32_t bits = uint32_t(divCount);
  int32_t k = 0;
  while (k < kPackedGroups && ((bits >> (6 * k)) & 63) != 0) ++k;
  return k;
}

int32_t LineLength(std::span<const uint8_t> text, int32_t start) {
  int32_t i = start;
  while (size_t(i) < text.size() && !IsLineEnd(text[size_t(i)])) ++i;
  return i - start;
}

// The capacity of a list of at least n slots: 16, doubled as often as needed.
size_t GrownCapacity(size_t capacity, size_t n) {
  if (capacity == 0) capacity = kListFirstCapacity;
  while (capacity < n) capacity *= 2;
  return capacity;
}

// A typed read of a comma-list item; the default when the item is missing.
template <class T>
T ReadItem(const TCommaList& list, int32_t index, T def, T (TByteString::*read)(T, int32_t, int32_t) const) {
  // start and len are set by GetItemPos even when it returns false, but they are used only for an
  // item with at least one byte.
  int32_t start, len;
  return list.GetItemPos(index, start, len) ? (list.Text.*read)(def, start, len) : def;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCommaList

int32_t TCommaList::DivTotal() const {
  return DivCount >= 0 ? DivCount : PackedCount(DivCount);
}

// Packs positions while they fit, then moves to Divs for good. Positions 2 and 5 give the groups 3
// and 6, so DivCount becomes 0x80000000 + 3 + (6 << 6) = 0x80000183.
void TCommaList::AddDiv(int32_t pos) {
  // A positive count means the positions are already in Divs. Zero does not: it is the fresh list,
  // which still tries the packed form.
  if (DivCount > 0) {
    Divs.push_back(pos);
    ++DivCount;
    return;
  }
  const int32_t k = DivTotal();
  if (k == kPackedGroups || pos > kPackedMaxPos) {
    Divs.reserve(8);
    // GetDiv reads the packed groups here, so DivCount must keep its old value until all of them
    // are copied; it is overwritten last.
    for (int32_t i = 0; i < k; ++i) Divs.push_back(GetDiv(i));
    Divs.push_back(pos);
    DivCount = k + 1;
    return;
  }
  // The + 1 keeps position 0 apart from an unused group, since a group of 0 ends the list.
  DivCount = int32_t(uint32_t(DivCount) | (uint32_t(pos + 1) << (6 * k)) | kPacked);
}

int32_t TCommaList::GetCount() const {
  // An empty text has no items, while a text of one separator alone has two, both empty.
  return Text.IsEmpty() ? 0 : DivTotal() + 1;
}

int32_t TCommaList::GetDiv(int32_t i) const {
  if (i < 0 || i >= DivTotal()) return -1;
  if (DivCount >= 0) return Divs[size_t(i)];
  return int32_t((uint32_t(DivCount) >> (6 * i)) & 63) - 1;
}

// Item i lies between separators i - 1 and i, with the text's two ends standing in for the missing
// ones. For '10,20' the only separator is at 2, so item 0 is start 0, len 2 and item 1 is start 3,
// len 2. In 'a,,b' item 1 has start 2 and len 0, and the result is false as for a missing item.
bool TCommaList::GetItemPos(int32_t index, int32_t& start, int32_t& len) const {
  const int32_t divs = DivTotal();
  len = 0;
  if (Text.IsEmpty() || index < 0) {
    start = 0;
    return false;
  }
  if (index > divs) {
    start = Text.GetLen();
    return false;
  }
  start = index == 0 ? 0 : GetDiv(index - 1) + 1;
  const int32_t end = index == divs ? Text.GetLen() : GetDiv(index);
  len = end > start ? end - start : 0;
  return len > 0;
}

std::u16string TCommaList::GetItem(int32_t index) const {
  return ToString(index, u"");
}

std::u16string TCommaList::ToString(int32_t index, std::u16string_view def) const {
  int32_t start, len;
  return GetItemPos(index, start, len) ? Text.ToString(start, len) : std::u16string(def);
}

TByteString TCommaList::GetByteString(int32_t index) const {
  int32_t start, len;
  return GetItemPos(index, start, len) ? Text.Copy(start, len) : EmptyStr;
}

int32_t TCommaList::ToInt(int32_t index, int32_t def) const {
  return ReadItem(*this, index, def, &TByteString::ToIntDef);
}

int64_t TCommaList::ToInt64(int32_t index, int64_t def) const {
  return ReadItem(*this, index, def, &TByteString::ToInt64Def);
}

double TCommaList::ToFloat(int32_t index, double def) const {
  return ReadItem(*this, index, def, &TByteString::ToFloatDef);
}

bool TCommaList::ToBool(int32_t index, bool def) const {
  return ReadItem(*this, index, def, &TByteString::ToBoolDef);
}

TCommaList EmptyCommaList() {
  return TCommaList();
}

TCommaList CommaList(const TByteString& s, uint8_t separator) {
  return CommaListEx(s, -1, separator);
}

TCommaList CommaListEx(const TByteString& s, int32_t start, uint8_t separator) {
  TCommaList list;
  list.Text = s;
  const int32_t len = s.GetLen();
  // Without separators the whole text is item 0. This also keeps start + 1 below from passing the
  // end of the text.
  if (start >= len) return list;
  int32_t i = 0;
  if (start >= 0) {
    // The byte at start is taken as a separator whatever its value, and separator bytes before it
    // stay part of item 0.
    list.AddDiv(start);
    i = start + 1;
  }
  const std::span<const uint8_t> bytes = s.Bytes();
  for (; i < len; ++i)
    if (bytes[size_t(i)] == separator) list.AddDiv(i);
  return list;
}

TCommaList StringToCommaList(std::u16string_view s, uint8_t separator) {
  return CommaList(StringToByteString(s), separator);
}

// Scans for the byte range of the item, then builds the new text from what is before it, the value
// and what is after it. Replacing item 1 of 'a,b,c' by 'XY' finds itemStart 2 and itemEnd 3 and
// gives 'a,XY,c', 6 bytes.
bool ReplaceCommaListValue(TByteString& s, int32_t index, const TByteString& value, uint8_t separator) {
  if (index < 0) return false;
  const std::span<const uint8_t> bytes = s.Bytes();
  const int32_t len = s.GetLen();
  int32_t seps = 0;
  // Item 0 starts at 0 without any separator before it; for other items -1 stays until separator
  // index - 1 is met and so marks a text with too few items.
  int32_t itemStart = index == 0 ? 0 : -1;
  int32_t itemEnd = len;
  for (int32_t i = 0; i < len; ++i) {
    if (bytes[size_t(i)] != separator) continue;
    if (seps == index - 1) itemStart = i + 1;
    if (seps == index) {
      itemEnd = i;
      break;
    }
    ++seps;
  }
  // Too few items: the missing ones are added empty.
  const bool append = itemStart < 0;
  // Setting item 3 of 'a' to 'z' finds no separators, so 3 are added and the size is 1 + 3 + 1 for
  // 'a,,,z'. The sum is made in 64 bits so that it cannot wrap before the check against INT32_MAX.
  const int64_t size = append ? int64_t(len) + (index - seps) + value.GetLen()
                              : int64_t(itemStart) + value.GetLen() + (len - itemEnd);
  if (size > INT32_MAX) throw std::bad_alloc();
  TByteStringBuilder b;
  b.SetCapacity(int32_t(size));
  if (append) {
    b.Insert(-1, s);
    b.Allocate(-1, index - seps, separator);
    b.Insert(-1, value);
  } else {
    b.Insert(-1, s, 0, itemStart);
    b.Insert(-1, value);
    b.Insert(-1, s, itemEnd);
  }
  // Assigned only after the new text is complete, so an exception on the way leaves s as it was.
  s = b.Close();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lines

bool FirstLine(std::span<const uint8_t> text, int32_t start, int32_t& len) {
  len = 0;
  // A start equal to the size is refused too, so an empty text has no first line at all, unlike
  // the empty last line that NextLine reports.
  if (start < 0 || size_t(start) >= text.size()) return false;
  len = LineLength(text, start);
  return true;
}

// Expects start and len as the previous call left them, so that their sum is the end of the text
// or a line end. On false both keep their values. For 'a' followed by LF the second line is start
// 2, len 0, and the call after that returns false.
bool NextLine(std::span<const uint8_t> text, int32_t& start, int32_t& len) {
  int64_t p = int64_t(start) + len;
  if (p < 0 || p >= int64_t(text.size())) return false;
  const uint8_t c = text[size_t(p)];
  if (!IsLineEnd(c)) {
    ORV_ASSERT_FAIL("");
    return false;
  }
  ++p;
  // A second line-end byte is swallowed only when it differs from the first, so CR LF LF is one
  // line end followed by an empty line.
  if (p < int64_t(text.size()) && IsLineEnd(text[size_t(p)]) && text[size_t(p)] != c) ++p;
  start = int32_t(p);
  len = LineLength(text, start);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TStringIntern

void TStringIntern::Clear() {
  // Swapping with an empty vector gives the storage back, which clear() need not do.
  std::vector<TInternItem>().swap(Items);
  std::vector<int32_t>().swap(Buckets);
  Count = 0;
}

// Relinks the stored items from nothing, because a changed size changes the mask and with it the
// bucket of an item. Going up by index and linking at the head puts the newest item first in its
// chain, the same order AddHash produces.
void TStringIntern::BuildHash(int32_t n) {
  ORV_ASSERT(n > 0 && (n & (n - 1)) == 0 && n >= GetCount(), "");
  Count = GetCount();
  Items.resize(size_t(n));
  Buckets.assign(size_t(n), 0);
  for (int32_t i = 0; i < Count; ++i) {
    TInternItem& item = Items[size_t(i)];
    // The hash is computed again from the stored string, so the hash given to AddHash must be this
    // same one; otherwise the item would change to another bucket at the next rebuild.
    int32_t& head = Buckets[HashBucket(item.Str.GetUTF8Hash(), uint32_t(n))];
    item.Next = head;
    head = i + 1;
  }
}

// Only grows, by doubling so that the size stays a power of two: asking for 100 with 64 slots
// gives 128.
int32_t TStringIntern::SetCapacity(int32_t n) {
  const int32_t capacity = int32_t(Items.size());
  if (n > capacity) {
    int32_t wanted = capacity > 0 ? capacity : kInternFirstCapacity;
    while (wanted < n) wanted *= 2;
    BuildHash(wanted);
  }
  return int32_t(Buckets.size());
}

// Hands out the slot without linking it into a bucket; AddHash does that once it has the string.
int32_t TStringIntern::AllocItem() {
  const int32_t count = GetCount();
  if (count == int32_t(Items.size())) BuildHash(count == 0 ? kInternFirstCapacity : count * 2);
  return Count++;
}

int32_t TStringIntern::AddHash(const TByteString& s, uint32_t hash) {
  const int32_t i = AllocItem();
  // The references are taken after AllocItem, since a rebuild can move both arrays.
  TInternItem& item = Items[size_t(i)];
  int32_t& head = Buckets[HashBucket(hash, uint32_t(Buckets.size()))];
  item.Str = s;
  item.Next = head;
  // Links hold index + 1, which lets 0 mean the end of a chain and lets a zero-filled Buckets
  // stand for empty ones.
  head = i + 1;
  return i;
}

template <class TEqual>
int32_t TStringIntern::FindInBucket(uint32_t hash, const TEqual& equal) const {
  // A table that has never been filled has no buckets, and a size of 0 gives no usable mask.
  if (Buckets.empty()) return -1;
  for (int32_t i = Buckets[HashBucket(hash, uint32_t(Buckets.size()))]; i != 0; i = Items[size_t(i - 1)].Next)
    if (equal(Items[size_t(i - 1)].Str)) return i - 1;
  return -1;
}

// Adds even when an equal item exists. Look-ups then find the newer one, as it is nearer the head
// of the chain.
int32_t TStringIntern::Add(const TByteString& s, int32_t start, int32_t count) {
  const TByteString part = s.Copy(start, count);
  return AddHash(part, part.GetUTF8Hash());
}

int32_t TStringIntern::AddBytes(std::span<const uint8_t> bytes, int32_t start, int32_t count) {
  const TByteString part = ByteStringCopy(bytes, start, count);
  return AddHash(part, part.GetUTF8Hash());
}

int32_t TStringIntern::AddString(std::u16string_view s, int32_t start, int32_t count) {
  const TByteString part = StringToByteString(s, start, count);
  return AddHash(part, part.GetUTF8Hash());
}

int32_t TStringIntern::IsInterned(const TByteString& s, int32_t start, int32_t count) const {
  return IsInternedHash(s, start, count, s.GetUTF8Hash(start, count));
}

int32_t TStringIntern::IsInternedBytes(std::span<const uint8_t> bytes, int32_t start, int32_t count) const {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  return IsInternedBytesHash(bytes, start, count, GetUTF8Hash(bytes, first, first + count));
}

int32_t TStringIntern::IsInternedString(std::u16string_view s, int32_t start, int32_t count) const {
  return IsInternedStringHash(s, start, count, GetStringHash(s, start, count));
}

int32_t TStringIntern::IsInternedHash(const TByteString& s, int32_t start, int32_t count,
                                      uint32_t hash) const {
  return FindInBucket(hash, [&](const TByteString& item) { return item.IsEqual(s, start, count); });
}

int32_t TStringIntern::IsInternedBytesHash(std::span<const uint8_t> bytes, int32_t start, int32_t count,
                                           uint32_t hash) const {
  // Byte for byte, as for byte strings: texts that only compare equal (the two forms of a character
  // above U+FFFF, malformed bytes) keep their own items.
  return FindInBucket(hash, [&](const TByteString& item) { return item.IsEqualBytes(bytes, start, count); });
}

int32_t TStringIntern::IsInternedStringHash(std::u16string_view s, int32_t start, int32_t count,
                                            uint32_t hash) const {
  // The stored bytes and the UTF-16 range are compared as text, so several items may match; the
  // one added last is returned.
  return FindInBucket(hash,
                      [&](const TByteString& item) { return item.CompareString(s, start, count) == 0; });
}

// The hash is computed once and serves both the search and the insertion. A second call with equal
// bytes finds the item of the first and adds nothing.
TByteString TStringIntern::Intern(const TByteString& s, int32_t start, int32_t count) {
  const uint32_t hash = s.GetUTF8Hash(start, count);
  int32_t i = IsInternedHash(s, start, count, hash);
  if (i < 0) i = AddHash(s.Copy(start, count), hash);
  return Items[size_t(i)].Str;
}

TByteString TStringIntern::InternBytes(std::span<const uint8_t> bytes, int32_t start, int32_t count) {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  // first + count needs the count already cut to the array: with the default INT32_MAX the sum
  // would overflow for a first above 0.
  const uint32_t hash = GetUTF8Hash(bytes, first, first + count);
  int32_t i = IsInternedBytesHash(bytes, first, count, hash);
  if (i < 0) i = AddHash(ByteStringCopy(bytes, first, count), hash);
  return Items[size_t(i)].Str;
}

TByteString TStringIntern::InternString(std::u16string_view s, int32_t start, int32_t count) {
  // The search and the later rebuilds agree only if this hash of the UTF-16 text equals
  // GetUTF8Hash of its converted form.
  const uint32_t hash = GetStringHash(s, start, count);
  int32_t i = IsInternedStringHash(s, start, count, hash);
  if (i < 0) i = AddHash(StringToByteString(s, start, count), hash);
  return Items[size_t(i)].Str;
}

// ---------------------------------------------------------------------------------------------
// TByteStringList

void TByteStringList::Clear() {
  TByteStringArray().swap(Items);
  Count = 0;
}

int32_t TByteStringList::AllocItem() {
  const int32_t count = GetCount();
  // Grows only when each slot is in use: 16 items fill the first array and the 17th doubles it to
  // 32. New slots are empty strings.
  if (size_t(count) == Items.size()) Items.resize(GrownCapacity(Items.size(), size_t(count) + 1));
  Count = count + 1;
  return count;
}

int32_t TByteStringList::Add(const TByteString& s) {
  const int32_t i = AllocItem();
  Items[size_t(i)] = s;
  return i;
}

bool TByteStringList::Insert(int32_t index, const TByteString& s) {
  if (index < 0 || index > GetCount()) return false;
  const int32_t last = AllocItem();
  // Runs from the end downwards, so that each item is moved on before its slot is overwritten.
  for (int32_t i = last; i > index; --i) Items[size_t(i)] = std::move(Items[size_t(i - 1)]);
  Items[size_t(index)] = s;
  return true;
}

TByteString TByteStringList::Delete(int32_t index) {
  const int32_t count = GetCount();
  if (index < 0 || index >= count) return EmptyStr;
  TByteString item = std::move(Items[size_t(index)]);
  for (int32_t i = index; i < count - 1; ++i) Items[size_t(i)] = std::move(Items[size_t(i + 1)]);
  // The slot that falls out of use is emptied, because AllocItem hands slots out again without
  // clearing them.
  Items[size_t(count - 1)] = EmptyStr;
  Count = count - 1;
  return item;
}

// Moves the kept items forward in one pass. From 'a', '', 'b' the item 'b' goes to slot 1, slot 2
// is emptied and the result is 1.
int32_t TByteStringList::Pack() {
  const int32_t count = GetCount();
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (Items[size_t(i)].IsEmpty()) continue;
    // The test avoids moving a string onto itself while nothing has been dropped yet.
    if (kept != i) Items[size_t(kept)] = std::move(Items[size_t(i)]);
    ++kept;
  }
  for (int32_t i = kept; i < count; ++i) Items[size_t(i)] = EmptyStr;
  Count = kept;
  return count - kept;
}

int32_t TByteStringList::IndexOf(const TByteString& s) const {
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i)
    if (Items[size_t(i)].IsEqual(s)) return i;
  return -1;
}

int32_t TByteStringList::ToInt(int32_t index, int32_t def) const {
  return index >= 0 && index < GetCount() ? Items[size_t(index)].ToIntDef(def) : def;
}

double TByteStringList::ToFloat(int32_t index, double def) const {
  return index >= 0 && index < GetCount() ? Items[size_t(index)].ToFloatDef(def) : def;
}

void TByteStringList::SetEmpty(int32_t count) {
  Clear();
  if (count <= 0) return;
  // The array is sized to the capacity and not to the count: 20 items get 32 slots.
  Items.assign(GrownCapacity(0, size_t(count)), EmptyStr);
  Count = count;
}

// ---------------------------------------------------------------------------------------------
// TByteStringListClass

void TByteStringListClass::Dispose() {
  List.Clear();
  TRefObject::Dispose();
}

void TByteStringListClass::SetList(const TByteStringList& list) {
  // The whole array is copied, spare slots included, so the capacity comes along with the items.
  List.Items = list.Items;
  List.Count = list.GetCount();
}

TByteString TByteStringListClass::GetItemDef(int32_t index) const {
  return index >= 0 && index < List.GetCount() ? List.Items[size_t(index)] : EmptyStr;
}

int32_t TByteStringListClass::Add(const TByteString& s) {
  return List.Add(s);
}

bool TByteStringListClass::Insert(int32_t index, const TByteString& s) {
  return List.Insert(index, s);
}

TByteString TByteStringListClass::Delete(int32_t index) {
  return List.Delete(index);
}

int32_t TByteStringListClass::IndexOf(const TByteString& s) const {
  return List.IndexOf(s);
}

int32_t TByteStringListClass::DefCmpFunc(int32_t i, int32_t j) {
  return List.Items[size_t(i)].Compare(List.Items[size_t(j)]);
}

// Neither index is checked here; Sort keeps both inside the list by cutting lo and hi first.
void TByteStringListClass::Exchange(int32_t i, int32_t j) {
  std::swap(List.Items[size_t(i)], List.Items[size_t(j)]);
}

void TByteStringListClass::Sort(TCompareItemsFunc compare, int32_t lo, int32_t hi) {
  if (lo < 0) lo = 0;
  // hi is inclusive. For an empty list it becomes -1, and the next test returns before anything is
  // compared.
  if (hi > List.GetCount() - 1) hi = List.GetCount() - 1;
  if (lo >= hi) return;
  if (!compare) compare = TCompareItemsFunc::Of<&TByteStringListClass::DefCmpFunc>(this);
  // Sorting works on indexes: the compare method receives two positions and must look up the items
  // in this object's list, whose slots Exchange swaps meanwhile.
  QuickSort(SortMethods(compare, TExchangeItemsProc::Of<&TByteStringListClass::Exchange>(this)), lo, hi);
}

// ---------------------------------------------------------------------------------------------
// TPListParser

void TPListParser::AddField(std::u16string_view name, int32_t index) {
  const int32_t position = Names.GetCount();
  if (position > 0) {
    ORV_ASSERT(index > FieldIndex(position - 1), "");
  } else {
    ORV_ASSERT(index >= 0, "");
  }
  Names.Add(StringToByteString(name));
  // While each field's index equals its position no table is needed, and FieldIndex returns the
  // position itself.
  if (Indexes.empty() && index == position) return;
  if (Indexes.size() < Names.Items.size()) {
    const size_t old = Indexes.size();
    Indexes.resize(Names.Items.size());
    // The first field that differs creates the table, and the entries before it must then hold
    // their own positions. Indexes 0, 1, 5 leave it empty twice, then fill it with 0, 1, 2 and so
    // on and set entry 2 to 5.
    for (size_t i = old; i < Indexes.size(); ++i) Indexes[i] = int32_t(i);
  }
  Indexes[size_t(position)] = index;
}

// Walks the text once, with j moving only forward through the declared names. With fields a and b,
// 'b: 7;A: 1' stores 7 in slot 1; then A at position 5 finds no name from b onwards and the result
// is -6.
int32_t TPListParser::Parse(TByteStringList& result, const TByteString& text, uint8_t fieldSeparator,
                            uint8_t recordSeparator) const {
  const int32_t fields = Names.GetCount();
  // One slot per result index. With fields declared out of order the largest index decides, so
  // that every value has a slot.
  int32_t slots = 0;
  for (int32_t j = 0; j < fields; ++j)
    if (FieldIndex(j) + 1 > slots) slots = FieldIndex(j) + 1;
  result.SetEmpty(slots);

  const std::span<const uint8_t> bytes = text.Bytes();
  const int32_t len = text.GetLen();
  int32_t p = 0;
  int32_t j = 0;
  int32_t entries = 0;
  while (p < len) {
    while (p < len && IsControlOrSpace(bytes[size_t(p)])) ++p;
    const int32_t nameStart = p;
    while (p < len && bytes[size_t(p)] != fieldSeparator) ++p;
    // The + 1 keeps an offending name at position 0 apart from the result 0, which means no
    // entries.
    if (p >= len) return -(nameStart + 1);
    int32_t nameEnd = p;
    while (nameEnd > nameStart && IsControlOrSpace(bytes[size_t(nameEnd - 1)])) --nameEnd;
    // The search resumes at the last matched field and not after it, which is what lets a name
    // repeat.
    while (j < fields && Names.Items[size_t(j)].CompareFoldCase(text, nameStart, nameEnd - nameStart) != 0)
      ++j;
    if (j >= fields) return -(nameStart + 1);

    ++p;  // the field separator
    while (p < len && IsControlOrSpace(bytes[size_t(p)])) ++p;
    const int32_t valueStart = p;
    while (p < len && bytes[size_t(p)] != recordSeparator) ++p;
    int32_t valueEnd = p;
    while (valueEnd > valueStart && IsControlOrSpace(bytes[size_t(valueEnd - 1)])) --valueEnd;
    if (p < len) ++p;  // the record separator

    const int32_t slot = FieldIndex(j);
    // An empty value is counted as an entry but not stored, so a repeated name with an empty value
    // keeps the earlier one. A negative slot is possible because AddField stores the index it
    // asserts on.
    if (valueEnd > valueStart && slot >= 0)
      result.Items[size_t(slot)] = text.Copy(valueStart, valueEnd - valueStart);
    ++entries;
  }
  return entries;
}

}  // namespace orv
