#pragma once
// Helpers of the drawing tests: the real GL path (the application started once, an offscreen device
// on SDL's offscreen driver, llvmpipe) with a drawer on its screen, a recording screen for call
// orders, draw items of the tests' making, and frames written as PNG beside the test output.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "drawing/DrawManager3D3.h"
#include "imaging/SysBitmap.h"
#include "render3d/tests/GraphicsStart.h"
#include "render3d/tests/ScreenFakes.h"
#include "testsupport/GoldenPicture.h"

namespace orv::test {

// A drawer on the screen of an offscreen device of the given size, initialised, in rm_Bitmap.
struct TGLDrawer {
  TGLDrawer(int32_t w, int32_t h) {
    if (!StartGraphics()) return;
    Device = D3D()->AllocOffscreenDevice(w, h);
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
    Drawer = New<T3DDrawer>(Screen.Get());
    Drawer->Init();
    Drawer->RenderMode = rm_Bitmap;
  }
  ~TGLDrawer() {
    Drawer.Reset();
    Screen.Reset();
    Device.Reset();
  }
  bool Ready() const { return Drawer && Screen->GetInited(); }
  // The whole screen as a scene of one unit per pixel.
  TScreenState Full() const {
    const TRect& d = Screen->DeviceRect;
    const float w = float(d.Right - d.Left), h = float(d.Bottom - d.Top);
    return TScreenState{TRect{0, 0, int32_t(w), int32_t(h)}, {0, 0, w, h}, {w, h}, {0, 0}, 0, 0};
  }
  // The frame read back as 32-bit pixels.
  TRef<TSysBitmap> Frame() {
    const TRect& d = Screen->DeviceRect;
    TRef<TSysBitmap> b = AllocSysBitmap(d.Right - d.Left, d.Bottom - d.Top, PF_BGRA8);
    if (!Drawer->GetBuffer(b.Get())) return nullptr;
    return b;
  }

  TRef<TRendererDevice> Device;
  TRef<T3DScreen> Screen;
  TRef<T3DDrawer> Drawer;
};

// A drawer on a recording screen of the given size (the fake engine installed for the fixture's
// life), initialised.
struct TFakeDrawer {
  explicit TFakeDrawer(int32_t w = 64, int32_t h = 32) {
    Device = New<TDrawDevice>(5);
    Device->SetParams(TRect{0, 0, w, h}, TPoint{0, 0}, false);
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
    R()->MakeVolumes = true;
    Drawer = New<T3DDrawer>(Screen.Get());
    Drawer->Init();
  }
  ~TFakeDrawer() {
    Drawer.Reset();
    Screen.Reset();
    Device.Reset();
  }
  TFakeRenderer* R() const { return FakeRenderer(Screen.Get()); }
  TScreenState Full() const {
    const float w = float(Device->Bounds.Right), h = float(Device->Bounds.Bottom);
    return TScreenState{TRect{0, 0, int32_t(w), int32_t(h)}, {0, 0, w, h}, {w, h}, {0, 0}, 0, 0};
  }

  TFakeEngineScope Engine;
  TRef<TDrawDevice> Device;
  TRef<T3DScreen> Screen;
  TRef<T3DDrawer> Drawer;
};

// An item whose content and group settings the test gives.
class TTestItem : public TDrawItem {
 public:
  float GetOpacity() override { return Opacity; }
  bool IsOpacityInheritable() override { return OpacityInheritable; }
  bool IsColorisationInheritable() override { return Colorisation; }
  TColorGradeParams GetColorGrade(T3DDrawer*) override { return Grade; }
  void DrawTo(T3DDrawer* drawer) override {
    ++Draws;
    if (Content) Content(drawer);
  }

  float Opacity = 100;
  bool OpacityInheritable = false;
  bool Colorisation = false;
  TColorGradeParams Grade{};
  std::function<void(T3DDrawer*)> Content;
  int Draws = 0;
};

// An untextured rectangle of one colour in scene units, drawn through the screen.
inline void FillSceneRect(T3DDrawer* drawer, float l, float t, float r, float b, const TFColorA& c) {
  drawer->Screen->Draw2Triangles(T3DPoint{l, t, 0}, T3DPoint{r, t, 0}, T3DPoint{l, b, 0}, T3DPoint{r, b, 0},
                                 c, c, c, c);
}

// Writes the frame as PNG into the test output folder, named after the running test and Name.
inline std::string SaveFrame(TBitmap* frame, const std::string& name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string file = std::string(info ? info->test_suite_name() : "drawing") + "." +
                     (info ? info->name() : "frame") + "." + name + ".png";
  for (char& c : file)
    if (c == '/') c = '_';
  const std::string path = TestOutputDir() + "/" + file;
  WritePngFile(frame, path);
  return path;
}

}  // namespace orv::test
