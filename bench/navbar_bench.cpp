// The navigation bars at 1920 pixels wide: what a repaint of only what changed costs against a
// repaint of everything. Skinned bar: a hover change (one button repainted) against RenderAll.
// Video bar: SetTime that changes the shown second (track and time text), and SetTime within the
// same second and thumb pixel (nothing drawn), against a Render of every element.
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "foundation/qxStream.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "player/NavBar2.h"
#include "player/VideoNavBar.h"
#include "text/ft/ftFontLibrary.h"

namespace orv {
namespace {

constexpr int32_t kWidth = 1920;

// The owner: pictures made in memory, one colour per file, a fixed show state.
class TBenchOwner {
 public:
  void Attach(TCustomNavBar* bar) {
    bar->OnBmpRequest = TOnBmpRequest::Of<&TBenchOwner::BmpRequest>(this);
    bar->OnIsPlaying = TOnIsPlaying::Of<&TBenchOwner::IsPlaying>(this);
    bar->OnGetTotalTime = TOnGetTotalTime::Of<&TBenchOwner::TotalTime>(this);
    bar->OnDraw = TOnDraw::Of<&TBenchOwner::Draw>(this);
  }
  std::map<std::u16string, TSize> Sizes;
  int64_t Draws = 0;

 private:
  void BmpRequest(TRefObject*, const std::u16string& fn, TRef<TSysBitmap>& fd) {
    const TSize s = Sizes[fn.substr(fn.rfind(u'/') + 1)];
    fd = AllocSysBitmap(s.cx, s.cy, PF_BGRA8);
    const uint8_t c = uint8_t(fn.size() * 37);
    for (int32_t y = 0; y < s.cy; ++y)
      for (int32_t x = 0; x < s.cx; ++x)
        fd->Pixels32[y][x] = TFColorA{c, uint8_t(x * 3), uint8_t(y * 5), 255};
  }
  bool IsPlaying(TRefObject*) { return true; }
  double TotalTime(TRefObject*) { return 600000; }
  void Draw(TRefObject*, const TRect&) { ++Draws; }
};

TRef<TIniFile> Skin(const std::string& text) {
  TRef<TIniFile> ini = New<TIniFile>();
  TRef<TStringStream> stream = New<TStringStream>(text);
  ini->LoadFromStream(stream.Get());
  return ini;
}

// Three cells 8, 1904 and 8 wide, 48 high; seven buttons 40 x 32, 8 apart, in the middle one.
std::string SkinnedText() {
  std::string s =
      "[Common]\nColsCount=3\nRowsCount=1\n[CellWithObjects]\nCell=2,1\nLeftOffset=784\nTopOffset=8\n"
      "RightOffset=784\nBottomOffset=8\n[Cell(1:1)]\nBounds=0,0,8,48\nflnm_Texture=cells.png\n"
      "[Cell(2:1)]\nBounds=8,0,8,48\nflnm_Texture=cells.png\n[Cell(3:1)]\nBounds=16,0,8,48\n"
      "flnm_Texture=cells.png\n[Objects]\nCount=7\n";
  const char* names[] = {"home", "backward", "forward", "pause", "print", "help", "exit"};
  for (int32_t i = 0; i < 7; ++i) {
    s += "[Object" + std::to_string(i + 1) + "]\nSpace=8\nShiftPressed=1\n";
    s += std::string("[Action-") + names[i] +
         "]\nBgTextureNormalBounds=0,0,40,32\nflnm_BgTextureNormal=b.png\n" +
         "BgTextureHoverBounds=0,32,40,32\nBtnTextureNormalBounds=40,0,24,24\nflnm_BtnTextureNormal=b.png\n" +
         "BtnTextureHoverBounds=40,24,24,24\n";
  }
  return s;
}

// Hue: the tint the show asks for (0 leaves the colours alone).
struct TSkinnedFixture {
  TBenchOwner Owner;
  TRef<TNavBar> Bar = New<TNavBar>();
  explicit TSkinnedFixture(int32_t hue) {
    Owner.Sizes[u"cells.png"] = TSize{24, 48};
    Owner.Sizes[u"b.png"] = TSize{64, 64};
    Owner.Attach(Bar.Get());
    Bar->ShowBackground = true;
    Bar->Hue = hue;
    Bar->Init(Skin(SkinnedText()), u"skin/");
    const int32_t order[] = {0, 1, 2, 3, 4, 5, 6};
    Bar->SetOrder(order, 7);
    Bar->SetTime(0);
  }
};

void BM_SkinnedRenderAll(benchmark::State& state) {
  TSkinnedFixture f(int32_t(state.range(0)));
  for (auto _ : state) f.Bar->RenderAll();
  state.counters["width"] = f.Bar->Buffer->Width;
}

void BM_SkinnedHoverChange(benchmark::State& state) {
  TSkinnedFixture f(int32_t(state.range(0)));
  const TRect r = f.Bar->Objects->GetObject(3)->GetRect();
  bool on = false;
  for (auto _ : state) {
    on = !on;
    f.Bar->DoMouse(0, TShiftState{}, on ? r.Left + 5 : 100, 20, mMove);
  }
}

std::string VideoText() {
  return "[Common]\nVideoStyle=1\nflnm_back=back.png\nBgLeft=4\nBgRight=4\n"
         "[Pixel positions]\nBarSize=600,40\nBtnSize=32,32\nDigitSize=8,16\nTrackHeight=8\n"
         "VolumeControlLength=80\nLeftSpace=4\nButtonsTrackSpace=6\nTrackDigitsSpace=6\n"
         "DigitsSoundBtnSpace=6\nSoundBtnTrackSpace=6\nRightSpace=4\n"
         "[Trackbar]\nflnm_Line=line.png\nflnm_Polzun=thumb.png\n"
         "[Buttons]\nflnm_Normal=strip.png\nflnm_Hover=strip.png\nflnm_Click=strip.png\n";
}

struct TVideoFixture {
  TBenchOwner Owner;
  TRef<TVideoNavBar> Bar = New<TVideoNavBar>();
  TVideoFixture() {
    FtUseFontConfigFile(ORV_SOURCE_DIR "/text/tests/data/fonts.conf");
    Owner.Sizes[u"back.png"] = TSize{20, 40};
    Owner.Sizes[u"line.png"] = TSize{10, 8};
    Owner.Sizes[u"thumb.png"] = TSize{12, 12};
    Owner.Sizes[u"strip.png"] = TSize{224, 32};
    Owner.Attach(Bar.Get());
    Bar->Init(Skin(VideoText()), u"skin/");
    Bar->SetBufferWidth(kWidth);
    Bar->SetVertScale(1);
    const int32_t order[] = {0, 1};
    Bar->SetOrder(order, 2);
    Bar->SetTime(0);
    Bar->SetVolume(0.5);
  }
};

void BM_VideoRenderAll(benchmark::State& state) {
  TVideoFixture f;
  const TRenderElement all{re_PlayPause, re_Buttons, re_Time, re_Sound, re_Volume};
  for (auto _ : state) {
    // The track and the time text are drawn only when they changed: forget that they were.
    f.Bar->LastThumbPos = -1;
    f.Bar->LastSeconds = -1;
    f.Bar->Render(all);
  }
  state.counters["width"] = f.Bar->Buffer->Width;
}

void BM_VideoSetTimeNewSecond(benchmark::State& state) {
  TVideoFixture f;
  double t = 0;
  const int64_t before = f.Owner.Draws;
  for (auto _ : state) {
    t = t == 10000 ? 20000 : 10000;
    f.Bar->SetTime(t);
  }
  state.counters["draws_per_call"] = double(f.Owner.Draws - before) / double(state.iterations());
}

void BM_VideoSetTimeSameSecond(benchmark::State& state) {
  TVideoFixture f;
  f.Bar->SetTime(10000);
  double t = 10000;
  const int64_t before = f.Owner.Draws;
  for (auto _ : state) {
    t = t == 10000 ? 10001 : 10000;
    f.Bar->SetTime(t);
  }
  state.counters["draws_per_call"] = double(f.Owner.Draws - before) / double(state.iterations());
}

BENCHMARK(BM_SkinnedRenderAll)->Arg(0)->Arg(30);
BENCHMARK(BM_SkinnedHoverChange)->Arg(0)->Arg(30);
BENCHMARK(BM_VideoRenderAll);
BENCHMARK(BM_VideoSetTimeNewSecond);
BENCHMARK(BM_VideoSetTimeSameSecond);

}  // namespace
}  // namespace orv
