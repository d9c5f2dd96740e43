// Feeds an arbitrary description file to the navigation panel as a playing show hands its skin over:
// the panel reads the file from the show, makes the bar kind it names, gives it the show's pictures
// (real pictures of the example show, or the accessor's error picture for a name the show lacks),
// places each new picture of the bar on a screen rectangle and passes mouse presses, moves and
// releases over the whole screen into the bar. Checks what must hold for every skin: the bar keeps
// within its side cap, a picture handed over is the bar's own (of its size) with a proper rectangle,
// and the overlay's picture indexes are the ones it gave out. A crash, a hang, a leak, undefined behaviour or
// a write outside a bitmap is a finding; with ORV_FUZZ_REAL_LIMITS=1 the bars' side cap is the
// player's own and an assertion is a finding too.

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/CustomNavBar.h"
#include "engine/ZylNavigationPanel3.h"
#include "foundation/qxStream.h"
#include "fuzz/FuzzShow.h"
#include "fuzz/FuzzSupport.h"
#include "imaging/SysBitmap.h"

namespace {

using namespace orv;
using orv::fuzz::Check;

constexpr size_t kMaxInput = size_t(1) << 14;
// Bar pictures up to this side keep a run fast in the fuzzing mode.
constexpr int32_t kFuzzMaxSide = 256;
// Points of the mouse sweep over the screen on each axis.
constexpr int32_t kSweep = 16;

// The show: the description file is the input; every other name is a file of the example show.
class TSkinShow : public orv::fuzz::TExampleShowSource {
 public:
  TRef<TStream> GetStreamInt(const std::u16string& name) override {
    if (name == kFile) return orv::fuzz::StreamOf(Skin);
    return TExampleShowSource::GetStreamInt(name);
  }
  static constexpr char16_t kFile[] = u"/show/nav/navbar.ini";
  std::span<const uint8_t> Skin;
};

// Stands in for the overlay: checks and numbers the pictures it receives.
class TOverlay {
 public:
  void Draw(TImage* image, const TBitmapExtParams&, const TRect& rect, int32_t& index) {
    Check(image && image->Store);
    Check(rect.Left <= rect.Right && rect.Top <= rect.Bottom);
    if (index == -1) index = Next++;
    Check(index >= 0 && index < Next);
  }
  int32_t Next = 0;
};

TSkinShow* Show = nullptr;
TFileAccessor* Accessor = nullptr;

}  // namespace

// The time glyphs are set in the installed fonts: fontconfig keeps its configuration for the life of
// the process.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// The bars report a skin they cannot lay out (fields missing, a grid or bar too large, a picture the
// show lacks) through their assertions by design; every other assertion is a finding with real limits.
constexpr const char* kSkinReportFiles[] = {"NavBar2.cpp", "VideoNavBar.cpp"};

extern "C" void FuzzTargetSetUp() {
  // Bars report skins they cannot lay out by design: quiet unless the limits are the real ones.
  if (!orv::fuzz::UseLimits(0, true))
    NavBarMaxSide = kFuzzMaxSide;
  else
    AssertErrorProc = orv::fuzz::TrapAssertExcept<kSkinReportFiles, 2>;
  TRef<TSkinShow> show = New<TSkinShow>();
  Show = show.Get();
  Accessor = New<TFileAccessor>(show.Get()).Detach();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  uint32_t seed = 0;
  for (size_t i = 0; i < size; ++i) seed = seed * 31 + data[i];
  Show->Skin = std::span<const uint8_t>(data, size);
  TOverlay overlay;
  TRef<TNavPanel> panel = New<TNavPanel>();
  panel->FileAccessor = TRef<TFileAccessor>(Accessor);
  panel->OnDrawBar = TOnDrawOverlayImage::Of<&TOverlay::Draw>(&overlay);
  panel->OnDrawExit = TOnDrawOverlayImage::Of<&TOverlay::Draw>(&overlay);
  panel->ShowBg = (seed & 2) != 0;
  panel->Hue = int32_t(seed % 720) - 360;
  panel->Buttons = New<TStringList>();
  for (const char16_t* name : {u"HOME", u"backward", u"pause", u"forward", u"slides", u"exit", u"volume"})
    if ((seed >> (name[0] & 15)) & 1) panel->Buttons->Add(name);
  const int32_t w = 32 + int32_t(seed % 1900), h = 24 + int32_t((seed >> 11) % 1100);
  const TRect screen{int32_t(seed % 50), 0, int32_t(seed % 50) + w, h};
  const float scale = float((seed >> 5) % 40) + 1;
  const TFloatPoint position{float((seed >> 7) % 101), float((seed >> 13) % 101)};
  panel->SetScreenRect(scale, position, TFloatPoint{position.X, position.Y}, screen);
  panel->InitNavBar(TSkinShow::kFile, double(seed % 600000), double((seed >> 3) % 101) / 100, true,
                    (seed & 4) != 0);
  Show->Skin = {};
  if (!panel->NavBar) return 0;
  TCustomNavBar* bar = panel->NavBar.Get();
  Check(!bar->Buffer || (bar->Buffer->Width <= NavBarMaxSide && bar->Buffer->Height <= NavBarMaxSide));
  if (panel->BarImage) {
    TBitmap* b = panel->BarImage->Store->GetBitmap(0, nullptr, nullptr);
    Check(b && bar->Buffer && b->Width == bar->Buffer->Width && b->Height == bar->Buffer->Height);
  }

  for (double t : {0.0, 1500.0, 61000.0, -1.0, 1e12}) panel->OnTimer(t);
  const int32_t dx = std::max(w / kSweep, 1), dy = std::max(h / kSweep, 1);
  for (int32_t y = -1; y <= h + 1; y += dy)
    for (int32_t x = screen.Left - 1; x <= screen.Right + 1; x += dx) {
      TZylActionInfo action;
      panel->GetMouseInPanel(x, y);
      panel->MouseDown1(nullptr, 1, TShiftState{}, x, y, action);
      panel->MouseMove1(nullptr, TShiftState{ssLeft}, x + 3, y, action);
      panel->MouseUp1(nullptr, 1, TShiftState{}, x + 3, y, action);
      panel->MouseMove1(nullptr, TShiftState{}, x, y, action);
      panel->VideoExitArea(x, y);
      // The bar may have been rebuilt by a click; the panel always keeps one it can draw.
      if (!panel->NavBar) break;
    }
  return 0;
}
