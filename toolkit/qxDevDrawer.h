#pragma once
// The back end of a window's draw surface: it receives rectangle fills and transformed pictures in
// window client pixels, clipped to the area being repainted, and presents the finished pass. The
// drawer keeps the window's drawing area and the rectangle changed since the last pass. The one
// drawer of the program draws through the 3D layer (qxDev3DDrawer).
//
// Main thread only.

#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"
#include "toolkit/qxDrawSurface.h"

namespace orv {

class TImage;

enum TDevDrawMode : uint8_t { ddm_Software, ddm_Hardware };

// What a drawing pass presents.
class TRefreshParams : public TRefObject {
 public:
  uint64_t Handle = 0;
  TRect Rect{0, 0, 0, 0};
};

class TDevDrawer : public TRefObject {
 public:
  virtual TDevDrawMode GetDrawMode() { return ddm_Software; }
  // The native window and its drawing area in window client pixels.
  virtual void SetDevParams(uint64_t handle, const TRect& r);
  // Grows the changed area to the bounding box; an empty R changes nothing.
  virtual void AddUpdateRect(const TRect& r);
  // A drawing pass over R starts.
  virtual void BeginUpdate(const TRect& /*r*/) {}
  virtual void FillRect(const TRect& r, const TFColorA& color) = 0;
  // Clip is the area the picture may touch; the transform places it in window pixels.
  virtual void DrawImage(TImage* image, const TRect& clip, const TDrawTransform& transform) = 0;
  // The pass ends: the changed area, which starts again empty.
  virtual TRect EndUpdate();
  // Shows the pass on the window; false when nothing was shown.
  virtual bool Present(TRefreshParams* /*params*/) { return false; }

  // (ViewOrigin, ViewOrigin + Size).
  TRect GetViewport() const;
  int32_t GetWidth() const { return Size.cx; }
  int32_t GetHeight() const { return Size.cy; }

  TPoint ViewOrigin{0, 0};
  TSize Size{0, 0};
  uint64_t Handle = 0;
  TRect UpdateRect = NULLRECT;
};

}  // namespace orv
