#pragma once
// The 3D drawer the drawing benchmarks measure with: an offscreen device of the benchmark's size with
// its screen and drawer, and frames of one root item, each ended by a one-pixel read-back that waits
// for the GPU so that its work is inside the time.

#include <cstdint>
#include <functional>

#include "app/qxApplication.h"
#include "drawing/DrawManager3D3.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"

namespace orv::bench {

class TBenchItem : public TDrawItem {
 public:
  float GetOpacity() override { return Opacity; }
  bool IsOpacityInheritable() override { return Opacity < 100; }
  void DrawTo(T3DDrawer* drawer) override {
    if (Content) Content(drawer);
  }
  float Opacity = 100;
  std::function<void(T3DDrawer*)> Content;
};

template <int32_t W, int32_t H>
struct TBenchDrawer {
  TRef<TRendererDevice> Device;
  TRef<T3DScreen> Screen;
  TRef<T3DDrawer> Drawer;
  TRef<TSysBitmap> Pixel = AllocSysBitmap(1, 1, PF_BGRA8);
  TScreenState Full{{0, 0, W, H}, {0, 0, float(W), float(H)}, {float(W), float(H)}, {0, 0}, 0, 0};

  bool Make() {
    // The application starts the platform's video, as in the player.
    if (!App && CreateQxApplication) CreateQxApplication();
    if (!D3D()) return false;
    Device = D3D()->AllocOffscreenDevice(W, H);
    if (!Device) return false;
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
    Drawer = New<T3DDrawer>(Screen.Get());
    Drawer->Init();
    Drawer->RenderMode = rm_Bitmap;
    return Frame([](T3DDrawer*) {});
  }
  ~TBenchDrawer() {
    Drawer.Reset();
    Screen.Reset();
    Device.Reset();
  }
  // One frame of the root item, then a one-pixel read-back that waits for the GPU.
  bool Frame(const std::function<void(T3DDrawer*)>& content) {
    TRef<TBenchItem> root = New<TBenchItem>();
    root->Content = content;
    Drawer->DrawItem(root.Get(), Full);
    return Screen->GetInited() && Drawer->GetBuffer(Pixel.Get());
  }
};

}  // namespace orv::bench
