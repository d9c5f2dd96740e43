#pragma once
// Small value types the show source hands to playback: the four times of a slide, what follows the
// last slide, one slide transition and the transition attached to one prepared slide.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "storage/qxIni.h"

namespace orv {

// Milliseconds of show time.
struct TSlideTimes {
  double StartTime = 0;           // the incoming transition begins
  double EndTime = 0;             // the outgoing transition begins
  double EffectDuration = 0;      // length of the incoming transition
  double NextEffectDuration = 0;  // length of the outgoing transition

  // The slide stops being visible.
  double FullEndTime() const { return EndTime + NextEffectDuration; }
  // The incoming transition is over.
  double EffectEndTime() const { return StartTime + EffectDuration; }
};

inline void IncTime(double& t, double delta) {
  t += delta;
}

enum TRepMode : uint8_t { rm_Repeat = 0, rm_Exit = 1, rm_Stop = 2 };

// The most slides a show may have.
constexpr int32_t MaxSlidesCount = 100000;

// The slide count of a show: [Times] "opt_slidescount" (times may be nil) taken into 0 ..
// MaxSlidesCount. A missing or negative count is 0; a larger one is MaxSlidesCount, and capped then
// says so. Every part that reads the count reads it here, so the slide table, the slide order, the
// music layout, the key that goes to the end and the effects all see the same slides, and a
// damaged count never sizes a huge table or a walk over slides that are not there.
int32_t ReadSlidesCount(TIniList* times, bool* capped = nullptr);

// The kinds of a slide transition: the built-in families and the library transitions.
enum : int32_t {
  KindDissolve = 1,
  KindHourhand = 2,
  KindShapes = 3,
  KindGates = 4,
  KindPage = 5,
  KindMosaic = 6,
  KindPush = 7,
  KindSlide = 8,
  KindCurling = 9,
  KindFlip = 10,
  KindSwap = 11,
  KindLibrary = 12,
};

// One slide transition; Kind 1 .. 11 are the built-in families, 12 a library transition described by
// Section.
class TZylEffect : public TRefObject {
 public:
  explicit TZylEffect(int32_t kind);
  void Dispose() override;
  // Values below 0.1 become 0.001.
  void SetSmooth(double value);

  double Smooth = 0.001;
  int32_t Kind;
  int32_t VariantCount = 0;
  std::vector<int32_t> IntParams;
  std::vector<float> FloatParams;
  std::vector<bool> Flags;
  TRef<TIniList> Section;
};

// The transition of one prepared slide; nil Effect is a hard cut.
class TZylFilter : public TRefObject {
 public:
  void Dispose() override;

  TRef<TZylEffect> Effect;
  double Time = 0;  // milliseconds: the transition's length
  float Smooth = 0;
  double Phase = 0;             // milliseconds into the transition, set by playback every frame
  TRef<TRefObject> DrawFilter;  // built by the drawing side on first use
};

}  // namespace orv
