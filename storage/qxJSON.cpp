#include "storage/qxJSON.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "foundation/qxUnits.h"

namespace orv {

namespace {

// How much of a tree is made or released under one hold of the live-object list's lock: about a
// millisecond's work each, the longest other threads that make or release objects then wait.
constexpr int32_t kHeldParseBytes = 128 * 1024;
constexpr int32_t kHeldReleases = 8192;

struct TLiterals {
  TByteString Null{"null"};
  TByteString False{"false"};
  TByteString True{"true"};
};

// Built once, at unit start or by the first writer, whichever comes first.
const TLiterals& Literals() {
  static const TLiterals literals;
  return literals;
}

constexpr char kSpaces[] = "                                                                ";
constexpr int32_t kSpaceRun = sizeof kSpaces - 1;

// The letter written after a backslash for a control byte, 0 where the byte itself follows.
constexpr uint8_t kEscapeLetters[32] = {'0', 0, 0, 0, 0, 0, 0, 'a', 'b', 't', 'n', 'v', 'f', 'r', 0, 0,
                                        0,   0, 0, 0, 0, 0, 0, 0,   0,   0,   0,   'e', 0,   0,   0, 0};

bool NeedsEscape(uint8_t c) {
  return c < 32 || c == '"' || c == '\\';
}

// Walks the parts of a dot-separated path, skipping empty ones; visit returns false to stop.
template <class F>
bool ForEachPathPart(std::u16string_view path, F&& visit) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'.', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start && !visit(path.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

// The value of integer text, or of number text that holds a whole value within [lo, hi].
bool WholeNumber(const TByteString& text, int64_t& value) {
  const int64_t a = text.ToInt64Def(0);
  if (a == text.ToInt64Def(1)) {
    value = a;
    return true;
  }
  const double d = text.ToFloatDef(NAN);
  // 2^63 itself is out of range; every double below it converts exactly.
  if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
    return false;
  value = int64_t(d);
  return true;
}

// Brings a number text into the spelling of JSON with the digits as written: no "+", no leading
// zeros, no trailing zeros of the fraction, no bare point, a zero before a leading point. False, with
// the text as it was, when it is no number of the reader's grammar.
bool NormalizeNumber(TByteString& text) {
  const std::span<const uint8_t> b = text.Bytes();
  const size_t n = b.size();
  auto digit = [&](size_t i) { return i < n && b[i] >= '0' && b[i] <= '9'; };
  size_t i = 0;
  if (i < n && (b[i] == '+' || b[i] == '-')) ++i;
  const size_t intStart = i;
  while (digit(i)) ++i;
  size_t intFirst = intStart;
  while (intFirst < i && b[intFirst] == '0') ++intFirst;
  const size_t intEnd = i;
  size_t fracStart = i, fracEnd = i;
  if (i < n && b[i] == '.') {
    fracStart = ++i;
    while (digit(i)) ++i;
    fracEnd = i;
  }
  if (intEnd == intStart && fracEnd == fracStart) return false;
  const size_t expStart = i;
  if (i < n && (b[i] == 'e' || b[i] == 'E')) {
    ++i;
    if (i < n && (b[i] == '+' || b[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i != n) return false;
  // Most numbers are written as JSON spells them: they keep the bytes they came with, and no text is
  // put together for them.
  const bool plain = b[0] != '+' && (intFirst == intEnd ? intEnd - intStart == 1 : intFirst == intStart) &&
                     (fracStart == intEnd || (fracEnd > fracStart && b[fracEnd - 1] != '0'));
  if (plain) return true;
  std::string out;
  if (b[0] == '-') out += '-';
  if (intFirst == intEnd)
    out += '0';
  else
    out.append(reinterpret_cast<const char*>(b.data()) + intFirst, intEnd - intFirst);
  while (fracEnd > fracStart && b[fracEnd - 1] == '0') --fracEnd;
  if (fracEnd > fracStart) {
    out += '.';
    out.append(reinterpret_cast<const char*>(b.data()) + fracStart, fracEnd - fracStart);
  }
  out.append(reinterpret_cast<const char*>(b.data()) + expStart, n - expStart);
  text = TByteString(out);
  return true;
}

TRef<TJSONItem> NumberNode(TByteString text, TJSONItemTip tip) {
  if (NormalizeNumber(text)) return New<TJSONValue>(std::move(text), tip);
  // Not a number the reader would give: the nearest value that is one.
  if (tip == jit_Int) return JSONInt64(text.ToInt64());
  return JSONFloat(text.ToFloat(), 8);
}

void StartJSON() {
  Literals();
}

TUnitRegistration JSONUnit(uo_qxJSON, "qxJSON", StartJSON, nullptr);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TJSONItem

void TJSONItem::Dispose() {
  if (FParent) {
    if (TJSONList::GetItem(FParent, FIndex) == this) {
      FParent->TakeOut(FIndex);
    } else {
      ORV_ASSERT_FAIL("Invalid Item at JSONList");
      FParent = nullptr;
    }
  }
  TRefObject::Dispose();
}

TJSONList* TJSONItem::GetItems() {
  return nullptr;
}

TJSONItemTip TJSONItem::GetTip() {
  return jit_Null;
}

TRef<TJSONItem> TJSONItem::CloneInt() {
  return JSONNull();
}

TByteString TJSONItem::_GetValue(TJSONItem* item) {
  return item ? item->FValue : TByteString();
}

TJSONList* TJSONItem::_GetItems(TJSONItem* item) {
  return item ? item->GetItems() : nullptr;
}

TJSONItemTip TJSONItem::_GetTip(TJSONItem* item) {
  return item ? item->GetTip() : jit_Null;
}

TByteString TJSONItem::GetID(TJSONItem* item) {
  return item && item->FParent ? item->FParent->GetID(item->FIndex) : TByteString();
}

std::u16string TJSONItem::GetKey(TJSONItem* item) {
  return GetID(item).ToString();
}

std::u16string TJSONItem::ToString(TJSONItem* item) {
  return _GetValue(item).ToString();
}

int32_t TJSONItem::ToInt(TJSONItem* item, int32_t def) {
  int64_t value;
  if (!WholeNumber(_GetValue(item), value) || value < INT32_MIN || value > int64_t(UINT32_MAX)) return def;
  return int32_t(uint32_t(value));
}

int64_t TJSONItem::ToInt64(TJSONItem* item, int64_t def) {
  int64_t value;
  return WholeNumber(_GetValue(item), value) ? value : def;
}

double TJSONItem::ToFloat(TJSONItem* item, double def) {
  return _GetValue(item).ToFloatDef(def);
}

bool TJSONItem::ToBool(TJSONItem* item, bool def) {
  return _GetValue(item).ToBoolDef(def);
}

bool TJSONItem::IsArray(TJSONItem* item) {
  const TJSONItemTip tip = _GetTip(item);
  return tip == jit_Array || (tip == jit_Object && TJSONList::GetCount(_GetItems(item)) == 0);
}

bool TJSONItem::IsObject(TJSONItem* item) {
  const TJSONItemTip tip = _GetTip(item);
  return tip == jit_Object || (tip == jit_Array && TJSONList::GetCount(_GetItems(item)) == 0);
}

TJSONItem* TJSONItem::FindID(TJSONItem* item, const TByteString& key) {
  TJSONList* list = _GetItems(item);
  if (!list || key.IsEmpty()) return nullptr;
  return list->GetItem(list->IndexOfID(key));
}

TJSONItem* TJSONItem::Find(TJSONItem* item, std::u16string_view path) {
  TJSONItem* node = item;
  ForEachPathPart(path, [&](std::u16string_view part) {
    node = FindID(node, StringToByteString(part));
    return node != nullptr;
  });
  return node;
}

TJSONItem* TJSONItem::GetObject(TJSONItem* item, std::u16string_view path) {
  if (!_GetItems(item)) return nullptr;
  TJSONItem* node = item;
  ForEachPathPart(path, [&](std::u16string_view part) {
    const TByteString key = StringToByteString(part);
    TJSONList* list = node->GetItems();
    const int32_t index = list->IndexOfID(key);
    TJSONItem* child = list->GetItem(index);
    if (child && child->GetItems()) {
      node = child;
      return true;
    }
    if (child) list->RemoveItem(index);  // released as the result goes
    TRef<TJSONObject> container = JSONObject();
    node = container.Get();
    list->AddID(key, std::move(container));
    return true;
  });
  return node;
}

TJSONItem* TJSONItem::SetValue(TJSONItem* item, std::u16string_view path, TRef<TJSONItem> value) {
  std::u16string last(path);
  TJSONList* list = _GetItems(ParseJSONPath(item, last));
  // A scalar holds nothing: the value is given up as when the path leads nowhere.
  if (!list || last.empty()) return nullptr;
  TJSONItem* stored = value.Get();
  return list->Add(last, std::move(value)) >= 0 ? stored : nullptr;
}

TRef<TJSONItem> TJSONItem::Remove(TJSONItem* item) {
  if (!item) return nullptr;
  TJSONList* list = item->FParent;
  if (!list) return TRef<TJSONItem>(item);
  if (list->GetItem(item->FIndex) != item) {
    ORV_ASSERT_FAIL("Invalid Item at JSONList");
    return TRef<TJSONItem>(item);
  }
  return TRef<TJSONItem>::Adopt(list->TakeOut(item->FIndex));
}

TRef<TJSONItem> TJSONItem::Clone(TJSONItem* item) {
  return item ? item->CloneInt() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TJSONValue

TJSONValue::TJSONValue(TByteString text, TJSONItemTip tip) : FTip(tip) {
  FValue = std::move(text);
}

TJSONItemTip TJSONValue::GetTip() {
  return FTip;
}

TRef<TJSONItem> TJSONValue::CloneInt() {
  return New<TJSONValue>(FValue, FTip);
}

// ---------------------------------------------------------------------------------------------
// TJSONObject

TJSONObject::TJSONObject() : FList(New<TJSONList>(this).Detach()) {}

void TJSONObject::Dispose() {
  FreeAndNil(FList);
  TJSONItem::Dispose();
}

TJSONList* TJSONObject::GetItems() {
  return FList;
}

TJSONItemTip TJSONObject::GetTip() {
  return FList && FList->KeyCount() > 0 ? jit_Object : jit_Array;
}

TRef<TJSONItem> TJSONObject::CloneInt() {
  TRef<TJSONObject> copy = JSONObject();
  copy->Assign(this);
  return copy;
}

void TJSONObject::Assign(TJSONObject* target, TJSONItem* source) {
  if (!target || source == target) return;
  TRef<TJSONItem> keep(source);  // emptying the target may release the tree the source stands in
  TJSONList::Clear(target->FList);
  // Each pending pair copies the items of one source container into its copy; nested containers are
  // queued instead of copied by recursion.
  std::vector<std::pair<TJSONItem*, TJSONList*>> pending{{source, target->FList}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    const bool keyed = IsObject(from);
    if (!keyed && !IsArray(from)) continue;
    TJSONList* items = _GetItems(from);
    const int32_t count = TJSONList::GetCount(items);
    for (int32_t i = 0; i < count; ++i) {
      TJSONItem* child = items->GetItem(i);
      TRef<TJSONItem> copy;
      if (_GetItems(child)) {
        TRef<TJSONObject> container = JSONObject();
        pending.emplace_back(child, container->GetItems());
        copy = std::move(container);
      } else {
        copy = child ? child->CloneInt() : JSONNull();
      }
      if (keyed)
        to->AddID(items->GetID(i), std::move(copy));
      else
        to->AddItem(std::move(copy));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TJSONList

TJSONList::TJSONList(TJSONItem* owner) : FOwner(owner) {}

void TJSONList::Dispose() {
  Clear();
  TRefObject::Dispose();
}

int32_t TJSONList::GetCount(const TJSONList* list) {
  return list ? list->FCount : 0;
}

TJSONItem* TJSONList::GetItem(const TJSONList* list, int32_t index) {
  if (!list || index < 0 || index >= list->FCount) return nullptr;
  return list->FItems[size_t(index)];
}

TByteString TJSONList::GetID(const TJSONList* list, int32_t index) {
  if (!list || index < 0 || index >= list->FKeys.GetCount()) return TByteString();
  return list->FKeys.Ids[size_t(index)];
}

std::u16string TJSONList::GetKey(const TJSONList* list, int32_t index) {
  return GetID(list, index).ToString();
}

int32_t TJSONList::IndexOf(TJSONList* list, std::u16string_view key) {
  return key.empty() ? -1 : IndexOfID(list, StringToByteString(key));
}

int32_t TJSONList::IndexOfID(TJSONList* list, const TByteString& key) {
  if (!list || key.IsEmpty()) return -1;
  return list->FKeys.Find(key, JSON_IGNORECASE, false);
}

int32_t TJSONList::IndexOfIDToAdd(const TByteString& key) {
  constexpr int32_t kScannedKeys = 16;
  const int32_t count = FKeys.GetCount();
  if (key.IsEmpty()) return -1;
  if (JSON_IGNORECASE || !FKeys.Hash.empty() || count > kScannedKeys) return IndexOfID(key);
  // Of equal keys the one added last counts, as in the hashed look-up. A reader's keys mostly share
  // their arrays or differ in length, so the bytes are seldom compared.
  const uint8_t* bytes = key.Data.data();
  const size_t len = key.Data.size();
  for (int32_t i = count - 1; i >= 0; --i) {
    const TByteString& id = FKeys.Ids[size_t(i)];
    if (id.Data == key.Data) return i;
    if (id.Data.size() == len && SameBytes(id.Data.data(), bytes, len)) return i;
  }
  return -1;
}

int32_t TJSONList::AllocItem(TJSONList* list) {
  if (!list) return -1;
  if (size_t(list->FCount) >= list->FItems.size()) {
    if (list->FCount >= INT32_MAX / 2) throw std::bad_alloc();
    list->FItems.resize(std::max<size_t>(8, size_t(list->FCount) * 2), nullptr);
  }
  list->FItems[size_t(list->FCount)] = nullptr;
  return list->FCount++;
}

bool TJSONList::MayHold(TJSONItem* item, const char* operation) const {
  // Only the owner or a container with items can hold this list; the common ways of building a
  // tree (adding an empty container, then filling it) thus never walk up.
  const TJSONList* items = item->GetItems();
  if (!items || (item != FOwner && items->FCount == 0)) return true;
  for (TJSONItem* node = FOwner; node; node = node->FParent ? node->FParent->FOwner : nullptr) {
    if (node == item) {
      ORV_ASSERT_FAIL(std::string(operation) + ": Item holds the List");
      return false;
    }
  }
  return true;
}

void TJSONList::LeaveList(TJSONItem* item) {
  if (TJSONList* former = item->FParent) {
    former->TakeOut(item->FIndex);
    Free(item);  // the former list's reference; the caller's keeps the item alive
  }
}

void TJSONList::Place(int32_t index, TJSONItem* item) {
  FItems[size_t(index)] = item;
  item->FParent = this;
  item->FIndex = index;
}

bool TJSONList::InsertItem(TJSONList* list, int32_t index, TRef<TJSONItem> item) {
  if (!list) return false;
  if (!item) {
    ORV_ASSERT_FAIL("TJSONList.InsertItem: Item not Assigned");
    return false;
  }
  if (index < 0 || index > list->FCount || !list->MayHold(item.Get(), "TJSONList.InsertItem")) return false;
  const bool wasHere = item->FParent == list;
  LeaveList(item.Get());
  if (wasHere && index > list->FCount) index = list->FCount;
  const int32_t last = list->AllocItem();
  for (int32_t i = last; i > index; --i) list->Place(i, list->FItems[size_t(i - 1)]);
  list->Place(index, item.Detach());
  if (index < list->FKeys.GetCount()) list->FKeys.Insert(index, TByteString());
  return true;
}

int32_t TJSONList::AddItem(TJSONList* list, TRef<TJSONItem> item) {
  if (!list) return -1;
  if (!item) {
    ORV_ASSERT_FAIL("TJSONList.AddItem: Item not Assigned");
    return -1;
  }
  const int32_t count = list->FCount - (item->FParent == list ? 1 : 0);
  return InsertItem(list, count, std::move(item)) ? count : -1;
}

int32_t TJSONList::AddID(TJSONList* list, const TByteString& key, TRef<TJSONItem> item) {
  if (!list) return -1;
  if (!item) {
    ORV_ASSERT_FAIL("TJSONList.Add{ID}: Item not Assigned");
    const int32_t index = list->IndexOfID(key);
    if (index >= 0) list->RemoveItem(index);  // released as the result goes
    return index;
  }
  if (!list->MayHold(item.Get(), "TJSONList.Add{ID}")) return -1;
  LeaveList(item.Get());
  return list->Store(key, item.Detach());
}

int32_t TJSONList::Store(TByteString key, TJSONItem* item) {
  int32_t index = IndexOfIDToAdd(key);
  if (index >= 0) {
    TJSONItem* former = FItems[size_t(index)];
    former->FParent = nullptr;
    Place(index, item);
    std::vector<TJSONItem*> doomed{former};
    ReleaseNodes(doomed);
    return index;
  }
  index = AllocItem();
  Place(index, item);
  if (!key.IsEmpty()) {
    while (FKeys.GetCount() < index) FKeys.Add(TByteString());
    FKeys.Add(std::move(key));
  }
  return index;
}

int32_t TJSONList::Add(TJSONList* list, std::u16string_view key, TRef<TJSONItem> item) {
  return AddID(list, StringToByteString(key), std::move(item));
}

TJSONItem* TJSONList::TakeOut(int32_t index) {
  TJSONItem* item = FItems[size_t(index)];
  item->FParent = nullptr;
  item->FIndex = 0;
  if (index < FKeys.GetCount()) {
    FKeys.Delete(index);
    // Keys end with the last keyed item, so that a container whose keyed items are all gone is an
    // array again.
    while (FKeys.GetCount() > 0 && FKeys.Ids[size_t(FKeys.GetCount() - 1)].IsEmpty())
      FKeys.Delete(FKeys.GetCount() - 1);
  }
  for (int32_t i = index + 1; i < FCount; ++i) Place(i - 1, FItems[size_t(i)]);
  --FCount;
  FItems[size_t(FCount)] = nullptr;
  return item;
}

TRef<TJSONItem> TJSONList::RemoveItem(TJSONList* list, int32_t index) {
  if (!GetItem(list, index)) return nullptr;
  return TRef<TJSONItem>::Adopt(list->TakeOut(index));
}

bool TJSONList::Delete(TJSONList* list, std::u16string_view key) {
  const int32_t index = IndexOf(list, key);
  if (index < 0) return false;
  std::vector<TJSONItem*> doomed{list->TakeOut(index)};
  ReleaseNodes(doomed);
  return true;
}

void TJSONList::DetachAll(std::vector<TJSONItem*>& doomed) {
  std::vector<TJSONItem*, TObjectArrayAllocator<TJSONItem*>> items;
  items.swap(FItems);
  const int32_t count = FCount;
  FCount = 0;
  FKeys.Clear();
  for (int32_t i = 0; i < count; ++i) {
    if (TJSONItem* item = items[size_t(i)]) {
      item->FParent = nullptr;
      item->FIndex = 0;
      doomed.push_back(item);
    }
  }
}

void TJSONList::ReleaseNodes(std::vector<TJSONItem*>& doomed) {
  if (doomed.empty()) return;
  // The first nodes leave the live-object list under one hold of its lock (a small tree all of
  // them); a larger tree's rest takes the lock node by node, so that other threads are not kept
  // waiting for the whole release.
  TObjectListHold hold;
  int32_t held = 0;
  // A node that dies with this release has its items taken out first and queued here, so a deep tree
  // goes without recursion; a node that someone else still holds keeps its subtree.
  while (!doomed.empty()) {
    TJSONItem* node = doomed.back();
    doomed.pop_back();
    if (node->RefCount() == 1)
      if (TJSONList* list = node->GetItems()) list->DetachAll(doomed);
    Free(node);
    if (++held == kHeldReleases) hold.Release();
  }
}

void TJSONList::Clear(TJSONList* list) {
  if (!list) return;
  std::vector<TJSONItem*> doomed;
  list->DetachAll(doomed);
  ReleaseNodes(doomed);
}

// ---------------------------------------------------------------------------------------------
// Factories and paths

TRef<TJSONItem> JSONNull() {
  return New<TJSONItem>();
}

TRef<TJSONValue> JSONBool(bool b) {
  return New<TJSONValue>(JSONBoolText(b), jit_Bool);
}

TRef<TJSONValue> JSONString(std::u16string_view s) {
  return New<TJSONValue>(StringToByteString(s), jit_String);
}

TRef<TJSONValue> JSONValue(const TByteString& text, TJSONItemTip tip) {
  return New<TJSONValue>(text, tip);
}

TRef<TJSONValue> JSONInt(int32_t n) {
  return New<TJSONValue>(IntToByteString(n), jit_Int);
}

TRef<TJSONValue> JSONInt64(int64_t n) {
  return New<TJSONValue>(Int64ToByteString(n), jit_Int);
}

TRef<TJSONValue> JSONFloat(double x, int32_t decimals) {
  return New<TJSONValue>(FloatToByteString(x, decimals), jit_Float);
}

TRef<TJSONObject> JSONArray() {
  return New<TJSONObject>();
}

TRef<TJSONObject> JSONObject() {
  return New<TJSONObject>();
}

TJSONItem* ParseJSONPath(TJSONItem* item, std::u16string& path) {
  const size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos) return item;
  TJSONItem* container = TJSONItem::GetObject(item, std::u16string_view(path).substr(0, dot));
  path.erase(0, dot + 1);
  return container;
}

// ---------------------------------------------------------------------------------------------
// TJSONWriter

void TJSONWriter::Init(TJSONWriteOptions options, TStream* stream, int32_t bufferSize) {
  Literals();
  Buffer.clear();
  if (stream && bufferSize > 0) Buffer.resize(size_t(bufferSize));
  Stream = stream;
  Options = options;
  Used = 0;
  Level = 0;
}

void TJSONWriter::AddBytes(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  if (bytes.size() > size_t(INT32_MAX)) throw std::bad_alloc();
  if (Buffer.empty()) Buffer.resize(std::max<size_t>(64, bytes.size()));
  size_t done = 0;
  while (done < bytes.size()) {
    if (size_t(Used) == Buffer.size()) {
      if (Stream) {
        Flush();
      } else {
        // The collected text must stay within the 32-bit count.
        if (Buffer.size() > size_t(INT32_MAX) / 2) throw std::bad_alloc();
        Buffer.resize(Buffer.size() * 2);
      }
    }
    const int64_t piece = std::min<int64_t>(int64_t(Buffer.size()) - Used, int64_t(bytes.size() - done));
    if (piece < 0) {
      ORV_ASSERT_FAIL("");
      return;
    }
    std::memcpy(Buffer.data() + Used, bytes.data() + done, size_t(piece));
    Used += int32_t(piece);
    done += size_t(piece);
  }
}

void TJSONWriter::AddByte(uint8_t b) {
  if (size_t(Used) < Buffer.size())
    Buffer[size_t(Used++)] = b;
  else
    AddBytes({&b, 1});
}

void TJSONWriter::Add(const TByteString& text) {
  AddBytes(text.Bytes());
}

void TJSONWriter::AddSpaces() {
  if (!(Options & jwo_Multiline) || Level <= 0) return;
  const auto* spaces = reinterpret_cast<const uint8_t*>(kSpaces);
  for (int64_t left = int64_t(Level) * 2; left > 0; left -= kSpaceRun)
    AddBytes({spaces, size_t(std::min<int64_t>(left, kSpaceRun))});
}

void TJSONWriter::Flush() {
  if (!Stream || Used <= 0) return;
  const int32_t count = Used;
  Used = 0;
  if (Stream->Write(Buffer, 0, count) != count) throw EStreamWriteError();
}

void TJSONWriter::AddEscaped(const TByteString& text) {
  const std::span<const uint8_t> bytes = text.Bytes();
  size_t run = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t c = bytes[i];
    if (!NeedsEscape(c)) continue;
    AddBytes(bytes.subspan(run, i - run));
    AddByte('\\');
    AddByte(c < 32 && kEscapeLetters[c] ? kEscapeLetters[c] : c);
    run = i + 1;
  }
  AddBytes(bytes.subspan(run));
}

void TJSONWriter::WriteKey(const TByteString& key) {
  // A key the reader would not take back as a bare word keeps its quotation marks.
  if ((Options & jwo_NoQuotesIdents) && IsJSONIdent(key)) {
    Add(key);
    return;
  }
  AddByte('"');
  AddEscaped(key);
  AddByte('"');
}

bool TJSONWriter::WriteNode(TJSONItem* item, std::vector<TOpenList>& open) {
  const TJSONItemTip tip = TJSONItem::_GetTip(item);
  switch (tip) {
    case jit_Null:
      Add(Literals().Null);
      return true;
    case jit_Bool:
      Add(TJSONItem::ToBool(item, false) ? Literals().True : Literals().False);
      return true;
    case jit_String:
      AddByte('"');
      AddEscaped(TJSONItem::_GetValue(item));
      AddByte('"');
      return true;
    case jit_Int:
    case jit_Float:
      Add(TJSONItem::_GetValue(item));
      return true;
    case jit_Array:
    case jit_Object: {
      TJSONList* list = TJSONItem::_GetItems(item);
      if (TJSONList::GetCount(list) == 0) {
        AddByte('{');
        AddByte('}');
        return true;
      }
      AddByte(tip == jit_Object ? '{' : '[');
      ++Level;
      if (Options & jwo_Multiline) AddByte('\n');
      open.push_back({list, 0, tip == jit_Object});
      return true;
    }
  }
  return false;
}

bool TJSONWriter::Write(TJSONItem* item) {
  // Open containers are kept here rather than on the machine stack, so any depth can be written.
  const int32_t level = Level;
  std::vector<TOpenList> open;
  bool ok = WriteNode(item, open);
  while (ok && !open.empty()) {
    TOpenList& top = open.back();
    if (top.Next >= top.List->GetCount()) {
      if (Options & jwo_Multiline) AddByte('\n');
      --Level;
      AddSpaces();
      AddByte(top.IsObject ? '}' : ']');
      open.pop_back();
      continue;
    }
    if (top.Next > 0) {
      AddByte(',');
      if (Options & jwo_Multiline) AddByte('\n');
    }
    AddSpaces();
    const int32_t index = top.Next++;
    if (top.IsObject) {
      WriteKey(top.List->GetID(index));
      AddByte(':');
    }
    ok = WriteNode(top.List->GetItem(index), open);
  }
  if (!ok) Level = level;
  return ok;
}

int32_t TJSONWriter::GetBufBytes(std::span<uint8_t> buffer, int32_t length) const {
  const int32_t count =
      std::max(0, std::min({length, Used, int32_t(std::min<size_t>(buffer.size(), INT32_MAX))}));
  if (count > 0) std::memcpy(buffer.data(), Buffer.data(), size_t(count));
  return count;
}

TByteString TJSONWriter::GetByteString() const {
  return ByteStringCopy(Buffer, 0, Used);
}

TStream* TJSONWriter::CloseStream() {
  Flush();
  return std::exchange(Stream, nullptr);
}

// ---------------------------------------------------------------------------------------------
// TJSONBuilder

void TJSONBuilder::Dispose() {
  Clear();
  TCustomJSONBuilder::Dispose();
}

int32_t TJSONBuilder::NewList(TByteString key, bool) {
  if (FDepth == 0 && FRoot) ORV_ASSERT_FAIL("Duplicate JSON List Item");
  TRef<TJSONObject> container = JSONObject();
  TJSONList* items = container->GetItems();
  // A node made here stands in no list and holds nothing yet: what AddID checks first cannot apply.
  if (FCurrent)
    FCurrent->Store(std::move(key), container.Detach());
  else if (!FRoot)
    FRoot = container.Detach();
  else
    FStray = std::move(container);
  FCurrent = items;
  return FDepth++;
}

void TJSONBuilder::EndList() {
  ORV_ASSERT(FDepth >= 1, "");
  ORV_ASSERT(FCurrent, "");
  if (FDepth < 1 || !FCurrent) return;
  TJSONItem* owner = FCurrent->Owner();
  FCurrent = owner ? owner->Parent() : nullptr;
  if (--FDepth == 0) FStray = nullptr;
}

void TJSONBuilder::NewValue(TByteString key, TByteString text, TJSONValueTip tip) {
  if (FDepth == 0 && FRoot) ORV_ASSERT_FAIL("Duplicate JSON Item");
  TRef<TJSONItem> node;
  switch (tip) {
    case jvt_Null:
      node = JSONNull();
      break;
    case jvt_Bool:
      node = JSONBool(text.ToBool());
      break;
    case jvt_String:
      node = New<TJSONValue>(std::move(text), jit_String);
      break;
    case jvt_Int:
      node = NumberNode(std::move(text), jit_Int);
      break;
    case jvt_Float:
      node = NumberNode(std::move(text), jit_Float);
      break;
    default:
      ORV_ASSERT_FAIL("");
      return;
  }
  if (FCurrent)
    FCurrent->Store(std::move(key), node.Detach());
  else if (!FRoot)
    FRoot = node.Detach();
}

void TJSONBuilder::Clear() {
  FCurrent = nullptr;
  FDepth = 0;
  FStray = nullptr;
  Free(std::exchange(FRoot, nullptr));
}

TRef<TJSONItem> TJSONBuilder::TakeRoot() {
  return TRef<TJSONItem>::Adopt(std::exchange(FRoot, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Entry points

bool JSONItemToStream(TStream* stream, TJSONItem* item, TJSONWriteOptions options) {
  if (!stream) return false;
  TJSONWriter writer;
  writer.Init(options, stream, 4096);
  const bool ok = writer.Write(item);
  writer.CloseStream();
  return ok;
}

bool JSONItemToFile(const std::u16string& fileName, TJSONItem* item, TJSONWriteOptions options) {
  TRef<TStream> stream = WriteFile(fileName, true);
  if (!stream) return false;
  return JSONItemToStream(stream.Get(), item, options);
}

TByteString JSONItemToText(TJSONItem* item, TJSONWriteOptions options) {
  if (!item) return TByteString();
  TJSONWriter writer;
  writer.Init(options, nullptr, 0);
  if (!writer.Write(item)) return TByteString();
  return writer.GetByteString();
}

std::string JSONItemToCompactStr(TJSONItem* item) {
  const TByteString text = JSONItemToText(item, jwo_NoQuotesIdents);
  return std::string(reinterpret_cast<const char*>(text.Bytes().data()), text.Bytes().size());
}

TRef<TJSONItem> ParseJSON(const TByteString& text) {
  if (text.IsEmpty()) return nullptr;
  TJSONParser parser;
  parser.SetText(text);
  // A short text's tree, and the builder that makes it, are made under one hold of the live-object
  // list's lock (the plain builder takes no other lock); a long one takes the lock object by object,
  // so that other threads are not kept waiting for the whole parse. The builder goes before the hold.
  std::optional<TObjectListHold> hold;
  if (text.GetLen() <= kHeldParseBytes) hold.emplace();
  TRef<TJSONBuilder> builder = New<TJSONBuilder>();
  bool ok;
  try {
    ok = parser.Parse(builder.Get());
  } catch (...) {
    // A parse that raises (no memory for the tree) answers as text that does not parse: nil.
    ok = false;
  }
  if (!ok) {
    builder->Clear();
    return nullptr;
  }
  return builder->TakeRoot();
}

TRef<TJSONItem> ParseJSONStr(std::string_view s) {
  if (s.empty()) return nullptr;
  return ParseJSON(TByteString(s));
}

TRef<TJSONItem> ReadJSONFromStream(TStream* stream) {
  if (!stream) return nullptr;
  const int64_t count = stream->GetSize() - stream->GetPosition();
  if (count <= 0 || count > MaxJSONStreamSize) return nullptr;
  TBytes bytes(static_cast<size_t>(count));
  const int32_t got = stream->ReadFully(bytes, 0, int32_t(count));
  bytes.resize(size_t(got));
  return ParseJSON(ByteString(std::move(bytes)));
}

TRef<TJSONItem> ReadJSONFromFile(const std::u16string& fileName) {
  TRef<TStream> stream = ReadFile(fileName);
  if (!stream) return nullptr;
  return ReadJSONFromStream(stream.Get());
}

}  // namespace orv
