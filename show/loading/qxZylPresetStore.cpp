/*
 * Loads up to two INI trees into a TPresetStore, finds or edits presets in them, and writes
 * changed trees back. Queries get a TPresetList, a thin view of one kind's section, and reach an
 * entry's data through GetObject. Most edits go through _FindObject and set the Modified flag of
 * their file, which _Save needs before it writes anything. Dispose saves both files before
 * dropping the trees, so a list taken from a store must not outlive it. The sorter orders a list
 * through an index table without touching the tree.
 */
#include "show/loading/qxZylPresetStore.h"

#include <utility>

#include "foundation/qxFileUtils.h"
#include "foundation/qxSort.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/ziZevod.h"
#include "show/loading/qxZylUtils.h"
#include "text/qxFileSortUtils.h"

namespace orv {

std::u16string LocalStorePath;
std::u16string GlobalStorePath;

std::u16string PresetDataIdent(TPresetDataType dataType) {
  switch (dataType) {
    case pdt_Name:
      return u"name";
    case pdt_Data:
      return u"data";
  }
  // The empty ident is the refusal signal: GetData then returns no bytes and SetData returns
  // false.
  return std::u16string();
}

int32_t TPresetList::GetCount() const {
  // The qualifier is needed because the member GetCount hides the free function of the same name.
  return ListSection ? orv::GetCount(ListSection->Objects()) : 0;
}

// Every access by index ends up here, so the range and type checks stand in one place. An entry
// that is not an object still counts in GetCount but gives nullptr, so callers must test the
// result for each index.
TIniObject* TPresetList::GetObject(int32_t index) const {
  if (!ListSection || index < 0 || index >= GetCount()) return nullptr;
  TIniList* item = ListSection->Objects()->GetItem(index);
  return item && item->IsInstance(ic_Object) ? static_cast<TIniObject*>(item) : nullptr;
}

std::u16string TPresetList::GetID(int32_t index) const {
  TIniObject* obj = GetObject(index);
  return obj ? obj->GetName() : std::u16string();
}

std::u16string TPresetList::GetName(int32_t index) const {
  return GetString(index, pdt_Name);
}

int32_t TPresetList::Find(std::u16string_view id) const {
  std::u16string key(id);
  // Runs upwards, so the lowest index wins if ids repeat, while FindByName runs downwards and
  // takes the highest.
  for (int32_t i = 0, n = GetCount(); i < n; ++i) {
    TIniObject* obj = GetObject(i);
    if (obj && obj->Id().CompareStringFoldCase(key) == 0) return i;
  }
  return -1;
}

int32_t TPresetList::FindByName(std::u16string_view name) const {
  for (int32_t i = GetCount() - 1; i >= 0; --i)
    if (GetName(i) == name) return i;
  return -1;
}

// A bad index, an unknown data type and a missing item all give the same empty result.
TByteString TPresetList::GetData(int32_t index, TPresetDataType dataType) const {
  std::u16string ident = PresetDataIdent(dataType);
  TIniObject* obj = GetObject(index);
  if (!obj || ident.empty()) return TByteString();
  TIniItem* item = obj->FindIdent(ident);
  return item ? item->Data : TByteString();
}

std::u16string TPresetList::GetString(int32_t index, TPresetDataType dataType) const {
  return GetData(index, dataType).ToString();
}

bool TPresetList::SetID(int32_t index, std::u16string_view id) {
  TIniObject* obj = GetObject(index);
  if (!obj) return false;
  obj->SetName(id);
  return true;
}

bool TPresetList::GetItem(std::u16string_view name, int32_t& index) {
  if (!ListSection) {
    index = -1;
    return false;
  }
  // An existing name leaves the tree alone and reports its index with false, so the return value
  // means "added", not "found".
  index = FindByName(name);
  if (index >= 0) return false;
  TIniObject* obj = TIniObject::Create(ListSection, GUID2Str(CreateGUID()), u"").Get();
  obj->SetString(u"name", name);
  // The last position is only the starting assumption; the loop looks up where the new object
  // really stands, so the index does not depend on Create appending it.
  index = GetCount() - 1;
  for (int32_t i = 0, n = GetCount(); i < n; ++i)
    if (GetObject(i) == obj) index = i;
  return true;
}

TPresetStore::TPresetStore(const std::u16string& localFile, const std::u16string& globalFile) {
  LoadPresetFile(true, globalFile);
  LoadPresetFile(false, localFile);
}

void TPresetStore::LoadPresetFile(bool global, const std::u16string& fileName) {
  int g = global ? 1 : 0;
  FileNames[g] = fileName;
  // Without a file name the tree stays null: lists of that side are empty, edits fail and _Save
  // does nothing. A named file that does not exist yet gets an empty tree instead, and is first
  // written after a change.
  if (fileName.empty()) return;
  Files[g] = New<TIniFile>();
  if (FileExists(fileName) && !Files[g]->LoadFromFile(fileName)) {
    // Saving the empty tree later would destroy the presets the file still holds.
    Files[g]->Clear();
    FUnreadable[g] = true;
  }
}

void TPresetStore::ClosePresetFile(bool global) {
  int g = global ? 1 : 0;
  // The null test makes a repeated close harmless and covers a side that never had a file name.
  if (!Files[g]) return;
  _Save(global);
  Files[g] = nullptr;
}

void TPresetStore::Dispose() {
  ClosePresetFile(true);
  ClosePresetFile(false);
  TRefObject::Dispose();
}

bool TPresetStore::_Save(bool global) {
  int g = global ? 1 : 0;
  if (!Files[g] || !Modified[g] || FUnreadable[g]) return false;
  std::u16string folder = ExtractFilePath(FileNames[g], false);
  if (!folder.empty() && !FolderExists(folder) && !ForceCreateFolder(folder)) return false;
  if (!Files[g]->SaveToFile(FileNames[g])) return false;
  // Cleared only after a successful write, so after a failed one a later Save tries again.
  Modified[g] = false;
  return true;
}

bool TPresetStore::Save() {
  // Both calls are made before the results are combined; writing a || directly between them would
  // skip the local file whenever the global one was saved. True means at least one file was
  // written.
  bool a = _Save(true);
  bool b = _Save(false);
  return a || b;
}

TPresetList TPresetStore::_GetList(bool global, std::u16string_view kind, bool create) {
  TPresetList list;
  TIniFile* file = Files[global ? 1 : 0].Get();
  if (!file) return list;
  list.ListSection = create ? file->GetSection(kind) : file->FindSection(kind);
  return list;
}

std::u16string TPresetStore::NewItemID(bool global, std::u16string_view kind, std::u16string_view name) {
  TPresetList list = _GetList(global, kind, true);
  int32_t index = -1;
  if (list.GetItem(name, index)) {
    Modified[global ? 1 : 0] = true;
    return list.GetID(index);
  }
  if (index < 0) return std::u16string();
  std::u16string id = GUID2Str(CreateGUID());
  list.SetID(index, id);
  return id;
}

// Looks the id up in the kind's section and, with create, adds an object with an empty value when
// there is none. When the section itself is missing it returns before setting obj, so callers
// start with nullptr.
bool TPresetStore::_FindObject(bool global, std::u16string_view kind, std::u16string_view id,
                               TIniObject*& obj, bool create) {
  TPresetList list = _GetList(global, kind, create);
  if (!list.ListSection) return false;
  int32_t index = list.Find(id);
  obj = index >= 0 ? list.GetObject(index) : nullptr;
  if (!obj && create) obj = TIniObject::Create(list.ListSection, id, u"").Get();
  return obj != nullptr;
}

// An id already present is reused and just gets the new name. Since Find folds case, adding "ABC"
// when "abc" exists renames that preset rather than adding a second one.
bool TPresetStore::NewItem(bool global, std::u16string_view kind, std::u16string_view id,
                           std::u16string_view name) {
  TIniObject* obj = nullptr;
  if (!_FindObject(global, kind, id, obj, true)) return false;
  obj->SetString(u"name", name);
  Modified[global ? 1 : 0] = true;
  return true;
}

bool TPresetStore::SetData(bool global, std::u16string_view kind, std::u16string_view id,
                           TPresetDataType dataType, const TByteString& data) {
  std::u16string ident = PresetDataIdent(dataType);
  if (ident.empty()) return false;
  return SetDataEx(global, kind, id, ident, data);
}

// Works only on a preset that already exists, so NewItem or NewItemID has to come first. The bytes
// are stored as given, without conversion.
bool TPresetStore::SetDataEx(bool global, std::u16string_view kind, std::u16string_view id,
                             std::u16string_view ident, const TByteString& data) {
  TIniObject* obj = nullptr;
  if (!_FindObject(global, kind, id, obj, false)) return false;
  TIniItem* item = obj->GetIdent(ident);
  if (!item) return false;
  item->Data = data;
  Modified[global ? 1 : 0] = true;
  return true;
}

bool TPresetStore::RemoveItem(bool global, std::u16string_view kind, std::u16string_view id) {
  TIniObject* obj = nullptr;
  if (!_FindObject(global, kind, id, obj, false)) return false;
  // The object is deleted through the list that owns it, so obj must not be used after this line.
  obj->Owner()->Delete(obj->Index());
  Modified[global ? 1 : 0] = true;
  return true;
}

TPresetList GetList(TPresetStore* store, bool global, std::u16string_view kind) {
  return store ? store->_GetList(global, kind, false) : TPresetList();
}

void GetData(TPresetStore* store, TByteString& data, std::u16string_view kind, std::u16string_view id,
             TPresetDataType dataType) {
  // The first list that holds the id decides, even if its preset lacks the requested item. With
  // the id in both files and "data" only in the local one, the result is empty and the local bytes
  // are not consulted.
  for (bool global : {true, false}) {
    TPresetList list = GetList(store, global, kind);
    int32_t index = list.Find(id);
    if (index >= 0) {
      data = list.GetData(index, dataType);
      return;
    }
  }
}

std::u16string GetString(TPresetStore* store, std::u16string_view kind, std::u16string_view id,
                         TPresetDataType dataType) {
  TByteString data;
  GetData(store, data, kind, id, dataType);
  return data.ToString();
}

namespace qxZylPresetStore {

// The folder variables are read at each call, so they must be set before GetPresetStore is called.
// The two paths of a store differ only in their folder.
std::u16string GetBasePath(std::u16string_view name, bool global) {
  std::u16string folder = RestorePath(global ? GlobalStorePath : LocalStorePath);
  return SmartConcatPath(folder, name) + std::u16string(StoreFileExt);
}

TRef<TPresetStore> GetPresetStore(std::u16string_view name) {
  // Each call builds a separate store that loads both files anew, so unsaved edits in one store
  // are not seen by another of the same name.
  return New<TPresetStore>(GetBasePath(name, false), GetBasePath(name, true));
}

}  // namespace qxZylPresetStore

// Sorts positions rather than presets: names c, a, b give Order {1, 2, 0}, and GetName(0) then
// reads list entry 1. ItemCount is 0 until this runs, so the getters return empty strings before
// it, and a list that changes afterwards has to be sorted again.
void TPresetListSorter::Sort() {
  ItemCount = SortList.GetCount();
  Order.resize(size_t(ItemCount));
  for (int32_t i = 0; i < ItemCount; ++i) Order[size_t(i)] = i;
  if (ItemCount < 2) return;
  auto cmp = [this](int32_t a, int32_t b) { return Cmp(a, b); };
  auto exch = [this](int32_t a, int32_t b) { Swap(a, b); };
  sortimpl::QuickSort(0, ItemCount - 1, cmp, exch);
}

int32_t TPresetListSorter::Cmp(int32_t a, int32_t b) const {
  int32_t r = CmpNames(SortList.GetName(Order[size_t(a)]), SortList.GetName(Order[size_t(b)]));
  // The arguments are positions in Order, not list indexes. Equal names fall back to their list
  // indexes, which keeps them in list order although quicksort is not stable. Both indexes are
  // non-negative, so the subtraction cannot overflow.
  return r != 0 ? r : Order[size_t(a)] - Order[size_t(b)];
}

void TPresetListSorter::Swap(int32_t a, int32_t b) {
  std::swap(Order[size_t(a)], Order[size_t(b)]);
}

std::u16string TPresetListSorter::GetName(int32_t index) const {
  if (index < 0 || index >= ItemCount) return std::u16string();
  return SortList.GetName(Order[size_t(index)]);
}

std::u16string TPresetListSorter::GetID(int32_t index) const {
  if (index < 0 || index >= ItemCount) return std::u16string();
  return SortList.GetID(Order[size_t(index)]);
}

namespace {

std::u16string HookGetString(TPresetStore* store, std::u16string_view kind, std::u16string_view id,
                             TPresetDataType dataType) {
  return GetString(store, kind, id, dataType);
}

void InitPresetStoreUnit() {
  PresetStoreGetString = &HookGetString;
}

void FinalizePresetStoreUnit() {
  // Clears the hook only while it still points here, so a function installed later by other code
  // stays in place.
  if (PresetStoreGetString == &HookGetString) PresetStoreGetString = nullptr;
}

const TUnitRegistration kUnit(uo_qxZylPresetStore, "qxZylPresetStore", &InitPresetStoreUnit,
                              &FinalizePresetStoreUnit);

}  // namespace

}  // namespace orv
