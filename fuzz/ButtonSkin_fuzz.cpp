// Feeds an arbitrary "btn.ini" text to a button skin as a slide button loads it
// (TButtonProducer::ReadFromStream, each of the 27 parts through ParsePart and [TextParams]) and draws
// every state at several widths with the skin's part pictures, as the file accessor gives them: a
// picture of the skin's size, a picture of another size, or none. Checks what must hold for every
// skin: a button picture has the width asked for and the skin's height, a width outside the canvas
// limits gives no picture, and whatever cannot be drawn gives the error picture. A crash, a hang, a
// leak, undefined behaviour or a write outside a bitmap is a finding; with ORV_FUZZ_REAL_LIMITS=1 the
// canvas limits are the player's own and an assertion is a finding too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/qxGuards.h"
#include "foundation/qxStream.h"
#include "fuzz/FuzzSupport.h"
#include "generators/ButtonGenerator2.h"
#include "generators/qxGeneratorTypes.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"

namespace {

using namespace orv;
using orv::fuzz::Check;

constexpr size_t kMaxInput = size_t(1) << 14;
// Part pictures the fake file accessor makes at the skin's own size: beyond this many pixels it gives a
// picture of another size instead, so that one input never decodes gigabytes.
constexpr int64_t kMaxPartPixels = int64_t(1) << 16;
// Buttons drawn for real up to this many pixels; larger requests are only checked for their refusal.
constexpr int64_t kMaxDrawPixels = int64_t(1) << 14;

uint32_t Hash(const std::u16string& s, uint32_t seed) {
  uint32_t h = 2166136261u ^ seed;
  for (char16_t c : s) h = (h ^ c) * 16777619u;
  return h;
}

// The skin folder's pictures: the size of the skin being drawn or one derived from the name, a few
// names without a file.
class TSkinFiles {
 public:
  TRef<TImage> Load(const std::u16string& key) {
    const uint32_t h = Hash(key, Seed);
    if (h % 11 == 0 || !Producer) return nullptr;
    int64_t w = Producer->Ini.BtnSize.cx, height = Producer->Ini.BtnSize.cy;
    if (h % 5 == 0 || w < 1 || height < 1 || w * height > kMaxPartPixels) {
      w = 1 + int32_t(h % 131);
      height = 1 + int32_t((h >> 8) % 67);
    }
    TRef<TSysBitmap> b = AllocSysBitmap(int32_t(w), int32_t(height), PF_BGRA8);
    if (!b) return nullptr;
    for (int32_t y = 0; y < b->Height; ++y)
      for (int32_t x = 0; x < b->Width; ++x)
        b->Pixels32[y][x] = FColorA(uint8_t(x * 3 + h), uint8_t(y * 5), uint8_t(x ^ y), uint8_t(h >> 24));
    return AllocImageFromBitmap(TRef<TBitmap>(b), key);
  }

  TButtonProducer* Producer = nullptr;
  uint32_t Seed = 0;
};

TSkinFiles Files;

// The cache of skin pictures lives for the process; each input starts with an empty one, so that
// pictures made for another input's skin size are not met again.
void ClearSkinCache() {
  TLockGuard guard(ButtonLock.Get());
  if (HashBitmaps) HashBitmaps->Clear(true);
}

}  // namespace

// The units never end in a fuzz run, so the font library's own set-up stays allocated at exit.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

extern "C" void FuzzTargetSetUp() {
  // Only the canvas budget is small; the skin's assertions stay loud in both modes.
  orv::fuzz::UseLimits(1 << 16, false);
  // The font library keeps what it sets up on first use for the whole run; that first use happens
  // here, before libFuzzer counts leaks.
  TRef<TButtonProducer> producer = New<TButtonProducer>();
  producer->GetErrTxtBitmap(u"Incorrect Image: p.png");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  uint32_t seed = 0;
  for (size_t i = 0; i < size; ++i) seed = seed * 31 + data[i];
  TRef<TButtonProducer> producer = New<TButtonProducer>();
  producer->OnLoadImage = TBtnLoadImageEvent::Of<&TSkinFiles::Load>(&Files);
  Files.Producer = producer.Get();
  Files.Seed = seed;
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
  producer->ReadFromStream(stream.Get(), (seed & 1) ? u"skins/fuzz" : u"fuzz");
  Check(producer->Loaded);
  const TBtnIniFile& ini = producer->Ini;
  Check(ini.BtnSize.cx == ini.Parts[bs_Normal][bip_Right].Rect.Right);
  Check(ini.BtnSize.cy == ini.Parts[bs_Normal][bip_Bottom].Rect.Bottom);

  const int32_t h = ini.BtnSize.cy;
  const int32_t twice = int32_t(std::clamp<int64_t>(int64_t(ini.BtnSize.cx) * 2 + 1, INT32_MIN, INT32_MAX));
  const int32_t widths[] = {ini.BtnSize.cx,       twice,    int32_t(seed % 300), 0, -1,
                            MaxGeneratedSide + 1, INT32_MAX};
  for (int32_t s = 0; s < 3; ++s)
    for (int32_t w : widths) {
      const bool valid = IsGeneratedSizeValid(w, h);
      if (valid && int64_t(w) * h > kMaxDrawPixels) continue;
      TRef<TImage> image =
          producer->GetBtnBitmap(TButtonState(s), false, w, int32_t(seed % 361) - 180,
                                 int32_t((seed >> 9) % 201) - 100, int32_t((seed >> 17) % 201) - 100);
      if (!valid) {
        Check(!image);
        continue;
      }
      // A drawn button, or the error picture that names the part it could not draw.
      Check(image != nullptr);
      if (image->Params.FileName.rfind(u"Button: ", 0) == 0) {
        TBitmap* b = image->Store->GetBitmap(0, nullptr, nullptr);
        Check(b && b->Width == w && b->Height == h);
      }
    }
  Files.Producer = nullptr;
  ClearSkinCache();
  return 0;
}
