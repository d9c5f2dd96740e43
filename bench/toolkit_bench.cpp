// The frame toolkit's two promises about cost. The update walk after one leaf of a 10,000-frame tree
// changed visits only the path to that leaf: goal at most 0.01 x the full update of the same tree
// (the root moved, so every frame is laid out again). A square state box with a whole-pixel frame
// is filled directly: goal at most 0.2 x the same 200 x 40 box through the raster helper.

#include <vector>

#include <benchmark/benchmark.h>

#include "toolkit/qxControlStylesUtils.h"
#include "toolkit/qxDrawFrames.h"

namespace orv {
namespace {

class TBenchDevice : public TFrameDevice {
 public:
  TBenchDevice() : TFrameDevice(96, 96) {}
  void SetAnimate(bool) override {}
  TPoint GetAbsolutePos(TDrawFrame*) override { return TPoint{0, 0}; }
  void InvalidateRgn(const TPaintRgn& rgn) override { Invalidated += rgn.Right; }
  TRef<TTextElement> AllocText(const std::u16string&, int32_t, int32_t, const TFontParams&,
                               TRunDirectionOverride) override {
    return nullptr;
  }
  TFontSize GetFontSize(const TFontParams&) override { return NULLFONTSIZE; }
  int64_t Invalidated = 0;
};

class TBenchHandler : public TFrameHandler {
 public:
  void DoRefresh(TPaintRgn& rgn) override { rgn.AddRect(0, 0, 8, 8); }
};

// 100 branches of 99 leaves: 10,000 frames below the root, every one with a handler.
struct TBenchTree {
  TBenchTree() {
    Device = New<TBenchDevice>();
    Root = Device->AllocRootFrame();
    for (int32_t b = 0; b < 100; ++b) {
      TRef<TBenchHandler> branch = New<TBenchHandler>();
      branch->SetFrame(Root->InsertAfter(nullptr));
      branch->fFrame->SetOrigin(b * 10, 0);
      for (int32_t l = 0; l < 99; ++l) {
        TRef<TBenchHandler> leaf = New<TBenchHandler>();
        leaf->SetFrame(branch->fFrame->InsertAfter(nullptr));
        leaf->fFrame->SetOrigin(0, l * 10);
        Handlers.push_back(leaf);
      }
      Handlers.push_back(branch);
    }
    Device->Update(Root.Get(), TPoint{0, 0}, Clip);
  }
  ~TBenchTree() {
    Handlers.clear();
    Root = nullptr;
    LockGarbage();
    UnlockGarbage();
  }
  const TRect Clip{0, 0, 1000, 1000};
  TRef<TBenchDevice> Device;
  TRef<TDrawFrame> Root;
  std::vector<TRef<TBenchHandler>> Handlers;
};

void BM_UpdateAfterOneLeafChanged(benchmark::State& state) {
  TBenchTree tree;
  TFrameHandler* leaf = tree.Handlers[5000].Get();
  for (auto _ : state) {
    leaf->Refresh();
    tree.Device->Update(tree.Root.Get(), TPoint{0, 0}, tree.Clip);
  }
  benchmark::DoNotOptimize(tree.Device->Invalidated);
}
BENCHMARK(BM_UpdateAfterOneLeafChanged);

void BM_FullUpdate(benchmark::State& state) {
  TBenchTree tree;
  int32_t shift = 0;
  for (auto _ : state) {
    shift ^= 1;
    tree.Device->Update(tree.Root.Get(), TPoint{shift, 0}, tree.Clip);
  }
  benchmark::DoNotOptimize(tree.Device->Invalidated);
}
BENCHMARK(BM_FullUpdate);

TRef<TBoxGenerator> SquareBox() {
  TRef<TBoxGenerator> box = New<TBoxGenerator>(1.0f);
  box->Fone = FColorA(0xE1, 0xE1, 0xE1, 255);
  box->Color = FColorA(0xAD, 0xAD, 0xAD, 255);
  box->Frame = 1;
  box->Round = 0;
  return box;
}

void BM_SquareBoxDirect(benchmark::State& state) {
  TRef<TBoxGenerator> box = SquareBox();
  for (auto _ : state) benchmark::DoNotOptimize(box->GetImage(200, 40));
}
BENCHMARK(BM_SquareBoxDirect);

void BM_SquareBoxRasterHelper(benchmark::State& state) {
  TRef<TBoxGenerator> box = SquareBox();
  for (auto _ : state) benchmark::DoNotOptimize(box->GetRasterImage(200, 40));
}
BENCHMARK(BM_SquareBoxRasterHelper);

}  // namespace
}  // namespace orv
