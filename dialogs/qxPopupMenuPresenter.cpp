/*
 * Runs native menus as pop-up forms and returns the chosen item. Run calls RunLevel, which gets a
 * form from Prepare, shows it and handles messages until its window closes. A TMenuLevel listens
 * to the rows and opens a drop-down by calling RunLevel again from inside its event handler, so
 * nested levels are nested calls, with the innermost last in Shown. A choice travels back through
 * each level's Chosen, and Run performs it once the pop-ups are gone. Rows and native items are
 * matched by position alone, so a menu must not change while it is measured or shown.
 */
#include "dialogs/qxPopupMenuPresenter.h"

#include <algorithm>

#include "app/qxApplication.h"
#include "app/qxForms.h"
#include "app/wpScreen.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "toolkit/qxDrawFormServices.h"

namespace orv {

namespace {

// The longest a menu waits for an event before it looks at its window again.
constexpr uint32_t kMenuWaitMs = 100;
constexpr uint16_t VK_LEFT_KEY = 37;
constexpr uint16_t VK_RIGHT_KEY = 39;
// Rows with a drop-down of their own end in this mark.
const std::u16string kSubMenuMark = u" \u25B8";

// Holds the counted reference that keeps the presenter alive between the unit's start and end.
TRef<TPopupMenuPresenter>& Installed() {
  static TRef<TPopupMenuPresenter> presenter;
  return presenter;
}

void StartPopupMenuPresenter() {
  Installed() = New<TPopupMenuPresenter>();
  MenuPresenter = Installed().Get();
}

void EndPopupMenuPresenter() {
  // Another presenter may have been put in place meanwhile; it is left there. Otherwise the
  // pointer is cleared before the object is released.
  if (MenuPresenter == Installed().Get()) MenuPresenter = nullptr;
  Installed() = nullptr;
}

TUnitRegistration PopupMenuPresenterUnit(uo_qxPopupMenuPresenter, "qxPopupMenuPresenter",
                                         StartPopupMenuPresenter, EndPopupMenuPresenter);

// One shown level: its rows stand for the native items, and rows with a drop-down open it beside
// them as a pop-up of this level's window.
class TMenuLevel : public TEventHandler {
 public:
  TMenuLevel(TPopupMenuPresenter* presenter, TRef<TPopupMenu> menu, std::vector<TNativeMenuItem*> items)
      : Presenter(presenter), Menu(std::move(menu)), Items(std::move(items)) {}

  // Call it once, after the rows are made. Plain rows already report to the menu, which closes on
  // event 13; here only rows with a drop-down are listened to, so that they open it instead.
  void Listen() {
    TFrameList* list = Menu->GetList();
    if (!list) return;
    list->GetEvents()->Add(14, this);
    for (int32_t i = 0; i < list->GetCount(); ++i)
      if (ItemOf(i) && ItemOf(i)->Submenu) list->GetItem(i)->GetEvents()->Add(13, this);
  }

  // Items leaves out hidden entries but keeps separators, just as Prepare makes the rows, so a
  // row's index is also the index of its item.
  TNativeMenuItem* ItemOf(int32_t row) const {
    return row >= 0 && row < int32_t(Items.size()) ? Items[size_t(row)] : nullptr;
  }

  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override {
    TEventHandler::EventProc(sender, eventID, data);
    TFrameList* list = Menu->GetList();
    if (!list) return;
    if (eventID == 14 && sender == list) {
      auto* key = dynamic_cast<TKeyboardData*>(data);
      if (!key || key->Action != kDown || GetKeyboardShift(key->Shift) != TShiftState{}) return;
      TFrameListItem* active = list->GetActiveItem();
      if (key->Key == VK_RIGHT_KEY && active && ItemOf(active->Index) && ItemOf(active->Index)->Submenu) {
        key->Handled = true;
        OpenSub(active);
      } else if (key->Key == VK_LEFT_KEY && Presenter->Shown.size() > 1 &&
                 Presenter->Shown.back() == Menu.Get()) {
        // Left closes a nested level only, and only the innermost one; on the first level the key
        // stays unhandled.
        key->Handled = true;
        Menu->Close();
      }
      return;
    }
    if (eventID == 13) {
      auto* row = dynamic_cast<TFrameListItem*>(sender);
      if (row && row->List == list) OpenSub(row);
    }
  }

  // Does not return until the nested level has closed. Messages are handled meanwhile, so the
  // level holds itself for that time. A disabled item opens nothing.
  void OpenSub(TFrameListItem* row) {
    TNativeMenuItem* item = ItemOf(row->Index);
    if (!item || !item->Submenu || !item->Enabled || !Menu->Window) return;
    const TRef<TMenuLevel> hold(this);
    const TPoint at = row->ClientToAbsolute(row->GetWidth(), 0);
    TNativeMenuItem* chosen = Presenter->RunLevel(item->Submenu.Get(), Menu->Window.Get(), at, nullptr);
    if (!chosen) return;
    Chosen = chosen;
    // Closing ends this level's own loop in RunLevel, which returns Chosen to the level above; a
    // choice two levels down thus closes the whole chain.
    Menu->Close();
  }

  TPopupMenuPresenter* Presenter;  // not counted: it runs the level
  TRef<TPopupMenu> Menu;
  std::vector<TNativeMenuItem*> Items;  // not counted: the native menu holds them
  TNativeMenuItem* Chosen = nullptr;    // from a nested level
};

}  // namespace

// Null when no hook is set or the view's form is of another class; RunLevel then shows nothing.
TFormServices* FindServicesOfView(TViewWrapper* view) {
  auto* form = dynamic_cast<TServiceForm*>(MenuViewForm ? MenuViewForm(view) : nullptr);
  return form ? form->Services : nullptr;
}

void TPopupMenuPresenter::Dispose() {
  if (FMeasured) FreePopupForm(FMeasured);
  FMeasuredMenu = nullptr;
  TMenuPresenter::Dispose();
}

TRef<TPopupMenu> TPopupMenuPresenter::Prepare(TMyMenu* menu, TFormServices* owner) {
  // A form that MenuHeight built for this menu is handed over once instead of being built again.
  // One built for another menu is freed below.
  if (FMeasured && FMeasuredMenu == menu) {
    TRef<TPopupMenu> ready = std::move(FMeasured);
    FMeasuredMenu = nullptr;
    ready->MenuOwner = owner;
    return ready;
  }
  if (FMeasured) FreePopupForm(FMeasured);
  FMeasuredMenu = nullptr;
  TRef<TPopupMenu> popup = New<TPopupMenu>(owner);
  TFrameList* list = popup->GetList();
  if (!list || !popup->Window) return popup;
  {
    const TLockGuardOf lock(list);
    for (int32_t i = 0; i < menu->count(); ++i) {
      TNativeMenuItem* item = menu->objectAtIndex(i);
      // RunLevel skips the same items when it collects its list; the two tests must stay alike, or
      // rows would stand for the wrong items.
      if (!item || item->Hidden) continue;
      if (item->isSeparatorItem()) {
        popup->AddDiv();
        continue;
      }
      TFrameListItem* row = nullptr;
      if (item->Submenu) {
        // A drop-down row opens its pop-up; it does not close this one.
        row = list->AddString(item->Title + kSubMenuMark);
      } else {
        row = popup->AddItem(item->Title);
      }
      if (row && !item->Enabled) row->SetEnabled(false);
    }
  }
  // The rows' lock has ended with the block above, so the list is measured with all its rows in
  // place.
  popup->UpdateSize(0);
  return popup;
}

int32_t TPopupMenuPresenter::MenuHeight(const TMyMenu* menu) {
  auto* m = const_cast<TMyMenu*>(menu);
  if (!m) return -1;
  // Prepare either gives back the form kept here or makes a new one; it is kept for the showing
  // that usually follows, which sets the real owner.
  FMeasured = Prepare(m, nullptr);
  FMeasuredMenu = m;
  if (!FMeasured->Window) return -1;
  const TRect b = FMeasured->Window->GetBoundsRect();
  TControlStyles* styles = FMeasured->GetControlStyles();
  const double scale = styles && styles->ScaleY > 0 ? styles->ScaleY : 1.0;
  // Window bounds are in pixels and the answer is unscaled: 300 pixels at a scale of 1.5 give 200.
  return int32_t((b.Bottom - b.Top) / scale);
}

TNativeMenuItem* TPopupMenuPresenter::RunLevel(TMyMenu* menu, TFormServices* owner, const TPoint& screenPoint,
                                               TPopupMenu** shownMenu) {
  if (!menu || !owner) return nullptr;
  TRef<TPopupMenu> popup = Prepare(menu, owner);
  if (!popup->Window || !popup->GetList()) return nullptr;
  // The rows in the order Prepare made them.
  std::vector<TNativeMenuItem*> items;
  for (int32_t i = 0; i < menu->count(); ++i)
    if (TNativeMenuItem* item = menu->objectAtIndex(i); item && !item->Hidden) items.push_back(item);
  TRef<TMenuLevel> level = New<TMenuLevel>(this, popup, std::move(items));
  level->Listen();
  const TRect b = popup->Window->GetBoundsRect();
  const int32_t w = b.Right - b.Left, h = b.Bottom - b.Top;
  TPoint p = screenPoint;
  if (TScreenMonitor* monitor = Screen()->FindSuperiorMonitor(TRect{p.X, p.Y, p.X + w, p.Y + h})) {
    const TRect m = monitor->GetBoundsRect();
    // The left and top limits are applied last, so a window larger than the monitor still shows
    // its top-left corner: 1200 high on a monitor from 0 to 1080 gives -120, then 0.
    p.X = std::max(std::min(p.X, m.Right - w), m.Left);
    p.Y = std::max(std::min(p.Y, m.Bottom - h), m.Top);
  }
  if (!popup->PopupAtPos(owner, p)) {
    FreePopupForm(popup);
    return nullptr;
  }
  Shown.push_back(popup.Get());
  if (shownMenu) *shownMenu = popup.Get();
  // A nested RunLevel returns before this one does, so the last entry is this level's own by then.
  auto leave = MakeScopeGuard([this] { Shown.pop_back(); });
  while (popup->Window && popup->Window->GetVisible() && App && !App->GetTerminated()) {
    App->ProcessMessages();
    // Only an event closes the menu: the loop waits for the next one.
    App->WaitMessage(kMenuWaitMs);
  }
  // The loop also ends when the application terminates, with the window still showing.
  popup->Close();
  // A nested level's choice comes first; else the clicked row is looked up, which must happen
  // before the form and its rows are freed.
  TNativeMenuItem* chosen = level->Chosen;
  if (!chosen && popup->ClickedItem) chosen = level->ItemOf(popup->ClickedItem->Index);
  if (chosen && chosen->Submenu) chosen = nullptr;
  // The level holds the menu as well; its reference goes first, so that it does not keep the form
  // alive past FreePopupForm.
  level->Menu = nullptr;
  FreePopupForm(popup);
  return chosen;
}

TNativeMenuItem* TPopupMenuPresenter::Run(TMyMenu* menu, TFormServices* owner, const TPoint& screenPoint) {
  // Handling messages and performing the item run other code, which may release the presenter, the
  // menu or the item; these references keep all three until the return.
  const TRef<TPopupMenuPresenter> hold(this);
  const TRef<TMyMenu> keep(menu);
  TNativeMenuItem* chosen = RunLevel(menu, owner, screenPoint, nullptr);
  const TRef<TNativeMenuItem> keepItem(chosen);
  if (chosen) PerformNativeItem(chosen);
  return chosen;
}

void TPopupMenuPresenter::PopUpMenu(TMyMenu* menu, TViewWrapper* view, int32_t x, int32_t y) {
  // Without a conversion hook x and y are taken as screen coordinates as they are.
  Run(menu, FindServicesOfView(view), MenuViewToScreen ? MenuViewToScreen(view, x, y) : TPoint{x, y});
}

void TPopupMenuPresenter::PopUpDropDown(TMyMenu* dropDown, TViewWrapper* view, const TPoint& screenPoint) {
  if (!dropDown) return;
  // Taken before MenuWillOpen, so the drop-down outlasts whatever that call does and is still
  // there for Run.
  const TRef<TMyMenu> keep(dropDown);
  MenuWillOpen(dropDown);
  Run(dropDown, FindServicesOfView(view), screenPoint);
}

}  // namespace orv
