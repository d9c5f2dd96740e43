#pragma once
// The pictures of style states. A state owns a generator (TBoxGenerator: a filled box with an
// optional frame and rounded corners, sized by the display scale); the generator hands out views
// (TStageView), one per control size, shared by every control of that size and state. A view renders
// its picture on first use, draws it and answers hit tests against its opaque pixels, so clicks in
// the transparent corners of a rounded button miss it. All sizes are device pixels; the generator's
// scale turns the sheet's pixel values (frame width, corner radius) into them.
//
// Main thread only: the box generators share one raster helper without a lock.

#include <array>
#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"
#include "imaging/qxImage.h"
#include "toolkit/qxDrawSurface.h"

namespace orv {

class TStageGenerator;

class TStageView : public TRefObject {
 public:
  // Frees the picture and leaves the generator's chain.
  void Dispose() override;
  // The picture, rendered on first use; nil when the generator makes none.
  TImage* NeedImage();
  // Draws the picture with the control's origin at (X, Y), clipped to Clip; nothing without one.
  void DrawTo(TDrawSurface* surface, int32_t x, int32_t y, const TRect& clip);
  // Inside the hit rectangle, and on a pixel of alpha 128 or more unless the view is Simple.
  static bool HitTest(TStageView* view, int32_t x, int32_t y);

  TStageGenerator* Generator = nullptr;  // not owned
  TStageView* Next = nullptr;            // link in the generator's chain
  TSize Size{0, 0};
  TPoint Origin{0, 0};    // the control's origin inside the picture; the hit rectangle's top left
  TPoint HitLimit{0, 0};  // the hit rectangle's right and bottom
  TRef<TImage> Image;
  bool Simple = false;  // the hit test needs no pixel test
};

class TStageGenerator : public TRefObject {
 public:
  explicit TStageGenerator(float scale) : Scale(scale) {}
  // Views still alive lose their generator, so they cannot reach it after it is gone.
  void Dispose() override;

  // The view of that size: a shared one with one more reference, or a new one.
  TRef<TStageView> GetView(int32_t w, int32_t h);
  // Takes the view out of its chain; false when it is not in it.
  bool RemoveView(TStageView* view);
  virtual TRef<TStageView> AllocView(int32_t w, int32_t h);
  virtual TRef<TImage> GetImage(int32_t w, int32_t h) = 0;

  float Scale;
  std::array<TStageView*, 64> Views{};  // chains by (W + H) mod 64; not counted

 private:
  static size_t ChainOf(int32_t w, int32_t h) { return size_t(uint32_t(w) + uint32_t(h)) % 64; }
};

class TBoxGenerator : public TStageGenerator {
 public:
  explicit TBoxGenerator(float scale) : TStageGenerator(scale) {}
  void Dispose() override;
  TRef<TStageView> AllocView(int32_t w, int32_t h) override;
  // Nil when fill and frame are both transparent; a square box with a whole-pixel frame is filled
  // directly, anything else goes through the anti-aliasing raster helper.
  TRef<TImage> GetImage(int32_t w, int32_t h) override;
  // The two ways a box is made.
  TRef<TImage> GetDirectImage(int32_t w, int32_t h);
  TRef<TImage> GetRasterImage(int32_t w, int32_t h);

  TFColorA Fone{};   // fill
  TFColorA Color{};  // frame
  float Frame = 0;   // frame width in sheet pixels
  float Round = 0;   // corner radius in sheet pixels
};

// Fills four bands of R, each clipped to Clip: FrameH high at the top and bottom over R's whole
// width, FrameW wide at the left and right between them.
void SurfaceDrawBox(TDrawSurface* surface, const TRect& r, const TRect& clip, int32_t frameW, int32_t frameH,
                    const TFColorA& color);

}  // namespace orv
