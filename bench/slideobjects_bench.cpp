// Slide object trees against their descriptions alone: a slide of 500 boxes nested three deep
// (20 groups of 4 frames of 5 boxes) with five key frames each. The frame update (values, time
// windows, coordinates) against the key-frame evaluation of the same descriptions; the visual-size
// pass over 20 distinct key-frame times against 20 plain updates of the tree; loading the slide
// against loading its descriptions. The two goals (the frame update within 2x the key-frame evaluation,
// the visual-size pass within 1.3x the twenty updates) are also measured as ratios in one run, the
// two sides alternating (the *Against* benchmarks). Picture objects: a slide of 100 image objects sharing one
// picture against the same 100 quads drawn with the scene drawer directly; the frame of a 10-frame endless
// animation one hour into the slide against one second into it.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchDrawer.h"
#include "bench/BenchRatio.h"
#include "foundation/qxStream.h"
#include "imaging/qxBitmapSaver.h"
#include "objects/qxZylImage.h"
#include "objects/qxZylSlide.h"
#include "objects/qxZylSlideHost.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylUtils.h"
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

// Sixty frames of each side per iteration, both sides on one slide, each stepping through the same
// times: both read the same descriptions where they lie. (On two slides loaded one after the other
// the second one's were read faster, whichever side it served: the ratio was 1.82-1.87 with the key
// frames on the second slide and 1.60-1.65 with the frame update there.) Each side's first frame of
// an iteration finds the descriptions where the other side left them, every other iteration a second
// later than its own time.
void BM_FrameUpdateAgainstKeyFrameEvaluation(benchmark::State& state) {
  TFixture f;
  TRef<TZylSlide> slide = f.Load();
  slide->SetTime(0, false, true);
  double ts = 0, td = 0;
  constexpr int32_t Frames = 60;
  auto step = [](double& t) {
    t += 16.6;
    if (t > 10000) t = 0;
    return t;
  };
  RunInterleaved(
      state,
      [&] {
        for (int32_t i = 0; i < Frames; ++i) slide->SetTime(step(ts), false, true);
      },
      [&] {
        for (int32_t i = 0; i < Frames; ++i) slide->Props->SetTime(step(td), true);
      });
}
BENCHMARK(BM_FrameUpdateAgainstKeyFrameEvaluation)->Unit(benchmark::kMillisecond);

void BM_VisualSizePassAgainstTwentyUpdates(benchmark::State& state) {
  TFixture f;
  TRef<TZylSlide> measured = f.Load();
  TRef<TZylSlide> updated = f.Load();
  measured->SetTime(0, false, true);
  updated->SetTime(0, false, true);
  RunInterleaved(
      state,
      [&] {
        measured->VisSizeValid = false;
        measured->CalcVisSize(true);
      },
      [&] {
        for (int i = 0; i < 20; ++i) updated->SetTime(i * 500.0 + 1, false, true);
      });
}
BENCHMARK(BM_VisualSizePassAgainstTwentyUpdates)->Unit(benchmark::kMillisecond);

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

// ---------------------------------------------------------------------------------------------
// Picture objects

TRef<TIniFile> IniText(const std::string& text) {
  TRef<TIniFile> root = New<TIniFile>();
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  stream->SetPosition(0);
  root->LoadFromStream(stream.Get());
  return root;
}

// A 256 x 256 picture on disk for the length of a benchmark.
struct TBenchPicture {
  TBenchPicture() {
    TRef<TSysBitmap> b = AllocSysBitmap(256, 256, PF_BGRA8);
    for (int32_t y = 0; y < 256; ++y)
      for (int32_t x = 0; x < 256; ++x) b->Pixels32[y][x] = TFColorA{uint8_t(x), uint8_t(y), 128, 255};
    WriteBmpToFile(b.Get(), std::u16string(Path.begin(), Path.end()));
  }
  ~TBenchPicture() { std::remove(Path.c_str()); }
  std::string Path = "/tmp/orv_bench_image_objects.bmp";
};

constexpr int32_t PicW = 640, PicH = 360;

// 100 images in a 10 x 10 grid, each a tenth of the slide.
TRef<TZylSlide> HundredImages(TFixture& f, const std::string& picture, TRef<TIniFile>& ini) {
  std::string text =
      "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=10000\n[Slide1]\nobject Container:Root\n";
  for (int i = 0; i < 100; ++i)
    text +=
        "object I:Image\nGUID=i" + std::to_string(i) + "\nImageName=" + picture +
        "\nobject K:KeyPoint\nTime=0\nScaleX=10\nScaleY=10\nPosition=" + std::to_string(-90 + 20 * (i % 10)) +
        "," + std::to_string(-90 + 20 * (i / 10)) + "\nend\nend\n";
  text += "end\n";
  ini = IniText(text);
  TRef<TZylSlide> s = New<TZylSlide>(f.Host.Get(), 0, nullptr);
  s->SetSize(TFloatSize{float(PicW), float(PicH)});
  s->LoadNew(ini->FindSection(u"Main"), ini->FindSection(u"Slide1"), ini->FindSection(u"Times"), false, 0, 0,
             0, false);
  return s;
}

void BM_HundredImageObjects(benchmark::State& state) {
  bench::TBenchDrawer<PicW, PicH> d;
  if (!d.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  TBenchPicture picture;
  TFixture f;
  TRef<TIniFile> ini;
  TRef<TZylSlide> s = HundredImages(f, picture.Path, ini);
  s->SetTime(1000, false, true);
  s->Preload(d.Drawer.Get());
  for (auto _ : state) d.Frame([&](T3DDrawer* drawer) { drawer->DrawItem(s.Get(), d.Full); });
}
BENCHMARK(BM_HundredImageObjects)->Unit(benchmark::kMicrosecond);

void BM_HundredDirectQuads(benchmark::State& state) {
  bench::TBenchDrawer<PicW, PicH> d;
  if (!d.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  TBenchPicture picture;
  TFixture f;
  TRef<TIniFile> ini;
  TRef<TZylSlide> s = HundredImages(f, picture.Path, ini);
  s->SetTime(1000, false, true);
  s->Preload(d.Drawer.Get());
  // The very quads the objects draw, with their parameters, placed by hand.
  struct TQuad {
    TImage* Image;
    TBitmapExtParams Params;
    T3DPoint P;
    TFloatPoint Pivot;
    T3DVector X, Y;
  };
  std::vector<TQuad> quads;
  for (int32_t i = 0; i < s->GetCount(); ++i) {
    auto* img = dynamic_cast<TZylImage*>(s->GetItem(i));
    if (!img || !img->Image) continue;
    TBitmapExtParams params = img->GetImageParams(d.Drawer.Get());
    params.SrcRect = img->CropRect;
    quads.push_back(
        TQuad{img->Image.Get(), params, img->Basis.Origin,
              TFloatPoint{img->CropRect.Left - img->OriginShift.X, img->CropRect.Top - img->OriginShift.Y},
              img->Basis.AxisX, img->Basis.AxisY});
  }
  for (auto _ : state)
    d.Frame([&](T3DDrawer* drawer) {
      for (const TQuad& q : quads) drawer->DrawImage(q.Image, q.Params, q.P, q.Pivot, q.X, q.Y);
    });
}
BENCHMARK(BM_HundredDirectQuads)->Unit(benchmark::kMicrosecond);

// The frame of a 10-frame endless animation at T milliseconds into the slide.
void PartNumberAt(benchmark::State& state, double t) {
  TFixture f;
  TRef<TIniFile> ini = IniText(
      "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=7200000\n[Slide1]\nobject Container:Root\n"
      "object I:Image\nGUID=i\nImageName=a.png\nAnimEnable=1\nAnimColumns=5\nAnimRows=2\nAnimCount=10\n"
      "AnimInterval=40,50,60,70,80,90,100,110,120,130\nend\nend\n");
  TRef<TZylSlide> s = New<TZylSlide>(f.Host.Get(), 0, nullptr);
  s->SetSize(TFloatSize{1920, 1080});
  s->LoadNew(ini->FindSection(u"Main"), ini->FindSection(u"Slide1"), ini->FindSection(u"Times"), false, 0, 0,
             0, false);
  auto* image = dynamic_cast<TZylImage*>(s->GetItem(0));
  if (!image) {
    state.SkipWithError("no image object");
    return;
  }
  image->Props->SetTime(t, false);
  for (auto _ : state) benchmark::DoNotOptimize(image->GetCurPartNumber());
}

void BM_AnimationFrameAfterOneSecond(benchmark::State& state) {
  PartNumberAt(state, 1000);
}
BENCHMARK(BM_AnimationFrameAfterOneSecond);

void BM_AnimationFrameAfterOneHour(benchmark::State& state) {
  PartNumberAt(state, 3600000);
}
BENCHMARK(BM_AnimationFrameAfterOneHour);

}  // namespace
}  // namespace orv
