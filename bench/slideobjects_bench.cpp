// Slide object trees against their descriptions alone: a slide of 500 boxes nested three deep
// (20 groups of 4 frames of 5 boxes) with five key frames each. The frame update (values, time
// windows, coordinates) against the key-frame evaluation of the same descriptions; the visual-size
// pass over 20 distinct key-frame times against 20 plain updates of the tree; loading the slide
// against loading its descriptions.

#include <string>

#include <benchmark/benchmark.h>

#include "foundation/qxStream.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylUtils.h"
#include "show/objects/qxZylSlide.h"
#include "show/objects/qxZylSlideHost.h"
#include "storage/qxIni.h"

namespace orv {
namespace {

// Key frames of object N: five of the 20 distinct times, each with every group set.
std::string KeyFrames(int n) {
  std::string s;
  for (int k = 0; k < 5; ++k) {
    const int time = ((n + k * 4) % 20) * 500;
    s += "object K" + std::to_string(k) + ":KeyPoint\nTime=" + std::to_string(time) +
         "\nOpacity=" + std::to_string(50 + k * 10) + "\nPosition=" + std::to_string(k * 10) + "," +
         std::to_string(n % 7) + "\nScaleX=" + std::to_string(90 + k) + "\nScaleY=" + std::to_string(90 + k) +
         "\nAngle=" + std::to_string(k * 5) + "\nZPos=" + std::to_string(-k) + "\nend\n";
  }
  return s;
}

TRef<TIniFile> SlideTree() {
  std::string text =
      "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=10000\n[Slide1]\nobject Container:Root\n";
  int n = 0;
  for (int g = 0; g < 20; ++g) {
    text += "object G:Frame\nGUID=g" + std::to_string(n) + "\nSize=400,300\n" + KeyFrames(n);
    ++n;
    for (int f = 0; f < 4; ++f) {
      text += "object F:Frame\nGUID=f" + std::to_string(n) + "\nSize=200,150\n" + KeyFrames(n);
      ++n;
      for (int b = 0; b < 5; ++b) {
        text += "object B:Box\nGUID=b" + std::to_string(n) + "\nSize=50,40\n" + KeyFrames(n) + "end\n";
        ++n;
      }
      text += "end\n";
    }
    text += "end\n";
  }
  text += "end\n";
  TRef<TIniFile> root = New<TIniFile>();
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  stream->SetPosition(0);
  root->LoadFromStream(stream.Get());
  return root;
}

struct TFixture {
  TFixture() {
    Source = New<TRealFileSource>();
    Accessor = New<TFileAccessor>(Source.Get());
    TZylSlideHostCallbacks cb;
    cb.OnSlideSize = TSlideSizeCallBack::Of<&TFixture::SlideSize>(this);
    cb.OnGetProjSection = TGetProjSectionCallback::Of<&TFixture::Section>(this);
    Host = New<TZylSlideHost>(Accessor.Get(), false, u"", cb);
    Ini = SlideTree();
  }
  TSize SlideSize() { return TSize{1920, 1080}; }
  TIniList* Section(const std::u16string&) { return nullptr; }
  TRef<TZylSlide> Load() {
    TRef<TZylSlide> s = New<TZylSlide>(Host.Get(), 0, nullptr);
    s->SetSize(TFloatSize{1920, 1080});
    s->LoadNew(Ini->FindSection(u"Main"), Ini->FindSection(u"Slide1"), Ini->FindSection(u"Times"), false, 0,
               0, 0, false);
    return s;
  }
  TRef<TFileSource> Source;
  TRef<TFileAccessor> Accessor;
  TRef<TZylSlideHost> Host;
  TRef<TIniFile> Ini;
};

void BM_FrameUpdate(benchmark::State& state) {
  TFixture f;
  TRef<TZylSlide> s = f.Load();
  s->SetTime(0, false, true);
  double t = 0;
  for (auto _ : state) {
    t += 16.6;
    if (t > 10000) t = 0;
    s->SetTime(t, false, true);
  }
}
BENCHMARK(BM_FrameUpdate);

void BM_KeyFrameEvaluation(benchmark::State& state) {
  TFixture f;
  TRef<TZylSlide> s = f.Load();
  double t = 0;
  for (auto _ : state) {
    t += 16.6;
    if (t > 10000) t = 0;
    s->Props->SetTime(t, true);
  }
}
BENCHMARK(BM_KeyFrameEvaluation);

void BM_VisualSizePass(benchmark::State& state) {
  TFixture f;
  TRef<TZylSlide> s = f.Load();
  s->SetTime(0, false, true);
  for (auto _ : state) {
    s->VisSizeValid = false;
    s->CalcVisSize(true);
  }
  state.counters["times"] = double(s->KeyFrameTimes.size());
}
BENCHMARK(BM_VisualSizePass);

void BM_TwentyPlainUpdates(benchmark::State& state) {
  TFixture f;
  TRef<TZylSlide> s = f.Load();
  s->SetTime(0, false, true);
  for (auto _ : state)
    for (int i = 0; i < 20; ++i) s->SetTime(i * 500.0 + 1, false, true);
}
BENCHMARK(BM_TwentyPlainUpdates);

void BM_LoadNew(benchmark::State& state) {
  TFixture f;
  for (auto _ : state) {
    TRef<TZylSlide> s = f.Load();
    benchmark::DoNotOptimize(s.Get());
  }
}
BENCHMARK(BM_LoadNew);

void BM_PropsLoad(benchmark::State& state) {
  TFixture f;
  TIniObject* root = GetRootObjectInSlideSection(f.Ini->FindSection(u"Slide1"));
  for (auto _ : state) {
    TRef<TZylObjectProps> p = New<TZylObjectProps>();
    p->Load(root, TZylSlideTimes{10000, 0, 0});
    benchmark::DoNotOptimize(p.Get());
  }
}
BENCHMARK(BM_PropsLoad);

}  // namespace
}  // namespace orv
