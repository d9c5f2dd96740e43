/*
 * Keeps the window handle, the drawing area and the one rectangle that gathers changes until
 * EndUpdate hands it over and empties it.
 */
#include "toolkit/qxDevDrawer.h"

#include <utility>

namespace orv {

void TDevDrawer::SetDevParams(uint64_t handle, const TRect& r) {
  Handle = handle;
  ViewOrigin = TPoint{r.Left, r.Top};
  Size = TSize{r.Right - r.Left, r.Bottom - r.Top};
}

void TDevDrawer::AddUpdateRect(const TRect& r) {
  if (IsRectEmpty(r)) return;
  // The first area is taken as it is; after 0,0,10,10 adding 50,50,60,60 gives 0,0,60,60, gap
  // included.
  if (IsRectEmpty(UpdateRect))
    UpdateRect = r;
  else
    UnionRect(UpdateRect, UpdateRect, r);
}

TRect TDevDrawer::EndUpdate() {
  return std::exchange(UpdateRect, NULLRECT);
}

TRect TDevDrawer::GetViewport() const {
  return TRect{ViewOrigin.X, ViewOrigin.Y, ViewOrigin.X + Size.cx, ViewOrigin.Y + Size.cy};
}

}  // namespace orv
