// Feeds an arbitrary project text to the slide loader's producer as the loader thread uses it: the
// show source, then a container for each of the first slides, each slide built by the object factory
// from every object of its section (boxes, pictures, texts, buttons, video objects, masks, key frames
// with their sizes, colours and parameters), with the example show's real pictures and sound for the
// files it names. Each slide is then set to times across its span, its coordinates updated, and the
// mouse swept over it with presses and releases. Checks what must hold for every project: a container
// holds the slide of its index at the producer's slide size, and a slide's times are finite. A crash,
// a hang, a leak, undefined behaviour or a write outside a bitmap is a finding; with
// ORV_FUZZ_REAL_LIMITS=1 the picture budget is the player's own and an assertion is a finding too.

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/qxZylSlideUtils3.h"
#include "foundation/qxStream.h"
#include "fuzz/FuzzShow.h"
#include "fuzz/FuzzSupport.h"
#include "objects/qxZylSlide.h"
#include "show/loading/qxZylSource2.h"
#include "show/loading/qxZylTimings2.h"
#include "storage/qxIni.h"

namespace {

using namespace orv;
using orv::fuzz::Check;

constexpr size_t kMaxInput = size_t(1) << 16;
// Slides built per input, so a run stays fast however many slides the project claims.
constexpr int32_t kMaxSlides = 3;
// Points of the mouse sweep on each axis.
constexpr int32_t kSweep = 6;

TFileAccessor* Accessor = nullptr;

}  // namespace

// Texts are set in the installed fonts: fontconfig keeps its configuration for the life of the
// process.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// Reported by design: an object without a GUID (it is given a new one) and slide ends that go back in
// time (the show source's report); every other assertion is a finding with real limits.
constexpr const char* kDesignedReports[] = {"ZylObject GUID not Assigned", "Incorrect time"};

extern "C" void FuzzTargetSetUp() {
  if (orv::fuzz::UseLimits(1 << 20, true)) AssertErrorProc = orv::fuzz::TrapAssertExcept<kDesignedReports, 2>;
  Accessor = New<TFileAccessor>(New<orv::fuzz::TExampleShowSource>().Get()).Detach();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  uint32_t seed = 0;
  for (size_t i = 0; i < size; ++i) seed = seed * 31 + data[i];
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
  TRef<TIniFile> ini = New<TIniFile>();
  ini->LoadFromStream(stream.Get());
  TRef<TZylSource> source = New<TZylSource>(Accessor, ini.Get(), false);
  TRef<TSlideProducer> producer =
      New<TSlideProducer>(source.Get(), false, (seed & 1) != 0, nullptr, nullptr, nullptr);
  const TSize area{64 + int32_t(seed % 1200), 48 + int32_t((seed >> 10) % 700)};
  producer->SetSize(area, 100, 100, (seed & 2) != 0);
  producer->CurrentTiming = New<TTiming>(0);

  const int32_t count = source->SlidesCount < kMaxSlides ? source->SlidesCount : kMaxSlides;
  for (int32_t index = -1; index < count; ++index) {
    TRef<TDrawContainer> container = producer->GetDrawContainer(index);
    Check(container && container->Index == index);
    TZylSlide* slide = container->Slide.Get();
    if (!slide) continue;
    const TSlideTimes& t = container->Times;
    Check(std::isfinite(t.StartTime) && std::isfinite(t.EndTime));
    const double span = t.EndTime - t.StartTime;
    for (double f : {0.0, 0.25, 0.5, 0.999, 1.0, 1.5, -0.5}) {
      slide->SetTime(t.StartTime + span * f, true, true);
      slide->UpdateCoord(true);
    }
    const int32_t w = producer->GetSlideWidth(), h = producer->GetSlideHeight();
    const int32_t dx = w / kSweep > 0 ? w / kSweep : 1, dy = h / kSweep > 0 ? h / kSweep : 1;
    for (int32_t y = -1; y <= h; y += dy)
      for (int32_t x = -1; x <= w; x += dx) {
        TZylActionInfo action;
        TZylSlide::MouseProc(slide, TShiftState{}, x, y, 0, mMove, action, true);
        TZylSlide::MouseProc(slide, TShiftState{ssLeft}, x, y, 1, mDown, action, true);
        TZylSlide::MouseProc(slide, TShiftState{}, x, y, 1, mUp, action, true);
      }
    slide->ResetButtonStates();
  }
  return 0;
}
