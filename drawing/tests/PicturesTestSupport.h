#pragma once
// Helpers of the picture and effect tests: textures and images of the tests' making, scenes on the
// recording screen, and pictures drawn on the real GL path into a transparent offscreen target and
// read back with their premultiplied alpha.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/DrawManager3D3.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "imaging/SysImage.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/GoldenPicture.h"

namespace orv::test {

using TPixelFunc = std::function<TFColorA(int32_t x, int32_t y)>;

// A texture whose pixels a function gives (straight, or premultiplied when the texture is).
class TFuncTexture : public TCustomTexture {
 public:
  TFuncTexture(T3DScreen* screen, TSize size, TPixelFunc pixel, bool premultiplied = false)
      : TCustomTexture(screen), Pixel(std::move(pixel)) {
    SetSize(size);
    SetPremultipled(premultiplied);
  }
  void DoUpdateTexture(TSysBitmap* b) override {
    for (int32_t y = 0; y < Size.cy; ++y) {
      auto* row = reinterpret_cast<TFColorA*>(b->ScanLines[size_t(y)]);
      for (int32_t x = 0; x < Size.cx; ++x) row[x] = Pixel(x, y);
    }
  }
  TPixelFunc Pixel;
};

// An image of W x H straight pixels given by a function.
inline TRef<TImage> FuncImage(int32_t w, int32_t h, const TPixelFunc& pixel) {
  TRef<TSysBitmap> b = AllocSysBitmap(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) reinterpret_cast<TFColorA*>(b->ScanLines[size_t(y)])[x] = pixel(x, y);
  return AllocImageFromBitmap(std::move(b), u"pattern");
}

// Runs Content inside a scene (the outermost item) with the state State.
inline bool InScene(T3DDrawer* drawer, const TScreenState& state,
                    const std::function<void(T3DDrawer*)>& content) {
  TRef<TTestItem> root = New<TTestItem>();
  root->Content = content;
  return drawer->DrawItem(root.Get(), state);
}

// Content drawn with the drawer's full one-to-one state into a pooled target cleared to transparent;
// the target's W x H pixels read back premultiplied (PF_PREMULBGRA8). Nil when it cannot be read.
inline TRef<TSysBitmap> DrawOffscreen(TGLDrawer& f, const std::function<void(T3DDrawer*)>& content) {
  TRef<TRenderTargetTexture> target;
  const TScreenState full = f.Full();
  InScene(f.Drawer.Get(), full, [&](T3DDrawer* d) {
    target = d->TargetPool->GetTarget(d->Screen);
    d->Screen->SetRenderTarget(target->GetTexture(), 0, 0, false);
    d->Screen->SetScreenState(full);
    d->CurState = full;
    content(d);
    d->Screen->SetRenderTarget(nullptr, 0, 0, false);
  });
  if (!target) return nullptr;
  const int32_t w = full.PixelRect.Right, h = full.PixelRect.Bottom;
  TRef<TSysBitmap> b = AllocSysBitmap(w, h, PF_PREMULBGRA8);
  T3DTexture* t = target->GetTexture();
  const bool read = t && t->GetSurface(0) && t->GetSurface(0)->GetData(b.Get());
  f.Drawer->TargetPool->ReturnTarget(std::move(target));
  return read ? b : nullptr;
}

// The premultiplied bytes of one pixel of a PF_PREMULBGRA8 (or any 32-bit) bitmap.
inline TFColorA RawAt(TSysBitmap* b, int32_t x, int32_t y) {
  return reinterpret_cast<const TFColorA*>(b->ScanLines[size_t(y)])[x];
}

// Every channel of A within Tolerance of B.
inline ::testing::AssertionResult Near(const TFColorA& a, const TFColorA& b, int32_t tolerance) {
  for (int32_t i = 0; i < 4; ++i)
    if (std::abs(int32_t(a[i]) - int32_t(b[i])) > tolerance)
      return ::testing::AssertionFailure()
             << "got (b " << int(a.B) << ", g " << int(a.G) << ", r " << int(a.R) << ", a " << int(a.A)
             << "), want (b " << int(b.B) << ", g " << int(b.G) << ", r " << int(b.R) << ", a " << int(b.A)
             << ") within " << tolerance;
  return ::testing::AssertionSuccess();
}

// An opaque grey.
inline TFColorA Grey(uint8_t v) {
  return TFColorA{v, v, v, 255};
}

// The shaders bound on the recording renderer in order (empty text: unbound).
inline std::vector<std::string> BoundShaders(TFakeRenderer* r) {
  std::vector<std::string> out;
  for (const TStateCall& c : r->StateCalls)
    if (c.Kind == "shader") out.push_back(c.Text);
  return out;
}

// The values of every SetShaderConstantF of one register, in order.
inline std::vector<std::vector<float>> ConstantsOf(TFakeRenderer* r, int32_t reg) {
  std::vector<std::vector<float>> out;
  for (const TStateCall& c : r->StateCalls)
    if (c.Kind == "constant" && c.Stage == reg) out.push_back(c.Values);
  return out;
}

// The bounds of a draw's vertex positions: (left, top, right, bottom).
inline TFloatRect DrawBounds(const TDrawCall& call) {
  TFloatRect r{1e30f, 1e30f, -1e30f, -1e30f};
  for (const TVertexParams& v : call.Vertices) {
    r.Left = std::min(r.Left, v.Position.X);
    r.Top = std::min(r.Top, v.Position.Y);
    r.Right = std::max(r.Right, v.Position.X);
    r.Bottom = std::max(r.Bottom, v.Position.Y);
  }
  return r;
}

}  // namespace orv::test
