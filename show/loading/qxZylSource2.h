#pragma once
// The project data of one opened show as playback needs it: the options of [Main], the slide table of
// [Times] with each slide's identity, the arithmetic that maps an endless slide number onto the
// table, what happens at a slide's end, and the incoming transition of every slide, including the
// random picks of "default" and "defowntime".
//
// A source is filled completely when it is made and only read afterwards, except the random-pick
// state, which only the slide producer advances. Slide numbers, times and counts come from the show
// file: none of them sizes more than MaxSlidesCount entries, divides by zero or loops without end.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "show/loading/ZylEffManager.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylTypes2.h"
#include "storage/qxIni.h"

namespace orv {

// The most sections of one custom transition that are looked at; a bitset product beyond it is
// damaged and its further sections are not offered.
constexpr int32_t MaxLibrarySections = 4096;

struct TSlideInfo {
  TSlideTimes Times;
  std::u16string SlideId;
};
using TSlideInfoList = std::vector<TSlideInfo>;

class TZylSource : public TRefObject {
 public:
  // Builds the whole source. The source keeps a reference on the accessor and on the tree; with
  // ownsIni the creator's reference on the tree passes to the source, else the source adds its own.
  // A nil accessor or tree fails an assertion and gives a source of an empty show.
  TZylSource(TFileAccessor* accessor, TIniFile* ini, bool ownsIni);
  void Dispose() override;

  // The times of slide N over endless repetitions of the show; the answer is the repetition (-1 for
  // the time before the first slide). A show without slides answers -1 with zero times.
  int32_t GetSlideTimesWithRep(int32_t n, TSlideTimes& times);
  // The first slide number (over repetitions; -1 before the first slide) whose span, both ends
  // included, holds the time. -1 for a show without slides or without length, for a time that no
  // span holds and for a slide number beyond the 32-bit range.
  int32_t GetSlideIndex(double time);
  // Whether slide N holds the show at its end ("pause", "loop", or no action with a manual show);
  // loopTime gets the part of a looping slide after its incoming transition. False outside the
  // slides.
  bool IsSlideRepStop(int32_t n, double& loopTime);
  // Whether slide N runs a program when it ends; fileName gets its name. False outside the slides.
  bool IsItemRunAction(int32_t n, std::u16string& fileName);

  // The incoming transition of slide N with its length and edge softness; nil (Time 0) for a hard
  // cut. The length is the slide table's (the effect prop's time) before the slide's own clamp.
  // The caller owns the answer.
  TRef<TZylEffect> GetEffParams(int32_t n, double& time, float& smooth);
  // Builds the pool of "default" and "defowntime" from the show's own effect list.
  void ReadGlobalEff();
  // The record of one effect by its standard number; N < 0 gives no random pick.
  TRef<TZylEffect> ReadEffect(TEffectProp* prop, int32_t n);
  // A copy of one pool entry narrowed to one variant; nil for an empty pool.
  TRef<TZylEffect> GetRandomEffNum(int32_t n);

  // The transition length of slide N for the slide table.
  double GetEffectTime(int32_t n);

  TRef<TZYLEffectManager> EffectManager;
  TRef<TIniFile> Ini;
  TRef<TFileAccessor> Accessor;
  TIniSection* MainSection = nullptr;
  TIniSection* TimesSection = nullptr;
  TSlideInfoList Slides;
  int32_t SlidesCount = 0;
  TRepMode RepMode = rm_Repeat;
  double ShowLength = 0;
  // Random transitions are a function of the slide number; set by the engine after creation.
  bool FixedRandom = false;
  bool RandomParity = false;
  int32_t RandomCounter = 0;
  TFColor HiderColor{0, 0, 0};
  float UnsharpAmount = 0;
  int32_t MotionBlurFrames = 0;
  int32_t MotionBlurFade = 0;
  double DefaultEffectTime = 0;
  // The pool; the source holds one reference on each entry.
  std::vector<TRef<TZylEffect>> RandomEffects;
  std::vector<int32_t> RandomOrder;
  bool IsScreenSaver = false;
  bool PauseWhenInactive = true;

 private:
  void PreloadTimes();
  // Makes the section a slide's library transition will read, while the show opens on the main
  // thread, so that GetEffParams on the slide loader thread only reads the tree.
  void PrepareLibrarySections();
  // The value of a key in slide N's section; empty without the section or the key.
  std::u16string SlideValue(int32_t n, std::u16string_view key);
};

}  // namespace orv
