/*
 * Tests how a slide's transition lines become the TZylEffect record that GetEffParams hands out
 * with a time and a smoothness. Show writes a project with one slide per entry and puts the show
 * effects under [Main]. A slide that names a family gets a record from its own lines, while
 * ref=default and ref=defowntime draw from RandomEffects, the pool of templates built from the
 * show effects. A drawn record is narrowed to one variant and the template stays as it was. With
 * FixedRandom the slide number alone decides the variant; without it RandomCounter moves on with
 * each pick, so the order of the calls matters.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "show/loading/qxZylSource2.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A show of one slide per entry, each slide's transition object holding the entry's lines, with the
// show effects in the container (show-wide time 1500).
TRef<TZylSource> Show(const std::vector<std::string>& slideEffects, const std::string& showEffects = {}) {
  // The show effects are nested inside the container object, and the "end" after them closes it.
  // Each effect therefore has to bring its own "end" and a final line break.
  std::string text = "[Main]\nobject TheEffect:AnEffect\ntime=1500\n" + showEffects + "end\n[Times]\n";
  text += "opt_slidescount=" + std::to_string(slideEffects.size()) + "\n";
  // Slides last 5000 ms each, longer than any transition used here, so no transition is cut to the
  // length of its slide.
  for (size_t k = 0; k < slideEffects.size(); ++k)
    text += "opt_synchpos" + std::to_string(k + 1) + "=" + std::to_string(5000 * (k + 1)) + "\n";
  for (size_t k = 0; k < slideEffects.size(); ++k)
    text += "[Slide" + std::to_string(k + 1) + "]\nobject TheEffect:AnEffect\n" + slideEffects[k] + "end\n";
  TRef<TIniFile> ini = New<TIniFile>();
  TRef<TStringStream> stream = New<TStringStream>(text);
  // An ASSERT returns without a value and can't be used in a function that returns one, so this is
  // an EXPECT.
  EXPECT_TRUE(ini->LoadFromStream(stream.Get()));
  TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
  // The tree's only reference is handed over to the source, which is what the true says.
  return New<TZylSource>(accessor.Get(), ini.Detach(), true);
}

// N slides that all draw from the pool.
TRef<TZylSource> PoolShow(int32_t slides, const std::string& showEffects) {
  return Show(std::vector<std::string>(size_t(slides), "ref=default\n"), showEffects);
}

std::string BitText(const std::vector<bool>& flags) {
  // The leftmost character is flag 0, so an expected text can be read by slot number.
  std::string text;
  for (bool b : flags) text += b ? '1' : '0';
  return text;
}

struct TPick {
  TRef<TZylEffect> Effect;
  // GetEffParams writes both values even when there is no effect. Starting at -1 shows a value
  // that was not written.
  double Time = -1;
  float Smooth = -1;
};

TPick Pick(TZylSource* source, int32_t n) {
  TPick pick;
  pick.Effect = source->GetEffParams(n, pick.Time, pick.Smooth);
  return pick;
}

TEST(Transitions, EachFamilyFillsItsSlots) {
  struct Case {
    std::string lines;
    int32_t kind;  // 0: hard cut
    // Action characters fill the first slots, then come the directions, then switches such as
    // usecolor. Shapes keeps the order of the text: action=10 and direction=011 give 10011. Push
    // puts its first direction character into slot 1, so 1000 gives 0100, and curling puts its
    // first one into slot 9.
    std::string flags;
    // Values that are missing or unreadable take a default: centery=no gives 50, and a curling
    // without a pipe line gets 1. A colour is packed with its first part lowest, so 255,128,0
    // becomes 255 + 128 * 256.
    std::vector<int32_t> ints;
    std::vector<float> floats;
    // The number of single choices a random pick could make: chosen actions times chosen
    // directions. Hourhand with both actions and all nine directions gives 2 * 9 = 18, and shapes
    // with one action and two directions gives 2. Families without such choices count 1.
    int32_t variants;
    double time;
    // The record's smoothness is 0.001 when the line says 0 or is missing, except for hourhand,
    // which gets 0.35 when it is missing. The value handed out beside the record stays 0 unless
    // the line gives one, as page does with 0.5.
    double recordSmooth;
    float smooth;
  };
  const Case cases[] = {
      {"ref=quick\ntime=2000\n", 0, "", {}, {}, 0, 0, 0, 0},
      {"ref=dissolve\ntime=1500\nchecked=0\n", 0, "", {}, {}, 0, 0, 0, 0},
      {"ref=Dissolve\ntime=1500\n", 1, "1", {}, {}, 1, 1500, 0.001, 0},
      {"ref=dissolve\ntime=abc\n", 0, "", {}, {}, 0, 0, 0, 0},
      {"ref=shapes\ntime=1000\naction=10\ndirection=011\n", 3, "10011", {50, 50}, {}, 2, 1000, 0.001, 0},
      {"ref=shapes\ntime=1000\naction=11\ndirection=1\ncenterx=20\ncentery=no\n",
       3,
       "11100",
       {20, 50},
       {},
       2,
       1000,
       0.001,
       0},
      {"ref=push\ntime=1000\ndirection=1000\n", 7, "0100", {}, {}, 1, 1000, 0.001, 0},
      {"ref=slide\ntime=1000\ndirection=0011\n", 8, "0011", {}, {}, 2, 1000, 0.001, 0},
      {"ref=curling\ntime=1000\naction=11\ndirection=10000000\nusecolor=1\nusevolume=yes\ncolor=255,128,0\n",
       9,
       "110000000110",
       {1, 255 + 128 * 256},
       {0, 0.125f},
       2,
       1000,
       0.001,
       0},
      {"ref=curling\ntime=1000\naction=01\ndirection=1\npipe=3\nradius=0.5\n3dvolume=0.25\n",
       9,
       "010000000100",
       {3, 0},
       {0.5f, 0.25f},
       1,
       1000,
       0.001,
       0},
      {"ref=curling\ntime=1000\naction=11\n", 0, "", {}, {}, 0, 0, 0, 0},
      {"ref=hourhand\ntime=1000\naction=1\ndirection=1\n", 2, "10100000000", {}, {0}, 1, 1000, 0.35, 0},
      {"ref=hourhand\ntime=1000\naction=11\ndirection=111111111\nsmoothline=0\noffset=2.5\n",
       2,
       "11111111111",
       {},
       {2.5f},
       18,
       1000,
       0.001,
       0},
      {"ref=gates\ntime=1000\ndirection=\n", 0, "", {}, {}, 0, 0, 0, 0},
      {"ref=gates\ntime=1000\ndirection=01\n", 4, "01000000", {}, {}, 1, 1000, 0.001, 0},
      {"ref=page\ntime=1000\ndirection=10000001\nsmoothline=0.5\n",
       5,
       "10000001",
       {},
       {},
       2,
       1000,
       0.5,
       0.5f},
      {"ref=flip\ntime=1000\ndirection=1100\nspin_center=1\n", 10, "110010", {}, {0.5f}, 2, 1000, 0.001, 0},
      {"ref=swap\ntime=1000\ndirection=0001\ndepth=x\nangle=45\n",
       11,
       "0001",
       {},
       {4, 1, 45},
       1,
       1000,
       0.001,
       0},
      {"ref=wipe\ntime=700\n", 12, "1", {}, {}, 1, 700, 0.001, 0},
  };
  std::vector<std::string> slides;
  for (const Case& c : cases) slides.push_back(c.lines);
  TRef<TZylSource> source = Show(slides);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.lines);
    const TPick pick = Pick(source.Get(), int32_t(k));
    EXPECT_EQ(pick.Time, c.time);
    EXPECT_FLOAT_EQ(pick.Smooth, c.smooth);
    // A cut has several causes: the quick family whatever its time, checked=0, a time that is no
    // number, or a family that needs a direction and has none chosen, as with curling and gates.
    if (c.kind == 0) {
      EXPECT_FALSE(pick.Effect);
      continue;
    }
    ASSERT_TRUE(pick.Effect);
    EXPECT_EQ(pick.Effect->Kind, c.kind);
    EXPECT_EQ(BitText(pick.Effect->Flags), c.flags);
    EXPECT_EQ(pick.Effect->IntParams, c.ints);
    EXPECT_EQ(pick.Effect->FloatParams, c.floats);
    EXPECT_EQ(pick.Effect->VariantCount, c.variants);
    EXPECT_DOUBLE_EQ(pick.Effect->Smooth, c.recordSmooth);
    // The built-in families carry everything in their slots; a section comes only with a library
    // transition.
    EXPECT_FALSE(pick.Effect->Section);
  }
  // Past the last slide the show starts over.
  EXPECT_EQ(Pick(source.Get(), int32_t(std::size(cases)) + 6).Effect->Kind, 7);
}

// The slide table says when a transition starts and ends, the parameters how it is drawn: both
// must give a slide the same length. A slide's length is its own "time"; it inherits none.
TEST(Transitions, SlideTableAndParametersGiveTheSameLength) {
  const struct {
    std::string Lines;
    double Time;  // the length both answer
    bool Drawn;   // a record to draw comes with it
  } cases[] = {
      {"ref=eff1\n", 0, false},             // a show effect by its id, no time of its own
      {"ref=eff1\ntime=800\n", 800, true},  // the same with its own time
      {"ref=dissolve\n", 0, false},         // a family word without a time of its own
      {"ref=Dissolve\ntime=700\n", 700, true},
      {"ref=default\n", 1500, true},  // the show-wide time
      {"ref=default\ntime=300\n", 1500, true},
      {"ref=quick\ntime=900\n", 0, false},
      {"ref=defowntime\n", 1500, true},  // takes the show-wide time as its own
      {"ref=defowntime\ntime=600\n", 600, true},
  };
  std::vector<std::string> slides;
  for (const auto& c : cases) slides.push_back(c.Lines);
  // The effect is checked, so the pool is not empty. Without it the slides with ref=default would
  // get no record and a time of 0. It also serves as the target of ref=eff1.
  TRef<TZylSource> source = Show(slides, "object eff1:Dissolve\nstdidx=2\nchecked=1\nend\n");
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].Lines);
    const TPick pick = Pick(source.Get(), int32_t(k));
    EXPECT_EQ(source->Slides[k].Times.EffectDuration, cases[k].Time);
    EXPECT_EQ(pick.Time, cases[k].Time);
    EXPECT_EQ(bool(pick.Effect), cases[k].Drawn);
  }
}

TEST(Transitions, LibraryTransitionReadsItsSection) {
  TRef<TZylSource> source = Show({"ref=lib1\ntime=900\n"}, "object lib1:custom\nchecked=0\nend\n");
  // Not in the pool; the section was made while the show opened, so the pick only reads the tree.
  TIniSection* stored = source->Ini->FindSection(u"effect_lib1");
  ASSERT_NE(stored, nullptr);
  // Counted before the pick and compared after it, to show that reading an effect adds no section
  // to the tree.
  const int32_t sections = source->Ini->Sections()->GetCount();
  const TPick pick = Pick(source.Get(), 0);
  ASSERT_TRUE(pick.Effect);
  EXPECT_EQ(pick.Effect->Kind, 12);
  EXPECT_EQ(pick.Time, 900);
  ASSERT_TRUE(pick.Effect->Section);
  EXPECT_EQ(pick.Effect->Section->GetName(), u"effect_lib1");
  EXPECT_NE(pick.Effect->Section.Get(), static_cast<TIniList*>(stored));  // a copy the record owns
  EXPECT_EQ(source->Ini->Sections()->GetCount(), sections);
}

TEST(Transitions, MosaicSeed) {
  // Seven cuts in front put the mosaic at slide 7, so a seed taken from the slide number can't be
  // mistaken for a default of 0 or 1.
  std::vector<std::string> slides(8, "ref=quick\n");
  slides[7] = "ref=mosaic\ntime=1000\ncols=4\nrows=x\n";
  TRef<TZylSource> source = Show(slides);
  source->FixedRandom = true;
  // 15 is slide 7 again in the next repetition (15 - 8 = 7). Its seed must be the same, so the
  // tiles don't change from one round of the show to the next.
  for (int32_t n : {7, 15}) {
    const TPick pick = Pick(source.Get(), n);
    ASSERT_TRUE(pick.Effect);
    // The columns come from the text, the unreadable rows fall back to 1, and the last value is
    // the seed.
    EXPECT_EQ(pick.Effect->IntParams, (std::vector<int32_t>{4, 1, 0, 7}));
  }
  source->FixedRandom = false;
  // The seed is drawn anew for each pick, so only its range can be checked, over a number of
  // picks.
  for (int32_t i = 0; i < 20; ++i) {
    const TPick pick = Pick(source.Get(), 7);
    ASSERT_EQ(pick.Effect->IntParams.size(), 4u);
    EXPECT_GE(pick.Effect->IntParams[3], 0);
    EXPECT_LT(pick.Effect->IntParams[3], 1 << 24);
  }
}

TEST(Transitions, PoolOfTheShowEffects) {
  // push1 and off1 have no checked line; their key names the direction line, and a 1 in it is
  // enough to count as chosen. Push1 has two and gets in, off1 has none and stays out. The hard
  // cut stays out although it is checked. A family name that is not known still makes a record, of
  // kind 12 but without a section.
  const std::string effects =
      "object push1:Push\nstdidx=9\nkey=direction\ndirection=1100\nend\n"
      "object off1:Swap\nstdidx=13\nkey=direction\ndirection=0000\nend\n"
      "object cut1:Quick\nstdidx=3\nchecked=1\nend\n"
      "object lib1:custom\nchecked=1\nend\n"
      "object odd1:Other\nchecked=1\nend\n";
  TRef<TZylSource> source = Show({"ref=default\n", "ref=defowntime\ntime=800\n"}, effects);
  EXPECT_EQ(source->DefaultEffectTime, 1500);
  std::vector<int32_t> kinds;
  for (const TRef<TZylEffect>& e : source->RandomEffects) {
    kinds.push_back(e->Kind);
    EXPECT_GE(e->VariantCount, 1);
    if (e->Kind == 12 && e->Section) {
      EXPECT_EQ(e->Section->GetName(), u"effect_lib1");
    }
  }
  // The kinds are sorted for the comparison, so the test doesn't depend on the order of the
  // templates.
  std::sort(kinds.begin(), kinds.end());
  // The push, the custom transition's section and the unnamed family; the unchecked and the hard cut
  // stay out.
  EXPECT_EQ(kinds, (std::vector<int32_t>{7, 12, 12}));
  const int32_t withSection =
      int32_t(std::count_if(source->RandomEffects.begin(), source->RandomEffects.end(),
                            [](const TRef<TZylEffect>& e) { return bool(e->Section); }));
  EXPECT_EQ(withSection, 1);
  std::vector<int32_t> order = source->RandomOrder;
  std::sort(order.begin(), order.end());
  // The drawing order holds each index into the pool exactly once, in any order, so sorting it
  // must give 0, 1, 2.
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2}));

  const TPick drawn = Pick(source.Get(), 0);
  ASSERT_TRUE(drawn.Effect);
  EXPECT_EQ(drawn.Time, 1500);
  EXPECT_EQ(drawn.Effect->VariantCount, 0);  // a pick is no template
  const TPick own = Pick(source.Get(), 1);
  ASSERT_TRUE(own.Effect);
  // The slide's own time replaces the show-wide 1500, while the record itself still comes from the
  // pool.
  EXPECT_EQ(own.Time, 800);

  // An unchecked effect stays out of the pool.
  TRef<TZylSource> empty = PoolShow(2, "object d0:Any\nstdidx=0\nend\n");
  EXPECT_TRUE(empty->RandomEffects.empty());
  const TPick none = Pick(empty.Get(), 0);
  EXPECT_FALSE(none.Effect);
  // An empty pool turns the slide into a cut: the time is 0 although the show-wide time is 1500,
  // because nothing will be drawn.
  EXPECT_EQ(none.Time, 0);
  EXPECT_EQ(none.Smooth, 0);
  // The manager still finds the unchecked effect by its id. It is ReadEffect that gives no record
  // for it, with -1 and with 0 alike.
  TEffectProp* drawing = empty->EffectManager->FindEffect(u"d0");
  ASSERT_NE(drawing, nullptr);
  EXPECT_FALSE(empty->ReadEffect(drawing, -1));
  EXPECT_FALSE(empty->ReadEffect(drawing, 0));
  // Through the pool when a slide asks.
  EXPECT_EQ(source->ReadEffect(source->EffectManager->FindEffect(u"push1"), -1)->Kind, 7);
}

TEST(Transitions, RandomPicksNarrowToOneVariant) {
  struct Case {
    std::string effect;
    int32_t slide;
    std::string flags;
  };
  const std::string hourhand =
      "object hh:Hourhand\nstdidx=4\nkey=action,direction\naction=11\ndirection=111111111\nend\n";
  const std::string push4 = "object p:Push\nstdidx=9\nkey=direction\ndirection=1111\nend\n";
  const std::string shapes =
      "object s:Shapes\nstdidx=5\nkey=action,direction\naction=10\ndirection=101\nend\n";
  const std::string curling =
      "object c:Curling\nstdidx=11\nkey=action,direction\naction=11\ndirection=11000000\nusecolor=1\nend\n";
  const std::string flip = "object f:Flip\nstdidx=12\nkey=direction\ndirection=1111\nspin_center=1\nend\n";
  // The slide number modulo the variant count picks the variant, with directions changing fastest.
  // Hourhand has 2 * 9 variants, so slide 17 = 1 * 9 + 8 takes the second action and the last
  // direction. Push has 4, so slide 6 takes variant 2. Curling and flip keep their switches while
  // the direction is narrowed. Shapes narrows only its action: both directions stay set, so slides
  // 0 and 1 give the same flags.
  const Case cases[] = {
      {hourhand, 17, "01000000001"},
      {hourhand, 0, "10100000000"},
      {push4, 6, "0010"},
      {push4, 5, "0100"},
      {shapes, 0, "10101"},
      {shapes, 1, "10101"},
      {curling, 0, "100000001010"},
      {curling, 1, "100000000110"},
      {flip, 2, "001010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect + std::to_string(c.slide));
    // Needs 18 slides: with fewer, slide 17 would wrap to a lower number and not reach hourhand's
    // last variant.
    TRef<TZylSource> source = PoolShow(18, c.effect);
    ASSERT_EQ(source->RandomEffects.size(), 1u);
    // Set before the pick, or the variant would come from the generator and not from the slide
    // number.
    source->FixedRandom = true;
    const std::string before = BitText(source->RandomEffects[0]->Flags);
    const TPick pick = Pick(source.Get(), c.slide);
    ASSERT_TRUE(pick.Effect);
    EXPECT_EQ(BitText(pick.Effect->Flags), c.flags);
    // The template keeps every option.
    EXPECT_EQ(BitText(source->RandomEffects[0]->Flags), before);
  }
}

TEST(Transitions, RandomModeAlternatesParity) {
  // Two variants: the picks alternate odd, even, odd whatever the generator draws.
  TRef<TZylSource> two = PoolShow(3, "object p:Push\nstdidx=9\nkey=direction\ndirection=1100\nend\n");
  // Slot 1 is variant 1 and slot 0 is variant 0, so this is odd, even, odd, even.
  const char* const expected[] = {"0100", "1000", "0100", "1000"};
  // The slides asked for are 0, 1, 2 and 0 again. The first and last pick ask for the same slide
  // and differ, since in this mode the counter decides and not the slide number.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(BitText(Pick(two.Get(), i % 3).Effect->Flags), expected[i]) << i;
  EXPECT_EQ(two->RandomCounter, 4);

  // One variant: always variant 0.
  TRef<TZylSource> one = PoolShow(2, "object p:Push\nstdidx=9\nkey=direction\ndirection=1000\nend\n");
  // With a single variant there is nothing to alternate, so the odd turns must not reach for a
  // variant 1. The one chosen direction sits in slot 1 of push.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(BitText(Pick(one.Get(), 0).Effect->Flags), "0100");

  // Several templates: a full round hands out each once.
  TRef<TZylSource> three =
      PoolShow(1,
               "object a:Push\nstdidx=9\nkey=direction\ndirection=1000\nend\nobject "
               "b:Slide\nstdidx=10\nkey=direction\n"
               "direction=1000\nend\nobject c:Swap\nstdidx=13\nkey=direction\ndirection=1000\nend\n");
  std::vector<int32_t> kinds;
  // All three picks ask for the same slide, so it is the drawing order that moves on and not the
  // slide. Three picks use up a round of three templates without repeating one.
  for (int32_t i = 0; i < 3; ++i) kinds.push_back(Pick(three.Get(), 0).Effect->Kind);
  // The order within a round is random, so only the set of kinds is compared.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<int32_t>{7, 8, 11}));
}

}  // namespace
}  // namespace orv
