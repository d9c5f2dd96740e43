#pragma once
// Button presets: generated-button descriptions in their JSON form ("Name", "None", "Hot",
// "Pressed"), kept in lists tied to one preset file each, and the rows that show them in item lists
// (a small sample picture, for editable lists a delete button) together with the row that opens the
// user's saved presets after a hover delay.
//
// A preset file is INI-tree text in which each preset is one top-level block `object button:
// description` holding the single item "Value" = the preset's compact JSON. Reading takes every such
// block in file order and skips empty values and values that are no JSON; anything else in the file
// is ignored and not written back. The preset file of a folder F is F/ButtonThemes/ButtonTheme.ini:
// its path depends on the folder only, never on the names of the presets inside.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "app/qxEvents.h"
#include "dialogs/qxFrameList.h"
#include "foundation/SysObj.h"
#include "storage/qxIni.h"
#include "storage/qxJSON.h"

namespace orv {

class TFrameCaption;
class TFrameImage;
class TFrameSpeedButton;
class TImage;

// The two preset folders, set by the hosting application before a wizard is made; an empty path
// gives no list.
extern std::u16string STOREPATH_READONLY;
extern std::u16string STOREPATH_USER;

constexpr char16_t CBUTTONTHEMEFOLDER[] = u"ButtonThemes";
constexpr char16_t CBUTTONTHEMEFILENAME[] = u"ButtonTheme.ini";

// The preset file of a preset folder; empty for an empty folder.
std::u16string GetButtonThemeFileName(const std::u16string& folder);

class TButtonPresetList : public TRefObject {
 public:
  TButtonPresetList(bool readOnly, const std::u16string& fileName);
  // Frees the presets.
  void Dispose() override;

  int32_t GetCount() const { return Count; }
  // Nil outside 0 .. count - 1.
  TJSONItem* GetItems(int32_t index) const;
  // Count grows by N; the array grows to at least 4 and doubles until it holds Count. The new
  // slots are nil until filled.
  void AllocItem(int32_t n);
  // Replaces the preset of the same "Name" (compared under case folding), else appends. A nil
  // preset is refused.
  void AddItem(TRef<TJSONItem> json);
  // Appends the tree of Text; false, and nothing added, when Text is no JSON.
  bool AddItemEx(const std::u16string& text);
  // The first preset whose "Name" equals Name under case folding; -1 when none.
  int32_t IndexOf(const std::u16string& name) const;
  // Outside the range nothing happens (Json is given up); with FreeOld the preset there goes first.
  void SetItems(int32_t index, TRef<TJSONItem> json, bool freeOld);
  // Finds the preset by identity and frees it; false when it is not in the list.
  bool RemoveItem(TJSONItem* json);
  void DeleteItem(int32_t index);
  void DeleteItemEx(const std::u16string& name);
  // Empties the list, then reads the presets of the tree's top-level "button" blocks.
  void LoadFromIni(TIniList* tree);
  // Appends one "button" block of type "description" per preset, in order.
  void SaveToIni(TIniList* tree) const;
  // One row per preset appended to List; Handler hears each row's clicks (13) and, for an editable
  // list, its delete requests (101), mouse moves (11) and leaves (12), and the moves over its delete
  // button (11).
  void InitList(TFrameList* list, TEventHandler* handler) const;

  bool ReadOnly;
  std::vector<TJSONItem*> Items;  // one reference each; the length is the capacity
  int32_t Count = 0;
  std::u16string FileName;
};

// The list of a preset folder read from its preset file: nil for an empty folder, an empty list
// when the file is missing, unreadable or no preset file.
TRef<TButtonPresetList> LoadButtonPresetList(const std::u16string& folder, bool readOnly);
// Writes an editable list to its file (through the virtual resource folders), creating the folder;
// a read-only list is never written. False when nothing was written; the old file then stays as it
// was.
bool SaveButtonPresetList(TButtonPresetList* list);

// A preset row: the preset's (translated) name with its sample picture, and a delete button unless
// read-only. The row holds its preset's JSON (one reference) in its tags.
class TButtonListItem : public TFrameListItem {
 public:
  TButtonListItem(TFrameList* list, int32_t index, bool readOnly);
  void AfterConstruction() override;

  // A click on the delete button raises 101 on the row.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;
  int32_t GetRequiredHeight(int32_t width) override;

  void InitDelButton();
  void SetData(TJSONItem* json);
  void InitSampleButtonImage(TJSONItem* json);
  TJSONItem* GetJSON();
  void Realign();

  bool ReadOnly;
  TFrameSpeedButton* DelButton = nullptr;  // a child; nil for read-only rows
  TFrameImage* SampleImage = nullptr;      // in the caption
  TFrameCaption* SampleCaption = nullptr;  // hidden, on the sample image
};

class TButtonSubListItem;
using TOpenSubListEvent = TMethod<void(TButtonSubListItem* item)>;

// The row that opens a second list: after the pointer rested on it for CPOPUPDELAY ms, or at once
// on a click.
class TButtonSubListItem : public TFrameListItem {
 public:
  TButtonSubListItem(TFrameList* list, int32_t index, const std::u16string& caption);
  void AfterConstruction() override;
  void Dispose() override;

  void DoPaint(TDrawSurface* surface) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void DoAfterSetSize() override;
  void DoAnimate() override;
  void DoClick() override;
  int32_t GetRequiredHeight(int32_t width) override;
  void Realign();

  bool HoverPending = false;
  uint32_t HoverStart = 0;
  TFrameCaption* Caption = nullptr;  // a child
  TRef<TImage> Arrow;
  TOpenSubListEvent OnOpenSubList;

 private:
  std::u16string FText;
  void OpenSubList();
};

}  // namespace orv
