/*
 * Turns button presets between three forms: JSON trees in memory, blocks in a preset file, and
 * rows in an item list. LoadButtonPresetList resolves the path, parses the file and fills a list;
 * InitList makes one row per preset and ties the rows to the caller's handler;
 * SaveButtonPresetList writes the whole list back. A list and its rows point to the same JSON
 * objects, each side holding its own reference, so the pointer a row returns can be passed to
 * RemoveItem, which compares by identity. Changing a list does not touch rows already made from
 * it. The sub list row stands apart: it only waits for a hover or click and then calls
 * OnOpenSubList.
 */
#include "wizard/qxBtnWizzardPresets.h"

#include <algorithm>
#include <utility>

#include "app/qxTimer2.h"
#include "editorkit/qxCommFrameIcons.h"
#include "editorkit/qxZylDialogTheme.h"
#include "foundation/qxByteString.h"
#include "foundation/qxGuards.h"
#include "foundation/qxLocal.h"
#include "foundation/qxUTF8.h"
#include "foundation/roDeroVidod.h"
#include "generators/qxBtnWizzard.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "imaging/qxPixelFormat.h"
#include "resources/qxGroupCheckListBoxRes.h"
#include "storage/qxVirtFileResSys.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxDrawSurface.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxFrameControlStyles.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

std::u16string STOREPATH_READONLY;
std::u16string STOREPATH_USER;

namespace {

constexpr char16_t kButtonObject[] = u"button";
constexpr char16_t kDescriptionType[] = u"description";
constexpr char16_t kValueIdent[] = u"Value";

// Equality under case folding, so "Mine" and "mine" name the same preset. Block names in the file
// are matched the same way.
bool SameName(const std::u16string& a, const std::u16string& b) {
  return StringToByteString(a).CompareStringFoldCase(b) == 0;
}

}  // namespace

std::u16string GetButtonThemeFileName(const std::u16string& folder) {
  if (folder.empty()) return std::u16string();
  return AddPathDelimiter(AddPathDelimiter(folder) + CBUTTONTHEMEFOLDER) + CBUTTONTHEMEFILENAME;
}

// ---------------------------------------------------------------------------------------------
// TButtonPresetList

TButtonPresetList::TButtonPresetList(bool readOnly, const std::u16string& fileName)
    : ReadOnly(readOnly), FileName(fileName) {}

// Items holds raw pointers, so the vector would not release them by itself. Each slot is emptied
// before its preset is freed.
void TButtonPresetList::Dispose() {
  for (int32_t i = 0; i < Count; ++i) Free(std::exchange(Items[size_t(i)], nullptr));
  Count = 0;
  TRefObject::Dispose();
}

TJSONItem* TButtonPresetList::GetItems(int32_t index) const {
  return index >= 0 && index < Count ? Items[size_t(index)] : nullptr;
}

// Items.size() serves as the capacity and Count as the length. With 4 slots full, AllocItem(1)
// makes Count 5 and grows the array to 8, leaving slots 4 to 7 nil. The early return relies on
// slots past Count being nil already, which is why every removal clears them. Growing moves the
// array, so a reference to a slot must not be kept across this call.
void TButtonPresetList::AllocItem(int32_t n) {
  Count += n;
  size_t c = Items.size();
  if (c >= size_t(Count)) return;
  c = std::max<size_t>(c, 4);
  while (c < size_t(Count)) c *= 2;
  Items.resize(c, nullptr);
}

void TButtonPresetList::AddItem(TRef<TJSONItem> json) {
  if (!json) return;
  const std::u16string name = GetPresetName(json.Get());
  // Presets without a name never match each other; each one is appended.
  const int32_t index = name.empty() ? -1 : IndexOf(name);
  if (index >= 0) {
    SetItems(index, std::move(json), true);
    return;
  }
  AllocItem(1);
  Items[size_t(Count - 1)] = json.Detach();
}

bool TButtonPresetList::AddItemEx(const std::u16string& text) {
  TRef<TJSONItem> json = ParseJSON(StringToByteString(text));
  if (!json) return false;
  // Unlike AddItem, this does not look for an equal name, so a list can hold duplicates. IndexOf
  // then finds the first of them.
  AllocItem(1);
  Items[size_t(Count - 1)] = json.Detach();
  return true;
}

int32_t TButtonPresetList::IndexOf(const std::u16string& name) const {
  for (int32_t i = 0; i < Count; ++i) {
    TJSONItem* item = TJSONItem::Find(Items[size_t(i)], u"Name");
    if (item && SameName(TJSONItem::ToString(item), name)) return i;
  }
  return -1;
}

// With freeOld false the old pointer is overwritten without being released, so its reference must
// already be accounted for elsewhere. Json brings its own reference, so putting the same object
// back into its slot survives the Free.
void TButtonPresetList::SetItems(int32_t index, TRef<TJSONItem> json, bool freeOld) {
  if (index < 0 || index >= Count) return;
  TJSONItem*& slot = Items[size_t(index)];
  if (freeOld) Free(slot);
  slot = json.Detach();
}

// After true the list's reference is gone; the caller may use json further only if it holds a
// reference of its own.
bool TButtonPresetList::RemoveItem(TJSONItem* json) {
  if (!json) return false;
  for (int32_t i = 0; i < Count; ++i) {
    if (Items[size_t(i)] == json) {
      DeleteItem(i);
      return true;
    }
  }
  return false;
}

void TButtonPresetList::DeleteItem(int32_t index) {
  if (index < 0 || index >= Count) return;
  TJSONItem* doomed = Items[size_t(index)];
  // Closes the gap: deleting index 0 of 3 moves slots 1 and 2 to 0 and 1. The last pointer is then
  // in two slots, so the one past the new Count must be cleared or it would be released twice.
  std::move(Items.begin() + index + 1, Items.begin() + Count, Items.begin() + index);
  --Count;
  Items[size_t(Count)] = nullptr;
  // Freed last, when the list is already consistent again.
  Free(doomed);
}

void TButtonPresetList::DeleteItemEx(const std::u16string& name) {
  const int32_t index = IndexOf(name);
  if (index >= 0) DeleteItem(index);
}

// The old presets go even when tree is nil, so the result is then an empty list.
void TButtonPresetList::LoadFromIni(TIniList* tree) {
  for (int32_t i = 0; i < Count; ++i) Free(std::exchange(Items[size_t(i)], nullptr));
  Count = 0;
  if (!tree) return;
  for (TIniObject* obj = tree->FindFirstObject(); obj; obj = tree->FindNextObject(obj)) {
    // Only the block's name is tested; its type is not looked at.
    if (!SameName(obj->GetName(), kButtonObject)) continue;
    TIniItem* value = obj->FindIdent(kValueIdent);
    if (!value || value->GetData().IsEmpty()) continue;
    TRef<TJSONItem> json = ParseJSON(value->GetData());
    if (!json) continue;
    // Appended directly rather than through AddItem, so file order is kept and presets with equal
    // names all stay.
    AllocItem(1);
    Items[size_t(Count - 1)] = json.Detach();
  }
}

// Blocks are added to whatever the tree already holds. Pass an empty tree, as SaveButtonPresetList
// does, or the presets will stand there twice.
void TButtonPresetList::SaveToIni(TIniList* tree) const {
  if (!tree) return;
  for (int32_t i = 0; i < Count; ++i) {
    TRef<TIniObject> obj = TIniObject::Create(tree, kButtonObject, kDescriptionType);
    const std::string compact = JSONItemToCompactStr(Items[size_t(i)]);
    obj->SetString(kValueIdent, UTF8ToWideString(compact));
  }
}

void TButtonPresetList::InitList(TFrameList* list, TEventHandler* handler) const {
  if (!list) return;
  const TLockGuardOf lock(list);
  for (int32_t i = 0; i < Count; ++i) {
    // The current row count is the index, so presets land after rows already in the list.
    TRef<TButtonListItem> item = New<TButtonListItem>(list, list->GetCount(), ReadOnly);
    item->SetData(Items[size_t(i)]);
    if (!handler) continue;
    item->GetEvents()->Add(13, handler);
    if (ReadOnly) continue;
    item->GetEvents()->AddEx({101, 11, 12}, handler);
    // The delete button sends its own events, so the handler has to be registered on it as well as
    // on the row. It can be nil even in an editable list, when no button could be made.
    if (item->DelButton) item->DelButton->GetEvents()->Add(11, handler);
  }
}

TRef<TButtonPresetList> LoadButtonPresetList(const std::u16string& folder, bool readOnly) {
  if (folder.empty()) return TRef<TButtonPresetList>();
  const std::u16string fileName = GetButtonThemeFileName(folder);
  TRef<TIniFile> tree = New<TIniFile>();
  // A missing or unreadable file leaves the tree empty, and with it the list.
  tree->LoadFromFile(GetRealFileName(fileName));
  // The list keeps the unresolved name; GetRealFileName is applied separately for reading and for
  // saving.
  TRef<TButtonPresetList> list = New<TButtonPresetList>(readOnly, fileName);
  list->LoadFromIni(tree.Get());
  return list;
}

bool SaveButtonPresetList(TButtonPresetList* list) {
  if (!list || list->ReadOnly || list->FileName.empty()) return false;
  TRef<TIniFile> tree = New<TIniFile>();
  list->SaveToIni(tree.Get());
  const std::u16string fileName = GetRealFileName(list->FileName);
  if (fileName.empty()) return false;
  // The ButtonThemes folder may not exist yet when the first user preset is saved.
  ForceCreateFolder(ExtractFilePath(fileName, false));
  return tree->SaveToFile(fileName);
}

// ---------------------------------------------------------------------------------------------
// TButtonListItem

namespace {

// The delete cross drawn centred into a transparent square of the icon size.
TRef<TImage> MakeDeleteIcon(int32_t w, int32_t h) {
  if (w < 1 || h < 1 || !AllocImageFromBitmap) return TRef<TImage>();
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(w, h, PF_BGRA8);
  bitmap->FillRect(TRect{0, 0, w, h}, CLA_TRANSPARENT);
  TRef<TImage> cross = LoadImageFromStrRes(DEL_NORMAL, u".bmp");
  TBitmap* source = cross ? cross->GetOriginalBitmap() : nullptr;
  if (source) {
    // A cross larger than the icon gives a negative origin: for a 16 pixel icon and a 20 pixel
    // cross, x1 is -2. GetCommonRect therefore trims the area before the pixels are copied.
    // Without a cross the transparent square is returned as it is.
    int32_t x1 = (w - source->Width) / 2, y1 = (h - source->Height) / 2;
    int32_t cw = source->Width, ch = source->Height, x2 = 0, y2 = 0;
    if (GetCommonRect(x1, y1, cw, ch, x2, y2, TSize{w, h}, TSize{source->Width, source->Height}))
      bitmap->AssignPixels(TRect{x1, y1, x1 + cw, y1 + ch}, source, TPoint{x2, y2});
  }
  return AllocImageFromBitmap(TRef<TBitmap>(bitmap.Get()), u"");
}

}  // namespace

TButtonListItem::TButtonListItem(TFrameList* list, int32_t index, bool readOnly)
    : TFrameListItem(list, index), ReadOnly(readOnly) {}

void TButtonListItem::AfterConstruction() {
  TFrameListItem::AfterConstruction();
  InitDelButton();
}

void TButtonListItem::InitDelButton() {
  // A second call does nothing while the button exists.
  if (DelButton || ReadOnly || !ALLOCFRAMESPEEDBUTTON) return;
  TRef<TFrameSpeedButton> button = ALLOCFRAMESPEEDBUTTON(AddFrame(), u"");
  if (!button) return;
  DelButton = button.Get();
  if (TRef<TImage> icon = MakeDeleteIcon(IScaleX(CDEFICONIMAGE), IScaleY(CDEFICONIMAGE))) {
    DelButton->GetCaption()->InsertImage(icon.Detach(), true, false);
  }
  DelButton->SetSizeProp(TSize{DelButton->GetRequiredWidth(), DelButton->GetRequiredHeight(0)});
  // Event 0 lets EventProc drop the raw DelButton pointer, and 13 is the click it passes on as
  // 101.
  DelButton->GetEvents()->AddEx({0, 13}, this);
  Realign();
}

void TButtonListItem::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  // Events of the button end here and do not reach the base class. After event 0 the pointer is
  // nil, so Realign and GetRequiredHeight leave the button out.
  if (DelButton && sender == DelButton) {
    if (eventID == 0) {
      DelButton = nullptr;
    } else if (eventID == 13) {
      PerformEvent(101, nullptr);
    }
    return;
  }
  TFrameListItem::EventProc(sender, eventID, data);
}

// The pointer is borrowed: it stays valid only while the row keeps this preset or the caller takes
// a reference. Nil when no preset was set.
TJSONItem* TButtonListItem::GetJSON() {
  TList* tags = fEvents ? fEvents->Tags.Get() : nullptr;
  if (!tags) return nullptr;
  for (int32_t i = 0; i < tags->Count(); ++i)
    if (auto* json = dynamic_cast<TJSONItem*>(tags->GetItems(i))) return json;
  return nullptr;
}

// Can be called again to show another preset. The row's old reference is released before the new
// one is taken, so the caller must hold json during the call.
void TButtonListItem::SetData(TJSONItem* json) {
  TList* tags = GetTags();
  // Runs backwards because Extract shortens the list. Tags of other types stay.
  for (int32_t i = tags->Count() - 1; i >= 0; --i) {
    if (dynamic_cast<TJSONItem*>(tags->GetItems(i))) Free(tags->Extract(i));
  }
  TFrameCaption* caption = GetCaption();
  const std::u16string name = GetPresetName(json);
  caption->SetText(name.empty() ? std::u16string(u" ") : Lang(u"ButtonPresets", name, name));
  // SampleCaption sits on the sample image, so its pointer is cleared along with the image and not
  // freed separately.
  if (SampleImage) {
    Free(SampleImage);
    SampleImage = nullptr;
    SampleCaption = nullptr;
  }
  // Removes what an earlier call inserted, such as the spacer, which would otherwise pile up.
  for (int32_t i = caption->GetCount() - 1; i >= 0; --i) Free(caption->Delete(i));
  // Inserted empty to fix its place before the spacer; InitSampleButtonImage fills it. If no
  // picture can be made it stays empty and the row still works.
  SampleImage = caption->InsertImage(nullptr, false, false);
  TRef<TGroupControl> spacer = New<TGroupControl>(caption->AddFrame());
  spacer->SetSize(IScaleX(CICONSPACE), IScaleY(CICONSPACE));
  InitSampleButtonImage(json);
  if (json) {
    // This reference belongs to the tags, beside the one the preset list holds.
    orv::_AddRef(json);
    tags->Add(json);
  }
  caption->Realign();
  ResetCache();
  Realign();
}

void TButtonListItem::InitSampleButtonImage(TJSONItem* json) {
  if (!SampleImage) return;
  TRef<TImage> picture = GenerateButtonImage(json, bsNone);
  if (!picture) return;
  // At least 1, because the halving below rounds up and stops at 1; with a limit of 0 it would
  // never end.
  const int32_t limit = std::max(IScaleY(CDEFBTNHEIGHT), 1);
  int32_t k = 0;
  // Counts the halvings needed to fit the limit. A height of 100 with a limit of 30 goes 100, 50,
  // 25, so level 2 is taken.
  for (int32_t h = picture->Params.Size.cy; h > limit; h = (h + 1) / 2) ++k;
  TBitmap* level = picture->Store ? picture->Store->GetBitmap(k, PF_BGRA8, nullptr) : nullptr;
  // The sample gets its own bitmap, since the generated picture is released when this method
  // returns.
  TRef<TBitmap> copy = level ? ConvertBitmap(level, PF_BGRA8, nullptr) : TRef<TBitmap>();
  TRef<TImage> sample = copy && AllocImageFromBitmap ? AllocImageFromBitmap(copy, u"") : TRef<TImage>();
  if (!sample) return;
  SampleImage->SetImage(sample.Detach(), true, ism_ResetTransformAndAutoSize);
  if (!SampleCaption) {
    TRef<TFrameCaption> text = AllocFrameCaption(SampleImage->AddFrame(), u"");
    SampleCaption = text.Get();
    SampleCaption->SetText(Lang(u"SlideStyles", u"FontSample", u"Sample?"));
    SampleCaption->SetVisible(false);
  }
}

// Runs on each size change as well as after setup, so either child may still be missing. The
// button keeps one icon space from the right edge; the sample caption is centred on its image.
void TButtonListItem::Realign() {
  if (DelButton) {
    DelButton->SetOrigin(fWidth - IScaleX(CICONSPACE) - DelButton->GetWidth(),
                         (fHeight - DelButton->GetHeight()) / 2);
  }
  if (SampleCaption && SampleImage) {
    const int32_t w = SampleCaption->GetRequiredWidth();
    const int32_t h = SampleCaption->GetRequiredHeight(w);
    SampleCaption->SetBoundsRect(TRect{(SampleImage->GetWidth() - w) / 2, (SampleImage->GetHeight() - h) / 2,
                                       (SampleImage->GetWidth() - w) / 2 + w,
                                       (SampleImage->GetHeight() - h) / 2 + h});
  }
}

void TButtonListItem::DoAfterSetSize() {
  TFrameListItem::DoAfterSetSize();
  Realign();
}

int32_t TButtonListItem::GetRequiredHeight(int32_t width) {
  const int32_t own = TFrameListItem::GetRequiredHeight(width);
  if (!DelButton) return own;
  const TMargins m = GetMargins();
  // The row must also fit its button: with an own height of 24, a 22 pixel button and margins of 2
  // and 2, the result is 26.
  return std::max(own, DelButton->GetHeight() + m.Top + m.Bottom);
}

// ---------------------------------------------------------------------------------------------
// TButtonSubListItem

TButtonSubListItem::TButtonSubListItem(TFrameList* list, int32_t index, const std::u16string& caption)
    : TFrameListItem(list, index), FText(caption) {}

void TButtonSubListItem::AfterConstruction() {
  TFrameListItem::AfterConstruction();
  Caption = GetCaption();
  if (Caption) Caption->SetText(FText);
  // Without control styles the arrow is black and unscaled.
  TControlStyles* styles = GetControlStyles();
  const TFColorA color = styles ? styles->Store->GetColor(u"3DShadow", styles->DefColor) : CLA_BLACK;
  Arrow = GetTreeArrowSubMenu(styles ? styles->ScaleX : 1.0, color);
  // The list may have sized the row before it had its caption.
  ResetCache();
  Realign();
}

// Caption is cleared before the base class tears the row down, so a late Realign returns at once,
// and with HoverPending false a late pulse opens nothing.
void TButtonSubListItem::Dispose() {
  HoverPending = false;
  Arrow = nullptr;
  Caption = nullptr;
  TFrameListItem::Dispose();
}

void TButtonSubListItem::DoPaint(TDrawSurface* surface) {
  // The base class paints first so that the arrow lies on top.
  TFrameListItem::DoPaint(surface);
  if (!Arrow || !surface) return;
  const TSize size = Arrow->Params.Size;
  surface->DrawImage(Arrow.Get(), TRect{0, 0, fWidth, fHeight}, fWidth - IScaleX(CCTRLSPACE) - size.cx,
                     (fHeight - size.cy) / 2);
}

void TButtonSubListItem::DoMouse(qxDrawFrameUtils::TMouseData* mouse) {
  TFrameListItem::DoMouse(mouse);
  // Every move starts the delay again: the list opens once the pointer rests.
  if (mouse && mouse->Action == mMove) {
    HoverPending = true;
    HoverStart = AppTimeGetTime();
    AnimatePulse(this);
  }
}

void TButtonSubListItem::DoMouseLeave() {
  HoverPending = false;
  TFrameListItem::DoMouseLeave();
}

// Each pulse checks the delay and asks for another until it is over. A start of 0xFFFFFF00 and a
// tick of 0x00000100 still give 512 ms.
void TButtonSubListItem::DoAnimate() {
  TFrameListItem::DoAnimate();
  if (!HoverPending) return;
  // Unsigned difference: the tick may wrap while the pointer rests.
  if (AppTimeGetTime() - HoverStart < uint32_t(CPOPUPDELAY)) {
    AnimatePulse(this);
    return;
  }
  // Cleared before the call, so one rest of the pointer opens the list once.
  HoverPending = false;
  OpenSubList();
}

void TButtonSubListItem::DoClick() {
  TFrameListItem::DoClick();
  // A click during the delay cancels the pending hover, which would otherwise open the list a
  // second time.
  HoverPending = false;
  OpenSubList();
}

void TButtonSubListItem::OpenSubList() {
  // The handler may release the row; this reference keeps it alive until the call has returned.
  TRef<TButtonSubListItem> keep(this);
  if (OnOpenSubList) OnOpenSubList(this);
}

void TButtonSubListItem::DoAfterSetSize() {
  TFrameListItem::DoAfterSetSize();
  Realign();
}

void TButtonSubListItem::Realign() {
  if (!Caption) return;
  const int32_t w = Caption->GetRequiredWidth();
  const int32_t h = Caption->GetRequiredHeight(w);
  // Centred, then moved left by the room set aside for the arrow and its spacing. If that room is
  // 30 pixels, an 80 pixel caption in a 200 pixel row starts at 30 instead of 60.
  const int32_t x = (fWidth - w) / 2 - IScaleX(CCTRLSPACE) - IScaleX(CDEFICONIMAGE) - IScaleX(CICONSPACE);
  Caption->SetBoundsRect(TRect{x, (fHeight - h) / 2, x + w, (fHeight - h) / 2 + h});
}

int32_t TButtonSubListItem::GetRequiredHeight(int32_t width) {
  const TMargins m = GetMargins();
  // At least a standard button's height plus margins, however small the caption is.
  return std::max(TFrameListItem::GetRequiredHeight(width), IScaleY(CDEFBTNHEIGHT) + m.Top + m.Bottom);
}

}  // namespace orv
