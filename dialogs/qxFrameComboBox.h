#pragma once
// Combo boxes. There is no combo-box control: an edit box, a push button or a speed button gets a
// helper in its tags that keeps a list of values, drops them down as a pop-up menu under the control
// on a click or on Alt+Down, steps through them with the arrow keys and the wheel while the list is
// closed, finds them by prefix, may preview the highlighted one while the list is open, and writes
// the chosen one back into the control's text. The popup helper is the routing part, shared with
// other pop-ups opened from a control (the slider of numeric edits).
//
// A helper lives in the tags of every control attached to it and is freed with them; its pop-up
// window is made on first use and kept.
//
// Main thread only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxFrameList.h"
#include "dialogs/qxPopupForm.h"
#include "foundation/SysObj.h"
#include "foundation/qxStrings.h"
#include "foundation/ziZevod.h"
#include "imaging/qxImage.h"
#include "toolkit/qxFormServices.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxFrameControls.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

class TComboHelper;

// The attachment callbacks.
using TComboReadText = std::u16string (*)(TFrameControl* textControl);
using TComboWriteText = void (*)(TFrameControl* control, TFrameControl* textControl,
                                 const std::u16string& text, bool apply);
using TComboClickCheck = bool (*)(TFrameControl* control);
using TComboSetPopupState = void (*)(TFrameControl* control, bool open);

// The drop-down row of a value; nil makes none.
using TComboAddItemEvent =
    TMethod<TFrameListItem*(TFrameList* list, int32_t index, const std::u16string& text)>;
// Replaces the attachment's writing for every value change; Final at a closing.
using TComboSelectEvent =
    TMethod<void(TComboHelper* helper, TFrameControl* textControl, const std::u16string& text, bool final)>;
using TComboBeforePopupEvent = TMethod<void(TFrameControl* control)>;

// One attached control.
class TComboData : public TRefObject {
 public:
  TFrameControl* Control = nullptr;      // not owned: opens the drop-down
  TFrameControl* TextControl = nullptr;  // not owned: holds the text
  TComboReadText ReadText = nullptr;
  TComboWriteText WriteText = nullptr;
  TComboClickCheck ClickCheck = nullptr;  // nil: every click counts
  bool TakeFocus = false;
  TComboSetPopupState SetPopupState = nullptr;
  std::u16string SavedText;  // the text when the drop-down opened
};

// Alt+Down opens and closes a drop-down.
extern TShiftState ShiftDropDown;
extern uint16_t KeyDropDown;

class TPopupHelper : public TEventHandler {
 public:
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // A change of the open drop-down's text control.
  virtual void OnChangeProvider(TComboData* data) { (void)data; }
  // A key of the open drop-down's text control.
  virtual void ControlKeyboard(TKeyboardData* key) { (void)key; }
  // A step through the values of a closed drop-down.
  virtual void DoNavigateCombo(TFrameControl* control, int32_t delta) {
    (void)control;
    (void)delta;
  }
  // A key no control handled: Alt+Down opens.
  virtual void ControlKeyboardAfter(TFrameControl* control, TKeyboardData* key);
  // A typed character handed in by the caller (the helper's own routing does not call it).
  virtual void ControlKeyboardPress(TFrameControl* control, char16_t key) {
    (void)control;
    (void)key;
  }
  virtual void Popup(TComboData* data) = 0;
  // Nil when the control is already attached.
  virtual TComboData* AddControl(TFrameControl* control, TFrameControl* textControl, TComboReadText readText,
                                 TComboWriteText writeText, TComboSetPopupState setPopupState,
                                 bool takeFocus);

  void RemoveControl(TFrameControl* control);
  bool FindComboData(TFrameControl* control, int32_t& index) const;
  // Nil out of range.
  TComboData* GetComboData(int32_t index) const;
  int32_t GetComboCount() const { return int32_t(Attachments.size()); }
  // The attachment's own filter; true without one.
  bool DoClickCheck(TComboData* data);
  // Closes the pop-up window when it is shown.
  void ClosePopup();

  TFrameControl* ActiveControl = nullptr;  // not owned; nil while closed
  std::vector<TRef<TComboData>> Attachments;
  TRef<TPopupForm> PopupForm;
  TFrameControl* Root = nullptr;  // not owned: the root of the window the drop-down belongs to
  bool Above = false;
  bool RightAlign = false;

 protected:
  // The attachment whose control or text control is Obj; nil.
  TComboData* FindBySender(TRefObject* obj) const;
  TComboData* ActiveData() const;
};

class TComboHelper : public TPopupHelper {
 public:
  TComboHelper();
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void OnChangeProvider(TComboData* data) override;
  void ControlKeyboard(TKeyboardData* key) override;
  void DoNavigateCombo(TFrameControl* control, int32_t delta) override;
  void ControlKeyboardAfter(TFrameControl* control, TKeyboardData* key) override;
  void ControlKeyboardPress(TFrameControl* control, char16_t key) override;
  void Popup(TComboData* data) override;
  // The drop-down, with its rows made anew from Values when Rebuild is set.
  virtual TPopupMenu* GetDropDownList(bool rebuild);
  virtual void DoAfterClose(bool cancelled, const std::u16string& text);
  // Values[Index]; empty out of range.
  virtual std::u16string GetItemValue(int32_t index);

  // The first Count strings, all of them for Count < 0.
  void AddItems(std::span<const std::u16string> values, int32_t count = -1);
  TComboData* GetData(TFrameControl* control) const;
  // The drop-down's list, built with its rows when it does not exist yet.
  TFrameList* GetList();
  // The pop-up menu, made on first use for the window of Root.
  TPopupMenu* DropDownList();
  // The menu's close callback.
  void DoCloseDropDownList(TPopupForm* sender);
  bool IsOpen() const { return ActiveControl != nullptr; }

  TRef<TStringList> Values;  // case-insensitive; "-" is a divider
  bool OwnsObjects = false;
  uint32_t LastCloseTime = 0;
  uint32_t LastKeyTime = 0;
  std::u16string SelectedText;
  int32_t FirstIndex = 0;
  std::u16string TypeAhead;
  bool ByKey = false;
  TComboAddItemEvent OnAddItem;
  TComboSelectEvent OnSelect;
  TComboBeforePopupEvent OnBeforePopup;
  bool CloseOnItemClick = true;
  bool RebuildList = true;
  bool LivePreview = false;
  bool NoHoverPreview = false;

 private:
  bool FInListKey = false;
  // Writes through OnSelect or the attachment, with the text control's changes not listened to.
  void WriteValue(TComboData* data, const std::u16string& text, bool final, bool apply);
  void FocusRow(int32_t index);
  // Hands the key to the drop-down's list with the selection counting as by key.
  void RunListKey(TFrameList* list, TKeyboardData* key);
  void ListenToList(bool on);
  void ListenToText(TComboData* data, bool on);
  bool Listening(TFrameControl* control, int32_t id) const;
};

// Keeps an icon at the right edge of a control, centred vertically.
class TIconAnchorHelper : public TEventHandler {
 public:
  TIconAnchorHelper(TFrameControl* control, TFrameControl* icon);
  void AfterConstruction() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  TFrameControl* Control = nullptr;  // not owned
  TFrameControl* Icon = nullptr;     // not owned
};

// The helper among the control's tags, else a new one for Root (nil: the edit box's topmost parent).
TComboHelper* GetComboEditEx(TFrameControl* root, TFrameEdit* edit, bool addButton);
TComboHelper* GetComboEdit(TFormServices* services, TFrameEdit* edit, bool addButton);
TComboHelper* GetComboButtonEx(TFrameControl* root, TFrameButton* button, bool addArrow);
TComboHelper* GetComboButton(TFormServices* services, TFrameButton* button, bool addArrow);
TComboHelper* GetComboSpeedButtonEx(TFrameControl* root, TFrameSpeedButton* button, bool addArrow);
TComboHelper* GetComboSpeedButton(TFormServices* services, TFrameSpeedButton* button, bool addArrow);
// The first combo helper among the control's tags; nil.
TComboHelper* FindComboHelper(TFrameControl* control);

// The index in Values of the control's text (exact but for case); -1.
int32_t GetItemIndex(TComboHelper* helper, TFrameControl* control);
// The first index from First whose value begins with Text (Unicode case folding); -1. An empty Text
// matches the value at First.
int32_t FindSimilarItem(TStringList* values, const std::u16string& text, int32_t first);

std::u16string ReadEditText(TFrameControl* textControl);
std::u16string ReadCaptionText(TFrameControl* textControl);
// Nothing without Apply; a value that continues the typed text selects the completed tail.
void WriteEditText(TFrameControl* control, TFrameControl* textControl, const std::u16string& text,
                   bool apply);
// Shown as it is, past the caption's text filter.
void WriteCaptionText(TFrameControl* control, TFrameControl* textControl, const std::u16string& text,
                      bool apply);
// A push button shows pressed, a speed button checked, while open.
void SetButtonPopup(TFrameControl* control, bool open);
void SetEditPopup(TFrameControl* control, bool open);
// Only a click on the edit box's button counts.
bool IsEditBtnClick(TFrameControl* control);

// A triangle pointing down in the text ink, trunc(7 s) x trunc(4 s) at the control's scale s.
TRef<TImage> GetDropDownImage(TFrameControl* control);
// The arrow at the caption's right.
void PlaceDropDown(TFrameCaption* caption);

}  // namespace orv
