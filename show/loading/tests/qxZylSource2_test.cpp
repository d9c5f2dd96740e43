/*
 * Tests what a TZylSource works out from a project's ini tree: the slide table with its times, the
 * repeat mode, slide ids, options and the screen saver state. The tree is read while the source is
 * constructed, so anything that affects the reading, such as PROGRAMFILE or an output capture, has
 * to be set up before that. The later queries turn a time into a slide number, or a slide number
 * into times and actions. Calls count slides from 0, the project text from 1, and a number past
 * the last slide means a later repetition of the show.
 */
#include "show/loading/qxZylSource2.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "foundation/roDeroVidod.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

// The false leaves the caller's reference to the tree with the caller. The local accessor can go
// out of scope here because the source holds a reference of its own.
TRef<TZylSource> Source(TIniFile* ini) {
  TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
  return New<TZylSource>(accessor.Get(), ini, false);
}

// A slide section whose transition is a dissolve of the given length, with extra lines.
std::string Slide(int n, int effectMs, const std::string& extra = {}) {
  // The extra lines go before the object, so they become keys of the slide section; after the
  // object line they would belong to the transition.
  return "[Slide" + std::to_string(n) + "]\n" + extra +
         "object TheEffect:AnEffect\n  ref=dissolve\n  time=" + std::to_string(effectMs) + "\nend\n";
}

// The three-slide show: sync positions 5000, 9000 and 15000, every transition 1000 ms.
std::string ThreeSlides(const std::string& main = {}, const std::string& slide2 = {},
                        const std::string& slide3 = {}) {
  // The main lines have to come before [Times] to land in [Main], and each extra line needs its
  // own line break at the end.
  return "[Main]\n" + main +
         "[Times]\nopt_slidescount=3\nopt_synchpos1=5000\nopt_synchpos2=9000\nopt_synchpos3=15000\n" +
         Slide(1, 1000) + Slide(2, 1000, slide2) + Slide(3, 1000, slide3);
}

void ExpectTimes(const TSlideTimes& t, double start, double end, double effect, double next) {
  EXPECT_EQ(t.StartTime, start);
  EXPECT_EQ(t.EndTime, end);
  EXPECT_EQ(t.EffectDuration, effect);
  EXPECT_EQ(t.NextEffectDuration, next);
}

// PROGRAMFILE as a screen saver or a plain program, put back afterwards.
class ProgramFileAs {
 public:
  explicit ProgramFileAs(const std::u16string& path) : FSaved(PROGRAMFILE) { PROGRAMFILE = path; }
  // Runs even when a failed ASSERT leaves the test early, so later tests don't see a changed
  // program path.
  ~ProgramFileAs() { PROGRAMFILE = FSaved; }

 private:
  std::u16string FSaved;
};

TEST(ShowSource, SlideTableOverRepetitions) {
  TRef<TIniFile> ini = Project(ThreeSlides());
  TRef<TZylSource> source = Source(ini.Get());
  ASSERT_EQ(source->SlidesCount, 3);
  ASSERT_EQ(source->Slides.size(), 3u);
  // A slide starts at the sync position of the one before and ends at its own. The last value is
  // the length of the following slide's transition, which for the last slide of a repeating show
  // is the first slide's.
  ExpectTimes(source->Slides[0].Times, 0, 5000, 1000, 1000);
  ExpectTimes(source->Slides[1].Times, 5000, 9000, 1000, 1000);
  ExpectTimes(source->Slides[2].Times, 9000, 15000, 1000, 1000);
  EXPECT_EQ(source->ShowLength, 15000);
  EXPECT_EQ(source->RepMode, rm_Repeat);

  struct Case {
    int32_t n;
    TSlideTimes times;
    int32_t repetition;
  };
  // Slide 4 is slide 1 in repetition 1, so its times move by one show length: 15000 + 5000 =
  // 20000. Slide 8 is slide 2 in repetition 2: 30000 + 9000 = 39000. Slide -1 is a long span
  // without a transition of its own that ends at 0 and leads into the first slide's 1000 ms; -5
  // lies before that span.
  const Case cases[] = {
      {4, {20000, 24000, 1000, 1000}, 1},         {-1, {-1073741823, 0, 0, 1000}, -1},
      {-5, {-2147483647, -1073741823, 0, 0}, -1}, {2, {9000, 15000, 1000, 1000}, 0},
      {8, {39000, 45000, 1000, 1000}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    TSlideTimes t;
    EXPECT_EQ(source->GetSlideTimesWithRep(c.n, t), c.repetition);
    ExpectTimes(t, c.times.StartTime, c.times.EndTime, c.times.EffectDuration, c.times.NextEffectDuration);
  }

  // The start of a slide is excluded and its end included, so 5000 still belongs to slide 0 and 0
  // to no slide. 30001 is 1 ms into repetition 2, which is 2 * 3 + 0 = 6. 1.5e9 is exactly 100000
  // show lengths and so the last slide before that point, 299999. NaN and values far out of range
  // give -1.
  const std::pair<double, int32_t> indexes[] = {
      {0, -1},      {0.5, 0},        {5000, 0}, {15000, 2},  {15000.5, 3}, {30001, 6},        {-500, -1},
      {9000.25, 2}, {1.5e9, 299999}, {NAN, -1}, {1e300, -1}, {-1.5e9, -1}, {-1073741823, -1},
  };
  for (const auto& [time, index] : indexes) {
    SCOPED_TRACE(time);
    EXPECT_EQ(source->GetSlideIndex(time), index);
  }
}

TEST(ShowSource, RepeatModeAndClampedTransitions) {
  // The words match in any case, "close" is the word for leaving the program, and an unknown word
  // falls back to repeating.
  const std::pair<const char*, TRepMode> modes[] = {
      {"Stop", rm_Stop}, {"close", rm_Exit}, {"REPEAT", rm_Repeat}, {"sometimes", rm_Repeat}};
  for (const auto& [word, mode] : modes) {
    SCOPED_TRACE(word);
    TRef<TIniFile> ini = Project(ThreeSlides(std::string("opt_repeat=") + word + "\n"));
    TRef<TZylSource> source = Source(ini.Get());
    EXPECT_EQ(source->RepMode, mode);
    // Only a repeating show leads from its last slide into the first slide's transition.
    EXPECT_EQ(source->Slides[2].Times.NextEffectDuration, mode == rm_Repeat ? 1000 : 0);
    EXPECT_EQ(source->Slides[1].Times.NextEffectDuration, 1000);
  }

  // An 800 ms slide keeps its 1000 ms transition only as long as itself; the outgoing one is not cut.
  TRef<TIniFile> ini = Project("[Times]\nopt_slidescount=2\nopt_synchpos1=800\nopt_synchpos2=5000\n" +
                               Slide(1, 1000) + Slide(2, 1000));
  TRef<TZylSource> source = Source(ini.Get());
  ExpectTimes(source->Slides[0].Times, 0, 800, 800, 1000);
  ExpectTimes(source->Slides[1].Times, 800, 5000, 1000, 1000);
}

TEST(ShowSource, FallingSyncPositionIsReported) {
  // Has to exist before the source, since the message is printed during construction.
  test::TStdOutCapture output;
  TRef<TIniFile> ini =
      Project("[Times]\nopt_slidescount=3\nopt_synchpos1=5000\nopt_synchpos2=3000\nopt_synchpos3=8000\n" +
              Slide(1, 1000) + Slide(2, 1000) + Slide(3, 1000));
  TRef<TZylSource> source = Source(ini.Get());
  EXPECT_TRUE(output.Contains("Incorrect time"));
  // The slide runs backwards and its transition is clamped to that negative length.
  ExpectTimes(source->Slides[1].Times, 5000, 3000, -2000, 1000);
  // The length is the last sync position, not the largest or a sum of the slides.
  EXPECT_EQ(source->ShowLength, 8000);
  // 4000 lies in slide 0, which runs to 5000. 6000 lies in slide 2, which runs from 3000 to 8000.
  // 12000 is 4000 into the next repetition, so slide 0 again, numbered 3. The backwards slide 1
  // contains no time at all and is not the answer for any of them.
  EXPECT_EQ(source->GetSlideIndex(4000), 0);
  EXPECT_EQ(source->GetSlideIndex(6000), 2);
  EXPECT_EQ(source->GetSlideIndex(12000), 3);
}

TEST(ShowSource, ShowsWithoutSlidesOrLength) {
  const char* const projects[] = {
      "[Main]\n",
      "[Times]\nopt_slidescount=0\n",
      "[Times]\nopt_slidescount=-3\n",
      "[Times]\nopt_slidescount=x\nopt_synchpos1=5000\n",
      "[Times]\nopt_slidescount=2\n",  // slides without sync positions: length 0
  };
  for (const char* text : projects) {
    SCOPED_TRACE(text);
    test::TStdOutCapture output;
    TRef<TIniFile> ini = Project(text);
    TRef<TZylSource> source = Source(ini.Get());
    EXPECT_EQ(source->ShowLength, 0);
    // With a length of 0 no time can be reduced to a place within a repetition, so every query has
    // to stop at -1 before dividing.
    for (double time : {0.0, 1.0, 5000.0, 1e12, -2e9}) EXPECT_EQ(source->GetSlideIndex(time), -1);
    // Filled with other values first, so the zeros below prove that the call wrote them.
    TSlideTimes t{1, 2, 3, 4};
    const int32_t repetition = source->GetSlideTimesWithRep(5, t);
    EXPECT_EQ(t.StartTime, 0);
    EXPECT_EQ(t.EndTime, 0);
    // The project with two slides and no sync positions has slides to look up, so only its start
    // and end are checked. The stricter answers below hold for a show with no slides.
    if (source->SlidesCount == 0) {
      EXPECT_EQ(repetition, -1);
      for (int32_t n : {-1, 0, -7}) {
        TSlideTimes u{1, 2, 3, 4};
        EXPECT_EQ(source->GetSlideTimesWithRep(n, u), -1);
        ExpectTimes(u, 0, 0, 0, 0);
      }
      double time = 7;
      float smooth = 2;
      // There is no slide to wrap the number onto, so the answer is no effect rather than a
      // division by zero.
      EXPECT_EQ(source->GetEffParams(0, time, smooth), nullptr);
      double loop = 5;
      EXPECT_FALSE(source->IsSlideRepStop(0, loop));
      EXPECT_EQ(loop, 0);
    }
  }
}

TEST(ShowSource, DamagedSlideCountIsBounded) {
  test::TStdOutCapture output;
  TRef<TIniFile> ini = Project("[Times]\nopt_slidescount=2000000000\nopt_synchpos1=10\n");
  TRef<TZylSource> source = Source(ini.Get());
  // The count is cut before the table is sized, so a damaged project can't ask for two billion
  // slides.
  EXPECT_EQ(source->SlidesCount, MaxSlidesCount);
  EXPECT_EQ(source->Slides.size(), size_t(MaxSlidesCount));
  EXPECT_TRUE(output.Contains("Slide count beyond the limit"));
}

TEST(ShowSource, EndActions) {
  const std::string manual = "opt_manualshow=1\n";
  struct Case {
    std::string main;
    std::string slide2;
    bool stops;
    double loopTime;
  };
  // The slide's own word decides first: Loop, timer and PAUSE, in any case, win over
  // opt_manualshow. Without a known word a manual show stops at the slide and an automatic one
  // goes on. Only Loop gives a loop time: the slide lasts 9000 - 5000 = 4000 ms, and without 1000
  // ms of transition 3000 are left.
  const Case cases[] = {
      {"", "Pers_EndAction=Loop\n", true, 3000},
      {manual, "Pers_EndAction=timer\n", false, 0},
      {"", "Pers_EndAction=PAUSE\n", true, 0},
      {manual, "", true, 0},
      {"", "", false, 0},
      {manual, "Pers_EndAction=whenever\n", true, 0},
      {"opt_manualshow=yes\n", "Pers_EndAction=\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main + c.slide2);
    TRef<TIniFile> ini = Project(ThreeSlides(c.main, c.slide2));
    TRef<TZylSource> source = Source(ini.Get());
    double loop = -1;
    EXPECT_EQ(source->IsSlideRepStop(1, loop), c.stops);
    EXPECT_EQ(loop, c.loopTime);
  }

  TRef<TIniFile> ini = Project(ThreeSlides("", "Pers_RunApp=1\n", "Pers_RunApp=1\nRunAppFN=tools/run.sh\n"));
  TRef<TZylSource> source = Source(ini.Get());
  std::u16string name = u"kept";
  EXPECT_FALSE(source->IsItemRunAction(0, name));
  EXPECT_EQ(name, u"kept");
  // Slide 1 asks for a program but names none, so the answer is false and the name comes back
  // empty. Slide 0 doesn't ask, and the caller's name stays untouched.
  EXPECT_FALSE(source->IsItemRunAction(1, name));
  EXPECT_EQ(name, u"");
  EXPECT_TRUE(source->IsItemRunAction(2, name));
  EXPECT_EQ(name, u"tools/run.sh");
  // Outside the slides nothing is read.
  name = u"kept";
  double loop = 9;
  EXPECT_FALSE(source->IsItemRunAction(3, name));
  EXPECT_FALSE(source->IsItemRunAction(-1, name));
  EXPECT_FALSE(source->IsSlideRepStop(3, loop));
  EXPECT_FALSE(source->IsSlideRepStop(-2, loop));
  EXPECT_EQ(name, u"kept");
  // The two queries treat a slide number out of range differently: IsItemRunAction leaves the name
  // alone, while IsSlideRepStop sets the loop time to 0.
  EXPECT_EQ(loop, 0);
}

TEST(ShowSource, SlideIdentities) {
  TRef<TIniFile> ini = Project(
      "[Times]\nopt_slidescount=5\nopt_synchpos1=1\nopt_synchpos2=2\nopt_synchpos3=3\nopt_synchpos4=4\n"
      "opt_synchpos5=5\n"
      "[Slide1]\nslideid=Intro\nPicture=photos/Beach.jpg\n"
      "[Slide2]\nPicture=photos/Beach.jpg\n"
      "[Slide3]\nPicture=C:\\pics\\Sun.set.png\n"
      "[Slide4]\nobject Container:Root\n  object Pic:Image\n  ImageIndex=1\n  ImageName=pics/Sea.jpg\n  "
      "end\nend\n");
  TRef<TZylSource> source = Source(ini.Get());
  // An explicit slideid wins over the picture. Otherwise the file name of Picture is used without
  // its folder, with either kind of slash, and without its last extension only, so Sun.set.png
  // gives Sun.set. Without a Picture line the name comes from the image object, and a slide that
  // has nothing gets an empty id.
  const char16_t* const ids[] = {u"Intro", u"Beach", u"Sun.set", u"Sea", u""};
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(source->Slides[k].SlideId, ids[k]) << k;
}

TEST(ShowSource, OptionsOfMain) {
  TRef<TIniFile> ini = Project(
      "[Main]\nopt_pausewheninactive=0\nopt_scr_hidercolor=65535\nopt_scr_unsharpamount=0.75\n"
      "opt_motion_blur_frames=4\nopt_motion_blur_fade=30\n");
  TRef<TZylSource> source = Source(ini.Get());
  EXPECT_FALSE(source->PauseWhenInactive);
  // 65535 is 255 + 255 * 256, so the two low bytes are full and the third is 0. That third byte
  // comes first in TFColor.
  EXPECT_EQ(source->HiderColor, (TFColor{0, 255, 255}));
  EXPECT_FLOAT_EQ(source->UnsharpAmount, 0.75f);
  EXPECT_EQ(source->MotionBlurFrames, 4);
  EXPECT_EQ(source->MotionBlurFade, 30);

  // A colour that is not a number falls back to black, like a missing one.
  TRef<TIniFile> plain = Project("[Main]\nopt_scr_hidercolor=red\n");
  TRef<TZylSource> defaults = Source(plain.Get());
  EXPECT_TRUE(defaults->PauseWhenInactive);
  EXPECT_EQ(defaults->HiderColor, (TFColor{0, 0, 0}));
  EXPECT_EQ(defaults->UnsharpAmount, 0);
  EXPECT_FALSE(defaults->FixedRandom);
}

TEST(ShowSource, ScreenSaverModeIsWrittenIntoTheTree) {
  {
    ProgramFileAs program(u"/opt/orvandel/Show.SCR");
    TRef<TIniFile> ini = Project("[Main]\nopt_repeat=stop\nopt_fcp=1\n");
    TRef<TZylSource> source = Source(ini.Get());
    EXPECT_TRUE(source->IsScreenSaver);
    // The screen saver mode overrides the project: opt_repeat=stop becomes repeat and opt_fcp=1
    // becomes 0. The extension counts in any case. The new values go into the tree itself, so
    // later readers of the same tree see them too.
    EXPECT_EQ(source->RepMode, rm_Repeat);
    EXPECT_EQ(ini->ReadString(u"Main", u"opt_ssaver", u""), u"1");
    EXPECT_EQ(ini->ReadString(u"Main", u"opt_fcp", u""), u"0");
    EXPECT_EQ(ini->ReadString(u"Main", u"opt_hidecursor", u""), u"1");
    EXPECT_EQ(ini->ReadString(u"Main", u"opt_scr_full", u""), u"1");
    EXPECT_EQ(ini->ReadString(u"Main", u"opt_repeat", u""), u"repeat");
  }
  {
    // Here .scr ends a folder name and not the program's file name, so this is no screen saver.
    ProgramFileAs program(u"/opt/orvandel.scr/player");
    TRef<TIniFile> ini = Project("[Main]\nopt_repeat=stop\nopt_ssaver=1\n");
    TRef<TZylSource> source = Source(ini.Get());
    EXPECT_FALSE(source->IsScreenSaver);
    EXPECT_EQ(source->RepMode, rm_Stop);
    // The stale 1 from the project is overwritten, but nothing else is: opt_hidecursor is not even
    // added, and opt_repeat keeps its word.
    EXPECT_EQ(ini->ReadString(u"Main", u"opt_ssaver", u""), u"0");
    EXPECT_EQ(ini->ReadString(u"Main", u"opt_hidecursor", u"none"), u"none");
    EXPECT_EQ(ini->ReadString(u"Main", u"opt_repeat", u""), u"stop");
  }
  {
    // Without [Main] nothing is written.
    ProgramFileAs program(u"/opt/orvandel/show.scr");
    TRef<TIniFile> ini = Project("[Times]\nopt_slidescount=0\n");
    TRef<TZylSource> source = Source(ini.Get());
    EXPECT_EQ(ini->ReadString(u"Main", u"opt_ssaver", u"none"), u"none");
  }
}

TEST(ShowSource, HoldsItsOwnReferences) {
  TRef<TIniFile> ini = Project(ThreeSlides());
  TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
  // Counts are compared with these starting values, since the source is only expected to add one
  // reference to each object and give it back.
  const int32_t iniRefs = ini->RefCount();
  const int32_t accessorRefs = accessor->RefCount();
  TRef<TZylSource> borrowed = New<TZylSource>(accessor.Get(), ini.Get(), false);
  EXPECT_EQ(borrowed->Ini.Get(), ini.Get());
  EXPECT_EQ(borrowed->Accessor.Get(), accessor.Get());
  EXPECT_EQ(ini->RefCount(), iniRefs + 1);
  EXPECT_EQ(accessor->RefCount(), accessorRefs + 1);
  borrowed = nullptr;
  EXPECT_EQ(ini->RefCount(), iniRefs);
  EXPECT_EQ(accessor->RefCount(), accessorRefs);

  // An owned tree: the creator's reference passes to the source.
  TRef<TIniFile> handed = Project(ThreeSlides());
  // Detach gives up the reference without releasing it, and the true below makes the source take
  // it over. The count therefore stays at 1, and raw is valid only as long as owner lives.
  TIniFile* raw = handed.Detach();
  TRef<TZylSource> owner = New<TZylSource>(accessor.Get(), raw, true);
  EXPECT_EQ(raw->RefCount(), 1);
  EXPECT_EQ(owner->SlidesCount, 3);
}

TEST(ShowSource, NilTreeGivesAnEmptyShow) {
  test::TStdOutCapture output;
  TRef<TZylSource> source = New<TZylSource>(nullptr, nullptr, false);
  // The missing tree is reported on standard output, but construction goes on and leaves a show
  // that answers every query below as an empty one.
  EXPECT_TRUE(output.Contains("Assertion"));
  EXPECT_EQ(source->SlidesCount, 0);
  EXPECT_EQ(source->MainSection, nullptr);
  EXPECT_EQ(source->GetSlideIndex(100), -1);
  std::u16string name;
  EXPECT_FALSE(source->IsItemRunAction(0, name));
}

}  // namespace
}  // namespace orv
