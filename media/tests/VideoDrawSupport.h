#pragma once
// The current frame of an extractor drawn on the real GL path, for the end-to-end tests.

#include "drawing/tests/DrawingTestSupport.h"
#include "media/qxVideoFrameExtractor.h"
#include "media/qxVideoFrameUtils.h"

namespace orv::test {

// Draws the extractor's current frame at its own size over black (with the factory's tables unless
// Grade names others); the frame read back, or nil when the extractor has no frame or the drawing
// failed.
inline TRef<TSysBitmap> DrawCurrentFrame(TGLDrawer& f, TVideoFrameExtractor* x,
                                         const TColorGradeParams& grade = DEFCOLORGRADEPARAMS) {
  auto* frame = static_cast<TVideoFrame3D*>(x->GetFrame(0));
  if (!frame) return nullptr;
  TRef<TTestItem> item = New<TTestItem>();
  item->Content = [&](T3DDrawer* d) {
    d->Clear(CLA_BLACK, false);
    qxVideoFrameUtils::TVideoExtParams p;
    p.TexRect = TFloatRect{0, 0, float(frame->Params.Size.cx), float(frame->Params.Size.cy)};
    p.ColorGrade = grade;
    frame->DrawEx(nullptr, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, p);
  };
  if (!f.Drawer->DrawItem(item.Get(), f.Full())) return nullptr;
  return f.Frame();
}

}  // namespace orv::test
