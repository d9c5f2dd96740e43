// Transition frames at 1920 x 1080 on an offscreen device (SDL's offscreen driver, llvmpipe, unless
// SDL_VIDEODRIVER says otherwise), two full-screen textured slides. Each measured frame ends with a
// one-pixel read-back, so the GPU's work is inside the time.
//   BM_PlainSlides: both slides drawn plainly, one over the other (the reference frame).
//   BM_CrossFade: the outgoing slide plainly, the incoming one rendered into the effecter's buffer and
//     drawn through the cross-fade's two triangles and the multi-tile (goal: within 2.5x the plain
//     frame).
//   BM_Circle, BM_Rhomb, BM_Square, BM_Mosaic: the same at half time through those meshes (the mosaic
//     32 x 18 cells; goal: each within 1.5x the cross-fade frame).
//   BM_CircleMesh: the circle's mesh alone at half time, generated and cut into a one-cell grid whose
//     tiles discard it (what the shapes add on the CPU).
//   BM_Clock, BM_Broom, BM_Roll: the clock (soft edge a tenth of the width), the broom from the left
//     (pivot a fifth of the mean side away) and the roll from the left (radius 96, flat) at half time,
//     mesh generation, separation and drawing included (goal: each within 1.5x the cross-fade frame).

#include <functional>

#include <benchmark/benchmark.h>

#include "app/qxApplication.h"
#include "drawing/Dev3DEffects2.h"
#include "drawing/DrawManager3D3.h"
#include "drawing/qxDrawFilter.h"
#include "drawing/qxDrawFilter3.h"
#include "imaging/SysBitmap.h"

namespace orv {
namespace {

constexpr int32_t W = 1920;
constexpr int32_t H = 1080;

// A full-size texture of smooth ramps; Flip turns them the other way, so the slides differ.
class TRampTexture : public TCustomTexture {
 public:
  TRampTexture(T3DScreen* screen, bool flip) : TCustomTexture(screen), FFlip(flip) {}
  void DoUpdateTexture(TSysBitmap* b) override {
    for (int32_t y = 0; y < b->Height; ++y) {
      auto* row = reinterpret_cast<TFColorA*>(b->ScanLines[size_t(y)]);
      for (int32_t x = 0; x < b->Width; ++x) {
        const uint8_t u = uint8_t(x * 255 / W), v = uint8_t(y * 255 / H);
        row[x] = FFlip ? TFColorA{v, 64, u, 255} : TFColorA{u, v, 128, 255};
      }
    }
  }

 private:
  bool FFlip;
};

class TSlide : public TDrawItem {
 public:
  void DrawTo(T3DDrawer* drawer) override {
    if (Content) Content(drawer);
  }
  std::function<void(T3DDrawer*)> Content;
};

struct TFixture {
  TRef<TRendererDevice> Device;
  TRef<T3DScreen> Screen;
  TRef<T3DDrawer> Drawer;
  TRef<TCustomD3DEffecter> Effecter;
  TRef<TRampTexture> OutTexture, InTexture;
  TRef<TSlide> Out, In;
  TRef<TSysBitmap> Pixel = AllocSysBitmap(1, 1, PF_BGRA8);
  TScreenState Full{{0, 0, W, H}, {0, 0, float(W), float(H)}, {float(W), float(H)}, {0, 0}, 0, 0};
  // The slide the effecter's callback draws into its buffer.
  TDrawItem* Buffered = nullptr;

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
    Effecter = New<TCustomD3DEffecter>(Screen.Get(), Drawer->TargetPool.Get());
    OutTexture = New<TRampTexture>(Screen.Get(), false);
    InTexture = New<TRampTexture>(Screen.Get(), true);
    OutTexture->SetSize(TSize{W, H});
    InTexture->SetSize(TSize{W, H});
    Out = Slide(OutTexture.Get());
    In = Slide(InTexture.Get());
    return Frame([this](T3DDrawer* d) {
      d->DrawItem(Out.Get(), Full);
      d->DrawItem(In.Get(), Full);
    });
  }
  ~TFixture() {
    Out.Reset();
    In.Reset();
    OutTexture.Reset();
    InTexture.Reset();
    Effecter.Reset();
    Drawer.Reset();
    Screen.Reset();
    Device.Reset();
  }
  static TRef<TSlide> Slide(TCustomTexture* t) {
    TRef<TSlide> s = New<TSlide>();
    s->Content = [t](T3DDrawer* d) {
      d->Screen->DrawQuad(t, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0},
                          TFloatRect{0, 0, float(W), float(H)});
    };
    return s;
  }
  // One frame of the root item, then a one-pixel read-back that waits for the GPU.
  bool Frame(const std::function<void(T3DDrawer*)>& content) {
    TRef<TSlide> root = New<TSlide>();
    root->Content = [&](T3DDrawer* d) {
      d->Clear(CLA_BLACK, false);
      content(d);
    };
    Drawer->DrawItem(root.Get(), Full);
    return Screen->GetInited() && Drawer->GetBuffer(Pixel.Get());
  }
  void FillBuffer(const TPoint&, const TPoint&) {
    Drawer->DrawItem(Buffered, T3DDrawer::GetStateForRT(Full));
  }
  // The outgoing slide plainly, the incoming one through the filter, as the drawer's transition entry
  // draws a classic transition.
  void TransitionFrame(TDrawFilter* filter) {
    Frame([&](T3DDrawer* d) {
      if (!(Effecter->Rect == d->ViewportRect)) Effecter->Init(d->ViewportRect);
      Effecter->SetViewport(d->GetViewport());
      d->DrawItem(Out.Get(), Full);
      Effecter->InitCells(false);
      Buffered = In.Get();
      TEffController* controller =
          Effecter->GetEffectController(TOnDrawScreen::Of<&TFixture::FillBuffer>(this), filter->ExpandEdges);
      TRef<TSlide> mesh = New<TSlide>();
      mesh->Content = [&](T3DDrawer*) { filter->GenPhase(controller); };
      d->DrawItem(mesh.Get(), T3DDrawer::GetStateForFilter(Full));
      Effecter->ClearCells();
    });
  }
};

void BM_PlainSlides(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  for (auto _ : state)
    f.Frame([&](T3DDrawer* d) {
      d->DrawItem(f.Out.Get(), f.Full);
      d->DrawItem(f.In.Get(), f.Full);
    });
}
BENCHMARK(BM_PlainSlides)->Unit(benchmark::kMillisecond)->UseRealTime();

void TransitionAtHalfTime(benchmark::State& state, TDrawFilter* filter) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  const TRect r{0, 0, W, H};
  filter->Init(r, 1000, W * 0.1f);
  filter->TargetRect = r;
  filter->SetPhaseOffs(500);
  f.TransitionFrame(filter);  // the buffer and vertex lists are made before the timing
  for (auto _ : state) f.TransitionFrame(filter);
}

void BM_CrossFade(benchmark::State& state) {
  TransitionAtHalfTime(state, New<TAlphaFilter>().Get());
}
BENCHMARK(BM_CrossFade)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Circle(benchmark::State& state) {
  TransitionAtHalfTime(state, New<TCircleFilter>(0.5f, 0.5f, false).Get());
}
BENCHMARK(BM_Circle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rhomb(benchmark::State& state) {
  TransitionAtHalfTime(state, New<TRhombFilter>(0.5f, 0.5f).Get());
}
BENCHMARK(BM_Rhomb)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Square(benchmark::State& state) {
  TransitionAtHalfTime(state, New<TSquareFilter>(0.5f, 0.5f).Get());
}
BENCHMARK(BM_Square)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mosaic(benchmark::State& state) {
  TRef<TRandomFilter> f = New<TRandomFilter>(32, 18, 1u);
  f->Appearance = 10;
  TransitionAtHalfTime(state, f.Get());
}
BENCHMARK(BM_Mosaic)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Clock(benchmark::State& state) {
  TransitionAtHalfTime(state, New<TClockEffect>(0.5f, 0.5f, false).Get());
}
BENCHMARK(BM_Clock)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Broom(benchmark::State& state) {
  TransitionAtHalfTime(state, New<TBroomEffect>(4, (W + H) * 0.5f * 0.2f).Get());
}
BENCHMARK(BM_Broom)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Roll(benchmark::State& state) {
  TRef<TRollEffect2> f = New<TRollEffect2>(14, 1);
  f->Radius = 96;
  TransitionAtHalfTime(state, f.Get());
}
BENCHMARK(BM_Roll)->Unit(benchmark::kMillisecond)->UseRealTime();

// A one-cell grid whose tiles take the triangles and keep nothing.
class TNullTile : public TEffTile {
 public:
  using TEffTile::TEffTile;
  void BeginDraw(bool, bool) override {}
  void AddTransTriangle(std::span<const TPointInfo> points) override {
    benchmark::DoNotOptimize(points.data());
  }
  void AddColorTriangle(std::span<const TPointInfo>, std::span<const TFColorA>) override {}
  void AddMapTriangle(std::span<const TPointInfo>, std::span<const TPointInfo>) override {}
  void AddColorTriangle3D(std::span<const T3DPointInfo>, std::span<const TFColorA>) override {}
  void AddMapTriangle3D(std::span<const TPointInfo>, std::span<const T3DPointInfo>) override {}
  void EndDraw() override {}
};

class TNullController : public TEffController {
 public:
  TRef<TEffTile> AllocTile(const TRect& rect, const TPoint& pos) override {
    return New<TNullTile>(this, rect, pos);
  }
  TRect GetViewport() override { return TRect{0, 0, W, H}; }
};

void BM_CircleMesh(benchmark::State& state) {
  TRef<TNullController> c = New<TNullController>();
  const float xs[] = {0, float(W)}, ys[] = {0, float(H)};
  c->Init(xs, ys);
  TRef<TCircleFilter> f = New<TCircleFilter>(0.5f, 0.5f, false);
  const TRect r{0, 0, W, H};
  f->Init(r, 1000, W * 0.1f);
  f->TargetRect = r;
  f->SetPhaseOffs(500);
  for (auto _ : state) f->GenPhase(c.Get());
}
BENCHMARK(BM_CircleMesh)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
