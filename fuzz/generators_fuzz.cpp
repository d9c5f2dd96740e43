// Feeds arbitrary text to the two generator names a show can contain: "PresetedMask:" names through
// StringToMaskParams and CreateMask, and "Button: " names through StringToBtnParams and
// GetBtnBitmap on a skin made here (a "CustomBtn:" skin name describes a generated skin without its
// state pictures). A picture must come out of the size asked for, or none when the size lies outside
// the canvas limits. A crash, a hang, a leak, undefined behaviour or a write outside a bitmap is a
// finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/qxStream.h"
#include "fuzz/FuzzSupport.h"
#include "generators/ButtonGenerator2.h"
#include "generators/MaskGenerator.h"
#include "imaging/PixelBudget.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"

namespace {

using orv::fuzz::Check;

const char* const kSkin =
    "[NormalState]\nLeftTop=p.png,0,0,10,8\nTop=p.png,10,0,108,8\nRightTop=p.png,108,0,120,8\n"
    "Right=p.png,108,8,120,31\nRightBottom=p.png,108,31,120,40\nBottom=p.png,10,31,108,40\n"
    "LeftBottom=p.png,0,31,10,40\nLeft=p.png,0,8,10,31\nCenter=p.png,10,8,108,31\n"
    "[HoverState]\nCenter=p.png,-5,-5,500,500\nLeft=p.png,-100,0,2000000000,40\n"
    "Right=p.png,108,8,120,31\nBottom=p.png,10,31,108,40\n"
    "[ClickState]\nCenter=q.png\n";

// The skin's part pictures, made once.
class TSkinParts {
 public:
  orv::TRef<orv::TImage> Load(const std::u16string& key) {
    if (key != u"fuzz/p.png") return nullptr;
    orv::TRef<orv::TSysBitmap> b = orv::AllocSysBitmap(120, 40, orv::PF_BGRA8);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 120; ++x) b->Pixels32[y][x] = orv::FColorA(uint8_t(x), uint8_t(y), 7, 255);
    return orv::AllocImageFromBitmap(orv::TRef<orv::TBitmap>(b), key);
  }
};

TSkinParts Parts;
orv::TButtonProducerHost* Host = nullptr;

}  // namespace

// The units never end in a fuzz run, so the font library's own set-up stays allocated at exit.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" void FuzzTargetSetUp() {
  using namespace orv;
  // Canvases within the limits are made for real; a small budget keeps every run short, and
  // ORV_FUZZ_REAL_LIMITS=1 runs at the player's budget with every assertion a finding.
  fuzz::UseLimits(1 << 16, true);
  Host = New<TButtonProducerHost>(TBtnLoadImageEvent::Of<&TSkinParts::Load>(&Parts)).Detach();
  TRef<TStringStream> ini = New<TStringStream>(std::string(kSkin));
  Host->GetProducer(u"fuzz")->ReadFromStream(ini.Get(), u"fuzz");
  // The font library keeps what it sets up on first use for the whole run; that first use happens
  // here, before libFuzzer counts leaks.
  Host->GetProducer(u"fuzz")->GetErrTxtBitmap(u"Incorrect Image: p.png");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size < 1 || size > 4096) return 0;
  std::u16string text;
  for (size_t i = 1; i < size; ++i) text += char16_t(data[i]);
  if (data[0] & 1) {
    TMaskParams params;
    StringToMaskParams(u"PresetedMask:" + text, params);
    TRef<TMaskGenerator> generator = New<TMaskGenerator>();
    TRef<TImage> image = generator->CreateMask(params);
    if (image) {
      TBitmap* b = image->Store->GetBitmap(0, nullptr, nullptr);
      Check(b && b->Width == params.Size.cx && b->Height == params.Size.cy && b->PixelFormat == PF_BGR8);
    }
    return 0;
  }
  std::u16string skin;
  TButtonState state;
  int32_t width, hue, saturation, lightness;
  StringToBtnParams(u"Button: " + text, skin, state, width, hue, saturation, lightness);
  Check(state <= bs_Click);
  const bool custom = skin.rfind(u"CustomBtn:", 0) == 0;
  TRef<TButtonProducer> generated;
  TButtonProducer* producer = Host->GetProducer(u"fuzz");
  if (custom) {
    generated = New<TButtonProducer>();
    generated->ReadFromString(skin.substr(10), nullptr);
    producer = generated.Get();
  }
  TRef<TImage> image = producer->GetBtnBitmap(state, custom, width, hue, saturation, lightness);
  // Only a good request gives a button of its size; the rest are error pictures or nothing.
  if (image && image->Params.FileName.rfind(u"Button: ", 0) == 0) {
    TBitmap* b = image->Store->GetBitmap(0, nullptr, nullptr);
    Check(b && b->Width == width && b->Height == producer->Ini.BtnSize.cy);
  }
  return 0;
}
