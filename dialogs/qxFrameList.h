#pragma once
// The item list: a vertical list of row controls with keyboard and mouse selection, a multiple
// selection held as check marks, hover tracking for menus, and divider rows. A row usually shows
// one caption and may hold further controls laid out in columns. The list does not scroll; the
// list box puts it into a scroll box. Rows look as the list theme of the styles' sheet says.
//
// Rows are children of the list's control (the child list holds their references); the list keeps
// them in display order with their indexes, and the active child is the selected row.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/qxFrameListTheme.h"
#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

class TFrameListItem;

class TFrameList : public TFrameControl {
 public:
  explicit TFrameList(TDrawFrame* frame);
  void Dispose() override;

  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoAfterSetSize() override;
  void DoFocusChange() override;
  void DoBeforeActiveChildChange() override;
  void DoAfterActiveChildChange() override;
  // While locked only remembered; otherwise the rows are laid out again and the change raised.
  void DoChange(TRefObject* data) override;
  bool GetTabStop() override;
  void SetTabStop(bool value) override;
  void DoKeyboard(TKeyboardData* key) override;
  // The list never takes the mouse: its rows do, and the list box behind it.
  int32_t HitTest(int32_t x, int32_t y) override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;
  virtual void SelectAll();
  virtual void DeselectAll();

  // Nesting; the last Unlock raises one change for everything that happened inside.
  void Lock();
  void Unlock();
  // Frees every row.
  void ClearItems();

  int32_t GetCount() const { return int32_t(Items.size()); }
  // Nil out of range.
  TFrameListItem* GetItem(int32_t index) const;
  // The active row's index; -1 without one.
  int32_t GetItemIndex() const;
  TFrameListItem* GetActiveItem() const;
  bool GetSelected(TFrameListItem*& item) const;
  void SetActiveItem(TFrameListItem* item);

  // A row with that text at Index (0..Count); nil outside.
  TFrameListItem* InsertString(int32_t index, const std::u16string& text);
  TFrameListItem* AddString(const std::u16string& text) { return InsertString(GetCount(), text); }
  // A divider at Index (0..Count): a drawn line for -1, else a blank gap of that height; nil
  // outside.
  TFrameListItem* InsertDiv(int32_t index, int32_t height);
  // Row bookkeeping used by the rows themselves.
  bool InsertItem(TFrameListItem* item, int32_t index);
  void RemoveItem(TFrameListItem* item);
  // The frame a new row at Index gets: before the row now there, else at the end.
  TDrawFrame* GetItemFrameByIndex(int32_t index);
  // The next (previous) enabled row after (before) Item, from the first (last) for nil; with
  // SelectableOnly only rows that can be selected.
  TFrameListItem* FindNext(TFrameListItem* item, bool selectableOnly) const;
  TFrameListItem* FindPrev(TFrameListItem* item, bool selectableOnly) const;
  // Frees every checked row; how many.
  int32_t DeleteChecked();
  // Every row laid out in columns of those widths (at most Count columns).
  void FormatEx(const int32_t* columns, int32_t count);
  void SetBkColor(const TFColorA& color);
  // The theme's row margins at the list's horizontal scale.
  TMargins GetMargins();
  // Called by rows whose size changed; no behaviour of its own.
  virtual void ChildResize(TFrameListItem* item, int32_t flag);
  // Places the visible rows one below the other at the list's width.
  void Realign();
  // Frees the row (it leaves the list first, so the selection moves on as for a removal).
  void FreeItem(TFrameListItem* item);

  TRef<TListTheme> Theme;
  bool TabStop = true;
  TFColorA BkColor{};
  std::vector<TFrameListItem*> Items;  // display order; the child list holds the references
  int32_t LockCount = 0;
  bool PendingChange = false;
  bool PendingRealign = false;
  int32_t ContentHeight = 0;
  int32_t LayoutStamp = 0;
  bool HoverSelecting = false;
  TFrameListItem* Anchor = nullptr;  // not owned
  int32_t SelectMode = 0;            // 0 plain, 1 range (Shift), 2 toggle (Ctrl), 3 extend range (Shift+Ctrl)
  bool AlwaysShowSelection = false;
  bool NoItemBackground = false;
  bool HotTrack = false;
  bool Cyclic = false;
  bool MultiSelect = false;
  bool AutoCheck = true;

 private:
  void SetCheckedRange(TFrameListItem* a, TFrameListItem* b, bool value, bool othersOff);
  void Renumber(int32_t from, int32_t to);
};

class TFrameListItem : public TFrameControl {
 public:
  // List must not be nil; a negative Index leaves the row outside the list.
  TFrameListItem(TFrameList* list, int32_t index);
  void Dispose() override;

  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void DoEnableChange() override;
  void DoVisibleChange() override;
  void DoAfterSetSize() override;
  void DoFocusChange() override;
  void DoAddChildNotify(TFrameControl* child) override;
  void DoRemoveChildNotify(TFrameControl* child) override;
  void DoChange(TRefObject* data) override;
  // Keys go on to the list.
  void DoKeyboard(TKeyboardData* key) override;
  TFontParams GetControlFont() override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;
  // The union of the child controls' bounds other than captions' (the empty rectangle for none).
  virtual TRect GetObjectsBounds();
  virtual void SetCanSelect(bool value);
  virtual void SetChecked(bool value);
  virtual bool GetCanSelect() { return CanSelect; }
  virtual TMargins GetMargins();

  // The first caption child; with Create a new one when there is none.
  TFrameCaption* GetCaptionEx(bool create);
  TFrameCaption* GetCaption() { return GetCaptionEx(true); }
  std::u16string GetText();
  void SetText(const std::u16string& text);
  // Negative: leaves the list; else moves to that place (clamped).
  void SetItemIndex(int32_t index);
  bool IsActiveItem() const;
  bool IsSelected() const { return IsActiveItem(); }
  TListItemFlagSet GetFlags() const;
  // The flags of the row at Index of the same list; empty out of range.
  TListItemFlagSet GetItemFlags(int32_t index) const;
  void ResetCache();
  // The row's controls in columns of those widths (at most Count columns).
  void FormatEx(const int32_t* columns, int32_t count);

  TFrameList* List = nullptr;  // not owned
  int32_t Index = -1;
  bool Checked = false;
  int32_t CacheStamp = -1;
  int32_t CachedWidth = 0;
  struct THeightEntry {
    int32_t Width = 0;
    int32_t Height = 0;
  };
  THeightEntry HeightCache[2]{};
  int32_t HeightCacheCount = 0;
  bool CanSelect = false;
  bool ToggleOnRelease = false;

 private:
  void SelectByMouse(qxDrawFrameUtils::TMouseData* mouse);
};

// A divider row: a drawn line (FixedHeight -1) or a blank gap.
class TDivItem : public TFrameListItem {
 public:
  TDivItem(TFrameList* list, int32_t index, int32_t height);
  void DoPaint(TDrawSurface* surface) override;
  int32_t GetRequiredHeight(int32_t width) override;
  void SetCanSelect(bool /*value*/) override {}
  void SetChecked(bool /*value*/) override {}

  int32_t FixedHeight = -1;
};

TRef<TFrameList> AllocFrameList(TDrawFrame* frame, const std::u16string& name);

}  // namespace orv
