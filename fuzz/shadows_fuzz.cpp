// Feeds arbitrary text to the shadow names a show can contain: "Shadow: " followed by the input goes
// through StringToShadowParams and CreateShadow, with a file accessor that has one small picture for
// every other name (as a show would); the text form must read back to the same whole-number fields
// and file name. A shadow
// must come out as a 32-bit picture within the canvas limits, or none. A crash, a hang, a leak,
// undefined behaviour or a read or write outside a bitmap is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "generators/ShadowGenerator2.h"
#include "imaging/PixelBudget.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "show/loading/qxZylFileAccessor2.h"

namespace {

using orv::fuzz::Check;

// The show's pictures: a 24 x 16 picture with a transparent border for any name.
class TPictures {
 public:
  orv::TRef<orv::TImage> Answer(orv::TFileSource*, const std::u16string& name) {
    if (name.rfind(u"Shadow: ", 0) == 0) return nullptr;
    orv::TRef<orv::TSysBitmap> b = orv::AllocSysBitmap(24, 16, orv::PF_BGRA8);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 24; ++x)
        b->Pixels32[y][x] = x > 2 && y > 2 && x < 21 && y < 13 ? orv::CLA_WHITE : orv::CLA_TRANSPARENT;
    return orv::AllocImageFromBitmap(orv::TRef<orv::TBitmap>(b), name);
  }
};

TPictures Pictures;
orv::TFileAccessor* Accessor = nullptr;
orv::TCallbackHandle* Handle = nullptr;

}  // namespace

extern "C" void FuzzTargetSetUp() {
  using namespace orv;
  // Canvases within the limits are made for real; a small budget keeps every run short, and
  // ORV_FUZZ_REAL_LIMITS=1 runs at the player's budget with every assertion a finding.
  fuzz::UseLimits(1 << 16, true);
  TRef<TFileSource> source = New<TRealFileSource>();
  Handle = source->RegisterLoadCallback(TLoadCallback::Of<&TPictures::Answer>(&Pictures)).Detach();
  Accessor = New<TFileAccessor>(source.Get()).Detach();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size > 4096) return 0;
  std::u16string text = u"Shadow: ";
  for (size_t i = 0; i < size; ++i) text += char16_t(data[i]);
  TShadowParams params = StringToShadowParams(text);
  const TShadowParams back = StringToShadowParams(ShadowParamsToString(params));
  Check(back.BorderAlpha == params.BorderAlpha && back.Spread == params.Spread && back.Dir == params.Dir &&
        back.Alpha1 == params.Alpha1 && back.Alpha2 == params.Alpha2 && back.MipIndex == params.MipIndex &&
        back.Multi == params.Multi && back.FileName == params.FileName);
  TRef<TShadowGenerator> generator = New<TShadowGenerator>(nullptr);
  TRef<TImage> shadow = generator->CreateShadow(params, Accessor);
  if (shadow) {
    TBitmap* b = shadow->Store->GetBitmap(0, nullptr, nullptr);
    Check(b && b->PixelFormat == PF_BGRA8 && IsGeneratedSizeValid(b->Width, b->Height));
  }
  return 0;
}
