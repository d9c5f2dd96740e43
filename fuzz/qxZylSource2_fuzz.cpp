// Builds a show source over an arbitrary project text and asks it everything playback asks: slide
// times over repetitions, the slide at a time, end actions and every slide's transition, with fixed
// and with random picks. Checks what must hold for every project: a slide found for a time holds
// that time, and no table entry's incoming transition outlasts its slide.

#include <cstdint>
#include <string>

#include "foundation/qxStream.h"
#include "fuzz/FuzzSupport.h"
#include "show/loading/qxZylSource2.h"

namespace {

using namespace orv;
using orv::fuzz::Check;

// Larger projects only repeat what smaller ones reach.
constexpr size_t kMaxInput = size_t(1) << 16;
// Slides asked about per input, so a run stays fast however many slides the project claims.
constexpr int32_t kMaxAskedSlides = 64;

}  // namespace

extern "C" void FuzzTargetSetUp() {
  AssertErrorProc = orv::fuzz::QuietAssert;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
  TRef<TIniFile> ini = New<TIniFile>();
  ini->LoadFromStream(stream.Get());
  TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
  TRef<TZylSource> source = New<TZylSource>(accessor.Get(), ini.Get(), false);

  Check(source->SlidesCount >= 0 && source->SlidesCount <= MaxSlidesCount);
  Check(int32_t(source->Slides.size()) == source->SlidesCount);
  const int32_t asked = source->SlidesCount < kMaxAskedSlides ? source->SlidesCount : kMaxAskedSlides;
  for (int32_t k = 0; k < asked; ++k) {
    const TSlideTimes& t = source->Slides[size_t(k)].Times;
    Check(t.EffectDuration <= t.EndTime - t.StartTime || t.EffectDuration == 0);
  }

  const double times[] = {-3e9, -1073741823, -1, 0, 0.5, 1, 999.5, 5000, 1e6, 1e9, 1e15, 1e300};
  for (double time : times) {
    const int32_t n = source->GetSlideIndex(time);
    Check(n >= -1);
    if (n >= 0) {
      TSlideTimes t;
      source->GetSlideTimesWithRep(n, t);
      Check(t.StartTime <= time && time <= t.EndTime);
    }
  }

  for (bool fixed : {true, false}) {
    source->FixedRandom = fixed;
    for (int32_t n = -2; n < asked + 2; ++n) {
      TSlideTimes t;
      source->GetSlideTimesWithRep(n, t);
      double loop = 0;
      source->IsSlideRepStop(n, loop);
      std::u16string name;
      source->IsItemRunAction(n, name);
      double time = 0;
      float smooth = 0;
      TRef<TZylEffect> effect = source->GetEffParams(n, time, smooth);
      if (effect) {
        Check(time != 0);
        Check(effect->Kind >= 1 && effect->Kind <= 12);
      }
    }
  }
  return 0;
}
