/*
 * Holds the parts of a top-level window that need no native calls: placement, modal bookkeeping
 * and the link from controls back to their window. Placement methods work out a rectangle and pass
 * it to SetBoundsRect, which a derived class supplies along with the window states and the modal
 * loop. SetRoot plants a TRootTag in the root control, and FindFormServices climbs to the topmost
 * parent and reads it, so a lookup before SetRoot gives nil. AllocFormFunc has to be set before
 * AllocFrameForm is called. TFormComponent looks its services up after construction and then
 * follows its host's size through event 8.
 */
#include "toolkit/qxFormServices.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "app/qxInputTypes.h"
#include "app/wpScreen.h"
#include "foundation/qxByteStringLists.h"
#include "foundation/qxGuards.h"
#include "imaging/qxImage.h"
#include "toolkit/qxControlStyles.h"

namespace orv {

TAllocFormFunc AllocFormFunc = nullptr;
bool HWAccelerated = true;

namespace {

// Services constructed and not yet disposed; the constructor reads it to set FreeOnClose.
int32_t LiveServices = 0;

int32_t CenterX(const TRect& r) {
  return (r.Left + r.Right) / 2;
}

int32_t CenterY(const TRect& r) {
  return (r.Top + r.Bottom) / 2;
}

TRect WorkArea() {
  return Screen()->GetWorkArea();
}

// One axis of ToNearestMonitor: the least move that brings [lo, lo + size) into [glo, ghi), or the
// centre when it is at least as large.
int32_t MoveIntoSpan(int32_t lo, int32_t size, int32_t glo, int32_t ghi) {
  // With the work area 0..1920, a window at 1900 that is 400 wide would end at 2300, so it moves
  // to 1920 - 400 = 1520; one at -50 moves to 0. A size of 2000 does not fit and gives (1920 -
  // 2000) / 2 = -40, sticking out 40 on both sides.
  if (size >= ghi - glo) return (glo + ghi - size) / 2;
  if (lo >= glo) return ghi < lo + size ? ghi - size : lo;
  return glo;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TRootTag

void TRootTag::Dispose() {
  // The back link is cleared only if it still points here, so a tag that goes late cannot wipe out
  // a newer one.
  if (Services && Services->RootTag == this) Services->RootTag = nullptr;
  Services = nullptr;
  TRefObject::Dispose();
}

// ---------------------------------------------------------------------------------------------
// TFormServices

TFormServices::TFormServices(TFrameFormStyle style) : Style(style) {
  Enabled = true;
  // Read before the count goes up, so it is true for services made while no others are alive, and
  // false for a second window made beside the first.
  FreeOnClose = LiveServices == 0;
  ++LiveServices;
  Events = New<TEvents>(this, 16);
}

void TFormServices::Dispose() {
  // The count drops on leaving, after the rest of the disposal. The guard touches only the file's
  // counter and captures nothing of the object.
  auto count = MakeScopeGuard([] { --LiveServices; });
  // Listeners are told first, while Root and RootTag are still in place for them to look at.
  if (Events) Events->Perform(0, nullptr);
  Events = nullptr;
  // The tag stays with the root control until it goes; it must no longer lead to these services.
  if (RootTag) RootTag->Services = nullptr;
  RootTag = nullptr;
  Root = nullptr;
  TRefObject::Dispose();
}

void TFormServices::SetRoot(TFrameControl* control) {
  // The tag list holds the tag's one reference; a tag taken out of a list is ours until it is added
  // to the next root or freed.
  if (RootTag && Root) Root->GetTags()->Remove(RootTag);
  Root = control;
  if (control) {
    // Detach gives up the smart pointer's hold, so the one reference passes to the tag list on the
    // next line.
    if (!RootTag) RootTag = New<TRootTag>(this).Detach();
    control->GetTags()->Add(RootTag);
  } else if (RootTag) {
    // Both directions of the link are cut before Free, so TRootTag::Dispose finds no services to
    // reach back into.
    TRootTag* tag = std::exchange(RootTag, nullptr);
    tag->Services = nullptr;
    Free(tag);
  }
}

// The base class has nowhere to show an image, but it still has to settle ownership: a reference
// handed over is released here.
void TFormServices::SetFormImage(TImage* image, bool freeImage, float) {
  if (freeImage) Free(image);
}

TFormServices* TFormServices::Show() {
  SetFormFlag(fff_Vsible, true);
  return this;
}

void TFormServices::SetMaximized(bool value) {
  if (GetMaximized() != value) SetFormFlag(fff_Maximized, value);
}

void TFormServices::SetFullScreen(bool value) {
  if (GetFullScreen() != value) SetFormFlag(fff_FullScreen, value);
}

// Both windows are held because the modal loop may drop the last outside reference to either. The
// guard is declared after the holds and so runs before they are released, undoing the lock while
// the owner is still there. Saving ModalOwner lets a nested call put the outer one back.
bool TFormServices::ShowModal(TFormServices* owner) {
  TRef<TFormServices> hold(this);
  TRef<TFormServices> holdOwner(owner);
  TFormServices* const savedOwner = ModalOwner;
  ModalOwner = owner;
  if (owner) ++owner->ModalLock;
  auto restore = MakeScopeGuard([&] {
    if (ModalOwner) --ModalOwner->ModalLock;
    ModalOwner = savedOwner;
  });
  return ShowModalInt(owner);
}

// With freeMenu set the menu's ownership leaves the caller on both paths: it is freed here on
// failure, or the flag goes on to ShowPopup.
bool TFormServices::TrackPopupMenu(TFormServices* services, TMenuDesc* menu, int32_t x, int32_t y,
                                   bool freeMenu) {
  TMenuServices* menus = services && menu ? services->GetMenu() : nullptr;
  if (!menus) {
    if (freeMenu) Free(menu);
    return false;
  }
  menus->ShowPopup(x, y, menu, freeMenu);
  return true;
}

bool TFormServices::IsModalLock() {
  if (ModalLock > 0) return true;
  TMenuServices* menus = GetMenu();
  return menus && menus->IsPopupShown();
}

// In a work area of 1920 by 1040 the insets are 288 and 104, giving 288, 104, 1632, 936.
TFormServices* TFormServices::SetDefPos() {
  const TRect w = WorkArea();
  const int32_t dx = NearestInt((w.Right - w.Left) * 0.15), dy = NearestInt((w.Bottom - w.Top) * 0.1);
  SetBoundsRect(TRect{w.Left + dx, w.Top + dy, w.Right - dx, w.Bottom - dy});
  return this;
}

TFormServices* TFormServices::SetPos(int32_t x, int32_t y) {
  const TRect b = GetBounds();
  SetBoundsRect(TRect{x, y, x + (b.Right - b.Left), y + (b.Bottom - b.Top)});
  return this;
}

TFormServices* TFormServices::SetSize(int32_t width, int32_t height) {
  const TRect b = GetBounds();
  SetBoundsRect(TRect{b.Left, b.Top, b.Left + width, b.Top + height});
  return this;
}

// The difference between the wanted size and the root's present size is added to the outer bounds,
// so borders and caption need not be known. For a wanted width of 800 and a root 780 wide, the
// right edge moves by 20.
TFormServices* TFormServices::SetClientSize(int32_t width, int32_t height) {
  const TRect b = GetBounds();
  const int32_t rootW = Root ? Root->GetWidth() : 0, rootH = Root ? Root->GetHeight() : 0;
  SetBoundsRect(TRect{b.Left, b.Top, b.Right + width - rootW, b.Bottom + height - rootH});
  return this;
}

TFormServices* TFormServices::ToCenterOf(const TRect& r) {
  if (!(r.Left < r.Right && r.Top < r.Bottom)) return ToScreenCenter();
  const TRect b = GetBounds();
  const int32_t w = b.Right - b.Left, h = b.Bottom - b.Top;
  const int32_t left = (r.Left + r.Right - w) / 2, top = (r.Top + r.Bottom - h) / 2;
  SetBoundsRect(TRect{left, top, left + w, top + h});
  return this;
}

TFormServices* TFormServices::ToScreenCenter() {
  return ToCenterOf(WorkArea());
}

// Compares the area each monitor's work area shares with the window and keeps the largest; on a
// tie the earlier monitor stays. A window that touches none of them is centred on the main work
// area.
TFormServices* TFormServices::ToNearestMonitor(bool center) {
  const TRect b = GetBounds();
  // Widened to 64 bits before multiplying, so large bounds do not overflow the product.
  const int64_t area = int64_t(b.Right - b.Left) * (b.Bottom - b.Top);
  int64_t best = 0;
  TRect chosen{};
  bool found = false;
  TScreen* screen = Screen();
  for (int32_t i = 0; i < screen->GetMonitorsCount(); ++i) {
    const TRect work = screen->GetMonitor(i)->GetWorkAreaRect();
    TRect shared;
    if (!IntersectRect(shared, work, b)) continue;
    const int64_t v = int64_t(shared.Right - shared.Left) * (shared.Bottom - shared.Top);
    if (v <= best) continue;
    // The shared part equals the whole window, so it lies inside this work area and is left alone,
    // even when center is set.
    if (v == area) return this;
    best = v;
    chosen = work;
    found = true;
  }
  if (!found) return ToScreenCenter();
  if (center) return ToCenterOf(chosen);
  const int32_t w = b.Right - b.Left, h = b.Bottom - b.Top;
  const int32_t left = MoveIntoSpan(b.Left, w, chosen.Left, chosen.Right);
  const int32_t top = MoveIntoSpan(b.Top, h, chosen.Top, chosen.Bottom);
  if (left != b.Left || top != b.Top) SetBoundsRect(TRect{left, top, left + w, top + h});
  return this;
}

// ---------------------------------------------------------------------------------------------
// Unit routines

TRef<TFormServices> AllocFrameForm(TFrameFormStyle style, bool defPos) {
  if (!AllocFormFunc) {
    ORV_ASSERT_FAIL("AllocFormFunc not Assigned");
    return nullptr;
  }
  // The background is the palette's range colour at 0, cut down to its B, G and R parts because
  // the allocator takes a TFColor.
  const TFColorA min = GetStyles(DarkMode)->GetRangeColor(0);
  TRef<TFormServices> result = AllocFormFunc(style, TFColor{min.B, min.G, min.R});
  if (!result) {
    ORV_ASSERT_FAIL("FormServices not Allocated");
    return nullptr;
  }
  if (defPos) result->SetDefPos();
  return result;
}

TRef<TFormServices> AllocFrameFormEx(bool hwAccel, TFrameFormStyle style, bool defPos) {
  // The flag is a global, so the guard puts the old value back on each way out, including the
  // failures in AllocFrameForm.
  const bool saved = std::exchange(HWAccelerated, hwAccel);
  auto restore = MakeScopeGuard([saved] { HWAccelerated = saved; });
  return AllocFrameForm(style, defPos);
}

TFormServices* FindFormServices(TFrameControl* control) {
  if (!control) return nullptr;
  TFrameControl* top = control;
  while (top->fParent) top = top->fParent;
  TRootTag* tag = top->FindTag<TRootTag>();
  return tag ? tag->Services : nullptr;
}

// "Copy|copy|Ctrl+C,Paste|paste" gives two items, the second without a shortcut. The parts are
// declared inside the loop, so an item with fewer parts does not inherit those of the one before.
// A third part that Str2ShortCut rejects leaves the item without a shortcut.
TRef<TMenuDesc> MakeMenu(const std::u16string& id, const std::u16string& items) {
  TRef<TMenuDesc> menu = New<TMenuDesc>(id);
  std::u16string item;
  for (int32_t pos = 0; GetStrPart(items, pos, item, u',');) {
    std::u16string caption, itemID, shortcut;
    int32_t p = 0;
    GetStrPart(item, p, caption, u'|');
    GetStrPart(item, p, itemID, u'|');
    const bool hasShortCut = GetStrPart(item, p, shortcut, u'|');
    menu->AddItem(caption, itemID, true);
    TShortCut sc{};
    if (hasShortCut && Str2ShortCut(shortcut, sc)) menu->SetShortCut(sc.Key, sc.Shift, INT_MAX);
  }
  return menu;
}

// For an area 0, 0, 1920, 1040 and normal bounds 100, 100, 900, 700 the centres are 960, 520 and
// 500, 400, so the text is "-460,-120,800,600". The normal position is used so that a maximised
// window keeps its restored size.
std::u16string GetFormPlacementStr(TFormServices* services, const TRect& area) {
  if (!services) return {};
  const TRect a = IsRectEmpty(area) ? WorkArea() : area;
  const TRect n = services->GetNormalPos();
  std::u16string s = IntToStr(CenterX(n) - CenterX(a)) + u"," + IntToStr(CenterY(n) - CenterY(a)) + u"," +
                     IntToStr(n.Right - n.Left) + u"," + IntToStr(n.Bottom - n.Top);
  if (services->GetMaximized()) s += u",1";
  return s;
}

void SetFormPlacementStr(TFormServices* services, const std::u16string& s, const TRect& area,
                         int32_t defWidth, int32_t defHeight) {
  if (!services) return;
  TRef<TFormServices> hold(services);
  const TRect a = IsRectEmpty(area) ? WorkArea() : area;
  const TCommaList items = StringToCommaList(s, ',');
  const int32_t w = items.ToInt(2, defWidth), h = items.ToInt(3, defHeight);
  const int32_t dx = items.ToInt(0, 0), dy = items.ToInt(1, 0);
  // Reverses GetFormPlacementStr: 960 - 460 - 400 gives left 100, and 520 - 120 - 300 gives top
  // 100.
  const int32_t left = CenterX(a) + dx - w / 2, top = CenterY(a) + dy - h / 2;
  services->SetBoundsRect(TRect{left, top, left + w, top + h});
  // The saved monitor may be gone or smaller, so the window is brought into view before its
  // maximised state is set.
  services->ToNearestMonitor(false);
  services->SetMaximized(items.ToBool(4, false));
}

// ---------------------------------------------------------------------------------------------
// TFormComponent

TFormComponent::TFormComponent(TFrameControl* host, bool parentAlign, bool callOnCreate, bool activate)
    : TFrameControl(host ? host->AddFrame() : nullptr),
      Host(host),
      FormServices(nullptr),
      FCreateAlign(parentAlign),
      FCallOnCreate(callOnCreate),
      FActivate(activate) {}

// The order matters to OnCreate: by then FormServices is looked up and the bounds already match
// the host if alignment was asked for. Activation comes last, once the component is set up.
void TFormComponent::AfterConstruction() {
  TFrameControl::AfterConstruction();
  FormServices = FindFormServices(Host);
  SetParentAlign(FCreateAlign);
  if (FCallOnCreate) OnCreate();
  if (FActivate && Host) Host->SetActiveChild(this);
}

// Turning it on aligns at once as well as subscribing, since the host may not change size for a
// long time. Turning it off leaves the bounds as they are.
void TFormComponent::SetParentAlign(bool value) {
  if (value == ParentAlign) return;
  ParentAlign = value;
  if (!Host) return;
  if (value) {
    Host->GetEvents()->Add(8, this);
    AlignToHost();
  } else {
    Host->GetEvents()->Remove(8, this);
  }
}

// Takes effect at once, whether or not ParentAlign is on.
void TFormComponent::SetParentMarg(const TMargins& m) {
  ParentMarg = m;
  AlignToHost();
}

TFormComponent* TFormComponent::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  SetParentMarg(Margins(left, top, right, bottom));
  return this;
}

void TFormComponent::AlignToHost() {
  if (!Host) return;
  SetBoundsRect(TRect{ParentMarg.Left, ParentMarg.Top, Host->GetWidth() - ParentMarg.Right,
                      Host->GetHeight() - ParentMarg.Bottom});
}

void TFormComponent::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  // The sender is checked because event 8 from another object says nothing about the host's size.
  if (eventID == 8 && sender == Host) AlignToHost();
}

}  // namespace orv
