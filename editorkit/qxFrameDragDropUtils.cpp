/*
 * Shows an image in a small window centred on a screen point. SetParams drives it: it stores the
 * point, gets a window through NeedForm, places it and pops it up if the image has a size. An
 * image waits in PendingImage until there is a window, and is then handed over for good while Size
 * remembers its measures.
 */
#include "editorkit/qxFrameDragDropUtils.h"

#include <utility>

#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "resources/qxFrameTrackListThemeRes.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

namespace {

TRef<TList>& Pool() {
  static TRef<TList> pool;
  return pool;
}

void FreeDragFormPool() {
  // Moving the list out leaves the static variable empty before the windows are released.
  TRef<TList> pool = std::move(Pool());
  if (!pool) return;
  for (int32_t i = 0; i < pool->Count(); ++i) Free(pool->GetItems(i));
  pool->Clear();
}

TUnitRegistration FrameDragDropUtilsUnit(uo_qxFrameDragDropUtils, "qxFrameDragDropUtils", nullptr,
                                         FreeDragFormPool);

}  // namespace

TList* DragFormPool() {
  if (!Pool()) Pool() = New<TList>();
  return Pool().Get();
}

TRef<TImage> GetRemoveImage() {
  return LoadImageFromStrRes(REMOVE_PNG, u".png");
}

bool FreeDragForm(TRef<TDragForm>& dragForm) {
  if (!dragForm) return false;
  dragForm = nullptr;
  return true;
}

TDragForm::TDragForm(TRef<TImage> image) : PendingImage(std::move(image)) {}

void TDragForm::Dispose() {
  if (Form) {
    TRef<TFormServices> form = std::move(Form);
    // Closing only hides it; the last reference, dropped here, takes the window away.
    form->CloseForm(true);
  }
  PendingImage = nullptr;
  TRefObject::Dispose();
}

TFormServices* TDragForm::NeedForm() {
  if (Form) return Form.Get();
  if (Pool() && Pool()->Count() > 0) {
    // Extract takes the entry out of the pool, and Adopt takes over the reference it held instead
    // of adding another.
    Form = TRef<TFormServices>::Adopt(static_cast<TFormServices*>(Pool()->Extract(Pool()->Count() - 1)));
  } else {
    // The global default is zeroed just while the window is made; the guard restores it on any way
    // out.
    const int32_t saved = std::exchange(DEFACCEPTWHEEL, 0);
    auto restore = MakeScopeGuard([saved] { DEFACCEPTWHEEL = saved; });
    Form = AllocFrameForm(ffs_DragObject, false);
  }
  if (!Form) return nullptr;
  // Hiding the window between drags must keep it: it goes with this object only.
  Form->FreeOnClose = false;
  UpdateImage();
  return Form.Get();
}

void TDragForm::SetImage(TRef<TImage> image) {
  PendingImage = std::move(image);
  UpdateImage();
}

void TDragForm::UpdateImage() {
  if (!PendingImage) {
    Size = TSize{0, 0};
    Hide();
    return;
  }
  // The size is read before Detach gives the image to the window. Afterwards PendingImage is
  // empty, so a second call without a new image would clear Size and hide the window.
  Size = PendingImage->Params.Size;
  if (!Form) return;
  Form->SetFormImage(PendingImage.Detach(), true, 1.0f);
  if (Form->GetVisible()) UpdatePosition();
}

void TDragForm::UpdatePosition() {
  if (!Form) return;
  // Right and bottom are derived from left and top, which keeps odd sizes exact: an image 5 wide
  // at x 100 spans 98 to 103.
  const TRect wanted{Position.X - Size.cx / 2, Position.Y - Size.cy / 2, Position.X - Size.cx / 2 + Size.cx,
                     Position.Y - Size.cy / 2 + Size.cy};
  const TRect current = Form->GetBoundsRect();
  if (current == wanted || (IsRectEmpty(current) && IsRectEmpty(wanted))) return;
  Form->SetBoundsRect(wanted);
}

void TDragForm::SetParams(const TPoint& position, bool visible) {
  Position = position;
  if (!visible) {
    Hide();
    return;
  }
  TFormServices* form = NeedForm();
  if (!form) return;
  UpdatePosition();
  if (!form->GetVisible() && Size.cx > 0 && Size.cy > 0) form->ShowPopup(nullptr);
}

// Passing the present visibility on means that moving a hidden picture does not show it.
void TDragForm::SetPosition(int32_t x, int32_t y) {
  SetParams(TPoint{x, y}, GetVisible());
}

void TDragForm::Show() {
  if (!GetVisible()) SetParams(Position, true);
}

void TDragForm::Hide() {
  if (GetVisible()) Form->CloseForm(true);
}

bool TDragForm::GetVisible() {
  return Form && Form->GetVisible();
}

}  // namespace orv
