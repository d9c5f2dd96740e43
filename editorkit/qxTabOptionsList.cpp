/*
 * Implements a strip of selectable tabs and a panel that scrolls its content with a slim bar.
 * TFrameTabList keeps its entries in order, places them in Realign and treats its active child as
 * the selection; tabs and the shadow layer update themselves on its event 18. Tab pictures are
 * built from nine-patches cached for a light and a dark palette. In TFrameScrollPanel, controls
 * are added to an inner container: a change of its size recomputes the bar's parameters, and the
 * bar's event 1 moves the container. The thumb does not touch the content, it just sets the bar's
 * position.
 */
#include "editorkit/qxTabOptionsList.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/qxTimer2.h"
#include "editorkit/qxZylDialogTheme.h"
#include "foundation/qxGuards.h"
#include "foundation/qxLog.h"
#include "foundation/qxUnits.h"
#include "imaging/qxImage.h"
#include "resources/qxTabPanelRes.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/qxDrawSurface.h"

namespace orv {

using qxDrawFrameUtils::TMouseData;

// Space around a caption at scale 1; the code below scales it at the point of use.
TMargins CTABMARGIN{16, 8, 8, 8};

namespace {

// Halves to even, as the toolkit's own scaling rounds.
int32_t RoundEven(double v) {
  return static_cast<int32_t>(std::nearbyint(v));
}

// Minimum sizes are cut while margins are rounded: 18.75 gives 18 here and 19 from RoundEven.
int32_t Trunc(double v) {
  return static_cast<int32_t>(v);
}

// The horizontal scale serves for heights too. A control without styles counts as unscaled.
double ScaleOf(TFrameControl* c) {
  TControlStyles* styles = c->GetControlStyles();
  return styles ? styles->ScaleX : 1.0;
}

TStylesStore* StoreOf(TFrameControl* c) {
  TControlStyles* styles = c->GetControlStyles();
  return styles ? styles->Store : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The patch cache: one entry per palette.

struct TTabPatchEntry {
  // Says that loading was tried, not that it worked; a picture that failed leaves its patch as it
  // was.
  bool Initialized = false;
  std::array<T9Patch, 4> Patches;
};

// Entry 0 serves light stores and callers without a store, entry 1 dark ones. All tabs share them.
std::array<TTabPatchEntry, 2> TabPatches;

struct TPatchSource {
  const TByteString* Data;
  int32_t Left, Top, Right, Bottom;
};

void InitTabPatches(TTabPatchEntry& entry, TStylesStore* store) {
  // Set first: a picture that fails now is not tried again on every paint.
  entry.Initialized = true;
  // The order must match the values of TTabPatchIndex, since GetTabPatch uses the index directly.
  const std::array<TPatchSource, 4> sources{{{&TABBKGND1_PNG, 16, 1, 8, 1},
                                             {&TABBKGND2_PNG, 16, 1, 8, 1},
                                             {&SELECTEDTAB1_PNG, 4, 2, 1, 4},
                                             {&SELECTEDTAB2_PNG, 4, 2, 1, 4}}};
  for (size_t i = 0; i < sources.size(); ++i) {
    const TPatchSource& s = sources[i];
    // Caught per picture, so one that fails does not keep the others from loading.
    try {
      TRef<TImage> image = LoadImageFromStrRes(*s.Data, u".png");
      if (!image) continue;
      if (store && store->Dark) image = AdaptImage(store, std::move(image));
      if (!image) continue;
      Init9Patch(entry.Patches[i], image->GetOriginalBitmap(), s.Left, s.Top, s.Right, s.Bottom);
    } catch (const std::exception&) {
      LogOut(u"qxTabOptionsList: a tab picture could not be loaded");
    }
  }
}

void FreeTabPatches() {
  for (TTabPatchEntry& entry : TabPatches) {
    for (T9Patch& p : entry.Patches) Free9Patch(p);
    // With the mark cleared, a later GetTabPatch loads the pictures again instead of handing out
    // freed patches.
    entry.Initialized = false;
  }
}

TUnitRegistration TabOptionsListUnit(uo_qxTabOptionsList, "qxTabOptionsList", nullptr, FreeTabPatches);

}  // namespace

// The first store of a given darkness loads the entry, and later stores of the same darkness get
// the same patches. The reference points into the static cache and its content goes with
// FreeTabPatches.
const T9Patch& GetTabPatch(TStylesStore* store, TTabPatchIndex index) {
  TTabPatchEntry& entry = TabPatches[store && store->Dark ? 1 : 0];
  if (!entry.Initialized) InitTabPatches(entry, store);
  return entry.Patches[size_t(index)];
}

// Answers whether Image changed. An existing image is judged by its size alone, so a caller that
// wants another patch in the same size must drop the image first. A side below 1 clears it.
bool UpdateTabPatchImage(TStylesStore* store, TRef<TImage>& image, TTabPatchIndex index, int32_t width,
                         int32_t height) {
  if (image && image->Params.Size.cx == width && image->Params.Size.cy == height) return false;
  if (width < 1 || height < 1) {
    const bool had = image != nullptr;
    image = nullptr;
    return had;
  }
  const T9Patch& patch = GetTabPatch(store, index);
  image = Get9PatchImage(width, height, std::span<const T9Patch>(&patch, 1), 1, u"");
  return true;
}

// ---------------------------------------------------------------------------------------------
// TFrameTab

void TFrameTab::AfterConstruction() {
  TFrameControl::AfterConstruction();
  // Stays nil when the tab is made on something other than a list; the methods below check for
  // that.
  Owner = dynamic_cast<TFrameTabList*>(fParent);
  if (Owner) Owner->GetEvents()->Add(18, this);
  if (TControlStyles* styles = Styles()) {
    if (styles->GetDark()) {
      BkgndColor = styles->HiLight3D;
      BkgndColor.A = 128;
    } else {
      BkgndColor = styles->TxtFone;
    }
  }
}

void TFrameTab::Dispose() {
  // A list that is going clears its children's parent first and drops its listeners itself.
  if (Owner && fParent == Owner && Owner->fEvents) Owner->GetEvents()->RemoveAll(this);
  Owner = nullptr;
  Caption = nullptr;
  NormalImage = nullptr;
  HotImage = nullptr;
  HotFrameImage = nullptr;
  SelectedFrameImage = nullptr;
  TFrameControl::Dispose();
}

void TFrameTab::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (eventID != 18 || !Owner || sender != Owner) return;
  // The active tab keeps its hover mark, while the others lose both marks, hover included.
  TItemStates s;
  if (Owner->GetActiveTab() == this) {
    s = TItemStates{isSelected};
    if (State.Contains(isHot)) s += isHot;
  }
  SetState(s);
}

double TFrameTab::Scale() {
  return ScaleOf(this);
}

void TFrameTab::DoRefresh(TPaintRgn& rgn) {
  // One scaled row more than the tab's height, because the pictures are painted over its lower
  // edge.
  rgn.AddRect(0, 0, fWidth, fHeight + IScaleY(1));
}

void TFrameTab::DoPaint(TDrawSurface* surface) {
  // Cuts the taller pictures off one row below the tab. The selected frame is made 3 rows higher
  // than the tab, and TShadowLayer paints what hangs below.
  const TRect area{0, 0, fWidth, fHeight + 1};
  if (State.IsEmpty() && NormalImage) {
    surface->DrawImage(NormalImage.Get(), area, 0, 0);
  } else if (State == TItemStates{isHot} && HotImage) {
    surface->DrawImage(HotImage.Get(), area, 0, 0);
  } else {
    // Reached by a selected tab, and also by an idle or hot one whose picture could not be made,
    // which then still gets a plain background.
    surface->FillRect(TRect{0, 0, fWidth, fHeight}, BkgndColor);
    if (State.Contains(isHot) && HotFrameImage) surface->DrawImage(HotFrameImage.Get(), area, 0, 0);
    if (SelectedFrameImage) surface->DrawImage(SelectedFrameImage.Get(), area, 0, 0);
  }
}

void TFrameTab::DoMouse(TMouseData* mouse) {
  TFrameControl::DoMouse(mouse);
  const TShiftState held = mouse->GetMShift();
  const bool over = HitTest(mouse->Pos.X, mouse->Pos.Y) != 0;
  switch (mouse->Action) {
    case mMove:
      // Hovering is followed only with no button held, so dragging across the strip does not light
      // up the tabs.
      if (held.IsEmpty()) SetState(over ? State + isHot : State - isHot);
      break;
    case mDown:
      if ((mouse->Button == 1 || mouse->Button == 4) && CanSelect() && Owner) Owner->SetActiveChild(this);
      // Shown as selected at once, without waiting for the list's event; SetState empties the set
      // again for a tab that cannot be selected.
      if (held.Contains(ssLeft)) SetState(TItemStates{isSelected});
      break;
    case mUp:
      if (held.Contains(ssLeft))
        SetState(TItemStates{isSelected});
      else
        SetState(over ? State + isHot : State - isHot);
      break;
    default:
      break;
  }
}

void TFrameTab::DoMouseLeave() {
  TFrameControl::DoMouseLeave();
  SetState(State - isHot);
}

void TFrameTab::RestoreCaptionFont(const TFontParams& font, TFontParamSet mask) {
  // Every member as it was, then following the parent again where it did: a font set with the
  // members kept would keep the measured style.
  Caption->SetFont(font, TFontParamSet{});
  Caption->FontMask = mask;
}

// Measured in bold italic whatever the present style, so the width reserved for a tab still fits
// once SetState makes the caption bold. Leaving fp_Style out of the mask keeps the parent's style
// from replacing the one being measured. The caption's own font is put back before returning.
int32_t TFrameTab::CaptionWidthBoldItalic() {
  if (!Caption) return 0;
  const TFontParams saved = Caption->Font;
  const TFontParamSet mask = Caption->FontMask;
  TFontParams measured = saved;
  measured.Style += TFontStyleSet{fs_Bold, fs_Italic};
  Caption->SetFont(measured, mask - fp_Style);
  const int32_t w = Caption->GetRequiredWidth();
  RestoreCaptionFont(saved, mask);
  return w;
}

int32_t TFrameTab::CaptionHeightBoldItalic() {
  if (!Caption) return 0;
  const TFontParams saved = Caption->Font;
  const TFontParamSet mask = Caption->FontMask;
  TFontParams measured = saved;
  measured.Style += TFontStyleSet{fs_Bold, fs_Italic};
  Caption->SetFont(measured, mask - fp_Style);
  const int32_t h = Caption->GetRequiredHeight(Caption->GetRequiredWidth());
  RestoreCaptionFont(saved, mask);
  return h;
}

int32_t TFrameTab::GetRequiredWidth() {
  const double s = Scale();
  // With AutoSizeTabs there is no lower bound from CMINTABSIZE, and a tab without a caption asks
  // for 0. At scale 1 a caption 60 wide asks for 60 + 16 + 8 = 84.
  int32_t w = Owner && Owner->AutoSizeTabs ? 0 : Trunc(CMINTABSIZE.cx * s);
  if (Caption)
    w = std::max(w,
                 CaptionWidthBoldItalic() + RoundEven(CTABMARGIN.Left * s) + RoundEven(CTABMARGIN.Right * s));
  return w;
}

int32_t TFrameTab::GetRequiredHeight(int32_t /*width*/) {
  const double s = Scale();
  int32_t h = Trunc(CMINTABSIZE.cy * s);
  if (Caption)
    h = std::max(
        h, CaptionHeightBoldItalic() + RoundEven(CTABMARGIN.Top * s) + RoundEven(CTABMARGIN.Bottom * s));
  return h;
}

// Raises sizes that are too small and leaves larger ones alone. The caption counts in its present
// font here, whereas GetRequiredWidth reserves room for bold italic.
void TFrameTab::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameControl::DoAdjustSize(width, height);
  const double s = Scale();
  if (Owner && Owner->AutoSizeTabs) {
    // A tab without a caption counts its caption as 0 wide.
    const int32_t cw = Caption ? Caption->GetRequiredWidth() : 0;
    width = std::max(width, cw + IScaleX(CTABMARGIN.Left) + IScaleX(CTABMARGIN.Right));
  } else {
    width = std::max(width, Trunc(CMINTABSIZE.cx * s));
  }
  height = std::max(height, Trunc(CMINTABSIZE.cy * s));
}

// Caption position and pictures both depend on the size, so they are brought up to date before the
// base class handles the change.
void TFrameTab::DoAfterSetSize() {
  DoAlignCaption();
  InitBkgndImages();
  TFrameControl::DoAfterSetSize();
}

void TFrameTab::DoAlignCaption() {
  if (!Caption) return;
  const double s = Scale();
  const int32_t left = RoundEven(CTABMARGIN.Left * s);
  Caption->SetTextAlign(HAlign);
  Caption->Format(fWidth - left - RoundEven(CTABMARGIN.Right * s));
  // An unselected caption sits one pixel lower: in a tab of height 30 a caption 16 high goes to 7
  // when selected and to 8 otherwise.
  Caption->SetOrigin(left, (fHeight - Caption->GetHeight()) / 2 + (State.Contains(isSelected) ? 0 : 1));
}

// The extra rows reach over the tab's lower edge: 1 for the backgrounds, 2 for the hot frame and 3
// for the selected one. DoPaint and TShadowLayer rely on these heights.
void TFrameTab::InitBkgndImages() {
  TStylesStore* store = StoreOf(this);
  UpdateTabPatchImage(store, NormalImage, BKGND_Patch, fWidth, fHeight + 1);
  UpdateTabPatchImage(store, HotImage, BKGND_PatchHot, fWidth, fHeight + 1);
  UpdateTabPatchImage(store, HotFrameImage, TabHot_Patch, fWidth, fHeight + 2);
  UpdateTabPatchImage(store, SelectedFrameImage, TabSelected_Patch, fWidth, fHeight + 3);
}

void TFrameTab::SetCaption(const std::u16string& text) {
  if (!Caption) {
    TRef<TFrameCaption> c = New<TFrameCaption>(AddFrame());
    c->SetAutoEllipsis(true);
    c->MouseTransparent = true;
    c->SetTextAlign(HAlign);
    // The text lies on the tab's own painting, never on a box of the parent's background.
    TFontParams font = c->Font;
    font.Colors.Transparent = true;
    // Without fp_Color in the mask the caption no longer takes its colours from the parent, which
    // would undo the transparency.
    c->SetFont(font, c->FontMask - fp_Color);
    Caption = c.Get();
  }
  Caption->SetText(text);
  DoAlignCaption();
}

std::u16string TFrameTab::GetCaption() const {
  return Caption ? Caption->GetText() : std::u16string();
}

// The empty mask stops the caption from following its parent in any font member. Without a caption
// the font is not remembered, so SetCaption has to come first.
void TFrameTab::SetFont(const TFontParams& font) {
  if (!Caption) return;
  Caption->SetFont(font, TFontParamSet{});
  DoAlignCaption();
}

TFontParams TFrameTab::GetFont() {
  if (Caption) return Caption->Font;
  TControlStyles* styles = Styles();
  return styles ? styles->TxtFont : TFontParams{};
}

void TFrameTab::SetHAlign(TCaptionTextAlign align) {
  HAlign = align;
  DoAlignCaption();
}

void TFrameTab::SetBkgndColor(const TFColorA& color) {
  BkgndColor = color;
  Refresh();
}

// The one place where State changes. A tab that cannot be selected is forced to the empty set, and
// an unchanged set costs no repaint.
void TFrameTab::SetState(TItemStates states) {
  if (!CanSelect()) states = TItemStates{};
  if (states == State) return;
  const bool selectionChanged = states.Contains(isSelected) != State.Contains(isSelected);
  State = states;
  if (selectionChanged && Caption && BoldSelection) {
    TFontParams font = Caption->Font;
    if (State.Contains(isSelected))
      font.Style += fs_Bold;
    else
      font.Style -= fs_Bold;
    // Taking fp_Style out of the mask keeps the parent's style from overriding the bold. The
    // caption's width changes with it, so it is aligned again.
    Caption->SetFont(font, Caption->FontMask - fp_Style);
    DoAlignCaption();
  }
  Refresh();
}

int32_t TFrameTab::GetIndex() {
  return Owner ? Owner->IndexOfTab(this) : -1;
}

// ---------------------------------------------------------------------------------------------
// TFrameTabDivider

void TFrameTabDivider::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameTab::DoAdjustSize(width, height);
  const double s = Scale();
  // A thickness below 1 counts as 1: 0 at scale 1.5 gives 1.5, cut to 1.
  const int32_t thick = Trunc(std::max(Thickness, 1) * s);
  // In a vertical list the divider spans at least a tab's width; in a horizontal one its width is
  // the thickness, whatever was asked for.
  if (Owner && Owner->Orientation == orVertical)
    width = std::max(width, Trunc(CMINTABSIZE.cx * s));
  else
    width = thick;
  if (Caption && !Caption->GetText().empty())
    height = Trunc(CCTRLSPACE * s) + Caption->GetRequiredHeight(Caption->GetRequiredWidth());
  else
    height = thick;
}

void TFrameTabDivider::DoPaint(TDrawSurface* surface) {
  TFrameTab::DoPaint(surface);
  // Painted over the tab's own painting, so a divider looks the same whatever its state.
  if (NormalImage) surface->DrawImage(NormalImage.Get(), TRect{0, 0, fWidth, fHeight + 1}, 0, 0);
  // A caption of a single hyphen asks for a line across the middle, inset by the scaled spacing at
  // both ends.
  if (Caption && Caption->GetText() == u"-") {
    const double s = Scale();
    const int32_t sp = Trunc(CCTRLSPACE * s);
    const int32_t top = (fHeight + 1) / 2;
    surface->FillRect(TRect{sp, top, fWidth - sp, top + Trunc(1.0 * s)}, CCOLOR_GROUP_LINE);
  }
}

void TFrameTabDivider::DoAlignCaption() {
  // The base class sets the origin afresh on each call, so the indent added below does not pile
  // up.
  TFrameTab::DoAlignCaption();
  if (!Caption) return;
  const TPoint o = Caption->GetOrigin();
  Caption->SetOrigin(o.X + Trunc(CCTRLSPACE * Scale()), o.Y);
}

void TFrameTabDivider::SetHeight(int32_t value) {
  Thickness = value;
  // Asks for the present size again to let DoAdjustSize work the new thickness in.
  SetSize(fWidth, fHeight);
}

// ---------------------------------------------------------------------------------------------
// TShadowLayer

void TShadowLayer::AfterConstruction() {
  TFrameControl::AfterConstruction();
  List = fParent;
  if (List) List->GetEvents()->Add(18, this);
}

void TShadowLayer::Dispose() {
  if (List && fParent == List && List->fEvents) List->GetEvents()->RemoveAll(this);
  List = nullptr;
  TFrameControl::Dispose();
}

void TShadowLayer::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (eventID == 18 && sender == List) Refresh();
}

void TShadowLayer::DoPaint(TDrawSurface* surface) {
  if (!fParent) return;
  auto* tab = dynamic_cast<TFrameTab*>(fParent->fActiveChild);
  if (!tab || !tab->SelectedFrameImage) return;
  const TPoint t{tab->GetOrigin().X - GetOrigin().X, tab->GetOrigin().Y - GetOrigin().Y};
  TImage* image = tab->SelectedFrameImage.Get();
  // Limits the picture to the rows below the tab, in the layer's coordinates. For a tab 31 high
  // with a picture of 34 rows, these are rows 31 to 33.
  const TRect below{t.X, t.Y + tab->GetHeight(), t.X + image->Params.Size.cx, t.Y + image->Params.Size.cy};
  surface->DrawImage(image, below, t.X, t.Y);
}

void TShadowLayer::DoRefresh(TPaintRgn& rgn) {
  TFrameControl::DoRefresh(rgn);
  // The frame of the selected tab hangs below the layer's own rectangle.
  auto* tab = fParent ? dynamic_cast<TFrameTab*>(fParent->fActiveChild) : nullptr;
  if (!tab || !tab->SelectedFrameImage) return;
  const TPoint t{tab->GetOrigin().X - GetOrigin().X, tab->GetOrigin().Y - GetOrigin().Y};
  const TSize size = tab->SelectedFrameImage->Params.Size;
  rgn.AddRect(t.X, t.Y, t.X + size.cx, t.Y + size.cy);
}

// The layer covers the selected tab's bounds, so it reports no hit and leaves the mouse to the
// tab.
int32_t TShadowLayer::HitTest(int32_t /*x*/, int32_t /*y*/) {
  return 0;
}

// ---------------------------------------------------------------------------------------------
// TFrameTabList

TFrameTabList::TFrameTabList(TDrawFrame* frame) : TFrameControl(frame) {
  fTabStop = false;
}

void TFrameTabList::Dispose() {
  // The children go with the tree below; they must not hear this list's events on the way.
  if (fEvents) {
    for (TFrameTab* tab : Entries) GetEvents()->RemoveAll(tab);
    if (Shadow) GetEvents()->RemoveAll(Shadow);
  }
  Entries.clear();
  Shadow = nullptr;
  TFrameControl::Dispose();
}

double TFrameTabList::Scale() {
  return ScaleOf(this);
}

void TFrameTabList::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameControl::DoAdjustSize(width, height);
  const double s = Scale();
  if (Orientation == orHorizontal) {
    // A horizontal list has a fixed height, whatever was asked for; a vertical one just has
    // minimums.
    height = Trunc(CMINTABSIZE.cy * s);
  } else {
    width = std::max(width, Trunc(CMINTABSIZE.cx * s));
    height = std::max(height, Trunc(CMINTABSIZE.cy * s));
  }
}

void TFrameTabList::DoAfterSetSize() {
  Realign();
  TFrameControl::DoAfterSetSize();
}

int32_t TFrameTabList::GetRequiredWidth() {
  const double s = Scale();
  if (Orientation == orHorizontal) return Trunc(CMINTABSIZE.cx * s);
  int32_t w = RoundEven(CMINTABSIZE.cx * s);
  for (TFrameTab* e : Entries) w = std::max(w, e->GetRequiredWidth());
  return w;
}

int32_t TFrameTabList::GetRequiredHeight(int32_t /*width*/) {
  if (Orientation == orHorizontal) {
    int32_t h = Trunc(CMINTABSIZE.cy * Scale());
    for (TFrameTab* e : Entries) h = std::max(h, e->GetHeight());
    return h;
  }
  int32_t h = 0;
  for (TFrameTab* e : Entries) h += e->GetHeight();
  return h;
}

// The layer has to stay the last child. InsertTab and InsertDiv remove it before they add their
// frame, and InsertEntry makes a new one afterwards.
void TFrameTabList::FreeShadow() {
  if (!Shadow) return;
  // The member is cleared before the layer is deleted, so nothing run by the deletion finds a
  // pointer to it.
  TShadowLayer* layer = std::exchange(Shadow, nullptr);
  if (layer->fParent == this) Free(Delete(layer->fIndex));
}

void TFrameTabList::MakeShadow() {
  Shadow = New<TShadowLayer>(AddFrame()).Get();
  PlaceShadow();
}

void TFrameTabList::PlaceShadow() {
  if (!Shadow) return;
  if (TFrameTab* tab = GetActiveTab()) Shadow->SetBoundsRect(tab->GetBounds());
}

// The caller must have called FreeShadow, since a new layer is made here. The starting height
// matters in a vertical list, where Realign keeps it; in a horizontal list Realign replaces the
// width. An index below 0 inserts at the front, one past the end appends.
template <class T>
T* TFrameTabList::InsertEntry(int32_t index, TRef<T> entry) {
  const double s = Scale();
  if (Orientation == orVertical)
    entry->SetSize(fWidth, RoundEven(CMINTABSIZE.cy * s));
  else
    entry->SetSize(RoundEven(CMINTABSIZE.cx * s), fHeight);
  index = std::clamp(index, 0, GetCount());
  Entries.insert(Entries.begin() + index, entry.Get());
  MakeShadow();
  Realign();
  return entry.Get();
}

TFrameTab* TFrameTabList::InsertTab(int32_t index, const std::u16string& caption) {
  FreeShadow();
  TDrawFrame* frame = AddFrame();
  TRef<TFrameTab> tab = TabAllocator ? TabAllocator(frame, this) : nullptr;
  // An allocator that made nothing leaves the frame to a plain tab.
  if (!tab) tab = New<TFrameTab>(frame);
  // Set before the entry goes in, so the Realign in InsertEntry already measures the text.
  tab->SetCaption(caption);
  TFrameTab* made = InsertEntry(index, std::move(tab));
  DoChange(nullptr);
  return made;
}

TFrameTabDivider* TFrameTabList::InsertDiv(int32_t index) {
  FreeShadow();
  return InsertEntry(index, New<TFrameTabDivider>(AddFrame()));
}

bool TFrameTabList::DeleteTab(int32_t index) {
  TFrameTab* tab = GetTabs(index);
  if (!tab) return false;
  // The selection moves while the tab is still in Entries, because DoBeforeActiveChildChange looks
  // up the old tab's successor by index. When entry 1 of 4 is deleted, entries 2 and 3 are tried,
  // then 0; with no candidate the selection becomes nil.
  if (tab == fActiveChild) {
    TFrameTab* next = GetNextActiveTab(index + 1);
    if (!next) next = GetPrevActiveTab(index - 1);
    SetActiveChild(next);
  }
  Entries.erase(Entries.begin() + index);
  GetEvents()->RemoveAll(tab);
  if (tab->fParent == this) Free(Delete(tab->fIndex));
  Realign();
  return true;
}

TFrameTab* TFrameTabList::GetTabs(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return Entries[size_t(index)];
}

int32_t TFrameTabList::IndexOfTab(const TFrameTab* tab) const {
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i] == tab) return int32_t(i);
  return -1;
}

TFrameTab* TFrameTabList::GetActiveTab() const {
  return dynamic_cast<TFrameTab*>(fActiveChild);
}

TFrameTab* TFrameTabList::GetNextActiveTab(int32_t from) const {
  // Starts at 0 for a negative index, and an index past the end finds nothing.
  for (int32_t i = std::max(from, 0); i < GetCount(); ++i) {
    TFrameTab* t = Entries[size_t(i)];
    if (t->CanSelect() && t->GetVisible()) return t;
  }
  return nullptr;
}

TFrameTab* TFrameTabList::GetPrevActiveTab(int32_t from) const {
  for (int32_t i = std::min(from, GetCount() - 1); i >= 0; --i) {
    TFrameTab* t = Entries[size_t(i)];
    if (t->CanSelect() && t->GetVisible()) return t;
  }
  return nullptr;
}

bool TFrameTabList::NextTab(bool wrap) {
  TFrameTab* active = GetActiveTab();
  const int32_t index = active ? IndexOfTab(active) : 0;
  TFrameTab* t = GetNextActiveTab(index + 1);
  // The second search covers the whole list, so with no other selectable tab it comes back to the
  // active one and still answers true.
  if (!t && wrap) t = GetNextActiveTab(0);
  if (!t) return false;
  SetActiveChild(t);
  return true;
}

bool TFrameTabList::PrevTab(bool wrap) {
  TFrameTab* active = GetActiveTab();
  const int32_t index = active ? IndexOfTab(active) : 0;
  TFrameTab* t = GetPrevActiveTab(index - 1);
  if (!t && wrap) t = GetPrevActiveTab(GetCount() - 1);
  if (!t) return false;
  SetActiveChild(t);
  return true;
}

void TFrameTabList::SetOrientation(TOrientation value) {
  if (Orientation == value) return;
  Orientation = value;
  Realign();
  // Sent after the layout, so listeners find the entries in their new places.
  PerformEvent(116, nullptr);
}

// Locks nest. Realign does nothing while the count is above 0, and the last Unlock runs it once
// for all the changes in between.
void TFrameTabList::Lock() {
  ++LockCount;
}

void TFrameTabList::Unlock() {
  ORV_ASSERT(LockCount > 0, "TFrameTabList.Unlock without Lock");
  // Keeps the count from going negative, which would leave the next Lock without effect.
  if (LockCount <= 0) return;
  if (--LockCount == 0) Realign();
}

TFrameTab* TFrameTabList::EntryAfter(TFrameTab* tab) const {
  const int32_t i = IndexOfTab(tab);
  return i >= 0 ? GetTabs(i + 1) : nullptr;
}

void TFrameTabList::Realign() {
  if (LockCount > 0 || Entries.empty()) return;
  TFrameTab* active = GetActiveTab();
  int32_t x = 0, y = 0;
  for (TFrameTab* e : Entries) {
    // A hidden entry takes no space; the following ones close up.
    if (!e->GetVisible()) continue;
    if (Orientation == orHorizontal) {
      e->SetSize(e->GetRequiredWidth(), fHeight);
      e->SetOrigin(x, (fHeight - e->GetHeight()) / 2);
      x += e->GetWidth();
    } else {
      e->SetSize(fWidth, e->GetHeight());
      e->SetOrigin((fWidth - e->GetWidth()) / 2, y);
      // The active entry is one row taller than its slot. At a height of 31 it advances Y by 30,
      // so the entries after it stay where they were and the next one overlaps its last row.
      y += e->GetHeight() - (e == active ? 1 : 0);
      // Only an entry already clipped gets a new rectangle, as its size may just have changed;
      // switching the clipping on and off belongs to the active child handlers.
      if (e->fFrame && e->fFrame->GetClipped())
        e->fFrame->SetClipRect(TRect{0, IScaleY(2), e->GetWidth(), e->GetHeight()});
    }
  }
  PlaceShadow();
}

// Takes back what DoAfterActiveChildChange did for the old tab: the extra row and the clipping of
// the entry after it. The two must stay a pair, or tabs would grow by a row with each selection.
void TFrameTabList::DoBeforeActiveChildChange() {
  if (TFrameTab* old = GetActiveTab()) {
    old->SetSize(old->GetWidth(), old->GetHeight() - 1);
    if (TFrameTab* next = EntryAfter(old); next && next->fFrame) next->fFrame->SetClipped(false);
  }
  TFrameControl::DoBeforeActiveChildChange();
}

void TFrameTabList::DoAfterActiveChildChange() {
  TFrameTab* tab = GetActiveTab();
  if (!tab) {
    Realign();
  } else {
    tab->SetSize(tab->GetWidth(), tab->GetHeight() + 1);
    // The top of the next entry is cut by two scaled rows to leave the selected tab's lower edge
    // uncovered.
    if (TFrameTab* next = EntryAfter(tab); next && next->fFrame)
      next->fFrame->SetClip(TRect{0, IScaleY(2), next->GetWidth(), next->GetHeight()}, true);
    Realign();
    // Needed besides Realign, which returns early while the list is locked and would leave the
    // layer on the old tab.
    if (Shadow) Shadow->SetBoundsRect(tab->GetBounds());
  }
  TFrameControl::DoAfterActiveChildChange();
}

// ---------------------------------------------------------------------------------------------
// TFrameVTabScrollBar

void TFrameVTabScrollBar::SetParams(double position, double pageSize) {
  // Written as a negated range test so that a page size that is no number fails it as well. Such
  // input shows everything: position 0, page 1.
  if (!(pageSize >= 0 && pageSize <= 1)) {
    position = 0;
    pageSize = 1;
  }
  // A position that is no number shows the top.
  Position = std::isnan(position) ? 0 : std::clamp(position, 0.0, 1.0);
  PageSize = pageSize;
  // Called even when nothing changed, which is why TFrameScrollPanel stops listening while it sets
  // the parameters itself.
  DoChange(nullptr);
}

void TFrameVTabScrollBar::SetSmallChange(double value) {
  // Clamp alone would let a value that is no number through, since comparisons with it are false.
  SmallChange = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

void TFrameVTabScrollBar::SetLargeChange(double value) {
  LargeChange = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

// ---------------------------------------------------------------------------------------------
// TVerticalScroll

void TVerticalScroll::AfterConstruction() {
  TFrameControl::AfterConstruction();
  ScrollBar = dynamic_cast<TFrameVTabScrollBar*>(fParent);
  if (!ScrollBar) return;
  ScrollBar->GetEvents()->AddEx({8, 1}, this);
  // The thumb control fills the whole bar; the visible thumb is just the rectangle from
  // GetBarRect.
  SetSize(ScrollBar->GetWidth(), ScrollBar->GetHeight());
}

void TVerticalScroll::Dispose() {
  if (ScrollBar && fParent == ScrollBar && ScrollBar->fEvents) ScrollBar->GetEvents()->RemoveAll(this);
  ScrollBar = nullptr;
  TFrameControl::Dispose();
}

void TVerticalScroll::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (!ScrollBar || sender != ScrollBar) return;
  if (eventID == 8)
    SetSize(ScrollBar->GetWidth(), ScrollBar->GetHeight());
  else if (eventID == 1)
    Refresh();
}

// With a height of 200, a page of 0.25 and a position of 0.5, the thumb is 50 high, has 150 to
// travel and covers 75 to 125.
TRect TVerticalScroll::GetBarRect() {
  const double page = ScrollBar ? ScrollBar->PageSize : 1;
  const double pos = ScrollBar ? ScrollBar->Position : 0;
  const int32_t t = RoundEven(fHeight * page);
  const int32_t top = RoundEven((fHeight - t) * pos);
  return TRect{0, top, fWidth, top + t};
}

// The inverse of the placement in GetBarRect: with a height of 200 and a page of 0.25 the room is
// 150, so 30 pixels are a change of 0.2.
double TVerticalScroll::ScrollValue(int32_t pixels) {
  const double page = ScrollBar ? ScrollBar->PageSize : 1;
  const int32_t room = fHeight - RoundEven(fHeight * page);
  // A thumb that fills its bar cannot move: no travel changes the position.
  return room > 0 ? double(pixels) / double(room) : 0.0;
}

void TVerticalScroll::DoMouse(TMouseData* mouse) {
  TFrameControl::DoMouse(mouse);
  if (!ScrollBar) return;
  TFrameVTabScrollBar* bar = ScrollBar;
  bool nonLeftPress = false;
  switch (mouse->Action) {
    case mDown:
      if (mouse->Button == 1) {
        const TRect r = GetBarRect();
        // A press beside the thumb moves by LargeChange towards the mouse; SetParams keeps the
        // result between 0 and 1.
        if (mouse->Pos.Y < r.Top) {
          bar->SetParams(bar->Position - bar->LargeChange, bar->PageSize);
        } else if (mouse->Pos.Y >= r.Bottom) {
          bar->SetParams(bar->Position + bar->LargeChange, bar->PageSize);
        } else {
          // Moves are measured from this point and position, not from the previous move, so
          // rounding does not build up and returning to the start restores the position exactly.
          DragStartPoint = mouse->ScreenPos;
          DragStartPos = bar->Position;
          Dragging = true;
        }
      } else {
        nonLeftPress = true;
        Dragging = false;
        bar->SetParams(DragStartPos, bar->PageSize);
      }
      break;
    case mUp:
      Dragging = false;
      break;
    case mMove:
      if (Dragging)
        bar->SetParams(DragStartPos + ScrollValue(mouse->ScreenPos.Y - DragStartPoint.Y), bar->PageSize);
      break;
    default:
      break;
  }
  if (!nonLeftPress) SetHot(true);
}

void TVerticalScroll::DoMouseLeave() {
  TFrameControl::DoMouseLeave();
  SetHot(false);
}

// Starts the fade, or turns a running one round. If the fade lasted 200 and 50 had passed, the new
// start makes 150 count as passed in the other direction: a quarter of the way there equals three
// quarters of the way back.
void TVerticalScroll::SetHot(bool value) {
  if (Hot == value) return;
  Hot = value;
  Refresh();
  const uint32_t now = AppTimeGetTime();
  if (!Fading) {
    FadeStart = now;
    Fading = true;
    PulseAnimate();
  } else {
    // Run the other way from the colour reached: the mix at now stays the same.
    FadeStart = 2 * now - CTABFADETIME - FadeStart;
  }
}

void TVerticalScroll::DoAnimate() {
  TFrameControl::DoAnimate();
  if (!Fading) return;
  // Comes before the check for the end, so the last pulse still gets the final colour painted.
  Refresh();
  // Ended here too, so a thumb that is not painted stops asking for pulses.
  if (AppTimeGetTime() - FadeStart >= CTABFADETIME)
    Fading = false;
  else
    PulseAnimate();
}

TFColorA TVerticalScroll::CurrentColor() {
  // Unsigned subtraction gives the right elapsed time even when the clock wraps round between the
  // two readings.
  const uint32_t elapsed = AppTimeGetTime() - FadeStart;
  if (Fading && elapsed >= CTABFADETIME) Fading = false;
  if (!Fading) return Hot ? HotColor : NormalColor;
  const double x = std::clamp(double(elapsed) / CTABFADETIME, 0.0, 1.0);
  const TFColorA from = Hot ? NormalColor : HotColor;
  const TFColorA to = Hot ? HotColor : NormalColor;
  // Works on signed differences, so it can run downwards too. From 64 to 255 at x = 0.5, 95.5
  // rounds to 96 and the result is 160.
  auto mix = [x](uint8_t s, uint8_t t) { return uint8_t(RoundEven((int32_t(t) - int32_t(s)) * x) + s); };
  return TFColorA{mix(from.B, to.B), mix(from.G, to.G), mix(from.R, to.R), mix(from.A, to.A)};
}

void TVerticalScroll::DoPaint(TDrawSurface* surface) {
  surface->FillRect(GetBarRect(), CurrentColor());
}

// ---------------------------------------------------------------------------------------------
// TFrameContainer

void TFrameContainer::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  // The container's own events are left out, because DoUpdateSize itself changes the size.
  if (sender != this && (eventID == 8 || eventID == 10 || eventID == 0)) DoUpdateSize();
}

void TFrameContainer::DoAddChildNotify(TFrameControl* child) {
  TFrameControl::DoAddChildNotify(child);
  if (child) child->GetEvents()->AddEx({8, 10, 0}, this);
}

void TFrameContainer::DoRemoveChildNotify(TFrameControl* child) {
  TFrameControl::DoRemoveChildNotify(child);
  if (child && child->fEvents) child->GetEvents()->RemoveAll(this);
  // What a child that went covered no longer counts.
  DoUpdateSize();
}

// Children at (0, 0, 100, 20) and (10, 30, 80, 60) give 100 x 60. Children without area are
// skipped, and with none left the container shrinks to 0 x 0.
void TFrameContainer::DoUpdateSize() {
  // The extent from the container's own corner: content placed below the top still counts.
  int32_t w = 0, h = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TFrameControl* c = GetControl(i);
    if (!c || c->GetWidth() <= 0 || c->GetHeight() <= 0) continue;
    const TRect b = c->GetBounds();
    w = std::max(w, b.Right);
    h = std::max(h, b.Bottom);
  }
  SetSize(w, h);
}

// ---------------------------------------------------------------------------------------------
// TFrameScrollPanel

void TFrameScrollPanel::AfterConstruction() {
  TFrameControl::AfterConstruction();
  // The wheel turned anywhere over the panel scrolls it.
  GetEvents()->Add(11, this);
}

void TFrameScrollPanel::Dispose() {
  // The listeners go before the parts do, so no event raised during the teardown reaches this
  // panel's handlers.
  if (fEvents) GetEvents()->RemoveAll(this);
  if (Container && Container->fEvents) Container->GetEvents()->RemoveAll(this);
  if (ScrollBar && ScrollBar->fEvents) ScrollBar->GetEvents()->RemoveAll(this);
  Thumb = nullptr;
  ScrollBar = nullptr;
  Container = nullptr;
  Bkgnd = nullptr;
  TFrameControl::Dispose();
}

int32_t TFrameScrollPanel::BarWidth() {
  return RoundEven(CSCROLLWIDTH * ScaleOf(this));
}

// Makes a frame on the panel itself, for the container and the bar; AddFrame would put them inside
// the scrolled content.
TDrawFrame* TFrameScrollPanel::AddFrameEx() {
  return TFrameControl::AddFrame();
}

// The container is made on the first call. It starts with height 0 and grows as its children
// report their sizes.
TDrawFrame* TFrameScrollPanel::AddFrame() {
  if (!Container) {
    Container = New<TFrameContainer>(AddFrameEx());
    // The wheel passes the content to the panel.
    Container->fAcceptWheel = false;
    Container->SetOrigin(0, 0);
    Container->SetSize(fWidth - RoundEven(5.0 * ScaleOf(this)), 0);
    Container->GetEvents()->AddEx({8, 10}, this);
  }
  return Container->AddFrame();
}

TRect TFrameScrollPanel::GetClientRect() {
  // The bar's width is left out whether or not the bar is showing.
  return TRect{0, 0, fWidth - BarWidth(), fHeight};
}

int32_t TFrameScrollPanel::GetScrollWidth() {
  return ReserveScrollWidth ? BarWidth() : 0;
}

bool TFrameScrollPanel::ScrollEnable() {
  // Strictly greater: content exactly as high as the panel does not scroll. The divisions by the
  // difference of the two heights rely on this.
  return Container && Container->GetHeight() > fHeight;
}

void TFrameScrollPanel::SetBkgnd(TImage* image, bool owned) {
  // An owned image brings the caller's reference along, otherwise the panel takes its own. The new
  // image is held before the old one is released, so setting the same image again works.
  TRef<TImage> held = owned ? TRef<TImage>::Adopt(image) : TRef<TImage>(image);
  Bkgnd = std::move(held);
  BkgndOwned = owned;
  Refresh();
}

void TFrameScrollPanel::SetBkgndColor(const TFColorA& color) {
  BkgndColor = color;
  Refresh();
}

void TFrameScrollPanel::DoAfterSetSize() {
  UpdateSize();
  TFrameControl::DoAfterSetSize();
}

void TFrameScrollPanel::UpdateSize() {
  if (!Container) return;
  Container->SetSize(fWidth - GetScrollWidth(), Container->GetHeight());
  if (ScrollEnable()) {
    // Closes the gap that a growing panel leaves under the content. With a panel of 300 and
    // content of 400 at -200, the bottom is at 200, so the content moves down by 100 to -100.
    const int32_t d = fHeight - Container->GetBounds().Bottom;
    if (d > 0) Container->SetOrigin(Container->GetOrigin().X, Container->GetOrigin().Y + d);
  } else {
    Container->SetOrigin(0, 0);
  }
  DoUpdateScroll();
  DoUpdateClipRect();
}

void TFrameScrollPanel::DoUpdateScroll() {
  const int32_t h = fHeight;
  if (h <= 0 || !Container) return;
  const int32_t H = Container->GetHeight();
  const bool enable = ScrollEnable();
  // The bar is made when the content first outgrows the panel; later it is merely hidden and
  // disabled.
  if (!ScrollBar && enable) {
    ScrollBar = New<TFrameVTabScrollBar>(AddFrameEx());
    ScrollBar->fAcceptWheel = false;
    ScrollBar->SetSize(BarWidth(), h);
    Thumb = New<TVerticalScroll>(ScrollBar->AddFrame()).Get();
    Thumb->fAcceptWheel = false;
    TControlStyles* styles = GetControlStyles();
    const TFColorA shadow = styles ? styles->Store->GetColor(u"3DShadow", styles->DefColor) : CLA_BLACK;
    // Both colours are the same shade and differ in alpha, so the fade changes just how solid the
    // thumb looks.
    Thumb->HotColor = shadow;
    Thumb->NormalColor = shadow;
    Thumb->NormalColor.A = 64;
    ScrollBar->GetEvents()->Add(1, this);
    DoChangeScroll();
  }
  if (!ScrollBar) return;
  // The position set below is derived from the container's origin, so the bar's event must not
  // move the container in response. The guard restores the listener on leaving.
  ScrollBar->GetEvents()->Remove(1, this);
  auto listen = MakeScopeGuard([this] { ScrollBar->GetEvents()->Add(1, this); });
  ScrollBar->SetOrigin(Container->GetBounds().Right, 0);
  ScrollBar->SetSize(BarWidth(), h);
  ScrollBar->SetEnabled(enable);
  ScrollBar->SetVisible(enable);
  if (enable) {
    const double page = double(h) / double(H);
    // With a panel of 100 and content of 400, an origin of -150 gives 150 / 300 = 0.5.
    ScrollBar->SetParams(-double(Container->GetOrigin().Y) / double(H - h), page);
    ScrollBar->SetSmallChange(0);
    // One page expressed as a share of the travel: a page of 0.25 gives 1/3, and a third of 300 is
    // 100, the panel's height. Page is below 1 here because the content is higher.
    ScrollBar->SetLargeChange(page / (1 - page));
  } else {
    ScrollBar->SetParams(0, 1);
  }
}

void TFrameScrollPanel::DoChangeScroll() {
  if (!Container || !ScrollBar) return;
  const int32_t range = Container->GetHeight() - fHeight;
  // The reverse of the position computed in DoUpdateScroll: a range of 300 at 0.5 puts the content
  // at -150.
  Container->SetOrigin(0, -RoundEven(range * ScrollBar->Position));
  DoUpdateClipRect();
}

void TFrameScrollPanel::DoUpdateClipRect() {
  if (!Container || !Container->fFrame) return;
  const TPoint o = Container->GetOrigin();
  // The clip is in the container's own coordinates: at an origin of -150 a panel 100 high shows
  // rows 150 to 250.
  Container->fFrame->SetClip(TRect{-o.X, -o.Y, Container->GetWidth() - o.X, fHeight - o.Y}, true);
}

void TFrameScrollPanel::DoMouseWheel(TMouseData* mouse) {
  if (!ScrollBar || !ScrollBar->GetEnabled() || !Container) return;
  const int32_t delta = mouse->Wheel.Delta();
  if (delta == 0 || HitTest(mouse->Pos.X, mouse->Pos.Y) == 0) return;
  const int32_t range = Container->GetHeight() - fHeight;
  // WheelStep is in pixels and becomes a share of the travel: 30 over a range of 300 is 0.1.
  // Without one, a notch moves a tenth of LargeChange.
  const double step = WheelStep >= 1 && range > 0 ? double(WheelStep) / range : ScrollBar->LargeChange / 10;
  mouse->Wheel.CheckTarget(this);
  const double pos = delta < 0 ? ScrollBar->Position + step : ScrollBar->Position - step;
  ScrollBar->SetParams(pos, ScrollBar->PageSize);
}

// Takes a rectangle in absolute coordinates and does nothing when it already lies in view. A
// rectangle that begins above the panel is aligned by its top, otherwise by its bottom. The bar is
// set rather than the container, whose move then follows from the bar's event.
void TFrameScrollPanel::Scroll2Rect(const TRect& rect) {
  if (!ScrollEnable() || !ScrollBar) return;
  const TPoint p = AbsoluteToClient(this, TPoint{rect.Left, rect.Top});
  const TRect r{p.X, p.Y, p.X + (rect.Right - rect.Left), p.Y + (rect.Bottom - rect.Top)};
  const int32_t h = fHeight;
  if (r.Left >= 0 && r.Top >= 0 && r.Right <= Container->GetWidth() && r.Bottom <= h) return;
  int32_t y = Container->GetOrigin().Y;
  if (r.Top < 0)
    y -= r.Top;
  else if (r.Bottom > h)
    y -= r.Bottom - h;
  ScrollBar->SetParams(-double(y) / double(Container->GetHeight() - h), ScrollBar->PageSize);
}

void TFrameScrollPanel::DoPaint(TDrawSurface* surface) {
  surface->FillRect(TRect{0, 0, fWidth, fHeight}, BkgndColor);
  if (Bkgnd)
    surface->DrawImage(Bkgnd.Get(), TRect{0, 0, std::min(Bkgnd->Params.Size.cx, fWidth), fHeight}, 0, 0);
}

void TFrameScrollPanel::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (ScrollBar && sender == ScrollBar.Get() && eventID == 1) {
    DoChangeScroll();
  } else if (Container && sender == Container.Get() && eventID == 8) {
    // The order matters when content shrinks. With a panel of 100, content cut from 400 to 200 and
    // an origin of -150, the position comes out as 1.5 and is clamped to 1; DoChangeScroll then
    // pulls the content back to -100.
    DoUpdateScroll();
    DoChangeScroll();
    DoUpdateClipRect();
  } else if (eventID == 10) {
    DoUpdateClipRect();
  } else if (eventID == 11 && sender == this) {
    if (auto* mouse = dynamic_cast<TMouseData*>(data); mouse && mouse->Action == mWheel) DoMouseWheel(mouse);
  }
}

}  // namespace orv
