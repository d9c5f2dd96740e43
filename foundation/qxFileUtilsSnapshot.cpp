// The folder snapshot of qxFileUtils.
#include <string>
#include <unordered_set>

#include "foundation/qxDateTimeUtils.h"
#include "foundation/qxFileUtils.h"
#include "foundation/qxLists.h"
#include "foundation/qxUTF8.h"
#include "foundation/reDezoVuvuvIr.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"

namespace orv {

TFolderSnapshot::TFolderSnapshot() {
  // Detach hands the list's reference to this object, and Dispose gives it back.
  Items = New<TList>().Detach();
  IntHashList_Init(IDs);
}

void TFolderSnapshot::Dispose() {
  if (Items) {
    Items->FreeItems();
    FreeAndNil(Items);
  }
  IntHashList_Free(IDs);
  TRefObject::Dispose();
}

int32_t TFolderSnapshot::GetCount() const {
  return Items->Count();
}

TFileInfo* TFolderSnapshot::GetItem(int32_t index) const {
  return static_cast<TFileInfo*>(Items->GetItems(index));
}

int32_t TFolderSnapshot::IndexOf(std::u16string_view fileName) const {
  // The cast is needed because Fn2ID is a virtual method that is not const.
  return IntHashList_GetValue(IDs, const_cast<TFolderSnapshot*>(this)->Fn2ID(fileName), -1);
}

std::string TFolderSnapshot::Fn2ID(std::u16string_view fileName) {
  // IndexOf and Update both build their keys here, so an override changes look-up and matching
  // together.
  return WideStringToUTF8(WideLowerCase(fileName));
}

bool TFolderSnapshot::Filter(TFileInfo* /*info*/) {
  return true;
}

bool TFolderSnapshot::IsItemChanged(TFileInfo* oldItem, TFileInfo* newItem) {
  // Times are not compared, so a file rewritten at the same size counts as unchanged. The names
  // can differ under one identifier when only letter case changed.
  return oldItem->Name != newItem->Name || oldItem->Size != newItem->Size;
}

void TFolderSnapshot::AddItemNotify(TFileInfo* /*info*/) {}

void TFolderSnapshot::RemoveItemNotify(TFileInfo* /*info*/) {}

int32_t TFolderSnapshot::CompareItems(TFileInfo* item1, TFileInfo* item2) {
  const int32_t byTime = CompareDateTime(item1->CreationTime, item2->CreationTime);
  if (byTime != 0) return byTime;
  const int order = item1->Name.compare(item2->Name);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int32_t TFolderSnapshot::CompareGate(TRefObject* item1, TRefObject* item2) {
  return CompareItems(static_cast<TFileInfo*>(item1), static_cast<TFileInfo*>(item2));
}

bool TFolderSnapshot::Update(std::u16string_view folder) {
  bool changed = false;
  const int32_t oldCount = Items->Count();
  if (FolderExists(folder)) {
    ReadFolder(folder, Items);
    // The new entries stand behind the old ones, from oldCount on. Only they are sorted: the old
    // items must keep their places, because IDs still holds their indices.
    Items->SortEx(oldCount, Items->Count() - 1, TListSortCompare2::Of<&TFolderSnapshot::CompareGate>(this));
  }
  const int32_t total = Items->Count();

  // The new entries: each accepted one gets the index it will have after packing. An identifier met
  // twice in one reading (names that differ only in case) would otherwise be taken for an old index.
  std::unordered_set<std::string> seen;
  int32_t j = 0;
  for (int32_t i = oldCount; i < total; ++i) {
    auto* entry = static_cast<TFileInfo*>(Items->GetItems(i));
    if (!entry) continue;
    bool accepted = Filter(entry);
    std::string id;
    if (accepted) {
      id = Fn2ID(entry->Name);
      accepted = seen.insert(id).second;
    }
    if (!accepted) {
      Items->SetItems(i, nullptr);
      Free(entry);
      continue;
    }
    // Stores the new index and yields the earlier one, or -1. With old items a, b and a reading of
    // b, c: b finds old index 1 and gets 0, c finds none and gets 1, and a stays behind for
    // removal.
    const int32_t old = IntHashList_ReplaceValue(IDs, id, j, -1);
    auto* oldItem = old >= 0 && old < oldCount ? static_cast<TFileInfo*>(Items->GetItems(old)) : nullptr;
    if (!oldItem) {
      // During the notifications IDs already holds the indices valid after Pack, while the items
      // are still unpacked, so IndexOf and GetItem don't match yet.
      AddItemNotify(entry);
      changed = true;
    } else {
      if (!IsItemChanged(oldItem, entry)) {
        // The old object lives on in the new place.
        Items->SetItems(i, oldItem);
        Free(entry);
      } else {
        Free(oldItem);
      }
      // An emptied slot marks the old item as seen, so the removal loop below passes over it.
      Items->SetItems(old, nullptr);
    }
    ++j;
  }

  // Old items still in place were not seen again.
  for (int32_t i = 0; i < oldCount; ++i) {
    auto* oldItem = static_cast<TFileInfo*>(Items->GetItems(i));
    if (!oldItem) continue;
    // Called before the item is freed, so the handler still gets a live object.
    RemoveItemNotify(oldItem);
    // This can't drop an index set above: had a new entry used the same identifier, this slot
    // would be empty by now.
    IntHashList_Remove(IDs, Fn2ID(oldItem->Name));
    Items->SetItems(i, nullptr);
    Free(oldItem);
    changed = true;
  }
  // Closing the gaps left by old and rejected entries makes the indices stored in IDs true.
  Items->Pack();
  return changed;
}

}  // namespace orv
