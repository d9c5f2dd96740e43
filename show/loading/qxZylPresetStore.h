#pragma once
// Named presets (for example styles of per-letter text animation) kept in two INI files: a global
// one and a local one. Each file has a section per preset kind and in it one object per preset,
// named by the preset's id, with the display name in "name" and the raw data bytes in "data". Reads
// look in the global file first, then in the local one; writes go to the named file, which is saved
// when the store is released or on Save. The read queries also accept a nil store.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "storage/qxIni.h"
#include "text/qxPresetStoreHook.h"

namespace orv {

// The folders of the local and the global preset files; empty unless the program sets them.
extern std::u16string LocalStorePath;
extern std::u16string GlobalStorePath;
inline constexpr std::u16string_view StoreFileExt = u".ini";

// The item ident of a data type: "name", "data", empty for any other value.
std::u16string PresetDataIdent(TPresetDataType dataType);

// A view of one preset section (nil for an empty list); it does not own the section.
struct TPresetList {
  TIniList* ListSection = nullptr;

  void Init() { ListSection = nullptr; }
  void Free() { ListSection = nullptr; }
  int32_t GetCount() const;
  std::u16string GetID(int32_t index) const;
  std::u16string GetName(int32_t index) const;
  TIniObject* GetObject(int32_t index) const;
  // The index of the preset with that id under case folding; -1 when none.
  int32_t Find(std::u16string_view id) const;
  // The highest index whose name equals Name exactly; -1 when none.
  int32_t FindByName(std::u16string_view name) const;
  TByteString GetData(int32_t index, TPresetDataType dataType) const;
  std::u16string GetString(int32_t index, TPresetDataType dataType) const;
  bool SetID(int32_t index, std::u16string_view id);
  // Index := the preset of that name and false; without one a preset with a new GUID id is added
  // and the answer is true. Without a section: Index := -1, false.
  bool GetItem(std::u16string_view name, int32_t& index);
};

class TPresetStore : public TRefObject {
 public:
  // Index 0 is the local file, index 1 the global file.
  std::u16string FileNames[2];
  TRef<TIniFile> Files[2];
  bool Modified[2] = {false, false};

  TPresetStore(const std::u16string& localFile, const std::u16string& globalFile);
  void Dispose() override;

  // Writes the tree when it is modified; false when it is not, or when the folder cannot be made
  // or the write fails (Modified then stays set).
  bool _Save(bool global);
  bool Save();
  TPresetList _GetList(bool global, std::u16string_view kind, bool create);
  std::u16string NewItemID(bool global, std::u16string_view kind, std::u16string_view name);
  bool NewItem(bool global, std::u16string_view kind, std::u16string_view id, std::u16string_view name);
  bool _FindObject(bool global, std::u16string_view kind, std::u16string_view id, TIniObject*& obj,
                   bool create);
  bool SetData(bool global, std::u16string_view kind, std::u16string_view id, TPresetDataType dataType,
               const TByteString& data);
  bool SetDataEx(bool global, std::u16string_view kind, std::u16string_view id, std::u16string_view ident,
                 const TByteString& data);
  bool RemoveItem(bool global, std::u16string_view kind, std::u16string_view id);

 private:
  void LoadPresetFile(bool global, const std::u16string& fileName);
  void ClosePresetFile(bool global);
  // An existing file that could not be read is never written over.
  bool FUnreadable[2] = {false, false};
};

// The queries that accept a nil store and then find nothing.
TPresetList GetList(TPresetStore* store, bool global, std::u16string_view kind);
// Data := the raw item of the first preset Id found in the global, then the local list of Kind;
// left as it was when neither has it.
void GetData(TPresetStore* store, TByteString& data, std::u16string_view kind, std::u16string_view id,
             TPresetDataType dataType);
std::u16string GetString(TPresetStore* store, std::u16string_view kind, std::u16string_view id,
                         TPresetDataType dataType);

namespace qxZylPresetStore {
// The folder GlobalStorePath or LocalStorePath, path variables resolved, joined with Name and
// StoreFileExt.
std::u16string GetBasePath(std::u16string_view name, bool global);
TRef<TPresetStore> GetPresetStore(std::u16string_view name);
}  // namespace qxZylPresetStore

// The presets of a list ordered by name, numbers compared by value.
class TPresetListSorter : public TRefObject {
 public:
  TPresetList SortList;
  std::vector<int32_t> Order;
  int32_t ItemCount = 0;

  explicit TPresetListSorter(const TPresetList& list) : SortList(list) {}
  void Sort();
  int32_t Cmp(int32_t a, int32_t b) const;
  void Swap(int32_t a, int32_t b);
  int32_t Count() const { return ItemCount; }
  std::u16string GetName(int32_t index) const;
  std::u16string GetID(int32_t index) const;
};

}  // namespace orv
