// Feeds an arbitrary skin text to both navigation-bar kinds and drives each as the engine's panel
// does: Init, width, scale or height, order, time, volume, and mouse presses, moves and releases
// over the whole bar and the exit picture. The skin's images are pictures of a size and colour
// derived from their names (some the owner cannot supply). Checks what must hold for every skin: no
// event carries a value that is not finite, the volume stays within 0 .. 1, click indexes name a
// shown button (or play/pause and exit for the video bar), and the pictures stay within the side cap.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/CustomNavBar.h"
#include "foundation/qxStream.h"
#include "fuzz/FuzzSupport.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "player/NavBar2.h"
#include "player/VideoNavBar.h"
#include "storage/qxIni.h"

namespace {

using namespace orv;
using orv::fuzz::Check;

constexpr size_t kMaxInput = size_t(1) << 14;
// Pictures up to this side keep a run fast; the bars refuse anything larger.
constexpr int32_t kFuzzMaxSide = 256;
// Points of the mouse sweep over the bar on each axis: every band and element is met, and a run
// stays fast whatever size the skin gives the bar.
constexpr int32_t kSweepColumns = 24;
constexpr int32_t kSweepRows = 6;

uint32_t Hash(const std::u16string& s) {
  uint32_t h = 2166136261u;
  for (char16_t c : s) h = (h ^ c) * 16777619u;
  return h;
}

class TFuzzOwner {
 public:
  void Attach(TCustomNavBar* bar, bool video) {
    Bar = bar;
    Video = video;
    bar->OnDraw = TOnDraw::Of<&TFuzzOwner::Draw>(this);
    bar->OnExitDraw = TOnDraw::Of<&TFuzzOwner::Draw>(this);
    bar->OnObjectClick = TOnObjectClick::Of<&TFuzzOwner::Click>(this);
    bar->OnIsPlaying = TOnIsPlaying::Of<&TFuzzOwner::IsPlaying>(this);
    bar->OnBmpRequest = TOnBmpRequest::Of<&TFuzzOwner::BmpRequest>(this);
    bar->OnGetTotalTime = TOnGetTotalTime::Of<&TFuzzOwner::TotalTime>(this);
    bar->OnPosChange = TOnValueChange::Of<&TFuzzOwner::Position>(this);
    bar->OnVolumeChange = TOnValueChange::Of<&TFuzzOwner::Volume>(this);
    bar->OnPauseChange = TNotifyEvent::Of<&TFuzzOwner::Pause>(this);
    if (video) bar->OnIsExitArea = TIsExitArea::Of<&TFuzzOwner::IsExitArea>(this);
  }

  TCustomNavBar* Bar = nullptr;
  bool Video = false;
  bool Playing = true;
  bool ExitArea = false;
  double Total = 0;

 private:
  void Draw(TRefObject*, const TRect& r) {
    Check(r.Left <= r.Right && r.Top <= r.Bottom);
    Check(r.Right - r.Left <= NavBarMaxSide && r.Bottom - r.Top <= NavBarMaxSide);
  }
  void Click(TRefObject*, int32_t index) {
    Check(index < int32_t(Bar->Order.size()));
    Check(index >= (Video ? -2 : 0));
  }
  bool IsPlaying(TRefObject*) { return Playing; }
  bool IsExitArea() { return ExitArea; }
  double TotalTime(TRefObject*) { return Total; }
  void Position(TRefObject*, double v) { Check(std::isfinite(v)); }
  void Volume(TRefObject*, double v) { Check(std::isfinite(v) && v >= 0 && v <= 1); }
  void Pause(TRefObject*) { Playing = !Playing; }
  void BmpRequest(TRefObject*, const std::u16string& fn, TRef<TSysBitmap>& fd) {
    const uint32_t h = Hash(fn);
    if (h % 7 == 0) return;
    const int32_t w = 1 + int32_t(h % 97), height = 1 + int32_t((h >> 8) % 61);
    fd = AllocSysBitmap(w, height, (h & 0x10000) ? PF_BGR8 : PF_BGRA8);
    if (!fd) return;
    const uint8_t a = uint8_t(h >> 24);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = fd->ScanLines[size_t(y)] + size_t(x) * size_t(fd->PixelFormat == PF_BGR8 ? 3 : 4);
        p[0] = uint8_t(x * 7 + h);
        p[1] = uint8_t(y * 5 + (h >> 4));
        p[2] = uint8_t(x ^ y);
        if (fd->PixelFormat != PF_BGR8) p[3] = uint8_t(a + x);
      }
  }
};

TRef<TIniFile> LoadSkin(const uint8_t* data, size_t size) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(data, size));
  stream->SetPosition(0);
  TRef<TIniFile> ini = New<TIniFile>();
  ini->LoadFromStream(stream.Get());
  return ini;
}

void Drive(TCustomNavBar* bar, TFuzzOwner& owner, uint32_t seed) {
  const int32_t width = 64 + int32_t(seed % 900);
  bar->SetBufferWidth(width);
  if (seed & 1)
    bar->SetBufferHeight(int32_t((seed >> 3) % 200) - 20);
  else
    bar->SetVertScale(double(int32_t((seed >> 3) % 41) - 5) / 8);
  const std::vector<int32_t> order{0, 1, int32_t(seed >> 20) % 9 - 2, 6, -1};
  bar->SetOrder(order, int32_t((seed >> 12) % 7) - 1);
  const double times[] = {0, 999, 1000, 61000, 3600000, -5, 1e300, std::nan("")};
  for (double t : times) bar->SetTime(t);
  const double volumes[] = {0.7, 0, 1, 2, -1, std::nan("")};
  for (double v : volumes) bar->SetVolume(v);
  const int32_t h = bar->Buffer ? bar->Buffer->Height : 48;
  Check(!bar->Buffer || (bar->Buffer->Width <= NavBarMaxSide && bar->Buffer->Height <= NavBarMaxSide));
  const int32_t dx = std::max(width / kSweepColumns, 1), dy = std::max(h / kSweepRows, 1);
  for (int32_t pass = 0; pass < 2; ++pass) {
    owner.ExitArea = pass == 1;
    for (int32_t y = -1; y <= h; y += dy)
      for (int32_t x = -3; x <= width + 3; x += dx) {
        bar->DoMouse(1, TShiftState{}, x, y, mDown);
        bar->DoMouse(1, TShiftState{ssLeft}, x + 5, y, mMove);
        bar->SetTime(double(x) * 100);
        bar->DoMouse(1, TShiftState{}, x + 9, y + 1, mUp);
        bar->DoMouse(0, TShiftState{}, x, y, mMove);
      }
  }
  bar->DoMouse(2, TShiftState{ssRight}, 5, 5, mDown);
  bar->DoMouse(1, TShiftState{}, 5, 5, mDblClick);
}

}  // namespace

// The time glyphs are set in the installed fonts: fontconfig keeps its configuration for the life of
// the process, which the leak checker would otherwise count against the first input.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// The bars report a skin they cannot lay out (fields missing, a grid or bar too large, a picture the
// show lacks) through their assertions by design; every other assertion is a finding with real limits.
constexpr const char* kSkinReportFiles[] = {"NavBar2.cpp", "VideoNavBar.cpp"};

extern "C" void FuzzTargetSetUp() {
  // Small bars with quiet assertions, or with ORV_FUZZ_REAL_LIMITS=1 the bars' own side cap with every
  // assertion a finding.
  if (!orv::fuzz::UseLimits(0, true))
    NavBarMaxSide = kFuzzMaxSide;
  else
    AssertErrorProc = orv::fuzz::TrapAssertExcept<kSkinReportFiles, 2>;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  uint32_t seed = 0;
  for (size_t i = 0; i < size; ++i) seed = seed * 31 + data[i];
  for (bool video : {false, true}) {
    TRef<TCustomNavBar> bar;
    if (video)
      bar = New<TVideoNavBar>();
    else
      bar = New<TNavBar>();
    TFuzzOwner owner;
    owner.Total = double(int32_t(seed % 7200) - 100) * 1000;
    owner.Attach(bar.Get(), video);
    bar->ShowBackground = (seed & 2) != 0;
    bar->Hue = int32_t(seed % 720) - 360;
    bar->Init(LoadSkin(data, size), (seed & 4) ? u"skin/" : u"skin");
    Drive(bar.Get(), owner, seed);
  }
  return 0;
}
