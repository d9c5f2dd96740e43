// Text objects against picture objects on the real drawing path (an offscreen GL device, llvmpipe
// where there is no GPU).
//
// Memory: the peak resident size (VmHWM) of a process that loads a 1920 x 1080 slide of 1,000 small
// moving texts, preloads it and plays 60 frames, against the same with 1,000 moving pictures of the
// text's pixel size. Each side runs in a process of its own (this program started again with
// ORV_TEXT_PEAK_CHILD set), the sides alternating; the counters give the medians and the median ratio.
//
// Frame rate: a slide of 100 texts that grow from half to one and a half times their size over the
// slide against a slide of the same 100 texts at their size, a frame each (time set, drawn, one pixel
// read back), the sides alternating; the show time steps 100 ms a frame, so the growing texts pass
// through all their sizes. The counter "renders" gives the growing side's text renders per frame.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchDrawer.h"
#include "bench/BenchRatio.h"
#include "foundation/qxStream.h"
#include "imaging/qxBitmapSaver.h"
#include "objects/qxZylSlide.h"
#include "objects/qxZylSlideHost.h"
#include "objects/qxZylText.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "storage/qxIni.h"
#include "testsupport/Spawn.h"
#include "text/ft/ftFontLibrary.h"

namespace orv {
namespace {

constexpr int32_t W = 1920, H = 1080;

TRef<TIniFile> IniText(const std::string& text) {
  TRef<TIniFile> root = New<TIniFile>();
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  stream->SetPosition(0);
  root->LoadFromStream(stream.Get());
  return root;
}

struct THost {
  THost() {
    static const bool fonts = FtUseFontConfigFile(ORV_SOURCE_DIR "/text/tests/data/fonts.conf");
    (void)fonts;
    Source = New<TRealFileSource>();
    Accessor = New<TFileAccessor>(Source.Get());
    TZylSlideHostCallbacks cb;
    cb.OnSlideSize = TSlideSizeCallBack::Of<&THost::SlideSize>(this);
    cb.OnGetProjSection = TGetProjSectionCallback::Of<&THost::Section>(this);
    Host = New<TZylSlideHost>(Accessor.Get(), false, u"", cb);
    Host->VirtualSize = TSize{W, H};
  }
  TSize SlideSize() { return TSize{W, H}; }
  TIniList* Section(const std::u16string&) { return nullptr; }
  TRef<TZylSlide> Load(const std::string& objects) {
    Ini =
        IniText("[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=10000\n[Slide1]\nobject Container:Root\n" +
                objects + "end\n");
    TRef<TZylSlide> s = New<TZylSlide>(Host.Get(), 0, nullptr);
    s->SetSize(TFloatSize{float(W), float(H)});
    s->LoadNew(Ini->FindSection(u"Main"), Ini->FindSection(u"Slide1"), Ini->FindSection(u"Times"), false, 0,
               0, 0, false);
    return s;
  }
  TRef<TFileSource> Source;
  TRef<TFileAccessor> Accessor;
  TRef<TZylSlideHost> Host;
  TRef<TIniFile> Ini;
};

// Object I of N in a grid, moving a tenth of the slide to the right over the slide's 10 s, at
// Scale0 percent of the slide height at the start and Scale1 at the end.
std::string Moving(int i, int n, int columns, double scale0, double scale1) {
  const int rows = (n + columns - 1) / columns;
  const double x = -90 + 180.0 * (i % columns) / columns, y = -90 + 180.0 * (i / columns) / rows;
  auto key = [&](int time, double dx, double s) {
    return "object K" + std::to_string(time) + ":KeyPoint\nTime=" + std::to_string(time) +
           "\nScaleX=" + std::to_string(s) + "\nScaleY=" + std::to_string(s) +
           "\nPosition=" + std::to_string(x + dx) + "," + std::to_string(y) + "\nend\n";
  };
  return key(0, 0, scale0) + key(10000, 10, scale1);
}

std::string Texts(int n, int columns, double scale0, double scale1) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "object T:Text\nGUID=t" + std::to_string(i) + "\nText=\"Text " + std::to_string(i % 10) +
         "\"\nFontName=DejaVu Sans\nTextColor=255,255,0\n" + Moving(i, n, columns, scale0, scale1) + "end\n";
  return s;
}

// Every picture is a file of its own, as every text is a picture of its own.
std::string PictureFile(const std::string& folder, int i) {
  return folder + "/p" + std::to_string(i) + ".bmp";
}

std::string Pictures(int n, int columns, double scale, const std::string& folder) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "object I:Image\nGUID=i" + std::to_string(i) + "\nImageName=" + PictureFile(folder, i) + "\n" +
         Moving(i, n, columns, scale, scale) + "end\n";
  return s;
}

// A small text's height in percent of the slide.
constexpr double SmallText = 3;

// ---------------------------------------------------------------------------------------------
// Peak memory

double PeakKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6);
  return 0;
}

// The child: one side, 60 frames, the peak written to ORV_TEXT_PEAK_OUT.
void BM_PeakChild(benchmark::State& state) {
  const std::string side = std::getenv("ORV_TEXT_PEAK_CHILD");
  const char* picture = std::getenv("ORV_TEXT_PEAK_PICTURE");
  bench::TBenchDrawer<W, H> d;
  if (!d.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  THost host;
  for (auto _ : state) {
    TRef<TZylSlide> s = side == "texts" ? host.Load(Texts(1000, 40, SmallText, SmallText))
                                        : host.Load(Pictures(1000, 40, SmallText, picture ? picture : ""));
    s->SetTime(0, false, true);
    s->Preload(d.Drawer.Get());
    for (int f = 0; f < 60; ++f) {
      s->SetTime(f * 1000.0 / 60, true, true);
      d.Frame([&](T3DDrawer* drawer) { drawer->DrawItem(s.Get(), d.Full); });
    }
  }
  std::ofstream(std::getenv("ORV_TEXT_PEAK_OUT")) << PeakKiB() << "\n";
}

const bool ChildRegistered = [] {
  if (std::getenv("ORV_TEXT_PEAK_CHILD"))
    benchmark::RegisterBenchmark("BM_PeakChild", BM_PeakChild)->Iterations(1);
  return true;
}();

// The peak of one side in a process of its own, in MiB; 0 when the child failed.
double RunSide(const std::string& side, const std::string& picture) {
  const std::string out = "/tmp/orv_text_peak_" + std::to_string(getpid()) + ".txt";
  std::remove(out.c_str());
  test::TSpawnOptions options;
  options.Environment = test::EnvironmentWith(
      {"ORV_TEXT_PEAK_CHILD=" + side, "ORV_TEXT_PEAK_PICTURE=" + picture, "ORV_TEXT_PEAK_OUT=" + out});
  options.Out = test::TChildStream::Null();
  const pid_t pid = test::Spawn(
      {"/proc/self/exe", "--benchmark_filter=^BM_PeakChild/", "--benchmark_format=json"}, options);
  if (pid < 0) return 0;
  test::WaitExitCode(pid);
  double kib = 0;
  std::ifstream(out) >> kib;
  std::remove(out.c_str());
  return kib / 1024;
}

// The pixel size of the small text's picture, for pictures of the same size.
TSize SmallTextSize() {
  THost host;
  TRef<TZylSlide> s = host.Load(Texts(1, 1, SmallText, SmallText));
  s->SetTime(0, false, true);
  auto* t = dynamic_cast<TZylText*>(s->GetItem(0));
  return t && t->Image ? t->Image->Params.Size : TSize{0, 0};
}

void BM_PeakThousandTextsAgainstPictures(benchmark::State& state) {
  const TSize size = SmallTextSize();
  if (size.cx <= 0 || size.cy <= 0) {
    state.SkipWithError("no text picture");
    return;
  }
  const std::string picture = "/tmp/orv_text_peak_pictures_" + std::to_string(getpid());
  mkdir(picture.c_str(), 0700);
  for (int i = 0; i < 1000; ++i) {
    TRef<TSysBitmap> b = AllocSysBitmap(size.cx, size.cy, PF_BGRA8);
    for (int32_t y = 0; y < size.cy; ++y)
      for (int32_t x = 0; x < size.cx; ++x)
        b->Pixels32[y][x] = TFColorA{uint8_t(x + i), uint8_t(y), uint8_t(i), uint8_t(128 + (x + y) % 128)};
    const std::string file = PictureFile(picture, i);
    WriteBmpToFile(b.Get(), std::u16string(file.begin(), file.end()));
  }
  std::vector<double> texts, pictures, ratios;
  bool textsFirst = true;
  for (auto _ : state) {
    double a = 0, b = 0;
    if (textsFirst) {
      a = RunSide("texts", picture);
      b = RunSide("pictures", picture);
    } else {
      b = RunSide("pictures", picture);
      a = RunSide("texts", picture);
    }
    textsFirst = !textsFirst;
    texts.push_back(a);
    pictures.push_back(b);
    ratios.push_back(b > 0 ? a / b : 0);
  }
  for (int i = 0; i < 1000; ++i) std::remove(PictureFile(picture, i).c_str());
  rmdir(picture.c_str());
  if (MedianOf(texts) <= 0 || MedianOf(pictures) <= 0) state.SkipWithError("a side failed");
  state.counters["texts_MiB"] = MedianOf(texts);
  state.counters["pictures_MiB"] = MedianOf(pictures);
  state.counters["ratio"] = MedianOf(ratios);
  state.counters["picture_w"] = size.cx;
  state.counters["picture_h"] = size.cy;
}
BENCHMARK(BM_PeakThousandTextsAgainstPictures)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Frame rate

int64_t TextRenders(TZylSlide* s) {
  int64_t n = 0;
  for (int32_t i = 0; i < s->GetCount(); ++i)
    if (auto* t = dynamic_cast<TZylText*>(s->GetItem(i))) n += t->RenderCount;
  return n;
}

void BM_HundredGrowingTextsAgainstFixed(benchmark::State& state) {
  bench::TBenchDrawer<W, H> d;
  if (!d.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  THost growingHost, fixedHost;
  TRef<TZylSlide> growing = growingHost.Load(Texts(100, 10, 5, 15));
  TRef<TZylSlide> fixed = fixedHost.Load(Texts(100, 10, 10, 10));
  for (TZylSlide* s : {growing.Get(), fixed.Get()}) {
    s->SetTime(0, false, true);
    s->Preload(d.Drawer.Get());
  }
  double tg = 0, tf = 0;
  // 100 ms of the show a frame, so that a run of 100 frames sees the growing texts at every size.
  auto frame = [&](TZylSlide* s, double& t) {
    t += 100;
    if (t > 10000) t = 0;
    s->SetTime(t, true, true);
    d.Frame([&](T3DDrawer* drawer) { drawer->DrawItem(s, d.Full); });
  };
  const int64_t before = TextRenders(growing.Get());
  int64_t frames = 0;
  RunInterleaved(
      state, [&] { frame(growing.Get(), tg), ++frames; }, [&] { frame(fixed.Get(), tf); });
  state.counters["renders"] = frames ? double(TextRenders(growing.Get()) - before) / double(frames) : 0;
}
BENCHMARK(BM_HundredGrowingTextsAgainstFixed)->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace
}  // namespace orv
