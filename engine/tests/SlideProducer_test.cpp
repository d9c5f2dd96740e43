// The slide producer's arithmetic: slide sizes and viewports in drawing areas, times of indexes
// over repeats, and the visible interval walked along the show time, on shows made from project
// text.

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/qxZylSlideUtils3.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Two slides of 5000 ms each (show length 10000) with 1000 ms transitions, and Main keys.
std::string TwoSlides(const std::string& main = {}, int effectMs = 1000) {
  // Section numbers in the text count from 1 while Source->Slides counts from 0, so [Slide2] is
  // Slides[1] in the tests.
  auto slide = [&](int n) {
    return "[Slide" + std::to_string(n) +
           "]\nobject TheEffect:AnEffect\n  ref=dissolve\n  time=" + std::to_string(effectMs) + "\nend\n";
  };
  // The synch positions are cumulative end times, not lengths: 5000 and 10000 give two slides of
  // 5000 ms. Keys passed in main must each end with a newline, or the [Times] header would run on
  // into the last key's line.
  return "[Main]\n" + main + "[Times]\nopt_slidescount=2\nopt_synchpos1=5000\nopt_synchpos2=10000\n" +
         slide(1) + slide(2);
}

// Builds the chain from project text to ini, source and producer. The members are declared in that
// order, so on destruction the producer's reference is released first, then the source's, then the
// ini's.
struct TProducerFixture {
  explicit TProducerFixture(const std::string& text) {
    Ini = test::LoadIniText(text);
    TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
    Source = New<TZylSource>(accessor.Get(), Ini.Get(), false);
    Producer = New<TSlideProducer>(Source.Get(), false, false, nullptr, nullptr, nullptr);
  }
  TRef<TIniFile> Ini;
  TRef<TZylSource> Source;
  TRef<TSlideProducer> Producer;
};

// Exact comparison of doubles works here because the expected times are whole milliseconds, which
// a double holds without rounding.
void ExpectTimes(const TSlideTimes& t, double start, double end, double effect, double next) {
  EXPECT_EQ(t.StartTime, start);
  EXPECT_EQ(t.EndTime, end);
  EXPECT_EQ(t.EffectDuration, effect);
  EXPECT_EQ(t.NextEffectDuration, next);
}

// An index is repeat * SlidesCount + slide. With two slides, 5 = 2 * 2 + 1, so slide 1's
// 5000..10000 moves by 2 * 10000 to 25000..30000.
TEST(SlideTimeLine, IndexesCountThroughRepeats) {
  TProducerFixture f(TwoSlides());
  ASSERT_EQ(f.Source->SlidesCount, 2);
  ASSERT_EQ(f.Source->ShowLength, 10000);
  const TSlideTimes slide1 = f.Source->Slides[1].Times;
  // Index 5 is slide 1 of repeat 2: shifted by two show lengths, transition lengths kept.
  ExpectTimes(f.Producer->GetTimesWithOffs(5), slide1.StartTime + 20000, slide1.EndTime + 20000,
              slide1.EffectDuration, slide1.NextEffectDuration);
  EXPECT_EQ(f.Producer->GetTimesWithOffs(5).StartTime, 25000);
  EXPECT_EQ(f.Producer->GetTimesWithOffs(5).EndTime, 30000);
  // Index -1 is the blank slide before the show. It ends at 0, where slide 0 starts, and its next
  // effect is slide 0's own transition, which keeps it visible while slide 0 fades in.
  ExpectTimes(f.Producer->GetTimesWithOffs(-1), -1073741823, 0, 0, f.Source->Slides[0].Times.EffectDuration);
  // Indexes below -1 share one interval that ends where the blank slide's begins, with no
  // transitions. -2 and -7 therefore give equal times instead of reaching further back.
  ExpectTimes(f.Producer->GetTimesWithOffs(-2), -2147483647, -1073741823, 0, 0);
  ExpectTimes(f.Producer->GetTimesWithOffs(-7), -2147483647, -1073741823, 0, 0);
}

// One producer serves all cases in turn, so the table also tests the moves between times: forward
// over two repeats, back to repeat 0, then to before the show. An interval kept from an earlier
// call must not leak into a later one.
TEST(SlideTimeLine, VisibleIntervalFollowsTheTime) {
  TProducerFixture f(TwoSlides());
  // Without a transition on slide 0 the first case would have no overlap with the blank slide to
  // find, so the test stops here if the effect was not read from the text.
  ASSERT_GT(f.Source->Slides[0].Times.EffectDuration, 0);
  const TSlideTimes t0 = f.Producer->GetTimesWithOffs(0);
  const TSlideTimes t1 = f.Producer->GetTimesWithOffs(1);
  struct TCase {
    double Time;
    int32_t First, Last;
  };
  // Times are taken relative to the slides' own start and effect end. The repeat case is 10000 +
  // 20000 + 1 = 30001, one millisecond into repeat 3, whose slide 0 has index 3 * 2 + 0 = 6; slide
  // 5 is still under it.
  const TCase cases[] = {
      {0, -1, 0},                       // slide 0 fades in over the blank slide
      {t0.EffectEndTime() + 1, 0, 0},   // slide 0 alone
      {t1.StartTime + 1, 0, 1},         // the transition into slide 1
      {t1.EffectEndTime() + 1, 1, 1},   // slide 1 alone
      {t1.EndTime + 20000 + 1, 5, 6},   // repeat 2: slide 1 into slide 0 of repeat 3
      {t0.EffectEndTime() + 10, 0, 0},  // and back
      {-5000, -1, -1},                  // before the show
  };
  for (const TCase& c : cases) {
    int32_t first = 0, last = 0;
    f.Producer->GetVisibleInterval(c.Time, first, last);
    EXPECT_EQ(first, c.First) << c.Time;
    EXPECT_EQ(last, c.Last) << c.Time;
  }
}

// Covers both a slide count of 0 and a project with no [Times] section at all. Neither has a slide
// to advance to, so even a very late time stays at -1.
TEST(SlideTimeLine, ShowWithoutSlidesStaysOnTheBlankSlide) {
  for (const char* text : {"[Main]\n[Times]\nopt_slidescount=0\n", "[Main]\n"}) {
    TProducerFixture f(text);
    int32_t first = 0, last = 0;
    for (double t : {0.0, 5000.0, 1e9}) {
      f.Producer->GetVisibleInterval(t, first, last);
      EXPECT_EQ(first, -1) << text << t;
      EXPECT_EQ(last, -1) << text << t;
    }
    // The last value is 0, unlike in a show with slides, because there is no slide 0 whose
    // transition could follow the blank slide.
    ExpectTimes(f.Producer->GetTimesWithOffs(-1), -1073741823, 0, 0, 0);
  }
}

// Fitting uses the smaller of the two area/design ratios, overdrive the larger. The result is
// centred in the area, so an overdriven slide gets edges outside it.
TEST(SlideSize, FitAndOverdriveInAnArea) {
  struct TCase {
    const char* Main;
    TSize Area;
    bool Overdrive;
    // The whole scaled slide, which with overdrive may be larger than the area.
    TSize Slide;
    TRect Viewport;  // GetViewportEx of the area
    // The viewport cut to the area: 0, -180, 1920, 1260 becomes 0, 0, 1920, 1080.
    TRect Clipped;   // GetViewportRect
  };
  // For 1440 x 1080 in 1920 x 1080 the ratios are 1.333 and 1. Fitting takes 1 and leaves (1920 -
  // 1440) / 2 = 240 on each side. Overdrive takes 1.333, giving 1920 x 1440 with a top of (1080 -
  // 1440) / 2 = -180. In the square area the height is 1000 * 1080 / 1920 = 562.5, taken as 562,
  // and the top is (1000 - 562) / 2 = 219.
  const TCase cases[] = {
      {"opt_scr_width=1440\nopt_scr_height=1080\n",
       {1920, 1080},
       false,
       {1440, 1080},
       {240, 0, 1680, 1080},
       {240, 0, 1680, 1080}},
      {"opt_scr_width=1440\nopt_scr_height=1080\n",
       {1920, 1080},
       true,
       {1920, 1440},
       {0, -180, 1920, 1260},
       {0, 0, 1920, 1080}},
      // 562.5 rounds to even.
      {"opt_scr_width=1920\nopt_scr_height=1080\n",
       {1000, 1000},
       false,
       {1000, 562},
       {0, 219, 1000, 781},
       {0, 219, 1000, 781}},
      // A design size of 0 or below is the default 1920 x 1080.
      {"opt_scr_width=0\nopt_scr_height=1080\n",
       {1000, 1000},
       false,
       {1000, 562},
       {0, 219, 1000, 781},
       {0, 219, 1000, 781}},
      {"opt_scr_width=1920\nopt_scr_height=-5\n",
       {1000, 1000},
       false,
       {1000, 562},
       {0, 219, 1000, 781},
       {0, 219, 1000, 781}},
  };
  for (const TCase& c : cases) {
    // The design size comes from the project text, so each case needs a producer of its own.
    TProducerFixture f(TwoSlides(c.Main));
    f.Producer->SetSize(c.Area, 100, 100, c.Overdrive);
    EXPECT_EQ(f.Producer->GetSlideWidth(), c.Slide.cx) << c.Main << c.Overdrive;
    EXPECT_EQ(f.Producer->GetSlideHeight(), c.Slide.cy) << c.Main << c.Overdrive;
    const TRect ex = f.Producer->GetViewportEx(c.Area);
    // The edges are compared as vectors so that a failure prints all four at once.
    EXPECT_EQ((std::vector<int32_t>{ex.Left, ex.Top, ex.Right, ex.Bottom}),
              (std::vector<int32_t>{c.Viewport.Left, c.Viewport.Top, c.Viewport.Right, c.Viewport.Bottom}))
        << c.Main << c.Overdrive;
    // Takes no area: it answers for the one last given to SetSize.
    const TRect r = f.Producer->GetViewportRect();
    EXPECT_EQ((std::vector<int32_t>{r.Left, r.Top, r.Right, r.Bottom}),
              (std::vector<int32_t>{c.Clipped.Left, c.Clipped.Top, c.Clipped.Right, c.Clipped.Bottom}))
        << c.Main << c.Overdrive;
    // The host asks for the visible slide size.
    EXPECT_EQ(f.Producer->OnGetSize().cx, r.Right - r.Left);
  }
}

// GetLoadSlideSize returns false when the slide is too narrow to load for, yet still fills in a
// size 32 wide. Callers must look at the result to tell that size from a real one.
TEST(SlideSize, TooNarrowAreaGivesAStandInLoadSize) {
  TProducerFixture f(TwoSlides("opt_scr_width=1920\nopt_scr_height=1080\n"));
  f.Producer->SetSize({20, 400}, 100, 100, false);
  TSize load{0, 0};
  EXPECT_FALSE(f.Producer->GetLoadSlideSize(load));
  const int32_t w = f.Producer->GetSlideWidth(), h = f.Producer->GetSlideHeight();
  // The expected height below divides by w.
  ASSERT_GT(w, 0);
  EXPECT_EQ(load.cx, 32);
  EXPECT_EQ(load.cy, h * 32 / w);
  f.Producer->SetSize({1920, 1080}, 100, 100, false);
  EXPECT_TRUE(f.Producer->GetLoadSlideSize(load));
  EXPECT_EQ(load.cx, 1920);
  EXPECT_EQ(load.cy, 1080);
  // An empty area: no slide size at all.
  f.Producer->SetSize({0, 0}, 100, 100, false);
  EXPECT_FALSE(f.Producer->GetLoadSlideSize(load));
  EXPECT_EQ(load.cx, 32);
  // With no slide size to take proportions from, the design size supplies them: 32 * 1080 / 1920 =
  // 18.
  EXPECT_EQ(load.cy, 18);
}

// Slide sections with backgrounds of their own: slide 0 red, slide 1 blue.
std::string ColouredSlides(int count, int sections) {
  // A count larger than sections leaves the last slides with a time but no [SlideN] section, which
  // is how the missing-section case is made.
  std::string text = "[Main]\n[Times]\nopt_slidescount=" + std::to_string(count) + "\n";
  for (int i = 1; i <= count; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(5000 * i) + "\n";
  // Red is the low byte of the number and blue the third: 255 is red, 16711680 (0xFF0000) blue,
  // 65280 (0xFF00) green. A fourth slide starts over with red.
  const char* colours[] = {"255", "16711680", "65280"};
  for (int i = 1; i <= sections; ++i)
    text += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" + colours[(i - 1) % 3] +
            "\nobject TheEffect:AnEffect\n  ref=dissolve\n  time=1000\nend\nobject Container:Root\nend\n";
  return text;
}

TEST(SlideContainers, RepeatsBlankSlideAndMissingSections) {
  // Three slides but two sections, so slide 2 has times and nothing to build from. The show is
  // 15000 ms long.
  TProducerFixture f(ColouredSlides(3, 2));
  f.Producer->SetSize({1920, 1080}, 100, 100, false);
  // Must be set before the first GetDrawContainer, which otherwise reports an assertion.
  f.Producer->CurrentTiming = New<TTiming>(0);

  TRef<TDrawContainer> first = f.Producer->GetDrawContainer(0);
  ASSERT_TRUE(first->Slide);
  EXPECT_EQ(first->SlideSize.CX, 1920);
  EXPECT_EQ(first->SlideSize.CY, 1080);
  ASSERT_NE(first->Filter, nullptr);
  // The container refers to the producer's timing object itself, not to one of its own.
  EXPECT_EQ(first->Timing.Get(), f.Producer->CurrentTiming.Get());

  // Index 4 is slide 1 of repeat 1.
  TRef<TDrawContainer> repeated = f.Producer->GetDrawContainer(4);
  ASSERT_TRUE(repeated->Slide);
  EXPECT_EQ(repeated->Index, 4);
  // Repeat 1 is shifted by one show length, so this container starts at 5000 + 15000 = 20000.
  // Index keeps the running number 4, while the slide holds it split into slide 1 and cycle 1.
  EXPECT_EQ(repeated->RepOffset, f.Source->ShowLength);
  EXPECT_EQ(repeated->Slide->SlideIndex, 1);
  EXPECT_EQ(repeated->Slide->Cycle, 1);
  EXPECT_EQ(repeated->Times.StartTime, f.Source->Slides[1].Times.StartTime + f.Source->ShowLength);
  // The filter's phase counts from the container's start; the slide runs on its own times.
  repeated->SetItemTime(repeated->Times.StartTime + 300, false);
  // The time set is 20300 and the container starts at 20000, so the phase is 300.
  EXPECT_EQ(repeated->Filter->Phase, 300);

  // The blank slide carries slide 0's background and nothing else.
  TRef<TDrawContainer> blank = f.Producer->GetDrawContainer(-1);
  ASSERT_TRUE(blank->Slide);
  EXPECT_EQ(blank->Slide->Background.FillMode, first->Slide->Background.FillMode);
  EXPECT_EQ(blank->Slide->Background.Color1.R, first->Slide->Background.Color1.R);
  EXPECT_EQ(blank->Slide->Background.Color1.B, first->Slide->Background.Color1.B);
  // Guards the two checks above: blue and red do differ in this channel, so equal values for the
  // blank slide mean something.
  EXPECT_NE(repeated->Slide->Background.Color1.B, first->Slide->Background.Color1.B);
  EXPECT_EQ(blank->Slide->StartTime, -1073741823);
  EXPECT_EQ(blank->Filter, nullptr);

  // Slide 2 has no section: a container without a slide, of zero size.
  TRef<TDrawContainer> missing = f.Producer->GetDrawContainer(2);
  EXPECT_FALSE(missing->Slide);
  EXPECT_EQ(missing->Filter, nullptr);
  EXPECT_EQ(missing->SlideSize.CX, 0);
}

// Any index from 0 up yields a container without a slide, and does so quietly: asking beyond an
// empty show is not treated as an assertion.
TEST(SlideContainers, ShowWithoutSlidesBuildsOnlyTheBlankSlide) {
  TProducerFixture f("[Main]\nbstyle=1\n[Times]\nopt_slidescount=0\n");
  f.Producer->SetSize({640, 360}, 100, 100, false);
  f.Producer->CurrentTiming = New<TTiming>(0);
  // Has to exist before the calls below, since it is their output that is checked.
  test::TStdOutCapture out;
  EXPECT_TRUE(f.Producer->GetDrawContainer(-1)->Slide);
  EXPECT_FALSE(f.Producer->GetDrawContainer(0)->Slide);
  EXPECT_FALSE(f.Producer->GetDrawContainer(7)->Slide);
  EXPECT_FALSE(out.Contains("Assertion")) << out.Text();
}

// CurrentTiming is deliberately left unset. The assertion is written to standard output and the
// call returns, so the test can go on to read the message.
TEST(SlideContainers, ContainerWithoutTimingAsserts) {
  TProducerFixture f(ColouredSlides(1, 1));
  test::TStdOutCapture out;
  f.Producer->GetDrawContainer(0);
  EXPECT_TRUE(out.Contains("Assertion: TSlideProducer.CurrentTiming not Assigned")) << out.Text();
}

std::string DialogShow(const std::string& main, const std::string& dialogs) {
  // The dialogs text is appended as it stands after the only slide, so it can carry other sections
  // too; the effect slide test uses it that way.
  return "[Main]\n" + main +
         "[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n[Slide1]\nobject Container:Root\nend\n" + dialogs;
}

std::string DialogSection(const std::string& name, const std::string& keys) {
  // The name includes the trailing underscore: "1_" gives [dialog_1_].
  return "[dialog_" + name + "]\n" + keys + "object Container:Root\nend\n";
}

// The search runs through dialog_1_, dialog_2_ and so on, and takes the first with help=1. The
// sections differ in DialogPause to show which one was opened; dialog_2_ has no such key, so its
// true is the default.
TEST(DialogSlides, HelpIsTheFirstSectionMarkedHelp) {
  TProducerFixture f(DialogShow("", DialogSection("1_", "help=0\nDialogPause=0\n") +
                                        DialogSection("2_", "help=1\n") +
                                        DialogSection("3_", "help=1\nDialogPause=0\n")));
  f.Producer->SetSize({1280, 720}, 100, 100, false);
  TRef<TZylDialog> help = f.Producer->GetZylDialog(u"help");
  ASSERT_TRUE(help);
  EXPECT_EQ(help->DialogName, u"help");
  EXPECT_TRUE(help->DialogPause);  // dialog_2_: the first and the third do not pause
  // A new dialog starts fully transparent and undrawn, with zero times and lengths; nothing in it
  // comes from the show's time line.
  EXPECT_EQ(help->DialogOpacity, 0);
  EXPECT_FLOAT_EQ(help->SlideOpacity(), 0);
  EXPECT_FALSE(help->DialogDrawn);
  EXPECT_EQ(help->StartTime, 0);
  EXPECT_EQ(help->NextEffectBegin, 0);
  EXPECT_EQ(help->InLength, 0);
  EXPECT_EQ(help->OutLength, 0);
  EXPECT_EQ(help->Size.CX, 1280);
  EXPECT_EQ(help->Size.CY, 720);
}

// dialog_1_ does not exist, so the search stops before it reaches the section marked as help.
TEST(DialogSlides, HelpSearchEndsAtTheFirstMissingNumber) {
  TProducerFixture f(DialogShow("", DialogSection("2_", "help=1\n")));
  EXPECT_FALSE(f.Producer->GetZylDialog(u"help"));
}

// custom_dialogN names the section dialog_N_, so "cREDITS" matches the second key and opens
// dialog_2_. DialogPause differs between the two sections to tell them apart.
TEST(DialogSlides, CustomNamesIgnoreCaseAndNumberedNamesOpenDirectly) {
  const std::string main = "opt_customdialogscount=2\ncustom_dialog1=About\ncustom_dialog2=Credits\n";
  TProducerFixture f(
      DialogShow(main, DialogSection("1_", "DialogPause=1\n") + DialogSection("2_", "DialogPause=0\n")));
  f.Producer->SetSize({1280, 720}, 100, 100, false);
  TRef<TZylDialog> credits = f.Producer->GetZylDialog(u"cREDITS");
  ASSERT_TRUE(credits);
  EXPECT_FALSE(credits->DialogPause);  // dialog_2_
  // The dialog keeps the name as it was asked for, not as the project spells it.
  EXPECT_EQ(credits->DialogName, u"cREDITS");
  TRef<TZylDialog> about = f.Producer->GetZylDialog(u"about");
  ASSERT_TRUE(about);
  EXPECT_TRUE(about->DialogPause);
  // No custom name matches "2_", so it is used directly as the end of the section name.
  TRef<TZylDialog> direct = f.Producer->GetZylDialog(u"2_");
  ASSERT_TRUE(direct);
  EXPECT_FALSE(direct->DialogPause);
  EXPECT_FALSE(f.Producer->GetZylDialog(u"unknown"));
}

TEST(DialogSlides, HugeCustomCountIsReadOnlyInPart) {
  // A damaged count: only the first keys are compared, so the name beyond them is not found (and
  // the main thread is not held for billions of look-ups).
  TProducerFixture f(
      DialogShow("opt_customdialogscount=2147483647\ncustom_dialog5000=Late\n", DialogSection("5000_", "")));
  EXPECT_FALSE(f.Producer->GetZylDialog(u"Late"));
  // The section itself is there and opens by number without using the count, so the miss above
  // comes from the limit on compared keys.
  EXPECT_TRUE(f.Producer->GetZylDialog(u"5000_"));
}

// CustomEffTime sets where the effect slide ends; without the key it is 2000. Each slide made
// takes the next cycle number, so two made in a row differ by one.
TEST(EffectSlides, LastForTheirCustomTimeWithTheirOwnCycles) {
  TProducerFixture f(DialogShow(
      "", "[Eff]\nCustomEffTime=1500\nobject Container:Root\nend\n[Eff2]\nobject Container:Root\nend\n"));
  f.Producer->SetSize({1280, 720}, 100, 100, false);
  EXPECT_FALSE(f.Producer->GetEffectSlide(nullptr));
  TRef<TZylSlide> a = f.Producer->GetEffectSlide(f.Ini->FindSection(u"Eff"));
  TRef<TZylSlide> b = f.Producer->GetEffectSlide(f.Ini->FindSection(u"Eff2"));
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->StartTime, 0);
  EXPECT_EQ(a->NextEffectBegin, 1500);
  EXPECT_EQ(b->NextEffectBegin, 2000);
  EXPECT_EQ(b->Cycle, a->Cycle + 1);
  EXPECT_EQ(a->Size.CX, 1280);
}

// Records the window after every change and the containers handed to preloading.
struct TWindowLog {
  std::vector<std::vector<int32_t>> Windows;
  std::vector<int32_t> Preloaded;

  // Copies the index numbers rather than the pointers, so the log stays readable after containers
  // have left the window.
  void Synch(TSlideCache*, TDrawContainer* const* items, int32_t count) {
    std::vector<int32_t> w;
    for (int32_t i = 0; i < count; ++i) w.push_back(items[i]->Index);
    Windows.push_back(w);
  }
  void Preload(TSlideCache*, TDrawContainer* c) { Preloaded.push_back(c->Index); }
};

// Four slides of 5000 ms with a section each, so index 4 is slide 0 of repeat 1. The size and the
// timing are set before the cache exists because building containers needs both.
struct TCacheFixture : TProducerFixture {
  explicit TCacheFixture(int32_t cacheSize) : TProducerFixture(ColouredSlides(4, 4)) {
    Producer->SetSize({640, 360}, 100, 100, false);
    Producer->CurrentTiming = New<TTiming>(0);
    Cache = New<TSlideCache>(Producer.Get(), false, cacheSize);
    // Both events are bound to the address of this fixture's Log, so a fixture must stay where it
    // was constructed.
    Cache->OnSlideSynch = TSlideSynchEvent::Of<&TWindowLog::Synch>(&Log);
    Cache->OnPreload = TPreloadEvent::Of<&TWindowLog::Preload>(&Log);
  }
  // Reads what the cache holds now, whereas Log.Windows shows what it announced; the tests compare
  // both.
  std::vector<int32_t> Held() const {
    std::vector<int32_t> held;
    for (int32_t i = 0; i < Cache->GetCount(); ++i) held.push_back(Cache->GetItem(i)->Index);
    return held;
  }
  TRef<TSlideCache> Cache;
  TWindowLog Log;
};

// UpdateOne adds at most one missing container per call and returns true when it did. At a time
// when slide 1 is alone on screen, a window of three grows as 1, then 2, then 3.
TEST(SlideWindow, BuildsTheLowestMissingIndexOnePerStep) {
  TCacheFixture f(3);
  const double t = f.Producer->GetTimesWithOffs(1).EffectEndTime() + 100;
  for (int step = 0; step < 3; ++step) EXPECT_TRUE(f.Cache->UpdateOne(t)) << step;
  EXPECT_EQ(f.Log.Windows, (std::vector<std::vector<int32_t>>{{1}, {1, 2}, {1, 2, 3}}));
  EXPECT_EQ(f.Log.Preloaded, (std::vector<int32_t>{1, 2, 3}));
  // Nothing missing, nothing built at another size.
  EXPECT_FALSE(f.Cache->UpdateOne(t));
  // A call that changes nothing must not announce the window again.
  EXPECT_EQ(f.Log.Windows.size(), 3u);
}

TEST(SlideWindow, TheLastContainerIsNeverDropped) {
  TCacheFixture f(1);
  EXPECT_TRUE(f.Cache->UpdateOne(f.Producer->GetTimesWithOffs(1).EffectEndTime() + 100));
  // Index 10 is slide 2 of repeat 2, far from index 1, so the old and the new window share
  // nothing.
  const double later = f.Producer->GetTimesWithOffs(10).EffectEndTime() + 100;
  // The old slide stays until the new one is there to be drawn.
  EXPECT_TRUE(f.Cache->UpdateOne(later));
  EXPECT_EQ(f.Held(), (std::vector<int32_t>{1, 10}));
  // Dropping alone is no new slide.
  EXPECT_FALSE(f.Cache->UpdateOne(later));
  EXPECT_EQ(f.Held(), (std::vector<int32_t>{10}));
  // The cache briefly holds two containers despite its size of 1: first the new one is added, and
  // the old one goes on the next call.
  EXPECT_EQ(f.Log.Windows, (std::vector<std::vector<int32_t>>{{1}, {1, 10}, {10}}));
}

// Two slides are visible during a transition but there is room for one. The earlier one is held,
// and the second call must not try to bring in the other.
TEST(SlideWindow, WindowOfOneDuringATransitionHoldsTheFirstSlide) {
  TCacheFixture f(1);
  const double t = f.Producer->GetTimesWithOffs(1).StartTime + 100;
  int32_t first = 0, last = 0;
  f.Producer->GetVisibleInterval(t, first, last);
  ASSERT_EQ(last, first + 1);
  EXPECT_TRUE(f.Cache->UpdateOne(t));
  EXPECT_FALSE(f.Cache->UpdateOne(t));
  EXPECT_EQ(f.Held(), (std::vector<int32_t>{first}));
}

TEST(SlideWindow, ResizeRebuildsEveryContainerOnceTheSizeIsUsable) {
  TCacheFixture f(3);
  const double t = f.Producer->GetTimesWithOffs(1).EffectEndTime() + 100;
  // Fills the window: UpdateOne returns false once nothing is missing or built at another size.
  while (f.Cache->UpdateOne(t)) {
  }
  ASSERT_EQ(f.Held(), (std::vector<int32_t>{1, 2, 3}));
  std::vector<TDrawContainer*> before;
  for (int32_t i = 0; i < 3; ++i) before.push_back(f.Cache->GetItem(i));
  const size_t changes = f.Log.Windows.size();
  // Below 32 pixels nothing is rebuilt.
  f.Producer->SetSize({20, 400}, 100, 100, false);
  // GetLoadSlideSize has no usable size for an area this narrow, so the containers of the old size
  // stay in place.
  EXPECT_FALSE(f.Cache->UpdateOne(t));
  EXPECT_EQ(f.Log.Windows.size(), changes);
  f.Producer->SetSize({1280, 720}, 100, 100, false);
  // Unlike missing containers, which come one per call, those of a wrong size are all replaced in
  // this single call.
  EXPECT_TRUE(f.Cache->UpdateOne(t));
  EXPECT_EQ(f.Held(), (std::vector<int32_t>{1, 2, 3}));
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_NE(f.Cache->GetItem(i), before[size_t(i)]);
    EXPECT_EQ(f.Cache->GetItem(i)->SlideSize.CX, 1280);
    EXPECT_EQ(f.Cache->GetItem(i)->SlideSize.CY, 720);
  }
  // Each of the three replacements is announced separately.
  EXPECT_EQ(f.Log.Windows.size(), changes + 3);
}

// Update does in one call what UpdateOne spreads over several, so filling an empty window of three
// gives a single announcement.
TEST(SlideWindow, UpdateMovesTheWholeWindowAtOnce) {
  TCacheFixture f(3);
  EXPECT_TRUE(f.Cache->Update(f.Producer->GetTimesWithOffs(1).EffectEndTime() + 100));
  EXPECT_EQ(f.Held(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(f.Log.Windows.size(), 1u);
  EXPECT_TRUE(f.Cache->Update(f.Producer->GetTimesWithOffs(2).EffectEndTime() + 100));
  EXPECT_EQ(f.Held(), (std::vector<int32_t>{2, 3, 4}));
  // One announcement for the removal, one for the addition.
  EXPECT_EQ(f.Log.Windows, (std::vector<std::vector<int32_t>>{{1, 2, 3}, {2, 3}, {2, 3, 4}}));
  // The time has moved on by 100 ms but the window is still 2 to 4, so there is nothing to do.
  EXPECT_FALSE(f.Cache->Update(f.Producer->GetTimesWithOffs(2).EffectEndTime() + 200));
}

TEST(SlideWindow, ShowWithoutSlidesHoldsOnlyTheBlankSlide) {
  TProducerFixture f("[Main]\n[Times]\nopt_slidescount=0\n");
  f.Producer->SetSize({640, 360}, 100, 100, false);
  f.Producer->CurrentTiming = New<TTiming>(0);
  TRef<TSlideCache> cache = New<TSlideCache>(f.Producer.Get(), false, 3);
  // As many steps as the cache has room for, so a container for index 0 or above would show up in
  // the count below.
  for (double t : {0.0, 5000.0, 100000.0}) cache->UpdateOne(t);
  ASSERT_EQ(cache->GetCount(), 1);
  EXPECT_EQ(cache->GetItem(0)->Index, -1);
  EXPECT_TRUE(cache->GetItem(0)->Slide);
}

TEST(LoadSemaphore, WaitsForAFreeUnitAndGivesUpWhenAborted) {
  // Asking for 0 units still gives 1; with none, the first TryEnter could not succeed.
  TRef<TLoadSemaphore> semaphore = New<TLoadSemaphore>(0);  // at least one unit
  ASSERT_TRUE(semaphore->TryEnter());
  EXPECT_EQ(semaphore->GetTakenCount(), 1);
  std::promise<bool> second;
  std::future<bool> secondDone = second.get_future();
  // Leave may run before or after this thread reaches TryEnter; either way it ends up with the
  // unit, so the test does not depend on scheduling.
  std::thread waiter([&] { second.set_value(semaphore->TryEnter()); });
  // The unit is taken: the waiter gets it only once it comes back.
  semaphore->Leave();
  ASSERT_EQ(secondDone.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(secondDone.get());
  waiter.join();
  // The waiter's thread has ended without calling Leave. The unit stays taken, which is what makes
  // the next thread wait.
  EXPECT_EQ(semaphore->GetFreeCount(), 0);

  std::promise<bool> third;
  std::future<bool> thirdDone = third.get_future();
  std::thread blocked([&] { third.set_value(semaphore->TryEnter()); });
  // Abort may also come before the thread starts to wait, so the expected false relies on an abort
  // that lasts and does not just wake current waiters.
  semaphore->Abort();
  ASSERT_EQ(thirdDone.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(thirdDone.get());
  blocked.join();
}

TEST(LoadSemaphore, OneProcessWideInstance) {
  TRef<TLoadSemaphore> a = GetLoadSemaphore();
  TRef<TLoadSemaphore> b = GetLoadSemaphore();
  ASSERT_TRUE(a);
  EXPECT_EQ(a.Get(), b.Get());
  // The instance is shared by the whole process, so this holds only while no other test keeps its
  // unit.
  EXPECT_EQ(a->GetFreeCount(), 1);
}

}  // namespace
}  // namespace orv
