/*
 * Lays out and drives two composite controls, a grid of toggle buttons and a column of check boxes
 * and radio buttons. Both subscribe to events of the children they make, update their own state in
 * EventProc, then raise event 1 to their own listeners. In the grid, the flat Buttons vector ties
 * everything together: clicks, icons and the function button are resolved through an index of col
 * + row x Cols. A sprite sheet passes from SetButtonMap through SplitButtonImage to SetIcon, so
 * the grid needs its size before the sheet is set. Methods that change measurements finish with
 * DoRealign, which places the children again.
 */
#include "editorprops/ZylEffectControls.h"

#include <algorithm>
#include <cmath>

#include "editorkit/qxZylDialogTheme.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxControlStyles.h"

namespace orv {

namespace {

// SetIcon gives this name to the image control it inserts, and FindIconControl later picks that
// control out of the caption's other children by it.
const char16_t* const kIconName = u"FrameImage";
// The most buttons a table has in a row or a column.
constexpr int32_t kMaxSide = 64;

// A control without styles counts as unscaled. The const_cast lets const methods such as
// GetMapIndex ask for the styles.
double StylesScaleX(const TFrameControl* control) {
  TControlStyles* styles = const_cast<TFrameControl*>(control)->GetControlStyles();
  return styles ? styles->ScaleX : 1.0;
}

// Rounds toward zero: a length of 5 at scale 1.5 gives 7.5 and so 7, and -1.5 gives -1. Layout and
// required sizes both go through it, so that they agree to the pixel.
int32_t Trunc(double v) {
  return int32_t(std::trunc(v));
}

// The caption's child that shows the icon; nil without one.
TFrameImage* FindIconControl(TFrameCaption* caption, int32_t* index) {
  if (!caption) return nullptr;
  for (int32_t i = 0; i < caption->GetCount(); ++i) {
    TFrameControl* child = caption->GetControl(i);
    if (child && child->GetName() == kIconName) {
      // Set before the cast, so a child that has the name but is no TFrameImage returns nil and
      // still reports its index.
      if (index) *index = i;
      return dynamic_cast<TFrameImage*>(child);
    }
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFrameButtonTable

TFrameButtonTable::TFrameButtonTable(TDrawFrame* frame) : TFrameControl(frame) {
  CtrlSpace = CCTRLSPACE;
  // Scaled once here because DoRealign takes ButtonSize as it is, while CtrlSpace and ButtonPad
  // stay unscaled until they are used.
  ButtonSize = TSize{IScaleX(CDIRECTIONBTNSIZE.cx), IScaleY(CDIRECTIONBTNSIZE.cy)};
  SetMultiSelect(true);
}

// The table takes itself off each button's listeners before it forgets the pointers, since the
// base Dispose runs with Buttons already empty. Testing fEvents first leaves buttons without an
// event object alone.
void TFrameButtonTable::Dispose() {
  for (TFrameButton* button : Buttons)
    if (button && button->fEvents) button->GetEvents()->RemoveAll(this);
  Buttons.clear();
  ButtonMap.clear();
  TFrameControl::Dispose();
}

double TFrameButtonTable::ScaleX() const {
  return StylesScaleX(this);
}

void TFrameButtonTable::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  DoRealign();
}

// Places the buttons row by row from the top left. With ButtonSize 24, pad 3, space 5 and scale
// 1.5 a cell is 24 + 4 = 28 wide and the gap is 7, so the second column starts at 35.
void TFrameButtonTable::DoRealign() {
  const double s = ScaleX();
  const int32_t cw = ButtonSize.cx + Trunc(ButtonPad.cx * s);
  const int32_t ch = ButtonSize.cy + Trunc(ButtonPad.cy * s);
  const int32_t gap = Trunc(CtrlSpace * s);
  int32_t x = 0;
  int32_t y = 0;
  for (int32_t i = 0; i < GetBtnCount(); ++i) {
    if (Cols > 0 && i % Cols == 0 && i > 0) {
      x = 0;
      y += ch + gap;
    }
    if (TFrameButton* button = Buttons[size_t(i)]) {
      button->SetSize(cw, ch);
      button->SetOrigin(x, y);
    }
    // Advances for an empty slot too, so the buttons after it keep the place that belongs to their
    // index.
    x += cw + gap;
  }
}

int32_t TFrameButtonTable::GetRequiredWidth() {
  const double s = ScaleX();
  const int32_t cw = ButtonSize.cx + Trunc(ButtonPad.cx * s);
  // One gap fewer than columns: three cells of 28 with gaps of 7 need 84 + 14 = 98. The cell and
  // gap are computed as in DoRealign and have to stay the same there.
  return Cols * cw + Trunc(CtrlSpace * s) * (Cols - 1);
}

int32_t TFrameButtonTable::GetRequiredHeight(int32_t /*width*/) {
  const double s = ScaleX();
  const int32_t ch = ButtonSize.cy + Trunc(ButtonPad.cy * s);
  return Rows * ch + Trunc(CtrlSpace * s) * (Rows - 1);
}

void TFrameButtonTable::DoFreeButton(TFrameButton* button) {
  if (!button) return;
  if (button->fEvents) button->GetEvents()->RemoveAll(this);
  // fIndex is a position in the parent's child list, so it is used only while this table is the
  // parent.
  if (button->fParent == this) Free(Delete(button->fIndex));
}

void TFrameButtonTable::DoInitButtons() {
  for (TFrameButton*& slot : Buttons) {
    // Filled slots are passed over, which keeps existing buttons with their icons and pressed
    // state when the table grows. A slot whose button could not be made stays nil, and the loops
    // over Buttons allow for that.
    if (slot || !ALLOCFRAMEBUTTON) continue;
    TRef<TFrameButton> button = ALLOCFRAMEBUTTON(AddFrame(), u"");
    if (!button) continue;
    button->GetEvents()->Add(13, this);
    button->SetTabStop(false);
    button->SetHSizeMode(CSM_USER);
    button->SetVSizeMode(CSM_USER);
    button->GetCaption()->SetText(u"");
    slot = button.Get();
  }
}

void TFrameButtonTable::SetTableSize(int32_t cols, int32_t rows) {
  // A negative size is an empty table; a huge one is no editor and is held to kMaxSide a side.
  cols = std::clamp(cols, 0, kMaxSide);
  rows = std::clamp(rows, 0, kMaxSide);
  if (cols == Cols && rows == Rows) return;
  const int32_t count = cols * rows;
  // Surplus buttons go before the resize, while their pointers are still in the vector.
  for (int32_t i = count; i < GetBtnCount(); ++i) DoFreeButton(Buttons[size_t(i)]);
  Buttons.resize(size_t(count), nullptr);
  // The function button keeps its index, not its column and row: going from 3 x 2 to 2 x 3, index
  // 4 moves from (1, 1) to (0, 2). It is dropped only when its index no longer exists.
  if (FuncIndex >= count) FuncIndex = -1;
  Cols = cols;
  Rows = rows;
  DoInitButtons();
  DoRealign();
}

void TFrameButtonTable::SetButtonSize(const TSize& size, const TSize& pad) {
  ButtonSize = size;
  ButtonPad = pad;
  DoRealign();
}

void TFrameButtonTable::SetCtrlSpace(int32_t value) {
  if (value == CtrlSpace) return;
  CtrlSpace = value;
  DoRealign();
}

// Pressed states are left as they are. Several buttons pressed earlier stay so after the switch to
// single selection, until the next click reduces them to one.
void TFrameButtonTable::SetMultiSelect(bool value) {
  MultiSelect = value;
  if (TFrameButton* func = FunctionButton()) func->SetEnabled(MultiSelect);
}

void TFrameButtonTable::SetFuncButton(int32_t col, int32_t row) {
  const bool inside = col >= 0 && col < Cols && row >= 0 && row < Rows;
  // In a table of three columns, column 1 of row 1 is index 4.
  const int32_t index = inside ? col + row * Cols : -1;
  // The former function button may have been disabled by single selection; as an ordinary button
  // it has to accept clicks again.
  if (index != FuncIndex)
    if (TFrameButton* old = FunctionButton()) old->SetEnabled(true);
  FuncIndex = index;
  if (TFrameButton* func = FunctionButton()) {
    func->SetEnabled(MultiSelect);
    RemoveIcon(func);
  }
}

TFrameButton* TFrameButtonTable::FunctionButton() const {
  return GetButtonEx(FuncIndex);
}

bool TFrameButtonTable::IsFunctionButton(int32_t col, int32_t row) const {
  // Without the column check, (3, 0) in a table of three columns would pass for index 3, which is
  // (0, 1). Rows needs no check, as a row past the end gives an index above any valid FuncIndex.
  return FuncIndex >= 0 && col >= 0 && col < Cols && row >= 0 && col + row * Cols == FuncIndex;
}

TFrameButton* TFrameButtonTable::GetButtons(int32_t col, int32_t row) const {
  if (col < 0 || col >= Cols || row < 0 || row >= Rows) return nullptr;
  return GetButtonEx(col + row * Cols);
}

TFrameButton* TFrameButtonTable::GetButtonEx(int32_t index) const {
  if (index < 0 || index >= GetBtnCount()) return nullptr;
  return Buttons[size_t(index)];
}

int32_t TFrameButtonTable::IndexOfButton(const TRefObject* button) const {
  // A nil argument would otherwise match an empty slot.
  if (!button) return -1;
  for (int32_t i = GetBtnCount() - 1; i >= 0; --i)
    if (Buttons[size_t(i)] == button) return i;
  return -1;
}

TPoint TFrameButtonTable::IndexToColRow(int32_t index) const {
  // Guards the division; a table without columns has no buttons to locate.
  if (Cols <= 0) return TPoint{0, 0};
  return TPoint{index % Cols, index / Cols};
}

void TFrameButtonTable::DoSetPressedAll(bool value) {
  for (TFrameButton* button : Buttons)
    if (button) button->SetPressed(value);
}

// Brings the function button in line with the others after one of them changed. Hidden buttons and
// empty slots don't count, and with no other visible button it becomes pressed.
void TFrameButtonTable::OnChangeBtn() {
  TFrameButton* func = FunctionButton();
  if (!func) return;
  bool all = true;
  for (int32_t i = 0; i < GetBtnCount() && all; ++i) {
    TFrameButton* button = Buttons[size_t(i)];
    if (i != FuncIndex && button && button->GetVisible() && !button->Pressed) all = false;
  }
  func->SetPressed(all);
}

// Turns a button's event 13 into a change of state and then a single event 1 of the table, however
// many buttons changed.
void TFrameButtonTable::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (eventID != 13) return;
  const int32_t index = IndexOfButton(sender);
  if (index < 0) return;
  TFrameButton* button = Buttons[size_t(index)];
  if (!button->GetVisible()) return;
  if (index != FuncIndex) {
    if (MultiSelect) {
      button->SetPressed(!button->Pressed);
    } else {
      // Clicking the button that is already pressed leaves it pressed; event 1 is raised all the
      // same.
      for (TFrameButton* other : Buttons)
        if (other) other->SetPressed(other == button);
    }
    OnChangeBtn();
  } else if (MultiSelect) {
    // The new state is worked out once, before the loop changes the function button itself along
    // with the rest, hidden buttons included.
    DoSetPressedAll(!button->Pressed);
  } else {
    return;
  }
  PerformEvent(1, nullptr);
}

void TFrameButtonTable::RemoveIcon(TFrameButton* button) {
  TFrameCaption* caption = button ? button->GetCaption() : nullptr;
  int32_t index = -1;
  // The index alone is enough to delete: it also covers a child that has the icon's name but
  // another class. With a nil caption it stays -1 and nothing is touched.
  if (FindIconControl(caption, &index) || index >= 0) Free(caption->Delete(index));
}

void TFrameButtonTable::SetIcon(int32_t col, int32_t row, TImage* image) {
  TFrameButton* button = GetButtons(col, row);
  if (!button) return;
  // The old icon goes first, so a button never gathers two, and a nil image amounts to clearing
  // it.
  RemoveIcon(button);
  TRef<TImage> copy = image ? image->Duplicate() : TRef<TImage>();
  TFrameImage* shown = button->GetCaption()->InsertImage(copy.Get(), false, true);
  // Without the name, neither GetIcon nor the next RemoveIcon would find this control.
  if (shown) shown->SetName(kIconName);
  button->GetCaption()->Realign();
}

TRef<TImage> TFrameButtonTable::GetIcon(int32_t col, int32_t row) {
  TFrameButton* button = GetButtons(col, row);
  TFrameImage* shown = button ? FindIconControl(button->GetCaption(), nullptr) : nullptr;
  if (!shown || !shown->Image) return TRef<TImage>();
  return shown->Image->Duplicate();
}

// Unlike the sheet in DoUpdateButtonImage, this also puts an image on the function button.
void TFrameButtonTable::SetIconList(const std::vector<TRef<TImage>>& images) {
  const int32_t n = std::min(int32_t(images.size()), GetBtnCount());
  for (int32_t i = 0; i < n; ++i) {
    const TPoint p = IndexToColRow(i);
    SetIcon(p.X, p.Y, images[size_t(i)].Get());
  }
}

int32_t TFrameButtonTable::GetMapIndex() const {
  const double s = ScaleX();
  int32_t index = s < 1.25 ? 0 : s < 1.5 ? 1 : s < 2 ? 2 : 3;
  // At scale 1.5 the index is 2, but with two sheets it is held to 1. Without sheets the inner
  // minimum is -1 and the result 0, so callers must check that ButtonMap isn't empty.
  return std::max(0, std::min(index, int32_t(ButtonMap.size()) - 1));
}

void TFrameButtonTable::SetButtonMap(std::vector<TRef<TImage>> sheets, int32_t mapCols, int32_t mapRows,
                                     const std::vector<int32_t>& iconMap) {
  ButtonMap = std::move(sheets);
  MapCols = mapCols;
  MapRows = mapRows;
  IconMap = iconMap;
  DoUpdateButtonImage();
}

// Runs from SetButtonMap only, so the sheet is the one for the scale at that call. If no cell can
// be cut, the icons and button size stay as they were.
void TFrameButtonTable::DoUpdateButtonImage() {
  if (ButtonMap.empty() || MapCols <= 0 || MapRows <= 0) return;
  // A sheet of more cells than a table can show is cut no further than that.
  const int64_t cellCount = std::min<int64_t>(int64_t(MapCols) * MapRows, int64_t(kMaxSide) * kMaxSide);
  std::vector<TRef<TImage>> cells(static_cast<size_t>(cellCount));
  if (!SplitButtonImage(ButtonMap[size_t(GetMapIndex())].Get(), MapCols, MapRows, cells)) return;
  TSize size{0, 0};
  const int32_t n = std::min(GetBtnCount(), int32_t(IconMap.size()));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t cell = IconMap[size_t(i)];
    if (cell < 0 || cell >= int32_t(cells.size()) || !cells[size_t(cell)]) continue;
    // The function button gets no icon, yet its cell still counts for the size below.
    if (i != FuncIndex) {
      const TPoint p = IndexToColRow(i);
      SetIcon(p.X, p.Y, cells[size_t(cell)].Get());
    }
    size = cells[size_t(cell)]->Params.Size;
  }
  // Buttons become squares on the longer side of a cell: cells of 24 x 16 give 24 x 24. The side
  // is in pixels of the chosen sheet, while the pad is a design length that DoRealign scales.
  const int32_t side = std::max(size.cx, size.cy);
  const int32_t pad = Trunc(CCTRLSPACE * 1.5);
  SetButtonSize(TSize{side, side}, TSize{pad, pad});
  Format(FORMAT_REQUIRED_WIDTH);
}

TRef<TFrameButtonTable> AllocFrameButtonTable(TDrawFrame* frame, const std::u16string& name) {
  TRef<TFrameButtonTable> table = New<TFrameButtonTable>(frame);
  table->SetName(name);
  return table;
}

// Cells already filled stay filled when a later one fails, so true doesn't mean that every slot
// has an image.
bool SplitButtonImage(TImage* image, int32_t cols, int32_t rows, std::vector<TRef<TImage>>& cells) {
  if (!image || cols <= 0 || rows <= 0 || !AllocImageFromBitmap) return false;
  TBitmap* source = image->GetOriginalBitmap();
  if (!source) return false;
  // Whole pixels only: a sheet 100 wide in three columns gives cells of 33, and the last pixel
  // column is left out. A sheet with fewer pixels than cells along a side is refused.
  const int32_t cw = source->Width / cols;
  const int32_t ch = source->Height / rows;
  if (cw <= 0 || ch <= 0) return false;
  bool made = false;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      // Computed in 64 bits because cols and rows come from the caller without an upper bound.
      const int64_t slot = int64_t(r) * cols + c;
      if (slot >= int64_t(cells.size())) return made;
      TRef<TDirectBitmap> cell = New<TDirectBitmap>(cw, ch, source->PixelFormat);
      cell->AssignPixels(TRect{0, 0, cw, ch}, source, TPoint{c * cw, r * ch});
      TRef<TImage> wrapped = AllocImageFromBitmap(TRef<TBitmap>(cell), u"");
      if (!wrapped) continue;
      cells[size_t(slot)] = wrapped;
      made = true;
    }
  }
  return made;
}

// ---------------------------------------------------------------------------------------------
// TFrameCheckList

void TFrameCheckList::Dispose() {
  for (const TRef<TStdControl>& item : Items)
    if (item && item->fEvents) item->GetEvents()->RemoveAll(this);
  Items.clear();
  TFrameControl::Dispose();
}

double TFrameCheckList::ScaleX() const {
  return StylesScaleX(this);
}

// Passes the item on as the event's data, so a listener can tell which one changed. Event 1 from a
// sender outside Items is not raised again.
void TFrameCheckList::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (eventID != 1) return;
  for (const TRef<TStdControl>& item : Items)
    if (item.Get() == sender) {
      PerformEvent(1, sender);
      return;
    }
}

void TFrameCheckList::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  DoRealign();
}

void TFrameCheckList::DoRealign() {
  const int32_t space = Trunc(CCTRLSPACE * ScaleX());
  int32_t y = 0;
  for (const TRef<TStdControl>& item : Items) {
    if (!item) continue;
    item->SetOrigin(0, y);
    // An item is at least as wide as the list, and wider when its own content needs it. Its height
    // is read only after Format, as the next item starts below it.
    item->Format(std::max(GetWidth(), item->GetRequiredWidth()));
    y += item->GetHeight() + space;
  }
}

int32_t TFrameCheckList::GetRequiredWidth() {
  int32_t w = 0;
  for (const TRef<TStdControl>& item : Items)
    if (item) w = std::max(w, item->GetRequiredWidth());
  return w;
}

// Measures a temporary check box and takes that height for every item, radio buttons too. Space
// follows the last item as well: three items of height 20 with space 6 need 78.
int32_t TFrameCheckList::GetRequiredHeight(int32_t width) {
  if (!ALLOCFRAMECHECKBOX) return 0;
  TRef<TFrameCheckBox> probe = ALLOCFRAMECHECKBOX(AddFrame(), u"");
  if (!probe) return 0;
  const int32_t h = probe->GetRequiredHeight(width);
  // The probe is a child only while it is measured. It never enters Items, so GetCount below
  // leaves it out.
  if (probe->fParent == this) Free(Delete(probe->fIndex));
  return (Trunc(CCTRLSPACE * ScaleX()) + h) * GetCount();
}

// The item has to be in Items before DoRealign so that it gets its place. Listening starts after
// the layout.
void TFrameCheckList::Append(TStdControl* item) {
  Items.emplace_back(item);
  DoRealign();
  item->GetEvents()->Add(1, this);
}

TFrameCheckBox* TFrameCheckList::AddCheck() {
  if (!ALLOCFRAMECHECKBOX) return nullptr;
  TRef<TFrameCheckBox> box = ALLOCFRAMECHECKBOX(AddFrame(), u"");
  if (!box) return nullptr;
  Append(box.Get());
  return box.Get();
}

TFrameRadioButton* TFrameCheckList::AddRadio() {
  if (!ALLOCFRAMERADIOBUTTON) return nullptr;
  TRef<TFrameRadioButton> radio = ALLOCFRAMERADIOBUTTON(AddFrame(), u"");
  if (!radio) return nullptr;
  Append(radio.Get());
  return radio.Get();
}

bool TFrameCheckList::GetChecked(int32_t index) const {
  if (index < 0 || index >= GetCount()) return false;
  TStdControl* item = Items[size_t(index)].Get();
  if (auto* box = dynamic_cast<TFrameCheckBox*>(item)) return box->GetChecked();
  if (auto* radio = dynamic_cast<TFrameRadioButton*>(item)) return radio->Checked;
  return false;
}

void TFrameCheckList::SetChecked(int32_t index, bool value) {
  if (index < 0 || index >= GetCount()) return;
  TStdControl* item = Items[size_t(index)].Get();
  if (!item) return;
  // The list stops listening while the state is set by program, so EventProc doesn't report it.
  // Remove tells whether it was listening, and only then is it added back.
  const bool listening = item->GetEvents()->Remove(1, this);
  if (auto* box = dynamic_cast<TFrameCheckBox*>(item))
    box->SetChecked(value);
  else if (auto* radio = dynamic_cast<TFrameRadioButton*>(item))
    radio->SetChecked(value);
  if (listening) item->GetEvents()->Add(1, this);
}

// Non-nil only for a valid index that holds a check box or radio button; SetCaptions relies on
// this when it uses the item without further checks.
TFrameCaption* TFrameCheckList::CaptionOf(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  TStdControl* item = Items[size_t(index)].Get();
  if (auto* box = dynamic_cast<TFrameCheckBox*>(item)) return box->GetCaption();
  if (auto* radio = dynamic_cast<TFrameRadioButton*>(item)) return radio->GetCaption();
  return nullptr;
}

std::u16string TFrameCheckList::GetCaptions(int32_t index) const {
  TFrameCaption* caption = CaptionOf(index);
  return caption ? caption->GetText() : std::u16string();
}

void TFrameCheckList::SetCaptions(int32_t index, const std::u16string& text) {
  TFrameCaption* caption = CaptionOf(index);
  if (!caption) return;
  TStdControl* item = Items[size_t(index)].Get();
  // Muted in the same way as in SetChecked, for any event 1 the new text may cause.
  const bool listening = item->GetEvents()->Remove(1, this);
  caption->SetText(text);
  if (listening) item->GetEvents()->Add(1, this);
}

TRef<TFrameCheckList> AllocFrameCheckList(TDrawFrame* frame, const std::u16string& name) {
  TRef<TFrameCheckList> list = New<TFrameCheckList>(frame);
  list->SetName(name);
  return list;
}

}  // namespace orv
