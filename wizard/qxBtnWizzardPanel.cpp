/*
 * Edits a button description per state: rows of controls show the values of the state chosen on
 * the tabs, edits go back into the generator's description of that state, and the preview picture
 * is drawn again from the result. Rows are built for the selected state and rebuilt on a tab
 * change; their controls raise event 1, which EventProc sorts by control name. UpdateCount above
 * zero means the code itself is changing controls, so such events are not taken as edits. Size
 * events, numbered 8, follow a separate path that keeps the four panels fitted to one another.
 */
#include "wizard/qxBtnWizzardPanel.h"

#include <algorithm>
#include <array>
#include <span>

#include "colours/qxFrameColorHelper.h"
#include "dialogs/qxFrameComboBox.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxFrameOptionsList.h"
#include "dialogs/qxFrameOptionsSimpleProps.h"
#include "editorkit/qxFrameSliderComboBox.h"
#include "editorkit/qxTabOptionsList.h"
#include "editorkit/qxZylDialogTheme.h"
#include "editorprops/ZylEffectProps.h"
#include "editorprops/qxFrameOptionsEditorProps.h"
#include "foundation/qxGuards.h"
#include "foundation/qxLocal.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxFrameControlStyles.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

namespace {

// The LineID_ names mark rows of the options list; the fill type and fill colour rows are found
// again through them when the colour row is replaced.
constexpr char16_t kLineFillType[] = u"LineID_FillType";
constexpr char16_t kLineFillColor[] = u"LineID_FillColor";
constexpr char16_t kLineRadius[] = u"LineID_Radius";
constexpr char16_t kLineBorderWidth[] = u"LineID_BorderWidth";
constexpr char16_t kLineBorderColor[] = u"LineID_BorderColor";
// Check box names. These controls exist just in the hover and pressed states, so a search for one
// in the normal state gives nil.
constexpr char16_t kCheckFillType[] = u"CheckBox_FillType";
constexpr char16_t kCheckRadius[] = u"CheckBox_Radius";
constexpr char16_t kCheckBorderWidth[] = u"CheckBox_BorderWidth";
constexpr char16_t kCheckBorderColor[] = u"CheckBox_BorderColor";
// Editor names, set when the rows are built and compared in EventProc to decide which field an
// edit belongs to. Changing one here changes both sides together.
constexpr char16_t kFillTypeButton[] = u"BTNSettings_ColorFillType";
constexpr char16_t kBorderRadius[] = u"BTNSettings_BorderRadius";
constexpr char16_t kBorderSize[] = u"BTNSettings_BorderSize";
constexpr char16_t kColorBorder[] = u"BTNSettings_ColorBorder";
constexpr char16_t kColor1[] = u"BTNSettings_Color1";
constexpr char16_t kColor2[] = u"BTNSettings_Color2";
constexpr char16_t kColor3[] = u"BTNSettings_Color3";

// The order must follow TBTNFillColorType, since a position in this array is cast to that type.
// The shown text is also compared with these names to find the kind, so the five translations have
// to differ: of two equal texts the first would win.
std::array<std::u16string, 5> FillTypeNames() {
  return {GetLocalValue(u"BTNSettings_ColorType_Mono", u"Single color?"),
          GetLocalValue(u"BTNSettings_ColorType_YGradient", u"Vertical gradient?"),
          GetLocalValue(u"BTNSettings_ColorType_Y3Gradient", u"Vertiacal 3 part gradient?"),
          GetLocalValue(u"BTNSettings_ColorType_HGradient", u"Horizontal gradient?"),
          GetLocalValue(u"BTNSettings_ColorType_H3Gradient", u"Horizontal 3 part gradient?")};
}

TFrameControl* Find(TFrameControl* root, const std::u16string& name) {
  return FindCtrlByID(root, StringToByteString(name), false);
}

// The options-list item that holds the control.
TOptionsProp* EnclosingProp(TFrameControl* control) {
  for (TFrameControl* c = control; c; c = c->fParent)
    if (auto* prop = dynamic_cast<TOptionsProp*>(c)) return prop;
  return nullptr;
}

// A colour edit may be raised by the helper or by its button, so both are accepted here.
TColorDlgHelper* ColorHelperOf(TFrameControl* control) {
  if (auto* helper = dynamic_cast<TColorDlgHelper*>(control)) return helper;
  return control ? GetBtnColorHelper(control) : nullptr;
}

// A missing control, or one that is no edit, counts as 0.
double EditValue(TFrameControl* control) {
  auto* edit = dynamic_cast<TFrameEdit*>(control);
  return edit ? StrToFloatDot(edit->GetText()) : 0.0;
}

}  // namespace

std::u16string GetLocalValue(const std::u16string& key, const std::u16string& def) {
  return Lang(u"ButtonWizzardDialog", key, def);
}

// Each channel is padded to two digits so that its place in the text is fixed: A 255, R 16, G 0, B
// 128 gives FF100080.
std::u16string ColorToARGBText(const TFColorA& color) {
  return IntToHex(color.A, 2) + IntToHex(color.R, 2) + IntToHex(color.G, 2) + IntToHex(color.B, 2);
}

TBtnWizardPanel::TBtnWizardPanel(TDrawFrame* frame) : TFrameControl(frame) {}

// The generator has to exist before InitControls, which already reads a description from it to
// fill the rows.
void TBtnWizardPanel::AfterConstruction() {
  TFrameControl::AfterConstruction();
  Generator = New<TButtonGenerator>();
  InitControls();
  DoAfterChangeSettings(nullptr);
}

// The pointers to the tabs and the list are cleared before the base class frees the controls, so
// events raised meanwhile find nil instead of a dying control. The generator goes last.
void TBtnWizardPanel::Dispose() {
  UpdateCount = 1;  // the controls going raise nothing worth hearing
  StateTabs = nullptr;
  OptionsList = nullptr;
  TFrameControl::Dispose();
  Generator = nullptr;
}

void TBtnWizardPanel::InitControls() {
  LeftPanel = AllocFramePanel(AddFrame(), u"").Get();
  RightPanel = AllocFramePanel(AddFrame(), u"").Get();
  PreviewPanel = AllocFramePanel(AddFrame(), u"").Get();
  BottomPanel = AllocFramePanel(AddFrame(), u"").Get();
  PreviewPanel->SetClip(true);
  for (TFramePanel* p : {LeftPanel, RightPanel, PreviewPanel, BottomPanel}) p->GetEvents()->Add(8, this);

  SampleImage = AllocFrameImage(PreviewPanel->AddFrame(), u"").Get();
  SampleCaption = AllocFrameCaption(SampleImage->AddFrame(), u"").Get();
  SampleCaption->SetText(u"Caption");
  if (TControlStyles* styles = GetControlStyles()) {
    TFontParams font = styles->DefFont;
    font.Size = 16;
    SampleCaption->SetNewFont(font, TFontParamSet{fp_Name, fp_Size, fp_Style});
  }

  TRef<TFrameTabList> tabs = New<TFrameTabList>(PreviewPanel->AddFrame());
  StateTabs = tabs.Get();
  StateTabs->AutoSizeTabs = true;
  StateTabs->SetOrientation(orHorizontal);
  // The insertion order is part of the contract with GetBtnState, which casts the tab's index to
  // TBTNState.
  StateTabs->InsertTab(0, GetLocalValue(u"State_None", u"None?"));
  StateTabs->InsertTab(1, GetLocalValue(u"State_Hot", u"Hot?"));
  StateTabs->InsertTab(2, GetLocalValue(u"State_Pressed", u"Pressed?"));
  // The first tab is made active before the panel listens, so this selection does not start a
  // rebuild while the options list is still nil.
  StateTabs->SetActiveChild(StateTabs->GetTabs(0));
  StateTabs->GetEvents()->AddEx({18, 19, 0}, this);

  TRef<TFrameOptionsList> list = AllocFrameOptionsList(RightPanel);
  OptionsList = list.Get();
  OptionsList->SetClip(true);
  DoInitPropFormats();
  DoAllocProps(BtnData());
}

// With no tab control or no active tab the index is 0, the first tab. An index outside 0 to 2
// asserts and falls back to bsNone, so callers can use the result as an index into the
// descriptions.
TBTNState TBtnWizardPanel::GetBtnState() {
  TFrameTab* tab = StateTabs ? StateTabs->GetActiveTab() : nullptr;
  const int32_t index = tab ? StateTabs->IndexOfTab(tab) : 0;
  ORV_ASSERT(index >= 0 && index <= 2, "State tab outside the three states");
  return index >= 0 && index <= 2 ? TBTNState(index) : bsNone;
}

TButtonDescription TBtnWizardPanel::BtnDataEx(TBTNState state) const {
  return Generator->BtnDataEx(state);
}

TRef<TImage> TBtnWizardPanel::GenerateButtonBitmap(const TButtonDescription& desc) {
  return TButtonGenerator::GenerateButtonBitmap(desc);
}

// ---------------------------------------------------------------------------------------------
// Layout

void TBtnWizardPanel::SizePanel(TFramePanel* panel, const TRect& bounds) {
  // The listener is taken off for the resize and put back by the guard on every way out. Otherwise
  // the preview and bottom panels would keep answering each other's size events, as each one's
  // handler resizes the other.
  panel->GetEvents()->Remove(8, this);
  auto listen = MakeScopeGuard([this, panel] { panel->GetEvents()->Add(8, this); });
  panel->SetBoundsRect(bounds);
}

void TBtnWizardPanel::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  // A size may be set before InitControls has made the panels.
  if (!LeftPanel) return;
  // The left panel gets half the width, but at least the scaled sample width: unscaled, 600 gives
  // 300 and 400 gives 240. It is sized directly rather than through SizePanel, because its size
  // event is what makes EventProc run LayoutLeft for the other panels.
  LeftPanel->SetBoundsRect(TRect{0, 0, std::max(IScaleX(CSAMPLEPANEL_SIZE.cx), fWidth / 2), fHeight});
  DoAfterChangeSettings(nullptr);
}

// Takes the left panel's width as given and fits everything else to it. The options list is sized
// before the formats are computed, since the column stops derive from its width; the preview goes
// before the bottom panel, which takes the height left over.
void TBtnWizardPanel::LayoutLeft() {
  const int32_t rw = fWidth - LeftPanel->GetWidth();
  SizePanel(RightPanel, TRect{fWidth - rw, 0, fWidth, fHeight});
  if (OptionsList) OptionsList->SetBoundsRect(TRect{0, 0, RightPanel->GetWidth(), RightPanel->GetHeight()});
  DoInitPropFormats();
  LayoutPreview();
  LayoutBottom();
}

void TBtnWizardPanel::LayoutPreview() {
  const int32_t lw = LeftPanel->GetWidth(), lh = LeftPanel->GetHeight();
  // The bottom panel keeps its height where it can, and the preview takes the rest up to 240
  // scaled units. Unscaled, with a bottom panel of 160, a left height of 300 gives min(140, 240) =
  // 140, and a height of 500 gives 240. The outer max keeps a too small window from giving a
  // negative height.
  const int32_t ph = std::max(std::min(lh - BottomPanel->GetHeight(), IScaleY(240)), 0);
  SizePanel(PreviewPanel, TRect{0, 0, lw, ph});
  if (StateTabs) StateTabs->SetBoundsRect(TRect{0, 0, PreviewPanel->GetWidth(), IScaleY(CDEFBTNHEIGHT)});
  if (SampleCaption) {
    const int32_t w = SampleCaption->GetRequiredWidth();
    const int32_t h = SampleCaption->GetRequiredHeight(w);
    const int32_t x = (SampleImage->GetWidth() - w) / 2, y = (SampleImage->GetHeight() - h) / 2;
    SampleCaption->SetBoundsRect(TRect{x, y, x + w, y + h});
  }
}

// The preview's height is the given one here, the reverse of LayoutPreview, so that a resize of
// either panel is answered by the other and together they fill the left panel.
void TBtnWizardPanel::LayoutBottom() {
  const int32_t lw = LeftPanel->GetWidth(), lh = LeftPanel->GetHeight();
  const int32_t bh = std::max(lh - PreviewPanel->GetHeight(), 0);
  SizePanel(BottomPanel, TRect{0, lh - bh, lw, lh});
}

// Computes the column stops of the four row formats, with a left margin of 2s and a right margin
// of s. For s = 10 and w = 440, a is 200 and format 2 gets 20, 220, 230, 430: two wide columns
// with a gap of 10. Format 4 has g = 130 and stops 20, 150, 160, 290, 300, 430 for three columns.
// It must run again whenever the list's width changes.
void TBtnWizardPanel::DoInitPropFormats() {
  if (!OptionsList) return;
  const int32_t s = IScale(CCTRLSPACE);
  const int32_t w = OptionsList->GetWidth();
  const int32_t a = (w - 4 * s) / 2;
  const int32_t g = (w - 5 * s) / 3;
  TOptionsLineFormat* f1 = OptionsList->GetFormat(1);
  f1->Clear();
  f1->AddPos(2 * s);
  TOptionsLineFormat* f2 = OptionsList->GetFormat(2);
  f2->Clear();
  for (int32_t x : {2 * s, 2 * s + a, 3 * s + a, 3 * s + 2 * a}) f2->AddPos(x);
  TOptionsLineFormat* f3 = OptionsList->GetFormat(3);
  f3->Clear();
  for (int32_t x : {2 * s, 3 * s + 2 * a}) f3->AddPos(x);
  TOptionsLineFormat* f4 = OptionsList->GetFormat(4);
  f4->Clear();
  for (int32_t x : {2 * s, 2 * s + g, 3 * s + g, 3 * s + 2 * g, 4 * s + 2 * g, 4 * s + 3 * g}) f4->AddPos(x);
  OptionsList->Realign(0);
}

// ---------------------------------------------------------------------------------------------
// Rows

void TBtnWizardPanel::Listen(TFrameControl* control) {
  if (control) control->GetEvents()->Add(1, this);
}

TOptionsLine* TBtnWizardPanel::FindLine(const std::u16string& name) {
  return dynamic_cast<TOptionsLine*>(Find(OptionsList, name));
}

// Helper and button get the same name, so EventProc treats an event from either alike. The colour
// is set before listening starts; this matters because the row can be built while UpdateCount is
// zero, when the initial colour would otherwise come back as an edit.
TOptionsProp* TBtnWizardPanel::AddColorProp(TOptionsLine* line, const std::u16string& name,
                                            const TFColorA& color) {
  TOptionsProp* prop = line->Add(&AllocPropColorDlg, u"", u"");
  TFrameControl* button = prop->SetCtrlID(name);
  if (TColorDlgHelper* helper = GetBtnColorHelper(button)) {
    helper->ShowAlpha = true;
    helper->LiveTracking = true;
    helper->SetColorProp(color);
    helper->SetName(name);
    Listen(helper);
  }
  Listen(button);
  return prop;
}

// Rebuilds all rows for the selected state from desc. The normal state gets plain captions where
// the others get own-value check boxes. Existing row controls are destroyed, so pointers to them
// must not be kept across a call.
void TBtnWizardPanel::DoAllocProps(const TButtonDescription& desc) {
  if (!OptionsList) return;
  ++UpdateCount;  // building rows is no edit
  auto done = MakeScopeGuard([this] { --UpdateCount; });
  OptionsList->ClearLines(0, OptionsList->GetLineCount() - 1);
  const TBTNState state = GetBtnState();
  const bool none = state == bsNone;

  TOptionsLine* first = OptionsList->NewLine(none ? 1 : 3);
  if (none) {
    first->Add(&AllocPropCaption, GetLocalValue(u"BTNSettings_ColorHeader", u"Button color settings?"), u"");
  } else {
    TOptionsProp* check =
        first->Add(&AllocPropCheckBox, GetLocalValue(u"CheckBox_FillType", u"Use self fill colors?"),
                   desc.Enables[bdf_FillType] ? u"1" : u"0");
    Listen(check->SetCtrlID(kCheckFillType));
  }
  first->Add(&AllocPropEdit, u"", u"")->SetVisible(false);

  TOptionsLine* typeLine = OptionsList->NewLine(3);
  typeLine->SetName(kLineFillType);
  TOptionsProp* typeProp = typeLine->Add(&AllocPropButton, u"", u"");
  if (auto* button = dynamic_cast<TFrameButton*>(typeProp->SetCtrlID(kFillTypeButton))) {
    button->SetHSizeMode(TControlSizeModes{cs_MinDefault});
    const std::array<std::u16string, 5> names = FillTypeNames();
    if (TComboHelper* combo = GetComboButtonEx(GetRootControl(this), button, true))
      combo->AddItems(std::span<const std::u16string>(names));
    // A kind above 4 is shown with the last name, which keeps the index inside the array.
    button->GetCaption()->SetText(names[std::min<size_t>(desc.FillType, 4)]);
    Listen(button);
  }

  struct TRow {
    const char16_t* line;
    const char16_t* check;
    const char16_t* key;
    const char16_t* def;
    const char16_t* editor;
    int32_t flag;
  };
  const TRow rows[] = {
      {kLineRadius, kCheckRadius, u"BTNSettings_BorderRadius", u"Border radius?", kBorderRadius, bdf_Radius},
      {kLineBorderWidth, kCheckBorderWidth, u"BTNSettings_BorderSize", u"Border size?", kBorderSize,
       bdf_Width},
      {kLineBorderColor, kCheckBorderColor, u"BTNSettings_ColorBorder", u"Border color?", kColorBorder,
       bdf_BorderColor},
  };
  for (const TRow& row : rows) {
    TOptionsLine* line = OptionsList->NewLine(2);
    line->SetName(row.line);
    TOptionsProp* head;
    if (none) {
      head = line->Add(&AllocPropCaption, GetLocalValue(row.key, row.def), u"");
    } else {
      head = line->Add(&AllocPropCheckBox, GetLocalValue(row.key, row.def),
                       desc.Enables[size_t(row.flag)] ? u"1" : u"0");
      Listen(head->SetCtrlID(row.check));
    }
    // The empty caption fills the gap column and puts the editor two items after the row's head,
    // where DoAfterChangeCheckBoxProp looks for it.
    line->Add(&AllocPropCaption, u"", u"");
    if (row.flag == bdf_BorderColor) {
      AddColorProp(line, row.editor, desc.BorderColor);
    } else {
      TOptionsProp* prop = line->Add(&AllocPropSliderEdit, u"", u"");
      TFrameControl* edit = prop->SetCtrlID(row.editor);
      if (TScrollHelper* helper = FindScrollHelper(edit)) {
        helper->Min = 0;
        helper->Max = 100;
        helper->CheckRange = true;
        helper->SetDecimal(2);
      }
      // Descriptions hold fractions and the editors show percent: 0.25 appears as 25, and
      // EventProc multiplies by 0.01 on the way back.
      const double v = row.flag == bdf_Radius ? desc.Radius : desc.Width;
      prop->SetValue(FloatToStr(v * 100, 16));
      Listen(edit);
    }
    // The check box's state is applied at once.
    --UpdateCount;
    if (TFrameControl* ctrl = head->GetCtrl()) ctrl->PerformEvent(1, nullptr);
    ++UpdateCount;
  }
  --UpdateCount;
  // The colour row is created here, from the text on the fill type button. The check box event
  // follows because its handler also enables or disables that row.
  DoAfterChangeColorType();
  if (TFrameControl* check = Find(OptionsList, kCheckFillType)) check->PerformEvent(1, nullptr);
  ++UpdateCount;
  OptionsList->Realign(0);
}

// Derives the kind from the button's caption, the one place where the choice is held. A text
// matching no name is passed on as kind 5, which removes the colour row and leaves the stored fill
// type alone.
void TBtnWizardPanel::DoAfterChangeColorType() {
  auto* button = dynamic_cast<TFrameButton*>(Find(OptionsList, kFillTypeButton));
  if (!button) return;
  const std::array<std::u16string, 5> names = FillTypeNames();
  const std::u16string shown = button->GetCaption()->GetText();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == shown) {
      DoAllocColorLineProp(TBTNFillColorType(i));
      return;
    }
  }
  DoAllocColorLineProp(TBTNFillColorType(5));
}

// Replaces the colour row, as its number of editors depends on the kind: one for a single colour,
// two for a two-part gradient, three for a three-part one. The new row takes the old one's index,
// or the place right after the fill type row when there is none yet.
void TBtnWizardPanel::DoAllocColorLineProp(TBTNFillColorType fillType) {
  if (!OptionsList) return;
  int32_t index;
  if (TOptionsLine* old = FindLine(kLineFillColor)) {
    index = old->Index;
    OptionsList->ClearLines(index, index);
  } else if (TOptionsLine* type = FindLine(kLineFillType)) {
    index = type->Index + 1;
  } else {
    index = OptionsList->GetLineCount();
  }
  if (fillType > fctH3Gradient) {
    ORV_ASSERT(false, "Fill type outside the five kinds");
    OptionsList->Realign(index);
    return;
  }
  // The kind is stored for a user's choice, not when the check box handler rebuilds the row with
  // the count raised; there the value may be one taken over from the normal state.
  if (UpdateCount == 0) Current().FillType = fillType;
  const TButtonDescription d = BtnDataEx(GetBtnState());
  const bool three = fillType == fctY3Gradient || fillType == fctH3Gradient;
  TOptionsLine* line = OptionsList->InsertNewLine(index, three ? 4 : 2);
  line->SetName(kLineFillColor);
  AddColorProp(line, kColor1, d.Color1);
  if (fillType != fctSingle) {
    line->Add(&AllocPropCaption, u"", u"");
    // Color3 is the middle colour, so its editor stands between Color1 and Color2.
    if (three) {
      AddColorProp(line, kColor3, d.Color3);
      line->Add(&AllocPropCaption, u"", u"");
    }
    AddColorProp(line, kColor2, d.Color2);
  }
  OptionsList->Realign(index);
}

// Stores the tick, then reloads the affected editors with the value now in force, read through
// BtnDataEx after the flag is written. Indexes 0 to 2 stand for radius, width and border colour; 3
// covers the fill type and its three colours together.
void TBtnWizardPanel::DoAfterChangeCheckBoxProp(int32_t index, TFrameControl* checkBox) {
  if (index < 0 || index > 3) {
    ORV_ASSERT(false, "Own-value index outside the four check boxes");
    return;
  }
  auto* box = dynamic_cast<TFrameCheckBox*>(checkBox);
  const bool checked = box && box->GetChecked();
  const TBTNState state = GetBtnState();
  TButtonDescription& own = Current();
  if (index == 3) {
    for (TBtnDescField f : {bdf_FillType, bdf_Color1, bdf_Color2, bdf_Color3}) own.Enables[f] = checked;
  } else {
    // The index is used directly as a slot of Enables, so 0, 1 and 2 must agree with the bdf_
    // flags by which DoAllocProps reads the ticks.
    own.Enables[size_t(index)] = checked;
  }
  TOptionsProp* prop = EnclosingProp(checkBox);
  TOptionsLine* line = prop ? prop->Line : nullptr;
  // SetValue and the rebuilt colour row below are not user edits; the raised count keeps them from
  // being written into the state's description.
  ++UpdateCount;
  {
    auto done = MakeScopeGuard([this] { --UpdateCount; });
    const TButtonDescription d = BtnDataEx(state);
    if (index < 3 && line) {
      int32_t at = -1;
      for (int32_t i = 0; i < line->PropCount; ++i)
        if (line->GetProp(i) == prop) at = i;
      if (TOptionsProp* value = line->GetProp(at + 2)) {
        value->SetEnabled(checked);
        if (index == 0) {
          value->SetValue(FloatToStr(d.Radius * 100, 2));
        } else if (index == 1) {
          value->SetValue(FloatToStr(d.Width * 100, 2));
        } else {
          value->SetValue(ColorToARGBText(d.BorderColor));
          if (TColorDlgHelper* helper = ColorHelperOf(value->GetCtrl())) helper->SetColorProp(d.BorderColor);
        }
      }
    } else if (index == 3) {
      if (auto* button = dynamic_cast<TFrameButton*>(Find(OptionsList, kFillTypeButton)))
        button->GetCaption()->SetText(FillTypeNames()[std::min<size_t>(d.FillType, 4)]);
      // The rebuild comes before the enabling loop because it puts a new row in place of the old
      // one, and the new row needs its enabled state set too. The two rows after the check box's
      // own are fill type and fill colour.
      DoAllocColorLineProp(d.FillType);
      if (line) {
        for (int32_t i = line->Index + 1; i <= line->Index + 2 && i < OptionsList->GetLineCount(); ++i)
          OptionsList->Lines[size_t(i)]->SetEnabled(checked);
      }
    }
  }
  DoAfterChangeSettings(nullptr);
}

// Disabling stores a width of 0 but leaves the edit's text, so enabling again restores it: a text
// of 12 gives 0.12. The preview is not redrawn here.
void TBtnWizardPanel::DoAfterBorderEnable(bool enabled) {
  if (!OptionsList) return;
  for (TOptionsLine* line : OptionsList->Lines) {
    if (Find(line, kBorderRadius) || Find(line, kBorderSize) || Find(line, kColorBorder))
      line->SetEnabled(enabled);
  }
  Current().Width = enabled ? EditValue(Find(OptionsList, kBorderSize)) * 0.01 : 0;
}

// ---------------------------------------------------------------------------------------------
// Events and preview

void TBtnWizardPanel::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (StateTabs && sender == StateTabs) {
    if (eventID == 0) {
      // Event 0 comes when the tabs go away; from then on GetBtnState reports the first state.
      StateTabs->GetEvents()->RemoveAll(this);
      StateTabs = nullptr;
    } else if (eventID == 18 && OptionsList && UpdateCount == 0) {
      const TBTNState state = GetBtnState();
      // Writes the resolved values into the state's own description, so that ticking an own-value
      // box starts from what was shown rather than from an older value.
      if (state != bsNone) Current() = BtnDataEx(state);
      DoAllocProps(BtnData());
      DoAfterChangeSettings(nullptr);
    }
    return;
  }
  if (eventID == 8) {
    if (sender == LeftPanel) {
      LayoutLeft();
    } else if (sender == RightPanel) {
      // A new width of the right panel is given priority and the left panel gets the remainder.
      // SizePanel silences the left panel's event, so LayoutLeft is called explicitly.
      SizePanel(LeftPanel, TRect{0, 0, fWidth - RightPanel->GetWidth(), fHeight});
      LayoutLeft();
    } else if (sender == PreviewPanel) {
      LayoutBottom();
    } else if (sender == BottomPanel) {
      LayoutPreview();
    }
    return;
  }
  // From here on just user edits are handled. Every branch that stores a value falls through to
  // the redraw at the end, while the check box branches return, as their handler redraws itself.
  if (eventID != 1 || UpdateCount > 0 || !Generator) return;
  auto* control = dynamic_cast<TFrameControl*>(sender);
  if (!control) return;
  const std::u16string name = control->GetName();
  TButtonDescription& d = Current();
  if (name == kColorBorder || name == kColor1 || name == kColor2 || name == kColor3) {
    TColorDlgHelper* helper = ColorHelperOf(control);
    if (!helper) return;
    const TFColorA c = helper->GetColor();
    if (name == kColorBorder) {
      d.BorderColor = c;
    } else if (name == kColor1) {
      d.Color1 = c;
    } else if (name == kColor2) {
      d.Color2 = c;
    } else {
      d.Color3 = c;
    }
  } else if (name == kFillTypeButton) {
    DoAfterChangeColorType();
  } else if (name == kBorderRadius) {
    d.Radius = EditValue(control) * 0.01;
  } else if (name == kBorderSize) {
    d.Width = EditValue(control) * 0.01;
  } else if (name == kCheckRadius) {
    DoAfterChangeCheckBoxProp(0, control);
    return;
  } else if (name == kCheckBorderWidth) {
    DoAfterChangeCheckBoxProp(1, control);
    return;
  } else if (name == kCheckBorderColor) {
    DoAfterChangeCheckBoxProp(2, control);
    return;
  } else if (name == kCheckFillType) {
    DoAfterChangeCheckBoxProp(3, control);
    return;
  } else {
    return;
  }
  DoAfterChangeSettings(nullptr);
}

// Draws the selected state's button and fits it below the tabs at a ratio of 3 to 1. A nil picture
// leaves the previous one in place.
void TBtnWizardPanel::DoAfterChangeSettings(TRefObject*) {
  if (!Generator || !SampleImage || !PreviewPanel) return;
  TRef<TImage> picture = GenerateButtonBitmap(BtnData());
  if (!picture) return;
  const int32_t pw = PreviewPanel->GetWidth(), ph = PreviewPanel->GetHeight();
  const int32_t c = StateTabs ? StateTabs->GetBounds().Bottom : 0;
  const int32_t l = pw - 2 * IScaleX(CCTRLSPACE);
  const int32_t m = ph - c - 2 * IScaleY(CCTRLSPACE);
  // The tighter side decides: a free area of 300 by 150 gives 300 by 100, one of 600 by 150 gives
  // 450 by 150.
  const int32_t w = l < 3 * m ? l : 3 * m;
  const int32_t h = l < 3 * m ? l / 3 : m;
  // The size is copied first because Detach on the next line empties the reference.
  const TSize size = picture->Params.Size;
  SampleImage->SetImage(picture.Detach(), true, ism_NoReset);
  const int32_t x = (pw - w) / 2, y = c + (ph - c - h) / 2;
  SampleImage->SetBoundsRect(TRect{x, y, x + std::max(w, 0), y + std::max(h, 0)});
  // Maps the picture's centre to the control's centre and scales each axis: 600 by 200 into 300 by
  // 100 gives 0.5 for both. The test keeps out empty areas and a division by zero.
  if (w > 0 && h > 0 && size.cx > 0 && size.cy > 0) {
    SampleImage->SetTransformation(
        TFloatPoint{float(w) / 2, float(h) / 2}, TFloatPoint{float(size.cx) / 2, float(size.cy) / 2},
        TFlatVector{float(w) / float(size.cx), 0}, TFlatVector{0, float(h) / float(size.cy)});
  }
  // The caption is a child of the image, so its position is relative to the image and has to be
  // computed again after each change of w and h.
  if (SampleCaption) {
    const int32_t cw = SampleCaption->GetRequiredWidth();
    const int32_t ch = SampleCaption->GetRequiredHeight(cw);
    SampleCaption->SetBoundsRect(TRect{(w - cw) / 2, (h - ch) / 2, (w - cw) / 2 + cw, (h - ch) / 2 + ch});
  }
}

}  // namespace orv
