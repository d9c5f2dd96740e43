#pragma once
// The toolkit's borderless pop-up window and the pick list made on it. A pop-up form opens beside a
// control of another window, closes on Escape and when its owner window moves, changes size or
// closes its pop-ups (a press in it, its activation, its hiding), and reports its closing. The
// pop-up menu shows a list box of text rows and dividers that follow the mouse, closes on a click
// and tells which row was chosen. Combo drop-downs and slider pop-ups open through them.
//
// The form holds its window; the window's root holds the form. FreePopupForm parts the two.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "dialogs/qxFrameList.h"
#include "dialogs/qxFrameListBox.h"
#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"
#include "toolkit/qxFormServices.h"

namespace orv {

enum TPopupDarkMode : uint8_t { pdm_Default, pdm_Light, pdm_Dark };
// The palette of pdm_Default: false light, true dark.
constexpr bool DefPopupDarkMode = false;

class TPopupForm;
using TPopupCloseEvent = TMethod<void(TPopupForm* sender)>;

class TPopupForm : public TFormComponent {
 public:
  // Makes its own pop-up window in the palette asked for.
  explicit TPopupForm(TPopupDarkMode darkMode);
  void AfterConstruction() override;
  void Dispose() override;
  // Moves and size changes of the owner window close the form.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  // The window follows the form's size.
  void DoAfterSetSize() override;
  // Escape closes.
  void DoKeyboardAfter(TKeyboardData* key) override;
  void OnCreate() override {}
  virtual void DoClose();

  // Beside the control: below it (Above: over it), its left edges lined up (RightAlign: the right
  // ones), kept on the monitor toward the side it grows; false when the control is in no window or
  // the form cannot be shown.
  bool Popup(TFrameControl* control, bool above, bool rightAlign);
  // At the screen point (the window's outer top-left corner) as a pop-up of Owner; false when
  // already shown.
  virtual bool PopupAtPos(TFormServices* owner, const TPoint& point);
  void Close();
  // The window's close query: the form lets it close and reports it.
  bool DoCloseForm(TFormServices* services);

  TRef<TFormServices> Window;
  TFormServices* OwnerServices = nullptr;  // not owned; nil while closed
  TPopupCloseEvent OnClose;

 protected:
  explicit TPopupForm(TRef<TFormServices> window);

 private:
  void StopWatchingOwner();
};

class TPopupMenu : public TPopupForm {
 public:
  explicit TPopupMenu(TFormServices* owner);
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void OnCreate() override;
  void DoClose() override;
  // A new showing forgets the row chosen at the last one.
  bool PopupAtPos(TFormServices* owner, const TPoint& point) override;

  TFrameList* GetList() const { return ListBox ? ListBox->List.Get() : nullptr; }
  // A text row whose click closes the menu.
  TFrameListItem* AddItem(const std::u16string& text);
  // A divider drawn as a line.
  TFrameListItem* AddDiv();
  // The active row's index; -1 without one or on a divider.
  int32_t GetSelIndex() const;
  // Sizes the list, the box and the window for an outer width of at least Width, no taller than
  // MaxHeight.
  void UpdateSize(int32_t width);

  TFormServices* MenuOwner = nullptr;  // not owned
  TRef<TFrameListBox> ListBox;
  TFrameListItem* ClickedItem = nullptr;  // not owned; cleared when the row goes
  int32_t MaxHeight = 0;
  bool Cancelled = false;

 private:
  void SetClickedItem(TFrameListItem* item);
};

// Parts the form from its window and releases both.
template <class T>
void FreePopupForm(TRef<T>& form) {
  if (!form) return;
  form->Close();
  TRef<TFormServices> window = std::move(form->Window);
  form = nullptr;
  window = nullptr;
}

}  // namespace orv
