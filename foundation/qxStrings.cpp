/*
 * Keeps strings in a TList of plain item pointers, where a null pointer is a position whose item
 * has not been made yet. The list owns one reference to each item it stores, while attached
 * objects are only pointed at. Text changes and bulk copies go in first and the list is sorted
 * afterwards; adding to a sorted list asks the bisection for the place instead. That bisection
 * calls back into Compare, so order and search both rest on CompareStr. TStrings forwards its
 * calls to a list of its own.
 */
#include "foundation/qxStrings.h"

#include "foundation/qxByteStringLists.h"
#include "foundation/vuZivuvoRadez.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// TStringItem

void TStringItem::SetText(std::u16string_view s) {
  FText.assign(s);
}

// The old object is dropped without a release, so whoever attached it must still hold its
// reference.
void TStringItem::SetObj(TRefObject* obj) {
  FObj = obj;
}

void TStringItem::Assign(const TStringItem* src) {
  SetText(src->GetText());
  SetObj(src->GetObj());
}

// ---------------------------------------------------------------------------------------------
// TStringList

TStringList::TStringList() : FItems(New<TList>()) {}

void TStringList::Dispose() {
  Clear();
  FItems.Reset();
  TSorter::Dispose();
}

void* TStringList::GetInterface(const TGUID& iid) {
  if (iid == IID_IStrings) return static_cast<IStrings*>(this);
  return TSorter::GetInterface(iid);
}

int32_t TStringList::GetCount() {
  return FItems->Count();
}

int32_t TStringList::Compare(int32_t i, int32_t j) {
  if (i == j) return 0;
  const TStringItem* a = ItemAt(i);
  const TStringItem* b = ItemAt(j);
  // With an item missing the difference of the flags decides: missing against present gives 0 - 1
  // = -1, two missing ones give 0.
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  return CompareStr(a->GetText(), b->GetText());
}

int32_t TStringList::Compare(const void* obj, int32_t j) {
  const std::u16string_view key = *static_cast<const std::u16string_view*>(obj);
  const TStringItem* item = ItemAt(j);
  if (key.empty()) return item ? -1 : 0;
  return item ? CompareStr(key, item->GetText()) : 1;
}

void TStringList::Exchange(int32_t i, int32_t j) {
  FItems->Exchange(i, j);
}

void TStringList::Sort(int32_t lo, int32_t hi) {
  if (lo < 0) lo = 0;
  if (hi > GetCount() - 1) hi = GetCount() - 1;
  TSorter::Sort(lo, hi);
}

TRef<TStringItem> TStringList::AllocString(TStringList* /*list*/, int32_t /*index*/) {
  return New<TStringItem>();
}

// An unsorted IndexOf matches with this method, a sorted one through CompareStr, so a class that
// overrides one must keep the other in step.
bool TStringList::IsEqualStr(std::u16string_view a, std::u16string_view b) {
  return FIgnoreCase ? orv::CompareString(a, b, true) == 0 : a == b;
}

int32_t TStringList::CompareStr(std::u16string_view a, std::u16string_view b) {
  if (FIgnoreCase) return orv::CompareString(a, b, true);
  const int c = a.compare(b);  // char16_t compares as unsigned code units
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void TStringList::SetCount(int32_t n) {
  if (n < 0) return;
  for (int32_t i = GetCount() - 1; i >= n; --i) {
    TRefObject* item = FItems->GetItems(i);
    // The slot is emptied before the release, so the list never points at a freed item.
    FItems->SetItems(i, nullptr);
    if (item) item->_Release();
  }
  FItems->SetCount(n);
}

TStringItem* TStringList::GetItem(int32_t i) {
  if (i < 0 || i >= GetCount()) return nullptr;
  TStringItem* item = ItemAt(i);
  if (!item) {
    // Detach hands the new reference to the slot; SetCount, DeleteEx or Clear gives it up later.
    item = AllocString(this, i).Detach();
    FItems->SetItems(i, item);
  }
  return item;
}

std::u16string TStringList::GetString(int32_t i) {
  const TStringItem* item = GetItem(i);
  return item ? item->GetText() : std::u16string();
}

void TStringList::SetString(int32_t i, std::u16string_view s) {
  TStringItem* item = GetItem(i);
  if (!item) return;
  item->SetText(s);
  // The sort may move the item, so afterwards i can name another string.
  SortIfSorted();
}

TRefObject* TStringList::GetObject(int32_t i) {
  const TStringItem* item = GetItem(i);
  return item ? item->GetObj() : nullptr;
}

void TStringList::SetObject(int32_t i, TRefObject* obj) {
  if (TStringItem* item = GetItem(i)) item->SetObj(obj);
}

void TStringList::Clear() {
  FItems->FreeItems();
}

void TStringList::ClearEx(bool releaseObjects) {
  if (releaseObjects) {
    for (int32_t i = 0; i < GetCount(); ++i) {
      TStringItem* item = ItemAt(i);
      TRefObject* obj = item ? item->GetObj() : nullptr;
      if (!obj) continue;
      // Each item gives up one reference, so an object attached to two items needs two. The
      // pointer is cleared first, so the item does not refer to an object already gone.
      item->SetObj(nullptr);
      obj->_Release();
    }
  }
  Clear();
}

void TStringList::PutItems(TStringList* src, int32_t d) {
  if (!src) return;
  // The count is read before the list grows, so a list can be appended to itself: with 3 items, d
  // is 3, the count becomes 6 and items 0 to 2 are copied to 3 to 5.
  const int32_t n = src->GetCount();
  SetCount(d + n);
  for (int32_t i = 0; i < n; ++i) GetItem(d + i)->Assign(src->GetItem(i));
  SortIfSorted();
}

void TStringList::PutTexts(IStrings* src, int32_t d) {
  if (!src) return;
  const int32_t n = src->GetCount();
  SetCount(d + n);
  // All texts go in before the list is sorted once: sorting after each one would move the positions
  // still to be filled (they hold no item and sort first) onto strings already there.
  for (int32_t i = 0; i < n; ++i) GetItem(d + i)->SetText(src->GetString(i));
  SortIfSorted();
}

void TStringList::Assign(TStringList* src) {
  PutItems(src, 0);
}

void TStringList::AssignStrings(IStrings* src) {
  PutTexts(src, 0);
}

void TStringList::AddStrings(TStringList* src) {
  PutItems(src, GetCount());
}

void TStringList::AddStrings(IStrings* src) {
  PutTexts(src, GetCount());
}

int32_t TStringList::Add(std::u16string_view s) {
  return AddEx(s, nullptr);
}

int32_t TStringList::AddEx(std::u16string_view s, TRefObject* obj) {
  int32_t index = GetCount();
  // Whether Find reports a match does not matter, since equal strings are allowed; index is the
  // place to insert at either way.
  if (FSorted) Find(s, index);
  TRef<TStringItem> item = AllocString(this, index);
  item->SetText(s);
  item->SetObj(obj);
  if (FSorted) {
    if (!FItems->Insert(index, item.Get())) return -1;
  } else {
    index = FItems->Add(item.Get());
    if (index < 0) return -1;
  }
  // The list takes over the reference only now; on the failure returns above, the TRef still holds
  // it and lets the item go.
  item.Detach();
  return index;
}

bool TStringList::Insert(int32_t i, std::u16string_view s) {
  if (i < 0 || i > GetCount()) return false;
  if (!FItems->Insert(i, nullptr)) return false;
  GetItem(i)->SetText(s);
  SortIfSorted();
  return true;
}

void TStringList::Delete(int32_t i) {
  DeleteEx(i);
}

TRefObject* TStringList::DeleteEx(int32_t i) {
  if (i < 0 || i >= GetCount()) return nullptr;
  // A position without an item is removed too, so a nil result does not tell whether anything was
  // deleted.
  TStringItem* item = static_cast<TStringItem*>(FItems->Extract(i));
  if (!item) return nullptr;
  TRefObject* obj = item->GetObj();
  item->_Release();
  return obj;
}

int32_t TStringList::IndexOf(std::u16string_view s) {
  if (FSorted) {
    int32_t index;
    return Find(s, index) ? index : -1;
  }
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TStringItem* item = ItemAt(i);
    if (item ? IsEqualStr(item->GetText(), s) : s.empty()) return i;
  }
  return -1;
}

bool TStringList::Find(std::u16string_view s, int32_t& index) {
  return TSorter::Find(&s, index);
}

bool TStringList::Find(std::u16string_view s, int32_t lo, int32_t hi, int32_t& index) {
  if (lo < 0) lo = 0;
  if (hi > GetCount() - 1) hi = GetCount() - 1;
  return TSorter::Find(&s, lo, hi, index);
}

void TStringList::SetSorted(bool value) {
  if (value == FSorted) return;
  FSorted = value;
  if (value) Sort();
}

void TStringList::SetIgnoreCase(bool value) {
  if (value == FIgnoreCase) return;
  FIgnoreCase = value;
  // The present order was built under the other comparison, and a bisection could miss strings in
  // it.
  SortIfSorted();
}

void TStringList::SortIfSorted() {
  if (FSorted) Sort();
}

TByteString TStringList::GetByteString() {
  TByteStringBuilder b;
  for (int32_t i = 0; i < GetCount(); ++i) {
    // The break goes before each string but the first, so "a", "" and "b" give a, CR LF, CR LF, b.
    // A position without an item becomes an empty line.
    if (i > 0) {
      b.AddByte(13);
      b.AddByte(10);
    }
    b.InsertString(-1, GetItem(i)->GetText());
  }
  return b.Close();
}

void TStringList::SetByteString(const TByteString& text) {
  Clear();
  int32_t start = 0;
  int32_t len = 0;
  if (!FirstLine(text, start, len)) return;
  do {
    // In a sorted list Add places each line by its order, so the line order of the text is not
    // kept.
    Add(text.ToString(start, len));
  } while (NextLine(text, start, len));
}

// ---------------------------------------------------------------------------------------------
// TStrings

TStrings::TStrings() : FList(New<TStringList>()) {}

void TStrings::Dispose() {
  FList.Reset();
  TRefObject::Dispose();
}

void* TStrings::GetInterface(const TGUID& iid) {
  if (iid == IID_IStrings) return static_cast<IStrings*>(this);
  return TRefObject::GetInterface(iid);
}

int32_t TStrings::GetCount() {
  return FList->GetCount();
}

void TStrings::SetCount(int32_t n) {
  FList->SetCount(n);
}

void TStrings::Clear() {
  FList->Clear();
}

int32_t TStrings::Add(std::u16string_view s) {
  return FList->Add(s);
}

bool TStrings::Insert(int32_t i, std::u16string_view s) {
  return FList->Insert(i, s);
}

void TStrings::Delete(int32_t i) {
  FList->Delete(i);
}

void TStrings::AssignStrings(IStrings* src) {
  // A second call adds the texts again, whereas TStringList replaces its contents when called
  // through the same interface method.
  FList->AddStrings(src);
}

std::u16string TStrings::GetString(int32_t i) {
  return FList->GetString(i);
}

void TStrings::SetString(int32_t i, std::u16string_view s) {
  FList->SetString(i, s);
}

}  // namespace orv
