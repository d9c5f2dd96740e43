// Video objects against the frame drawing they use (1920 x 1080, offscreen device on llvmpipe unless
// SDL_VIDEODRIVER says otherwise). BM_VideoObjectFrame draws a slide's video object filling the
// slide: the clip time from the slide time, the extractor's position, the drawing parameters, the
// axes and the blur bookkeeping, then TVideoFrame3D.DrawEx. BM_DrawExDirect draws the same frame of
// the same extractor with the same parameters through DrawEx alone. Each frame ends with a one-pixel
// read-back so the GPU's work is inside the time (goal: the object within 1.1x DrawEx).
// BM_VideoObjectAgainstDrawEx gives that ratio from one run: the two frames alternate on one device.

#include <cstdio>
#include <span>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchDrawer.h"
#include "bench/BenchRatio.h"
#include "bench/BenchVideoSource.h"
#include "foundation/qxStream.h"
#include "media/MediaPorting.h"
#include "media/qxVideoFrameUtils.h"
#include "objects/ZylVideoObject2.h"
#include "objects/qxZylSlide.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "storage/qxIni.h"

namespace orv {
namespace {

constexpr int32_t W = 1920;
constexpr int32_t H = 1080;

using TFixture = bench::TBenchDrawer<W, H>;

TOpenVideoFunc NextOpen = nullptr;

// Names ending in ".benchclip" open as the bench clip; the rest goes down the chain.
TRef<TFrameSource> OpenBenchClip(TStream* stream, bool ownsStream, const std::u16string& fileName,
                                 const qxVideoSource::TVideoExtParams& extParams) {
  const std::u16string ext = u".benchclip";
  if (fileName.size() >= ext.size() && fileName.compare(fileName.size() - ext.size(), ext.size(), ext) == 0) {
    if (ownsStream) Free(stream);
    return New<bench::TBenchSource>(W, H);
  }
  return PassToNextOpener(NextOpen, stream, ownsStream, fileName, extParams);
}

struct TVideoSlideFixture {
  TFixture F;
  TRef<TVideoFrameFactory3D> Factory;
  TRef<TIniFile> Project;
  TRef<TFileSource> Source = New<TRealFileSource>();
  TRef<TFileAccessor> Accessor = New<TFileAccessor>(Source.Get());
  TRef<TZylSlideHost> Host;
  TRef<TZylSlide> Slide;
  TZylVideo* Video = nullptr;
  std::string ClipFile = "/tmp/orv-videoobject-bench.benchclip";

  TVideoFrameFactory* GetFactory() { return Factory.Get(); }
  TSize SlideSize() { return TSize{W, H}; }
  TIniList* Section(const std::u16string& name) { return Project->FindSection(name); }

  bool Make() {
    if (!F.Make()) return false;
    if (OPENVIDEOFUNC != OpenBenchClip) {
      NextOpen = OPENVIDEOFUNC;
      OPENVIDEOFUNC = OpenBenchClip;
    }
    if (FILE* f = std::fopen(ClipFile.c_str(), "wb")) std::fclose(f);
    Factory = New<TVideoFrameFactory3D>(F.Screen.Get(), true);
    TZylSlideHostCallbacks cb;
    cb.OnSlideSize = TSlideSizeCallBack::Of<&TVideoSlideFixture::SlideSize>(this);
    cb.OnGetProjSection = TGetProjSectionCallback::Of<&TVideoSlideFixture::Section>(this);
    cb.OnGetFactory = TGetFactoryCallBack::Of<&TVideoSlideFixture::GetFactory>(this);
    Host = New<TZylSlideHost>(Accessor.Get(), false, u"", cb);
    const std::string text =
        "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=10000\n[Slide1]\nobject Container:Root\n"
        "object V:Video\nGUID=v\nFileName=" +
        ClipFile + "\nDuration=4000\nAntialiased=0\nend\nend\n";
    Project = New<TIniFile>();
    TRef<TMemoryStream> stream = New<TMemoryStream>();
    stream->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    stream->SetPosition(0);
    Project->LoadFromStream(stream.Get());
    Slide = New<TZylSlide>(Host.Get(), 0, nullptr);
    Slide->SetSize(TFloatSize{float(W), float(H)});
    Slide->LoadNew(Project->FindSection(u"Main"), Project->FindSection(u"Slide1"),
                   Project->FindSection(u"Times"), true, 0, 0, 0, false);
    Video = dynamic_cast<TZylVideo*>(Slide->GetItem(0));
    if (!Video || !Video->IsPlayable()) return false;
    Slide->SetTime(1000, false, true);
    return true;
  }
  ~TVideoSlideFixture() {
    Slide.Reset();
    Host.Reset();
    Factory.Reset();
    std::remove(ClipFile.c_str());
  }
};

void BM_VideoObjectFrame(benchmark::State& state) {
  TVideoSlideFixture s;
  if (!s.Make()) {
    state.SkipWithError("no OpenGL 3.3 context or no video object");
    return;
  }
  auto draw = [&](T3DDrawer* d) { s.Video->DrawTo(d); };
  s.F.Frame(draw);  // shaders, tables and the first frame before the timing
  for (auto _ : state) s.F.Frame(draw);
}
BENCHMARK(BM_VideoObjectFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DrawExDirect(benchmark::State& state) {
  TVideoSlideFixture s;
  if (!s.Make()) {
    state.SkipWithError("no OpenGL 3.3 context or no video object");
    return;
  }
  s.F.Frame([&](T3DDrawer* d) { s.Video->DrawTo(d); });
  TVideoFrameExtractor* x = s.Video->Wrapper->Extractor;
  auto* frame = static_cast<TVideoFrame3D*>(x->GetFrame(0));
  // The parameters the object hands over: the whole frame and the colour grade of the clip's profile.
  qxVideoFrameUtils::TVideoExtParams p;
  p.TexRect = TFloatRect{0, 0, float(W), float(H)};
  p.ColorGrade = s.Video->GetColorGrade(s.F.Drawer.Get());
  auto draw = [&](T3DDrawer*) {
    frame->DrawEx(nullptr, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, p);
  };
  s.F.Frame(draw);
  for (auto _ : state) s.F.Frame(draw);
}
BENCHMARK(BM_DrawExDirect)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_VideoObjectAgainstDrawEx(benchmark::State& state) {
  TVideoSlideFixture s;
  if (!s.Make()) {
    state.SkipWithError("no OpenGL 3.3 context or no video object");
    return;
  }
  auto object = [&](T3DDrawer* d) { s.Video->DrawTo(d); };
  s.F.Frame(object);
  TVideoFrameExtractor* x = s.Video->Wrapper->Extractor;
  auto* frame = static_cast<TVideoFrame3D*>(x->GetFrame(0));
  qxVideoFrameUtils::TVideoExtParams p;
  p.TexRect = TFloatRect{0, 0, float(W), float(H)};
  p.ColorGrade = s.Video->GetColorGrade(s.F.Drawer.Get());
  auto direct = [&](T3DDrawer*) {
    frame->DrawEx(nullptr, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, p);
  };
  s.F.Frame(direct);
  RunInterleaved(
      state, [&] { s.F.Frame(object); }, [&] { s.F.Frame(direct); });
}
BENCHMARK(BM_VideoObjectAgainstDrawEx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv
