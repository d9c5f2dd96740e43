#include "show/loading/qxZylSource2.h"

#include <cmath>
#include <limits>

#include "foundation/qxStringUtils.h"
#include "foundation/roDeroVidod.h"
#include "show/loading/qxZylSlideRandom.h"
#include "show/loading/qxZylUtils.h"
#include "storage/qxVirtFileResSys.h"

namespace orv {

namespace {

// The fixed spans before the first slide: the time before the show and everything earlier.
constexpr double BeforeShowStart = -1073741823;
constexpr double FarPastStart = -2147483647;

TIniItem* ItemOf(TIniList* list, std::u16string_view key) {
  return list ? list->FindIdent(key) : nullptr;
}

std::u16string ValueOf(TIniList* list, std::u16string_view key) {
  TIniItem* item = ItemOf(list, key);
  return item ? item->GetValue() : std::u16string();
}

// A time moved into a later repetition, exactly as GetSlideTimesWithRep moves it.
double Shifted(double t, int64_t repetition, double showLength) {
  const double shift = double(repetition) * showLength;
  if (shift > 0) IncTime(t, shift);
  return t;
}

}  // namespace

TZylSource::TZylSource(TFileAccessor* accessor, TIniFile* ini, bool ownsIni)
    : Ini(TRef<TIniFile>::Hold(ini, ownsIni)), Accessor(accessor) {
  ORV_ASSERT(accessor && ini, "");
  if (Ini) {
    MainSection = Ini->FindSection(u"Main");
    TimesSection = Ini->FindSection(u"Times");
    EffectManager = New<TZYLEffectManager>(New<TIniEffectManagerData>(Ini.Get()));
  } else {
    EffectManager = New<TZYLEffectManager>(nullptr);
  }

  IsScreenSaver = CheckFileExt(PROGRAMFILE, u".scr");
  // Written into the tree, so every later reader of these keys sees the mode the program runs in.
  if (MainSection) {
    if (IsScreenSaver) {
      MainSection->SetString(u"opt_ssaver", u"1");
      MainSection->SetString(u"opt_fcp", u"0");
      MainSection->SetString(u"opt_hidecursor", u"1");
      MainSection->SetString(u"opt_scr_full", u"1");
      MainSection->SetString(u"opt_repeat", u"repeat");
    } else {
      MainSection->SetString(u"opt_ssaver", u"0");
    }
  }

  if (TIniItem* item = ItemOf(MainSection, u"opt_pausewheninactive")) PauseWhenInactive = item->ToBool(true);
  if (TIniItem* item = ItemOf(MainSection, u"opt_repeat"))
    RepMode = TRepMode(item->Select({u"repeat", u"close", u"stop"}, true, 0));
  bool capped = false;
  SlidesCount = ReadSlidesCount(TimesSection, &capped);
  // Said once, when the show opens; the other readers take the same capped count silently.
  if (capped) ORV_ASSERT_FAIL("Slide count beyond the limit");
  if (TIniItem* item = ItemOf(MainSection, u"opt_scr_hidercolor")) HiderColor = IntToFColor(item->ToInt(0));
  if (TIniItem* item = ItemOf(MainSection, u"opt_scr_unsharpamount")) UnsharpAmount = float(item->ToFloat(0));
  if (TIniItem* item = ItemOf(MainSection, u"opt_motion_blur_frames")) MotionBlurFrames = item->ToInt(0);
  if (TIniItem* item = ItemOf(MainSection, u"opt_motion_blur_fade")) MotionBlurFade = item->ToInt(0);

  Slides.resize(size_t(SlidesCount));
  ReadGlobalEff();
  PreloadTimes();
  PrepareLibrarySections();
}

void TZylSource::Dispose() {
  RandomEffects.clear();
  RandomOrder.clear();
  // The manager reads the tree through a borrowed pointer: it goes first.
  EffectManager = nullptr;
  MainSection = nullptr;
  TimesSection = nullptr;
  Ini = nullptr;
  Accessor = nullptr;
  TRefObject::Dispose();
}

double TZylSource::GetEffectTime(int32_t n) {
  if (RepMode != rm_Repeat && n >= SlidesCount) return 0;
  if (SlidesCount < 1) {
    ORV_ASSERT_FAIL("");
    return 0;
  }
  int32_t slide = n % SlidesCount;
  if (slide < 0) slide += SlidesCount;
  return double(EffectManager->GetEffectTimeEx(0, slide));
}

void TZylSource::PreloadTimes() {
  ShowLength = 0;
  double previous = 0;
  for (int32_t k = 0; k < SlidesCount; ++k) {
    TIniItem* item = ItemOf(TimesSection, u"opt_synchpos" + IntToStr(k + 1));
    const double end = item ? double(item->ToInt(0)) : 0;
    ORV_ASSERT(end >= previous, "Incorrect time");

    TSlideTimes& times = Slides[size_t(k)].Times;
    times.EffectDuration = GetEffectTime(k);
    times.NextEffectDuration = GetEffectTime(k + 1);
    times.StartTime = previous;
    times.EndTime = end;
    if (times.EndTime - times.StartTime < times.EffectDuration)
      times.EffectDuration = times.EndTime - times.StartTime;
    ShowLength = times.EndTime;

    std::u16string& slideId = Slides[size_t(k)].SlideId;
    slideId.clear();
    if (TIniSection* section = Ini ? GetSlideSection(Ini.Get(), k) : nullptr) {
      slideId = ValueOf(section, u"slideid");
      if (slideId.empty()) {
        std::u16string picture = ValueOf(section, u"Picture");
        if (picture.empty()) picture = GetFnOfObjectWithMinIndex(section, nullptr);
        slideId = ChangeFileExt(ExtractFileNameEx_(picture), u"");
      }
    }
    previous = end;
  }
}

int32_t TZylSource::GetSlideTimesWithRep(int32_t n, TSlideTimes& times) {
  if (SlidesCount < 1) {
    times = TSlideTimes{};
    return -1;
  }
  if (n == -1) {
    times = TSlideTimes{BeforeShowStart, 0, 0, Slides[0].Times.EffectDuration};
    return -1;
  }
  if (n < -1) {
    times = TSlideTimes{FarPastStart, BeforeShowStart, 0, 0};
    return -1;
  }
  if (n < SlidesCount) {
    times = Slides[size_t(n)].Times;
    return 0;
  }
  const int32_t repetition = n / SlidesCount;
  times = Slides[size_t(n - repetition * SlidesCount)].Times;
  times.StartTime = Shifted(times.StartTime, repetition, ShowLength);
  times.EndTime = Shifted(times.EndTime, repetition, ShowLength);
  return repetition;
}

int32_t TZylSource::GetSlideIndex(double time) {
  // The answer is the first N of -1, 0, 1, ... whose span holds the time. Walking N would take time
  // in proportion to the time asked for (and never end for a time no span holds), so each slide's
  // first repetition that holds the time is computed and the smallest N among them taken.
  if (std::isnan(time)) return -1;
  if (time >= BeforeShowStart && time <= 0) return -1;
  if (SlidesCount < 1 || !(ShowLength > 0)) return -1;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (int32_t k = 0; k < SlidesCount; ++k) {
    const TSlideTimes& t = Slides[size_t(k)].Times;
    if (t.StartTime > t.EndTime) continue;  // a span that runs backwards holds no time
    double first = std::ceil((time - t.EndTime) / ShowLength);
    if (!(first >= 0)) first = 0;
    if (first > double(std::numeric_limits<int32_t>::max())) continue;
    int64_t r = int64_t(first);
    // The division may be off by one against the additions GetSlideTimesWithRep makes.
    for (int32_t step = 0; step < 4 && r > 0 && Shifted(t.EndTime, r - 1, ShowLength) >= time; ++step) --r;
    for (int32_t step = 0; step < 4 && Shifted(t.EndTime, r, ShowLength) < time; ++step) ++r;
    if (Shifted(t.EndTime, r, ShowLength) < time || Shifted(t.StartTime, r, ShowLength) > time) continue;
    const int64_t n = r * SlidesCount + k;
    if (n < best) best = n;
  }
  if (best > std::numeric_limits<int32_t>::max()) return -1;
  return int32_t(best);
}

std::u16string TZylSource::SlideValue(int32_t n, std::u16string_view key) {
  if (!Ini) return {};
  return ValueOf(GetSlideSection(Ini.Get(), n), key);
}

bool TZylSource::IsSlideRepStop(int32_t n, double& loopTime) {
  loopTime = 0;
  if (n < 0 || n >= SlidesCount) return false;
  TIniItem* action = Ini ? ItemOf(GetSlideSection(Ini.Get(), n), u"Pers_EndAction") : nullptr;
  int32_t a = action ? action->Select({u"timer", u"pause", u"loop", u""}, true, 3) : 3;
  if (a == 3) a = ValueOf(MainSection, u"opt_manualshow") == u"1" ? 1 : -1;
  if (a == 2) {
    const TSlideTimes& t = Slides[size_t(n)].Times;
    loopTime = t.EndTime - t.StartTime - t.EffectDuration;
  }
  return a == 1 || a == 2;
}

bool TZylSource::IsItemRunAction(int32_t n, std::u16string& fileName) {
  if (n < 0 || n >= SlidesCount) return false;
  if (SlideValue(n, u"Pers_RunApp") != u"1") return false;
  fileName = SlideValue(n, u"RunAppFN");
  return !fileName.empty();
}

}  // namespace orv
