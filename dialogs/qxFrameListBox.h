#pragma once
// The list box: a scroll box whose content is one item list. The content follows the list's size,
// the active row is kept in view, the wheel scrolls and Page Up and Page Down move a page of rows.
// Pop-up menus, combo drop-downs and list editors show their rows in one. TListBoxFrame is the thin
// bordered frame around one inset child, in the list theme's frame colour.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "dialogs/qxFrameList.h"
#include "dialogs/qxFrameListTheme.h"
#include "dialogs/qxFrameScrollBox.h"
#include "foundation/qxSets.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

enum TListBoxOption : uint8_t {
  lbo_ItemSteps,         // the vertical steps follow the rows
  lbo_WheelBySmallStep,  // one wheel step scrolls by the vertical small step
};
using TListBoxOptions = TSet<TListBoxOption, 32>;

class TFrameListBox : public TFrameScrollBox {
 public:
  explicit TFrameListBox(TDrawFrame* frame);
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoAfterSetSize() override;
  // With ClickFocus the whole box; else nothing (the rows and bars take the mouse).
  int32_t HitTest(int32_t x, int32_t y) override;
  // The list's width plus what the vertical bar takes.
  int32_t GetRequiredWidth() override;
  // The list the box shows; a plain item list unless a kind of box makes another.
  virtual TRef<TFrameList> AllocList(TDrawFrame* frame);

  // The content sized to the list.
  void UpdateSize();
  // Scrolls vertically so that the rectangle (content coordinates) is in view.
  void ToScreen(const TRect& rect);
  void ItemToScreen(TFrameListItem* item);
  void SelectedToScreen();

  TRef<TFrameList> List;
  TListBoxOptions Options;
  bool ClickFocus = false;
  bool StretchList = false;
  bool FitWidth = false;
  bool ClipWidth = false;

 private:
  void DoListWheel(qxDrawFrameUtils::TMouseData* mouse);
  void DoListKey(TKeyboardData* key);
  TFrameListItem* PageTarget(TFrameListItem* active, bool forward, int32_t top);
};

TRef<TFrameListBox> AllocFrameListBox(TDrawFrame* frame, const std::u16string& name);

// A one-pixel frame around one child inset by two scaled pixels.
class TListBoxFrame : public TFrameControl {
 public:
  // A nil theme: the list theme of the control's styles.
  TListBoxFrame(TDrawFrame* frame, TListTheme* theme);
  void DoDevThemeChange() override;
  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoAfterSetSize() override;
  void DoAddChildNotify(TFrameControl* child) override;

  void SetBkColor(const TFColorA& color);
  void SetColor(const TFColorA& color);
  // The own colour once set, else the theme's frame colour.
  TFColorA GetColor() const;
  // The first child fills the inside.
  void UpdateSize();

  TListTheme* Theme = nullptr;  // not owned: the sheet keeps it
  TFColorA BkColor = CLA_TRANSPARENT;
  TFColorA Color = CLA_TRANSPARENT;
  bool HasColor = false;
  TMargins Inset;
};

TRef<TListBoxFrame> AllocListBoxFrame(TDrawFrame* frame, const std::u16string& name);

}  // namespace orv
