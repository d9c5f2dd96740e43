/*
 * Lets the user compose a button's look for its normal, hot and pressed states and load, save,
 * replace or delete named presets. The generator inside WizardPanel holds the current description
 * as JSON; SetData and SetJSON replace it and then rebuild the panel, and OK or Cancel reaches
 * ShowDialog through ModalResult. The bottom bar's helper owns the preset button, the add link and
 * the preset manager, which reads and changes the dialog's PresetLists and has them saved.
 * Controls report through numbered events, and event 0 makes a handler forget the control that
 * sent it. Construction lays out the form first, then loads the default description, the preset
 * lists and the first preset.
 */
#include "wizard/qxBtnWizzardDialog.h"

#include <algorithm>
#include <cmath>

#include "app/qxTimer2.h"
#include "dialogs/qxFrameCaptionUtils.h"
#include "dialogs/qxFrameInputBox.h"
#include "dialogs/qxFrameList.h"
#include "dialogs/qxFrameListBox.h"
#include "dialogs/qxFrameMessageBox.h"
#include "dialogs/qxPopupForm.h"
#include "editorkit/qxZylDialogTheme.h"
#include "foundation/qxGuards.h"
#include "foundation/qxLocal.h"
#include "foundation/roDeroVidod.h"
#include "foundation/ziZevod.h"
#include "imaging/qxIconUtils.h"
#include "show/loading/qxTemplateIniUtils.h"
#include "storage/qxVirtFileResSys.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFormServices.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxFrameControlStyles.h"
#include "toolkit/qxStdFrameControls.h"
#include "wizard/qxBtnWizzardPanel.h"

namespace orv {

// The None, Hot and Pressed entries are identical. The text is loaded before the presets, so the
// generator has a complete description even when the first list is empty.
const std::u16string DEF_BTNWIZARDDESCRIPTION =
    u"{\"None\":{\"FillColor\":{\"FillType\":2,\"Color1\":\"FF0000FF\",\"Color2\":\"FF000067\",\"Color3\":"
    u"\"FFA1A1FF\"},\"Border\":{\"Radius\":0.2,\"Width\":0.1,\"Color\":\"FF01BAFF\"}},\"Hot\":{\"FillColor\":"
    u"{"
    u"\"FillType\":2,\"Color1\":\"FF0000FF\",\"Color2\":\"FF000067\",\"Color3\":\"FFA1A1FF\"},\"Border\":{"
    u"\"Radius\":0.2,\"Width\":0.1,\"Color\":\"FF01BAFF\"}},\"Pressed\":{\"FillColor\":{\"FillType\":2,"
    u"\"Color1\":\"FF0000FF\",\"Color2\":\"FF000067\",\"Color3\":\"FFA1A1FF\"},\"Border\":{\"Radius\":0.2,"
    u"\"Width\":0.1,\"Color\":\"FF01BAFF\"}}}";

namespace {

constexpr char16_t kSection[] = u"ButtonWizzardDialog";

// A missing control or missing styles counts as unscaled, so callers need no check of their own.
double ScaleXOf(TFrameControl* control) {
  TControlStyles* styles = control ? control->GetControlStyles() : nullptr;
  return styles ? styles->ScaleX : 1.0;
}

double ScaleYOf(TFrameControl* control) {
  TControlStyles* styles = control ? control->GetControlStyles() : nullptr;
  return styles ? styles->ScaleY : 1.0;
}

// Halves round away from zero: 15 at a scale of 1.5 is 22.5 and becomes 23.
int32_t Scaled(int32_t v, double scale) {
  return int32_t(std::lround(v * scale));
}

// A list box shown as a menu: see-through panels, rows that follow the pointer and check on click.
void AsMenu(TFrameListBox* box) {
  if (!box) return;
  if (box->Content) box->Content->SetColor(CLA_TRANSPARENT);
  if (box->Viewport) {
    box->Viewport->SetColor(CLA_TRANSPARENT);
    box->Viewport->SetMouseMode(cmm_Click);
  }
  box->StretchList = true;
  box->FitWidth = true;
  if (TFrameList* list = box->List.Get()) {
    list->HotTrack = true;
    list->AutoCheck = true;
    list->AlwaysShowSelection = true;
    list->MultiSelect = false;
  }
}

// The walk starts at the control itself, so a control counts as within itself. A null control or a
// null ancestor gives false.
bool IsWithin(TFrameControl* control, TFrameControl* ancestor) {
  for (TFrameControl* c = control; c; c = c->fParent)
    if (c == ancestor) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TButtonPresetManager

TButtonPresetManager::TButtonPresetManager(TFrameControl* presetButton, TButtonGenerationDialog* dialog)
    : PresetButton(presetButton), Dialog(dialog) {}

// Event 13 from the button opens the preset list; event 0 clears the pointer to it.
void TButtonPresetManager::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (PresetButton) PresetButton->GetEvents()->AddEx({0, 13}, this);
}

void TButtonPresetManager::Dispose() {
  if (PresetButton) PresetButton->GetEvents()->RemoveAll(this);
  PresetButton = nullptr;
  MainList = nullptr;
  SubList = nullptr;
  Separator = nullptr;
  SubListItem = nullptr;
  SubListPresets = nullptr;
  // The handler is taken off first so that freeing the pop-up cannot call OnPopupClose on an
  // object being disposed of.
  if (Popup) Popup->OnClose = {};
  FreePopupForm(Popup);
  TEventHandler::Dispose();
}

void TButtonPresetManager::Listen(TFrameControl* control, std::initializer_list<int32_t> ids) {
  if (control) control->GetEvents()->AddEx(ids, this);
}

// Runs on the first opening, and the pop-up is then kept for later ones. If no window could be
// made, Popup goes back to null, and DoShowPresetList gives up on that.
void TButtonPresetManager::CreatePopup() {
  Popup = New<TPopupForm>(pdm_Default);
  if (!Popup->Window) {
    Popup = nullptr;
    return;
  }
  Popup->OnClose = TPopupCloseEvent::Of<&TButtonPresetManager::OnPopupClose>(this);
  MainList = AllocFrameListBox(Popup->AddFrame(), u"PresetMainList").Get();
  SubList = AllocFrameListBox(Popup->AddFrame(), u"PresetSubList").Get();
  AsMenu(MainList);
  AsMenu(SubList);
  Separator = AllocFramePanel(Popup->AddFrame(), u"").Get();
  if (TControlStyles* styles = Popup->GetControlStyles())
    Separator->SetColor(styles->Store->GetRangeColor(styles->GetDark() ? -0.2f : 0.2f));
  // Event 2 of the sub list drives its delayed hiding, while events 11 and 12 from the pop-up and
  // the viewport cancel or start that delay.
  Listen(SubList, {0, 2});
  Listen(Popup.Get(), {11, 12});
  if (SubList && SubList->Viewport) Listen(SubList->Viewport.Get(), {11, 12});
  if (MainList) Listen(MainList, {0});
}

void TButtonPresetManager::DoShowPresetList() {
  if (!Dialog || !PresetButton) return;
  // The click that closed the pop-up reaches the button too: it must not open it again.
  if (Closed && AppTimeGetTime() - CloseTime < uint32_t(CPOPUPDELAY)) return;
  // A pop-up that still has its owner services is left alone, so its rows are not cleared and
  // rebuilt under the user.
  if (Popup && Popup->OwnerServices) return;
  if (!Popup) CreatePopup();
  if (!Popup || !MainList || !SubList) return;
  // Rows are rebuilt on each opening, so presets saved or deleted since the last one show up
  // correctly.
  MainList->List->ClearItems();
  SubList->List->ClearItems();
  SubListItem = nullptr;
  SubListPresets = nullptr;
  HidePending = false;
  SubList->SetVisible(false);
  if (Separator) Separator->SetVisible(false);
  TFrameList* list = MainList->List.Get();
  for (TRef<TButtonPresetList>& presets : Dialog->PresetLists) {
    // Presets of read-only lists go straight into the main list. An editable list gets a single
    // row that opens the sub list, and no row at all while it is empty.
    if (presets->ReadOnly) {
      presets->InitList(list, this);
    } else if (presets->GetCount() > 0) {
      TRef<TButtonSubListItem> item =
          New<TButtonSubListItem>(list, 0, Lang(kSection, u"SubListCaption", u"Saved presets?"));
      item->OnOpenSubList = TOpenSubListEvent::Of<&TButtonPresetManager::DoShowSubList>(this);
      Listen(item.Get(), {0, 11, 12});
      SubListItem = item.Get();
    }
  }
  // The size depends on the rows just added, so it is worked out after them and before the pop-up
  // is shown.
  DoSizePopup();
  Popup->Popup(PresetButton, false, false);
}

// Fills and shows the sub list for the given row. The row's index counts editable lists only: 0
// stops at the first list that is not read-only. A null row, or an index past the last editable
// list, hides the sub list instead.
void TButtonPresetManager::DoShowSubList(TButtonSubListItem* item) {
  if (!Dialog || !SubList || !MainList) return;
  TButtonPresetList* found = nullptr;
  if (item) {
    int32_t n = item->fIndex;
    for (TRef<TButtonPresetList>& presets : Dialog->PresetLists) {
      if (presets->ReadOnly) continue;
      if (n-- == 0) {
        found = presets.Get();
        break;
      }
    }
  }
  if (!found) {
    DoHideSubList();
    return;
  }
  SubList->List->ClearItems();
  // Remembers which list is on show; DoDeletePreset and DoAddPreset work on this one.
  SubListPresets = TRef<TButtonPresetList>(found);
  found->InitList(SubList->List.Get(), this);
  SubList->List->GetEvents()->Add(12, this);
  SubList->SetVisible(true);
  if (Separator) Separator->SetVisible(true);
  HidePending = false;
  DoSizePopup();
}

// Clearing SubListPresets also sends the next added preset to the dialog's first editable list
// rather than to the one last shown.
void TButtonPresetManager::DoHideSubList() {
  HidePending = false;
  if (!SubList) return;
  SubList->SetVisible(false);
  if (Separator) Separator->SetVisible(false);
  SubListPresets = nullptr;
  DoSizePopup();
}

// Places both lists side by side, each as wide as the preset button and as high as the main list's
// rows need. With a 120 pixel button and 200 pixels of rows, the main list spans 0 to 120, the sub
// list 120 to 240 and the separator 120 to 121; the window is 240 wide, or 120 while the sub list
// is hidden. The lower limit of 1 avoids an empty window.
void TButtonPresetManager::DoSizePopup() {
  if (!Popup || !MainList || !SubList || !PresetButton) return;
  const int32_t a = std::max(PresetButton->GetWidth(), 1);
  const int32_t b = std::max(MainList->List ? MainList->List->GetRequiredHeight(a) : 0, 1);
  MainList->SetBoundsRect(TRect{0, 0, a, b});
  SubList->SetBoundsRect(TRect{a, 0, 2 * a, b});
  if (Separator) Separator->SetBoundsRect(TRect{a, 0, a + 1, b});
  const int32_t w = SubList->GetVisible() ? 2 * a : a;
  if (Popup->Window) Popup->Window->SetClientSize(w, b);
  Popup->SetSize(w, b);
}

// Two tests: the sender sits inside the sub list's control tree, or the pointer's screen position
// falls in its rectangle. Left and top edges count as inside, right and bottom do not: with the
// origin at 300 and a width of 120, 419 is in and 420 is out. With null data only the first test
// can succeed.
bool TButtonPresetManager::InSubList(TRefObject* sender, TRefObject* data) {
  if (!SubList || !SubList->GetVisible()) return false;
  if (auto* control = dynamic_cast<TFrameControl*>(sender); control && IsWithin(control, SubList))
    return true;
  auto* mouse = dynamic_cast<qxDrawFrameUtils::TMouseData*>(data);
  if (!mouse) return false;
  const TPoint o = SubList->ClientToAbsolute(0, 0);
  const TPoint p = mouse->ScreenPos;
  return p.X >= o.X && p.Y >= o.Y && p.X < o.X + SubList->GetWidth() && p.Y < o.Y + SubList->GetHeight();
}

// Events 12, 2 and 11 work together as a delayed hide: 12 notes the time and asks for a pulse,
// each pulse (2) checks the time passed, and a mouse move back over the sub list or its row (11)
// calls the hide off.
void TButtonPresetManager::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!sender) return;
  if (eventID == 0) {
    if (sender == PresetButton) PresetButton = nullptr;
    if (sender == SubListItem) SubListItem = nullptr;
    if (sender == SubList) SubList = nullptr;
    if (sender == MainList) MainList = nullptr;
    return;
  }
  switch (eventID) {
    case 2:
      if (sender == SubList && HidePending) {
        // Until more than CPOPUPDELAY has passed each pulse asks for the next one; without that
        // request the check would not run again. The unsigned difference stays right when the tick
        // counter wraps.
        if (AppTimeGetTime() - LeaveTime > uint32_t(CPOPUPDELAY)) {
          DoHideSubList();
        } else {
          AnimatePulse(SubList);
        }
      }
      break;
    case 11: {
      auto* mouse = dynamic_cast<qxDrawFrameUtils::TMouseData*>(data);
      if (mouse && mouse->Action == mMove && (sender == SubListItem || InSubList(sender, data)))
        HidePending = false;
      break;
    }
    case 12:
      // Leaving the row that opened the sub list does not start the delay, so the pointer can
      // travel from that row into the sub list.
      if (SubList && SubList->GetVisible() && sender != SubListItem &&
          (sender == Popup.Get() || InSubList(sender, nullptr) || sender == SubList->List.Get())) {
        HidePending = true;
        LeaveTime = AppTimeGetTime();
        AnimatePulse(SubList);
      }
      break;
    case 13:
      if (sender == PresetButton) {
        DoShowPresetList();
      } else if (auto* item = dynamic_cast<TButtonListItem*>(sender)) {
        OnItemClick(item);
      }
      break;
    case 101:
      // A sender of another type becomes null in the cast, and DoDeletePreset returns on null.
      DoDeletePreset(dynamic_cast<TButtonListItem*>(sender));
      break;
    default:
      break;
  }
}

void TButtonPresetManager::OnItemClick(TButtonListItem* item) {
  if (!item || !Dialog) return;
  // Keeps the pop-up alive to the end of this method, even if loading the preset or closing the
  // pop-up drops the Popup member.
  TRef<TPopupForm> hold(Popup.Get());
  // The preset is passed as text rather than as its JSON object, so later edits in the wizard do
  // not reach the entry in the list.
  if (TJSONItem* json = item->GetJSON()) Dialog->SetData(JSONItemToText(json, 0).ToString());
  if (Dialog->Form && Dialog->Form->Root) Dialog->Form->Root->Refresh();
  if (Popup) Popup->Close();
}

void TButtonPresetManager::OnPopupClose(TPopupForm*) {
  CloseTime = AppTimeGetTime();
  // Closed tells DoShowPresetList that CloseTime holds a real time; before the first closing there
  // is nothing to compare with.
  Closed = true;
  HidePending = false;
}

void TButtonPresetManager::DoDeletePreset(TButtonListItem* item) {
  if (!item || !Dialog || !SubListPresets) return;
  // An own reference, because the row that supplied the JSON may be gone by the time the user
  // answers.
  TRef<TJSONItem> json(item->GetJSON());
  if (!json) return;
  // The pop-up and the row may go while the question is up.
  TRef<TButtonPresetManager> self(this);
  TRef<TButtonPresetList> presets = SubListPresets;
  const int32_t answer = ShowFrameMessageBox(
      Dialog->Form.Get(),
      TButtonGenerationDialog::GetLocalValue(u"MSG_ButtonPreset_Delete",
                                             u"?Do you really want to delete the preset?"),
      TButtonGenerationDialog::GetLocalValue(u"MSG_ButtonPreset_DeleteCaption", u"Delete preset?"),
      {TButtonGenerationDialog::GetLocalValue(u"BtnOK", u"Ok?"),
       TButtonGenerationDialog::GetLocalValue(u"BtnCancel", u"Cancel?")},
      0, GetDlgIcon(dit_Question), 1);
  // Answer 0 is the first button, BtnOK; any other answer leaves the list and its file unchanged.
  if (answer != 0) return;
  if (!presets->RemoveItem(json.Get())) return;
  Dialog->DoSavePresetList(presets.Get());
  // The deleted preset's row goes from the open sub list as well.
  if (SubListPresets == presets && SubList && SubList->GetVisible()) {
    SubList->List->ClearItems();
    presets->InitList(SubList->List.Get(), this);
    DoSizePopup();
  }
}

// Saves the wizard's current button under a name the user enters. It goes into the list open in
// the sub list, or else into the first editable one; with neither, nothing happens.
void TButtonPresetManager::DoAddPreset() {
  if (!Dialog) return;
  TButtonPresetList* list =
      SubListPresets && SubList && SubList->GetVisible() ? SubListPresets.Get() : Dialog->GetUserPresets();
  if (!list || list->ReadOnly) return;
  // Holds the list across the two modal windows below, during which the pop-up may let go of it.
  TRef<TButtonPresetList> hold(list);
  TRef<TInputBoxFrame> box =
      AllocInputBox(TButtonGenerationDialog::GetLocalValue(u"BTNList_PresetName_Header", u"Save preset?"),
                    TButtonGenerationDialog::GetLocalValue(u"BTNList_PresetName_Caption", u"Preset name?"),
                    u"", u"", u"", false);
  if (!box) return;
  // Runs on every return from here on. The window reference is moved out first, so the box is
  // released before the window it was shown in.
  auto release = MakeScopeGuard([&box] {
    TRef<TFormServices> window = std::move(box->Window);
    box = nullptr;
    window = nullptr;
  });
  if (box->Window && Dialog->Form) box->Window->ToCenterOf(Dialog->Form->GetBounds());
  const std::u16string base =
      TButtonGenerationDialog::GetLocalValue(u"BTNSettings_NewPresetName", u"My button?");
  std::u16string name = base;
  // Finds a free suggestion by adding a number to the base name: with "My button" and "My button1"
  // taken, it offers "My button2".
  for (int32_t n = 1; list->IndexOf(name) >= 0; ++n) name = base + IntToStr(n);
  if (!box->Execute(Dialog->Form.Get(), name, true)) return;
  // Looked up again because the user may have typed a name that is already in use.
  const int32_t index = list->IndexOf(name);
  if (index < 0) {
    // The name has to be set before GetData, so that the stored description carries it.
    Dialog->SetButtonName(name);
    list->AddItemEx(Dialog->GetData());
    Dialog->DoSavePresetList(list);
    return;
  }
  const int32_t answer = ShowFrameMessageBox(
      Dialog->Form.Get(),
      ReplaceSharp2Value(
          TButtonGenerationDialog::GetLocalValue(u"MSG_ButtonPreset_Replace",
                                                 u"?Preset '##' already exists. What do you want to do?"),
          name),
      name,
      {TButtonGenerationDialog::GetLocalValue(u"BtnReplace", u"?Replace"),
       TButtonGenerationDialog::GetLocalValue(u"BtnCancel_nohotkey", u"?Cancel")},
      0, GetDlgIcon(dit_Question), 1);
  if (answer != 0) return;
  // Cancelling the question returns before this point, so the button in the wizard keeps its old
  // name unless the preset is really replaced.
  Dialog->SetButtonName(name);
  list->SetItems(index, Dialog->GetJSON(), true);
  Dialog->DoSavePresetList(list);
}

// ---------------------------------------------------------------------------------------------
// TBTNWizardModalHelper

TBTNWizardModalHelper::TBTNWizardModalHelper(TFrameControl* panel, TButtonGenerationDialog* dialog)
    : TModalFormHelper(panel, TBtnSet{bsOk, bsCancel}), Dialog(dialog) {}

void TBTNWizardModalHelper::AfterConstruction() {
  TModalFormHelper::AfterConstruction();
  if (!fPanel) return;
  const double s = ScaleXOf(fPanel);
  // The button allocator may be unset. The manager then gets a null button and never opens a list,
  // while adding presets through the link still works.
  if (ALLOCFRAMEBUTTON) {
    PresetButton = ALLOCFRAMEBUTTON(fPanel->AddFrame(), u"BTNList_PresetManage").Get();
    if (PresetButton) {
      PresetButton->SetHSizeMode(TControlSizeModes{});
      PresetButton->Format(Scaled(CMAXBTNWIDTH, s));
    }
  }
  AddLink = AllocFrameCaption(fPanel->AddFrame(), u"Caption_AddNewButton").Get();
  if (THyperlinkHelper* link = GetHyperlinkHelper(AddLink)) link->SetDisableHyperlink(false);
  if (AddLink) AddLink->GetEvents()->AddEx({0, 13}, this);
  if (PresetButton) PresetButton->GetEvents()->Add(0, this);
  PresetManager = New<TButtonPresetManager>(PresetButton, Dialog);
  // Texts come before the layout because setting the link's text changes its width.
  DoLocalization();
  RealignControls();
}

void TBTNWizardModalHelper::Dispose() {
  if (AddLink) AddLink->GetEvents()->RemoveAll(this);
  if (PresetButton) PresetButton->GetEvents()->RemoveAll(this);
  AddLink = nullptr;
  PresetButton = nullptr;
  // Dropped before the base class is disposed of, since the manager refers to a button on this
  // helper's panel.
  PresetManager = nullptr;
  TModalFormHelper::Dispose();
}

void TBTNWizardModalHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TModalFormHelper::EventProc(sender, eventID, data);
  if (!sender) return;
  if (eventID == 0) {
    if (sender == AddLink) AddLink = nullptr;
    if (sender == PresetButton) PresetButton = nullptr;
  } else if (eventID == 13 && sender == AddLink && PresetManager) {
    PresetManager->DoAddPreset();
  }
}

void TBTNWizardModalHelper::DoLocalization() {
  TModalFormHelper::DoLocalization();
  if (PresetButton)
    if (TFrameCaption* caption = PresetButton->GetCaption())
      caption->SetText(GetLocalValue(u"BTNList_PresetManage", u"Manage Preset?"));
  if (AddLink) {
    AddLink->SetText(Lang(kSection, u"BTNList_AddPreset", u"BTNList_AddPreset"));
    // Fits the link's width to the text just set; RealignControls relies on its size.
    AddLink->Format(FORMAT_REQUIRED_WIDTH);
  }
}

// Puts the preset button at the left margin, centred in the bar, and the link one space to its
// right, centred on the button. In a bar 60 high, a button 30 high starts at 15 and a link 20 high
// at 15 + 5 = 20.
void TBTNWizardModalHelper::RealignControls() {
  TModalFormHelper::RealignControls();
  if (!fPanel || !PresetButton) return;
  const int32_t sp = Scaled(CCTRLSPACE, ScaleXOf(fPanel));
  const int32_t top = (fPanel->GetHeight() - PresetButton->GetHeight()) / 2;
  PresetButton->SetOrigin(sp, top);
  if (AddLink)
    AddLink->SetOrigin(PresetButton->GetBounds().Right + sp,
                       top + (PresetButton->GetHeight() - AddLink->GetHeight()) / 2);
}

// ---------------------------------------------------------------------------------------------
// TButtonGenerationDialog

TButtonGenerationDialog::TButtonGenerationDialog(TFormServices* owner) : Owner(owner) {}

std::u16string TButtonGenerationDialog::GetLocalValue(const std::u16string& key, const std::u16string& def) {
  // Asks with an empty default so that a missing key can be told apart, then falls back to the
  // "Common" section and finally to the given default.
  std::u16string text = Lang(kSection, key, u"");
  if (text.empty()) text = Lang(u"Common", key, def);
  return text;
}

void TButtonGenerationDialog::AfterConstruction() {
  TEventHandler::AfterConstruction();
  Form = AllocFrameForm(ffs_Dialog, true);
  // Without a form or root nothing else is built, which is why the public methods check Form or
  // WizardPanel before using them.
  if (!Form || !Form->Root) return;
  // The dialog frees its window itself once the modal run ends.
  Form->FreeOnClose = false;
  TFrameControl* root = Form->Root;
  // At a scale of 1.5 the client area is 840 by 420.
  Form->SetClientSize(Scaled(560, ScaleXOf(root)), Scaled(280, ScaleYOf(root)));
  if (Owner) Form->ToCenterOf(Owner->GetBounds());
  Form->ToNearestMonitor(false);
  Form->SetCaption(GetLocalValue(u"caption", u"Button Dialog?"));
  root->GetEvents()->AddEx({0, 8}, this);

  TopPanel = AllocFramePanel(root->AddFrame(), u"").Get();
  BottomPanel = AllocFramePanel(root->AddFrame(), u"").Get();
  if (TControlStyles* styles = root->GetControlStyles()) {
    if (TStyleState* dlg = styles->GetState(u"default", u"dlg")) TopPanel->SetColor(dlg->Fone);
    if (TStyleState* def = styles->GetState(u"default", u"def")) BottomPanel->SetColor(def->Fone);
  }
  BottomPanel->SetMouseMode(cmm_Transparent);
  WizardPanel = New<TBtnWizardPanel>(TopPanel->AddFrame()).Get();

  ModalHelper = New<TBTNWizardModalHelper>(BottomPanel, this);
  ModalHelper->OnGetText = TModalTextEvent::Of<&TButtonGenerationDialog::LocalText>(this);
  ModalHelper->OnResult = TModalResultEvent::Of<&TButtonGenerationDialog::OnModalResult>(this);
  // The helper localized itself during its own construction, before OnGetText was set; this second
  // pass fetches the texts through the dialog.
  ModalHelper->DoLocalization();

  // Runs the resize handling by hand, so the panels have their bounds before any data is loaded.
  root->PerformEvent(8, nullptr);
  SetData(DEF_BTNWIZARDDESCRIPTION);
  DoInitPresetList();
  // The first preset of the first list, if there is one, replaces the default description loaded
  // above.
  if (!PresetLists.empty() && PresetLists.front()->GetCount() > 0)
    if (TJSONItem* first = PresetLists.front()->GetItems(0)) SetData(JSONItemToText(first, 0).ToString());
}

void TButtonGenerationDialog::Dispose() {
  PresetLists.clear();
  CurrentJSON = nullptr;
  // Unsubscribed before the form closes, so closing it cannot call back into a dialog whose panels
  // are already dropped.
  if (Form && Form->Root) Form->Root->GetEvents()->RemoveAll(this);
  ModalHelper = nullptr;
  WizardPanel = nullptr;
  TopPanel = nullptr;
  BottomPanel = nullptr;
  // The form is closed here because FreeOnClose was turned off at construction.
  if (Form) Form->CloseForm(false);
  Form = nullptr;
  TEventHandler::Dispose();
}

void TButtonGenerationDialog::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!Form || sender != Form->Root) return;
  if (eventID == 8) DoRealign();
}

// Gives the bottom bar a fixed scaled height and the wizard the rest. With a root 280 high and a
// bar of 50, the top panel spans 0 to 230. In a window lower than the bar the top panel's height
// stops at 0 instead of going negative.
void TButtonGenerationDialog::DoRealign() {
  TFrameControl* root = Form ? Form->Root : nullptr;
  if (!root || !TopPanel || !BottomPanel) return;
  const int32_t w = root->GetWidth(), h = root->GetHeight();
  const double vs = ScaleYOf(root);
  const int32_t bh = Scaled(CTOOLPANELHEIGHT, vs) + Scaled(CCTRLSPACE, vs) / 2;
  BottomPanel->SetBoundsRect(TRect{0, h - bh, w, h});
  TopPanel->SetBoundsRect(TRect{0, 0, w, std::max(h - bh, 0)});
  if (WizardPanel) WizardPanel->SetBoundsRect(TRect{0, 0, TopPanel->GetWidth(), TopPanel->GetHeight()});
}

bool TButtonGenerationDialog::ShowDialog() {
  if (!Form) return false;
  // Keeps the dialog alive while the modal loop runs, even if the caller's reference goes away
  // meanwhile.
  TRef<TButtonGenerationDialog> hold(this);
  Form->SetCaption(GetLocalValue(u"Caption", u"Button Wizard?"));
  // Reset on each run, so an OK from an earlier run cannot count when the window is closed without
  // a button.
  ModalResult = 0;
  const bool ok = Form->ShowModal(Owner);
  return ok && ModalResult == 1;
}

void TButtonGenerationDialog::OnModalResult(TModalFormHelper*, int32_t result) {
  // Stored before the form closes, because ShowDialog reads it as soon as the modal run ends.
  ModalResult = result;
  if (Form) Form->CloseForm(result == 1);
}

// Brings the panel in line with the generator. Call it only after the generator has its new data,
// since the properties are built from what BtnData returns at that moment.
void TButtonGenerationDialog::Rebuild() {
  if (!WizardPanel || !WizardPanel->Generator) return;
  WizardPanel->DoAllocProps(WizardPanel->BtnData());
  WizardPanel->DoAfterChangeSettings(nullptr);
}

void TButtonGenerationDialog::SetData(const std::u16string& text) {
  if (!WizardPanel || !WizardPanel->Generator) return;
  WizardPanel->Generator->SetData(text);
  // Read back from the generator, which built its own JSON from the text.
  CurrentJSON = TRef<TJSONItem>(WizardPanel->Generator->GetJSON());
  Rebuild();
}

void TButtonGenerationDialog::SetJSON(TJSONItem* json) {
  if (!WizardPanel || !WizardPanel->Generator || !json) return;
  // Unlike SetData, this keeps the caller's own JSON object, so the object is shared with the
  // caller rather than copied through text.
  CurrentJSON = TRef<TJSONItem>(json);
  WizardPanel->Generator->SetJSON(json);
  Rebuild();
}

std::u16string TButtonGenerationDialog::GetData() {
  if (!WizardPanel || !WizardPanel->Generator) return u"";
  return WizardPanel->Generator->GetData();
}

TRef<TJSONItem> TButtonGenerationDialog::GetJSON() {
  if (!WizardPanel || !WizardPanel->Generator) return TRef<TJSONItem>();
  return TRef<TJSONItem>(WizardPanel->Generator->GetJSON());
}

void TButtonGenerationDialog::SetButtonName(const std::u16string& name) {
  if (!WizardPanel || !WizardPanel->Generator) return;
  WizardPanel->Generator->SetID(name);
  // Fetched again after the name change so that CurrentJSON matches what the generator now holds.
  // The panel is not rebuilt for a new name.
  CurrentJSON = TRef<TJSONItem>(WizardPanel->Generator->GetJSON());
}

TRef<TImage> TButtonGenerationDialog::GetButton(TBTNState state) {
  // States past bsPressed have no picture of their own here and give an empty reference, which
  // callers must expect.
  if (!WizardPanel || !WizardPanel->Generator || state > bsPressed) return TRef<TImage>();
  return WizardPanel->GenerateButtonBitmap(WizardPanel->Generator->BtnDataEx(state));
}

TRect TButtonGenerationDialog::GetMargins(TBTNState state) {
  if (!WizardPanel || !WizardPanel->Generator) return TRect{0, 0, 0, 0};
  return WizardPanel->Generator->GetMargins(state);
}

// The background is simply the preview panel's colour; without a preview panel it reads as
// transparent and setting it does nothing.
TFColorA TButtonGenerationDialog::GetButtonBkgnd() {
  return WizardPanel && WizardPanel->PreviewPanel ? WizardPanel->PreviewPanel->Color : CLA_TRANSPARENT;
}

void TButtonGenerationDialog::SetButtonBkgnd(const TFColorA& color) {
  if (WizardPanel && WizardPanel->PreviewPanel) WizardPanel->PreviewPanel->SetColor(color);
}

void TButtonGenerationDialog::AddPresetList(const std::u16string& folder, bool readOnly) {
  // A missing or unreadable file gives an empty list; no folder gives none.
  if (TRef<TButtonPresetList> list = LoadButtonPresetList(folder, readOnly))
    PresetLists.push_back(std::move(list));
}

void TButtonGenerationDialog::AddPresetListIni(TIniList* tree, bool readOnly,
                                               const std::u16string& fileName) {
  TRef<TButtonPresetList> list = New<TButtonPresetList>(readOnly, fileName);
  // A null tree still adds a list, empty but tied to fileName, unlike AddPresetList, which may add
  // none.
  if (tree) list->LoadFromIni(tree);
  PresetLists.push_back(std::move(list));
}

// The order matters: the read-only list comes first, so it supplies the starting preset and wins
// in FindPreset when both lists hold the same name.
void TButtonGenerationDialog::DoInitPresetList() {
  AddPresetList(STOREPATH_READONLY, true);
  AddPresetList(STOREPATH_USER, false);
}

// Saves the given list, or every editable list when given null. A list passed in is saved without
// looking at ReadOnly; DoAddPreset turns read-only lists away before calling.
void TButtonGenerationDialog::DoSavePresetList(TButtonPresetList* list) {
  if (list) {
    SaveButtonPresetList(list);
    return;
  }
  for (TRef<TButtonPresetList>& each : PresetLists)
    if (!each->ReadOnly) SaveButtonPresetList(each.Get());
}

// The first match in list order wins. A name at row 2 of the second list gives listIndex 1 and
// itemIndex 2; when nothing matches, both outputs keep their old values.
bool TButtonGenerationDialog::FindPreset(const std::u16string& name, int32_t& listIndex, int32_t& itemIndex) {
  for (size_t i = 0; i < PresetLists.size(); ++i) {
    const int32_t k = PresetLists[i]->IndexOf(name);
    if (k >= 0) {
      listIndex = int32_t(i);
      itemIndex = k;
      return true;
    }
  }
  return false;
}

// The result is a plain pointer into PresetLists, so a caller that runs a modal window while using
// it must take its own reference, as DoAddPreset does. Null means there is no editable list.
TButtonPresetList* TButtonGenerationDialog::GetUserPresets() {
  for (TRef<TButtonPresetList>& list : PresetLists)
    if (!list->ReadOnly) return list.Get();
  return nullptr;
}

}  // namespace orv
