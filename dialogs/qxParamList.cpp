/*
 * Keeps named ids in an array and finds them by name, in a plain scan while the list is short and
 * through a chained hash later. The array's size stays a power of two, so that size less one can
 * mask a hash value. Adding an item drops the hash and the next look-up builds it again. The
 * parser walks the UTF-8 bytes of a text once, finds each name through the same look-up and hands
 * its id and value to the callback.
 */
#include "dialogs/qxParamList.h"

#include "foundation/SysObj.h"
#include "foundation/qxByteStringUtils.h"

namespace orv {

namespace {

// Control bytes count as blanks, so tabs and line breaks may stand around names and values; bytes
// of multi-byte characters never do.
bool IsBlank(uint8_t b) {
  return b <= 0x20;
}

}  // namespace

// Items.size() is the capacity and Count the number in use: a fifth item takes the array from 4 to
// 8. The caller must fill in the name before the next look-up, which may hash it.
int32_t TParamInfoList::AllocItem() {
  Hash.clear();
  if (Count >= int32_t(Items.size())) Items.resize(Items.empty() ? 4 : Items.size() * 2);
  ORV_ASSERT(Count < 2 * int32_t(Items.size()), "TParamInfoList: count beyond its capacity");
  Items[size_t(Count)] = TParamInfo{};
  return Count++;
}

// One table does two jobs: First at a hash value heads a chain, Next at an item's own index links
// it on. A name changed in place later is not noticed, as only AllocItem empties the table.
int32_t TParamInfoList::GetHash() {
  if (!Hash.empty()) return int32_t(Hash.size()) - 1;
  if (Count < 6) return -1;
  const int32_t slots = int32_t(Items.size());
  ORV_ASSERT((slots & (slots - 1)) == 0, "TParamInfoList: capacity is not a power of two");
  Hash.assign(size_t(slots), THashSlot{});
  const uint32_t mask = uint32_t(slots - 1);
  // Chained newest first; a look-up compares names, so the order in a chain does not matter.
  for (int32_t i = 0; i < Count; ++i) {
    const uint32_t h = Items[size_t(i)].Name.GetUTF8HashFoldCase() & mask;
    Hash[size_t(i)].Next = Hash[h].First;
    Hash[h].First = i + 1;
  }
  return int32_t(mask);
}

int32_t TParamInfoList::IndexOfEx(const TByteString& text, int32_t start, int32_t length) {
  const std::span<const uint8_t> bytes = text.Bytes();
  const int32_t n = int32_t(bytes.size());
  // Testing the length against n - start, not start + length against n, keeps a huge length from
  // overflowing.
  if (start < 0 || length < 0 || start > n || length > n - start) return -1;
  const int32_t end = start + length;
  auto matches = [&](int32_t i) {
    const std::span<const uint8_t> name = Items[size_t(i)].Name.Bytes();
    return CompareUTF8BytesFoldCase(name, bytes, 0, int32_t(name.size()), start, end) == 0;
  };
  const int32_t mask = GetHash();
  if (mask < 0) {
    for (int32_t i = 0; i < Count; ++i)
      if (matches(i)) return i;
    return -1;
  }
  const uint32_t h = GetUTF8HashFoldCase(bytes, start, end) & uint32_t(mask);
  for (int32_t k = Hash[h].First; k != 0; k = Hash[size_t(k - 1)].Next)
    if (matches(k - 1)) return k - 1;
  return -1;
}

int32_t TParamInfoList::IndexOf(std::u16string_view name, int32_t start, int32_t length) {
  const TByteString bytes = StringToByteString(name, start, length);
  return IndexOfEx(bytes, 0, bytes.GetLen());
}

int32_t TParamInfoList::ParamIndex(std::u16string_view name) {
  const int32_t i = IndexOf(name, 1, int32_t(name.size()));
  return i >= 0 ? Items[size_t(i)].ID : -1;
}

bool TParamInfoList::ParseParamStringEx(const TByteString& text, const TSetParamFunc& setFunc) {
  const std::span<const uint8_t> s = text.Bytes();
  const int32_t n = int32_t(s.size());
  bool result = true;
  int32_t p = 0;
  for (;;) {
    while (p < n && IsBlank(s[size_t(p)])) ++p;
    if (p >= n) break;
    // The result is false while an item is under way and true again once it is taken, so any break
    // in between reports failure. Items taken before it stay taken: "a: 1; b" sets a, then answers
    // false.
    result = false;
    const int32_t nameStart = p;
    while (p < n && !IsBlank(s[size_t(p)]) && s[size_t(p)] != ':' && s[size_t(p)] != ';') ++p;
    if (p == nameStart || p >= n) break;
    const int32_t nameEnd = p;
    while (p < n && IsBlank(s[size_t(p)])) ++p;
    if (p >= n || s[size_t(p)] != ':') break;
    ++p;
    const int32_t index = IndexOfEx(text, nameStart, nameEnd - nameStart);
    if (index < 0) break;
    const int32_t id = Items[size_t(index)].ID;
    while (p < n && IsBlank(s[size_t(p)])) ++p;
    if (p >= n) break;
    const int32_t valueStart = p;
    while (p < n && s[size_t(p)] != ';') ++p;
    int32_t valueEnd = p;
    while (valueEnd > valueStart && IsBlank(s[size_t(valueEnd - 1)])) --valueEnd;
    if (valueEnd == valueStart) break;
    if (!setFunc || !setFunc(id, text.Copy(valueStart, valueEnd - valueStart, true))) break;
    result = true;
    if (p >= n) break;
    ++p;  // the ";"
  }
  return result;
}

bool TParamInfoList::ParseParamString(std::u16string_view text, const TSetParamFunc& setFunc) {
  return ParseParamStringEx(StringToByteString(text), setFunc);
}

int32_t AddParamInfo(TParamInfoList& list, std::u16string_view name, int32_t id) {
  const int32_t i = list.AllocItem();
  list.Items[size_t(i)].Name = StringToByteString(name);
  list.Items[size_t(i)].ID = id;
  return i;
}

void CopyParamList(TParamInfoList& dest, TParamInfoList& source) {
  // Done before the copy so that dest receives the finished table along with the items.
  source.GetHash();
  dest = source;
}

}  // namespace orv
