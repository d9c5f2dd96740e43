#pragma once
// Menus on the desktop. The desktop has no menus of its own to show (SDL has none): the menu back end
// hands every menu it has to show to a presenter (AppPorting.h), and this one shows it as the
// toolkit's pop-up menu. Rows follow the native items
// (titles, dividers, disabled items); an item with a drop-down opens it as a nested pop-up beside
// its row. The presenter runs the event loop until the menu closes and reports the chosen item to
// the back end, which sends it to the menu's callbacks.
//
// The unit start installs one presenter for the program.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "app/AppPorting.h"
#include "app/qxEvents.h"
#include "app/qxNativeMenus.h"
#include "dialogs/qxPopupForm.h"
#include "foundation/SysObj.h"
#include "toolkit/qxFormServices.h"

namespace orv {

class TPopupMenuPresenter : public TMenuPresenter {
 public:
  void Dispose() override;
  // Shows the menu at the back end's location (points in the view, counted up from its bottom edge).
  void PopUpMenu(TMyMenu* menu, TViewWrapper* view, int32_t x, int32_t y) override;
  // The height of the menu's pop-up in points.
  int32_t MenuHeight(const TMyMenu* menu) override;

  // A main-menu drop-down: its owner is told it opens (its items are brought up to date), then it
  // is shown with its top-left at the screen point over the window of View.
  void PopUpDropDown(TMyMenu* dropDown, TViewWrapper* view, const TPoint& screenPoint);
  // Shows the menu with its top-left at the screen point (kept on its monitor) as a pop-up of
  // Owner; returns when it has closed, the chosen item reported. The item chosen, or nil.
  TNativeMenuItem* Run(TMyMenu* menu, TFormServices* owner, const TPoint& screenPoint);

  // The menu being shown at each level, the outermost first (for tests and nested pop-ups).
  std::vector<TPopupMenu*> Shown;

  // One level of Run, nested pop-ups included; the item chosen (not reported), or nil. ShownMenu
  // receives the pop-up while it is shown.
  TNativeMenuItem* RunLevel(TMyMenu* menu, TFormServices* owner, const TPoint& screenPoint,
                            TPopupMenu** shownMenu);

 private:
  // The pop-up for the menu, laid out; kept between a measure and the showing that follows it.
  TRef<TPopupMenu> Prepare(TMyMenu* menu, TFormServices* owner);

  TRef<TPopupMenu> FMeasured;
  TMyMenu* FMeasuredMenu = nullptr;  // not counted
};

// The window services of the back end's view; nil when no toolkit window has it.
TFormServices* FindServicesOfView(TViewWrapper* view);

}  // namespace orv
