/*
 * Builds a device without a visible window. Make creates the hidden holder before the first
 * SetSize, which hands it the rectangle and takes Handle from it before SetParams runs.
 */
#include "render3d/gl/GLOffscreen.h"

namespace orv {

TDumbWindow::TDumbWindow() {
  // The holder answers no input: the window gets no handlers and no view.
  Window = CreateHiddenGLWindow ? CreateHiddenGLWindow() : nullptr;
  if (Window) WindowIndex = Window->GetGLWindowHandle();
}

TRef<TGLOffscreenDevice> TGLOffscreenDevice::Make(int32_t width, int32_t height) {
  TRef<TGLOffscreenDevice> d = New<TGLOffscreenDevice>(0);
  d->DumbWindow = New<TDumbWindow>();
  d->SetSize(width, height);
  return d;
}

void TGLOffscreenDevice::Dispose() {
  DumbWindow.Reset();
  TRendererDevice::Dispose();
}

void TGLOffscreenDevice::SetSize(int32_t width, int32_t height) {
  const TRect r{0, 0, width, height};
  const bool emptyR = r.Right <= r.Left || r.Bottom <= r.Top;
  const bool emptyB = Bounds.Right <= Bounds.Left || Bounds.Bottom <= Bounds.Top;
  // With Bounds at 0 × 0, a request for 0 × 5 returns here, as both are empty, and Handle stays as
  // it was.
  if (r == Bounds || (emptyR && emptyB)) return;
  if (DumbWindow) {
    DumbWindow->SetBoundsRect(r);
    if (DumbWindow->WindowIndex >= 0) Handle = static_cast<uint64_t>(DumbWindow->WindowIndex);
  }
  SetParams(r, TPoint{0, 0}, false);
}

}  // namespace orv
