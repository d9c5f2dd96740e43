/*
 * Checks how a text animation description becomes time ranges and opacities for single glyphs.
 * Tests build a transformer through Make, which reads the description, adds glyphs and calls
 * Finish; they then compare ranges with ExpectRange, or move the time and compare opacities with
 * ExpectOpacities. Times are fractions from 0 to 1 unless SetTimeRange changes that, while "dur"
 * and a group's "time" are percentages in the description. In Effects and Ranges, index 0 is the
 * in effect and index 1 the out effect. Other tests call the order, time range and naming helpers
 * directly, without glyphs.
 */
#include "text/qxTextTransformer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

constexpr TFloatSize GlyphSize{20, 40};

// Glyphs 20 px apart on one row; words and lines as given per glyph.
TRef<TTextTransformer> Make(const char* json, const std::vector<std::pair<int32_t, int32_t>>& lineAndWord) {
  TRef<TTextTransformer> t = AllocTextTransformer(TByteString(json));
  for (size_t i = 0; i < lineAndWord.size(); ++i)
    t->AddItem(TPoint{int32_t(i) * 20, lineAndWord[i].first * 50}, lineAndWord[i].first,
               lineAndWord[i].second, GlyphSize);
  // Glyphs stay hidden until Finish, so it has to follow the last AddItem; callers can then set a
  // time straight away.
  t->Finish();
  return t;
}

std::vector<std::pair<int32_t, int32_t>> OneWord(int32_t n) {
  return std::vector<std::pair<int32_t, int32_t>>(size_t(n), {0, 0});
}

void ExpectRange(const TGlyphTransform* g, int32_t effect, double start, double stop) {
  // A failed ASSERT leaves only this helper, not the calling test. It keeps a missing glyph from
  // being dereferenced below.
  ASSERT_TRUE(g);
  EXPECT_NEAR(g->Ranges[size_t(effect)].Start, start, 1e-9) << "glyph " << g->Index << " effect " << effect;
  EXPECT_NEAR(g->Ranges[size_t(effect)].Stop, stop, 1e-9) << "glyph " << g->Index << " effect " << effect;
}

std::vector<float> Opacities(TTextTransformer* t, float time) {
  // The time set here stays in force after the call, so a later SetTime with the same value is
  // skipped by the transformer.
  t->SetTime(time);
  std::vector<float> out;
  for (int32_t i = 0; i < t->GetCount(); ++i) out.push_back(TGlyphTransform::GetOpacity(t->GetItem(i)));
  return out;
}

void ExpectOpacities(TTextTransformer* t, float time, std::vector<float> expected) {
  const std::vector<float> got = Opacities(t, time);
  // The sizes must agree before the loop, because expected is indexed by the positions of got.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], expected[i], 1e-5) << "glyph " << i << " at " << time;
}

// The empty text selects the default description: in and out each last 30 percent. Three glyphs
// share that in turn, 0.1 each, so glyph 1 enters from 0.1 to 0.2 and leaves from 0.8 to 0.9.
TEST(TextTransformer, DefaultDescriptionFadesGlyphsInAndOutInTurn) {
  TRef<TTextTransformer> t = Make("", OneWord(3));
  EXPECT_EQ(t->Mod, 3);
  for (int32_t k = 0; k < 3; ++k) {
    ExpectRange(t->GetItem(k), 0, 0.1 * k, 0.1 * k + 0.1);
    ExpectRange(t->GetItem(k), 1, 0.7 + 0.1 * k, 0.8 + 0.1 * k);
  }
  EXPECT_EQ(t->Effects[0].StyleIndex, 0);
  // With ".eq" the out effect keeps the glyph order of the in effect, and the style itself is
  // mirrored so that a fade in becomes a fade out. Mirror and Reverse are opposites in these
  // tests: one flips the style, the other plays it backwards.
  EXPECT_TRUE(t->Effects[1].Animator->Mirror);
  EXPECT_FALSE(t->Effects[1].Reverse);
  ExpectOpacities(t.Get(), 0, {0, 0, 0});
  // Glyph 0 is done at 0.1, glyph 1 is halfway through 0.1 to 0.2, and glyph 2 starts only at 0.2.
  ExpectOpacities(t.Get(), 0.15f, {1, 0.5f, 0});
  ExpectOpacities(t.Get(), 0.5f, {1, 1, 1});
  ExpectOpacities(t.Get(), 0.75f, {0.5f, 1, 1});
  // Glyph 0 has left by 0.8. Glyph 1 is at (0.88 - 0.8) / 0.1 = 0.8 of its way out, which leaves
  // 0.2, and glyph 2 does not start before 0.9.
  ExpectOpacities(t.Get(), 0.88f, {0, 0.2f, 1});
  ExpectOpacities(t.Get(), 1, {0, 0, 0});
}

// With ".rev" the out effect takes over the in rules with the order turned round: glyph 2 leaves
// first, from 0.7 to 0.8, and glyph 0 last, from 0.9 to 1. The style is played backwards instead
// of being mirrored.
TEST(TextTransformer, ReversedOutEffectLeavesLastToFirst) {
  TRef<TTextTransformer> t =
      Make("{mod:3,in:{ord:1,dur:30,glstl:\"Fade\",gl:{g1:{dir:0,time:100}}},out:{effstl:\".rev\",dur:30}}",
           OneWord(3));
  for (int32_t k = 0; k < 3; ++k) {
    ExpectRange(t->GetItem(k), 0, 0.1 * k, 0.1 * k + 0.1);
    ExpectRange(t->GetItem(k), 1, 0.7 + 0.1 * (2 - k), 0.8 + 0.1 * (2 - k));
  }
  EXPECT_FALSE(t->Effects[1].Animator->Mirror);
  EXPECT_TRUE(t->Effects[1].Reverse);
}

TEST(TextTransformer, OutEffectNeedsItsSourceAndADuration) {
  // ".eq" without an enabled in effect, and an out effect without "dur", both stay empty: the glyphs
  // then keep the out phase 0 and stay in once they are in.
  for (const char* json : {"{mod:2,in:{ord:1,dur:30},out:{effstl:\".eq\",dur:30}}",
                           "{mod:3,in:{ord:1,dur:30,gl:{g1:{time:100}}},out:{effstl:\".eq\"}}"}) {
    TRef<TTextTransformer> t = Make(json, OneWord(2));
    EXPECT_FALSE(t->Effects[1].Setter) << json;
    EXPECT_EQ(t->Effects[1].Duration, 0) << json;
    // An effect that stayed empty keeps the range 0 to 0, which has no length to divide by, so its
    // phase must come out as 0.
    ExpectRange(t->GetItem(1), 1, 0, 0);
    EXPECT_DOUBLE_EQ(t->GetItem(1)->Phases[1], 0);
  }
}

// "mod" is a bit mask: 1 enables the in effect, 2 the out effect, 3 both. With 2 alone the glyphs
// are fully shown from the start until the out effect begins.
TEST(TextTransformer, OutEffectWithItsOwnStyle) {
  // No "glstl" and no "ga": the default fade, mirrored unless "glrev" says otherwise.
  TRef<TTextTransformer> t = Make("{mod:2,out:{dur:50,ord:1,gl:{g1:{time:100}}}}", OneWord(2));
  ASSERT_TRUE(t->Effects[1].Animator);
  // Without a style name no table entry is chosen, so the index is -1 although an animator exists.
  EXPECT_EQ(t->Effects[1].StyleIndex, -1);
  EXPECT_TRUE(t->Effects[1].Animator->Mirror);
  EXPECT_EQ(t->Effects[1].Animator->ParamCount, 1);
  // The effect takes the last 50 percent, 0.5 to 1, and two glyphs in turn get 0.25 each. At 0.625
  // glyph 0 is therefore half gone while glyph 1 has not begun.
  ExpectRange(t->GetItem(0), 1, 0.5, 0.75);
  ExpectOpacities(t.Get(), 0.3f, {1, 1});
  ExpectOpacities(t.Get(), 0.625f, {0.5f, 1});

  // The name matches no style, so the inline "ga" key frames are used. They start at 50 percent
  // opacity, and halfway between that and full opacity gives the 0.75 expected below.
  t = Make("{mod:2,out:{dur:50,glrev:1,glstl:\"Nothing\",ga:{kf:[0],par:{op0:{x:50}}}}}", OneWord(1));
  EXPECT_FALSE(t->Effects[1].Animator->Mirror);
  EXPECT_TRUE(t->Effects[1].Reverse);
  EXPECT_FLOAT_EQ(t->Effects[1].Animator->Lists[go_Opacity]->GetItem(0)->Value.X, 50);
  // Without rules every glyph gets the whole effect time; out plays the style backwards.
  ExpectRange(t->GetItem(0), 1, 0.5, 1);
  ExpectOpacities(t.Get(), 0.75f, {0.75f});
}

TEST(TextTransformer, AnimatedStyleMovesTheGlyphFromItsPlace) {
  TRef<TTextTransformer> t = Make("{mod:1,in:{dur:100,glstl:\"SlideUp\"}}", OneWord(2));
  t->SetTime(0.5f);  // eased 0.75: a quarter of one glyph height (10 px) below the centre
  for (int32_t k = 0; k < 2; ++k) {
    const TGlyphDrawParams p = TGlyphTransform::GetParams(t->GetItem(k));
    EXPECT_NEAR(p.Pos.X, 20 * k + 10, 1e-4);
    EXPECT_NEAR(p.Pos.Y, 20 + 10, 1e-4);
    EXPECT_NEAR(p.Opacity, 0.75, 1e-5);
  }
}

// Words are dealt to the groups in rotation, word number modulo "gcnt". Both glyphs of a word
// share its range, hence the g / 2 when the expected rows are looked up.
TEST(TextTransformer, WordGroupsAlternateByWord) {
  TRef<TTextTransformer> t = Make("{mod:1,in:{ord:2,dur:100,wd:{gcnt:2,g1:{dir:0,time:100},g2:{dir:4}}}}",
                                  {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 2}, {0, 2}, {0, 3}, {0, 3}});
  const TRange words = {0, 4};
  EXPECT_EQ(t->Words.Count, words.Count);
  // Group 1 (words 0 and 2) in turn, back to back; group 2 (words 1 and 3) all at once.
  const double expected[4][2] = {{0, 0.5}, {0, 1}, {0.5, 1}, {0, 1}};
  for (int32_t g = 0; g < 8; ++g) ExpectRange(t->GetItem(g), 0, expected[g / 2][0], expected[g / 2][1]);
}

// A "time" above 100 makes neighbouring ranges overlap. For four glyphs and 200 percent one range
// lasts 1 * 2 / 4 = 0.5; the starts spread over the remaining 0.5 in three steps, so they lie 1/6
// apart.
TEST(TextTransformer, GroupTimeSpreadsOverlappingRanges) {
  TRef<TTextTransformer> t = Make("{mod:1,in:{ord:1,dur:100,gl:{g1:{dir:0,time:200}}}}", OneWord(4));
  for (int32_t k = 0; k < 4; ++k) ExpectRange(t->GetItem(k), 0, k / 6.0, k / 6.0 + 0.5);
  // A time range of the object scales every glyph's range with it.
  t->SetTimeRange(2, 5);
  // The object now lasts 3 units from 2 on. The old length 0.5 becomes 1.5 and the old spacing 1/6
  // becomes 0.5, without reading the description again.
  for (int32_t k = 0; k < 4; ++k) ExpectRange(t->GetItem(k), 0, 2 + k * 0.5, 2 + k * 0.5 + 1.5);
  // The end of the range still counts as animated; a time before the start does not.
  EXPECT_TRUE(t->IsAnimated(5));
  EXPECT_FALSE(t->IsAnimated(1.9));
}

// Glyphs at equal distance from the centre move together, so five glyphs need three steps and four
// need two. The effect time is divided by the steps, not by the glyph count.
TEST(TextTransformer, CentreOutGlyphsShareStepsWithTheirMirrorGlyphs) {
  TRef<TTextTransformer> t = Make("{mod:1,in:{ord:1,dur:100,gl:{g1:{dir:2,time:100}}}}", OneWord(5));
  const int32_t step[] = {2, 1, 0, 1, 2};
  for (int32_t k = 0; k < 5; ++k) ExpectRange(t->GetItem(k), 0, step[k] / 3.0, (step[k] + 1) / 3.0);
  t = Make("{mod:1,in:{ord:1,dur:100,gl:{g1:{dir:3,time:100}}}}", OneWord(4));
  // Sides to centre: the outer pair takes 0 to 0.5 and the inner pair 0.5 to 1.
  const int32_t sides[] = {0, 1, 1, 0};
  for (int32_t k = 0; k < 4; ++k) ExpectRange(t->GetItem(k), 0, sides[k] / 2.0, (sides[k] + 1) / 2.0);
}

TEST(TextTransformer, SplitGroupsRunUnitsOfEachSplitUnitInParallel) {
  // Glyph rule split by words: word 0 with group 1 (first to last), word 1 with group 2 (last to
  // first), both over the whole effect time.
  TRef<TTextTransformer> t =
      Make("{mod:1,in:{ord:1,dur:100,gl:{gcnt:2,split:1,g1:{dir:0,time:100},g2:{dir:1,time:100}}}}",
           {{0, 0}, {0, 0}, {0, 1}, {0, 1}});
  EXPECT_EQ(t->Effects[0].Rules->SplitType, rt_Word);
  ExpectRange(t->GetItem(0), 0, 0, 0.5);
  ExpectRange(t->GetItem(1), 0, 0.5, 1);
  // Group 2 runs last to first, so glyph 3 opens word 1 and glyph 2 follows, at the same times as
  // glyphs 0 and 1 of word 0.
  ExpectRange(t->GetItem(2), 0, 0.5, 1);
  ExpectRange(t->GetItem(3), 0, 0, 0.5);
}

// "ord" 5 joins the masks of line (4) and glyph (1). The rules form a chain from coarse to fine:
// two lines get 0.5 each, and the glyph rule halves each line's share into 0.25.
TEST(TextTransformer, LineRuleHandsEachLineToTheGlyphRule) {
  TRef<TTextTransformer> t = Make("{mod:1,in:{ord:5,dur:100,ln:{g1:{time:100}},gl:{g1:{time:100}}}}",
                                  {{0, 0}, {0, 0}, {1, 1}, {1, 1}});
  ASSERT_TRUE(t->Effects[0].Rules);
  EXPECT_EQ(t->Effects[0].Rules->RangeType, rt_Line);
  EXPECT_EQ(t->Effects[0].Rules->Next->RangeType, rt_Glyph);
  for (int32_t k = 0; k < 4; ++k) ExpectRange(t->GetItem(k), 0, 0.25 * k, 0.25 * k + 0.25);
}

TEST(TextTransformer, ModZeroLeavesEveryGlyphHidden) {
  // An empty description is a description: "mod" defaults to 0.
  for (const char* json : {"{mod:0,in:{ord:1,dur:30},out:{dur:30}}", "{}"}) {
    TRef<TTextTransformer> t = Make(json, OneWord(3));
    for (float time : {0.0f, 0.5f, 1.0f}) ExpectOpacities(t.Get(), time, {0, 0, 0});
    EXPECT_FALSE(t->IsEffEnbl(0));
    EXPECT_FALSE(t->IsEffEnbl(1));
  }
}

TEST(TextTransformer, SameTimeTwiceChangesNothingAndOutsideTimesActAsEnds) {
  TRef<TTextTransformer> t = Make("", OneWord(3));
  t->SetTime(0.15f);
  // The value is a marker that no calculation yields here; glyph 1 would get 0.5 at this time. If
  // it survives the second SetTime, the equal time was skipped.
  t->Params[1].Opacity = 0.33f;
  t->SetTime(0.15f);
  EXPECT_FLOAT_EQ(t->Params[1].Opacity, 0.33f);

  TRef<TTextTransformer> before = Make("{mod:3,in:{dur:50},out:{dur:40,glstl:\"ZoomIn\"}}", OneWord(3));
  TRef<TTextTransformer> after = Make("{mod:1,in:{dur:100}}", OneWord(3));
  // Times outside the range are clamped, so -4 acts as 0, before the glyphs come in, and 9 acts as
  // 1, after they are in.
  ExpectOpacities(before.Get(), -4, {0, 0, 0});
  ExpectOpacities(after.Get(), 9, {1, 1, 1});
  // The clamped time equals the end: asking for the end again changes nothing.
  after->Params[0].Opacity = 0.5f;
  after->SetTime(1);
  EXPECT_FLOAT_EQ(after->Params[0].Opacity, 0.5f);
}

TEST(TextTransformer, NewTimeRangeHidesGlyphsUntilTheNextTime) {
  TRef<TTextTransformer> t = Make("{mod:1,in:{dur:10}}", OneWord(2));
  ExpectOpacities(t.Get(), 0.5f, {1, 1});
  t->SetTimeRange(0, 1);
  // This asks for the same 0.5 as before the range change. An equal time is normally skipped, so
  // the new range must also drop the remembered time or the glyphs would not be worked out again.
  ExpectOpacities(t.Get(), 0.5f, {1, 1});
}

TEST(TextTransformer, TextThatIsNoDescriptionGivesTheDefault) {
  const std::string def = JSONItemToCompactStr(ParseJSONStr(DEFTEXTANIMATION).Get());
  // Text that does not parse and valid JSON that is not an object, such as an array or a number,
  // both fall back to the default. An empty object does not: it counts as a description with "mod"
  // 0.
  for (const char* text : {"", "not json", "[1,2]", "42"}) {
    TRef<TTextTransformer> t = AllocTextTransformer(TByteString(text));
    // Reading fills in the rule objects of the description; compare what the default reads to.
    TRef<TTextTransformer> d = New<TTextTransformer>(nullptr);
    EXPECT_EQ(JSONItemToCompactStr(t->JSON.Get()), JSONItemToCompactStr(d->JSON.Get())) << text;
    EXPECT_EQ(t->Mod, 3);
  }
  EXPECT_EQ(
      def,
      "{mod:3,in:{ord:1,effstl:\"Linear_Dissolve\",dur:30,glstl:\"Fade\",gl:{g1:{dir:0,time:100}}},out:{"
      "effstl:\".eq\",dur:30}}");
}

// Group counts are held between 1 and MaxAnimateGroups. A split unit that is unknown or finer than
// the rule's own unit becomes the rule's own unit, as with glyphs (0) on a line rule.
TEST(TextTransformer, AbsurdGroupCountsAndSplitsStayBounded) {
  const struct {
    const char* Json;
    int32_t Groups;
    TRangeType Split;
  } cases[] = {
      {"{mod:1,in:{ord:1,dur:100,gl:{gcnt:0,g1:{time:100}}}}", 1, rt_Glyph},
      {"{mod:1,in:{ord:1,dur:100,gl:{gcnt:-5,g1:{time:100}}}}", 1, rt_Glyph},
      {"{mod:1,in:{ord:1,dur:100,gl:{gcnt:2000000000,g1:{time:100}}}}", MaxAnimateGroups, rt_Glyph},
      {"{mod:1,in:{ord:2,dur:100,wd:{gcnt:3,split:9,g1:{time:100}}}}", 3, rt_Word},
      {"{mod:1,in:{ord:2,dur:100,wd:{gcnt:3,split:258,g1:{time:100}}}}", 3, rt_Line},  // 258 as a byte is 2
      {"{mod:1,in:{ord:4,dur:100,ln:{gcnt:3,split:0,g1:{time:100}}}}", 3, rt_Line},
  };
  for (const auto& c : cases) {
    TRef<TTextTransformer> t = Make(c.Json, {{0, 0}, {0, 1}, {1, 2}, {1, 3}});
    const TAnimateRule* rule = t->Effects[0].Rules.Get();
    ASSERT_TRUE(rule) << c.Json;
    EXPECT_EQ(rule->GroupCount, c.Groups) << c.Json;
    EXPECT_EQ(rule->SplitType, c.Split) << c.Json;
    // Missing groups are made in the description, as many as are read and no more.
    EXPECT_TRUE(TJSONItem::IsObject(TJSONItem::Find(rule->JSON, u"g" + test::Wide(std::to_string(c.Groups)))))
        << c.Json;
    EXPECT_FALSE(TJSONItem::Find(rule->JSON, u"g" + test::Wide(std::to_string(c.Groups + 1)))) << c.Json;
    // Besides the groups, only "gcnt" and "split" may be members here, which gives the allowance
    // of two.
    EXPECT_LE(TJSONList::GetCount(TJSONItem::_GetItems(rule->JSON)), c.Groups + 2) << c.Json;
    // Every glyph got a time range inside the effect and the animation plays.
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_GE(t->GetItem(k)->Ranges[0].Start, 0) << c.Json;
      EXPECT_LE(t->GetItem(k)->Ranges[0].Stop, 1 + 1e-9) << c.Json;
    }
    ExpectOpacities(t.Get(), 1, {1, 1, 1, 1});
  }
}

// A "dir" outside the known values, like 9 or -1, becomes as_AllInOne. For ".rev" the pairs
// first/last and centre/sides swap, while as_AllInOne has no order to turn and stays.
TEST(TextTransformer, GroupDirectionsAreClampedAndTurnedForReversedOrder) {
  TRef<TTextTransformer> t = Make(
      "{mod:3,in:{ord:1,dur:50,gl:{gcnt:6,g1:{dir:0},g2:{dir:1},g3:{dir:2},g4:{dir:3},g5:{dir:9},g6:{dir:-1}}"
      "},"
      "out:{effstl:\".rev\",dur:50}}",
      OneWord(1));
  const TAnimateDir in[] = {ad_First2Last,  ad_Last2First, ad_Center2Sides,
                            ad_Sides2Cener, as_AllInOne,   as_AllInOne};
  const TAnimateDir out[] = {ad_Last2First,   ad_First2Last, ad_Sides2Cener,
                             ad_Center2Sides, as_AllInOne,   as_AllInOne};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(t->Effects[0].Rules->Groups[i].Dir, in[i]) << i;
    EXPECT_EQ(t->Effects[1].Rules->Groups[i].Dir, out[i]) << i;
  }
}

// Num2Index gives the step in which a unit moves, and GetRangeSize the number of steps. With an
// even count the two middle units share a step: four units from the centre give 1, 0, 0, 1.
TEST(AnimateOrder, IndicesAndStepsPerDirection) {
  const struct {
    TAnimateDir Dir;
    int32_t N, Steps;
    std::vector<int32_t> Indices;
  } cases[] = {
      {ad_First2Last, 4, 4, {0, 1, 2, 3}},      {ad_Last2First, 4, 4, {3, 2, 1, 0}},
      {ad_Center2Sides, 5, 3, {2, 1, 0, 1, 2}}, {ad_Center2Sides, 4, 2, {1, 0, 0, 1}},
      {ad_Sides2Cener, 5, 3, {0, 1, 2, 1, 0}},  {ad_Sides2Cener, 4, 2, {0, 1, 1, 0}},
      {as_AllInOne, 3, 1, {0, 0, 0}},           {ad_Center2Sides, 1, 1, {0}},
  };
  for (const auto& c : cases) {
    TAnimateOrderParams p{c.Dir, 1};
    EXPECT_EQ(p.GetRangeSize(c.N), c.Steps) << int(c.Dir) << "/" << c.N;
    for (int32_t i = 0; i < c.N; ++i)
      EXPECT_EQ(p.Num2Index(i, c.N), c.Indices[size_t(i)]) << int(c.Dir) << "/" << i;
  }
  // No units means no steps, even for as_AllInOne, which otherwise needs one.
  EXPECT_EQ((TAnimateOrderParams{as_AllInOne, 1}).GetRangeSize(0), 0);
}

// One step lasts total * time / steps, so 0.6 * 2 / 4 = 0.3. The result is capped at the total, as
// for 0.6 * 5 / 2 = 1.5, which gives 0.6, and never drops below 1e-6 in these cases, even with no
// steps or no total.
TEST(AnimateOrder, AnimationTimeOfOneStep) {
  const struct {
    float Time;
    double Total;
    int32_t Steps;
    double Expected;
  } cases[] = {
      {1, 0.6, 3, 0.2},  {2, 0.6, 4, 0.3},  {5, 0.6, 2, 0.6},
      {0, 0.6, 3, 1e-6}, {1, 0.6, 0, 1e-6}, {1, 0, 2, 1e-6},
  };
  for (const auto& c : cases)
    EXPECT_NEAR((TAnimateOrderParams{ad_First2Last, c.Time}).GetAniTime(c.Total, c.Steps), c.Expected, 1e-12);
}

TEST(TimeRanges, PartsPhasesAndText) {
  const TTimeRange r{1, 3};
  EXPECT_DOUBLE_EQ(r.GetPropTime(0.25), 1.5);
  // Part 1 of 4 in a range of length 2 is 0.5 long and runs from 1.5 to 2. A count of 0 gives the
  // end of the whole range instead of a division by zero.
  EXPECT_DOUBLE_EQ(r.GetSubRange(1, 4).Start, 1.5);
  EXPECT_DOUBLE_EQ(r.GetSubRange(1, 4).Stop, 2);
  EXPECT_DOUBLE_EQ(r.GetSubRange(1, 0).Stop, 3);
  // Parts of fixed length 0.5 have their starts spread over the remaining 1.5. Three parts need
  // two gaps of 0.75, so part 2 starts at 1 + 2 * 0.75 = 2.5 and ends exactly with the range.
  EXPECT_DOUBLE_EQ(r.GetSubRangeEx(2, 3, 0.5).Start, 2.5);
  EXPECT_DOUBLE_EQ(r.GetSubRangeEx(2, 3, 0.5).Stop, 3);
  EXPECT_DOUBLE_EQ(r.GetSubRangeEx(0, 1, 0.5).Stop, 3);
  EXPECT_EQ(r.ToString(), u"1.00:3.00");
  EXPECT_EQ((TTimeRange{0.126, -2.5}).ToString(), u"0.13:-2.50");

  TTimeRangeEx e;
  e.Init(2, 4);
  double phase = -1;
  // SetPropTime reports whether the phase changed, which lets a caller skip work for an equal
  // time. Times beyond the ends are clamped to phase 1 or 0.
  EXPECT_TRUE(e.SetPropTime(3, phase));
  EXPECT_DOUBLE_EQ(phase, 0.5);
  EXPECT_FALSE(e.SetPropTime(3, phase));
  EXPECT_TRUE(e.SetPropTime(9, phase));
  EXPECT_DOUBLE_EQ(phase, 1);
  EXPECT_TRUE(e.SetPropTime(-9, phase));
  EXPECT_DOUBLE_EQ(phase, 0);
  e.Init(4, 4);
  // A range without length stores 0 as its inverse length, so later phases do not become infinite.
  EXPECT_EQ(e.InvLen, 0);
}

TEST(TextTransformer, GlyphsKnowTheirWordsAndLines) {
  TRef<TTextTransformer> t = AllocTextTransformer(TByteString(""));
  const std::pair<int32_t, int32_t> layout[] = {{0, 0}, {0, 0}, {0, 1}, {1, 2}, {1, 2}};
  for (const auto& [line, word] : layout) t->AddItem(TPoint{0, 0}, line, word, GlyphSize);
  const int32_t inWord[] = {0, 1, 0, 0, 1}, inLine[] = {0, 1, 2, 0, 1};
  for (int32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(t->GetItem(k)->IndexInWord, inWord[k]) << k;
    EXPECT_EQ(t->GetItem(k)->IndexInLine, inLine[k]) << k;
    // At the two ends the neighbour is null, just as GetItem gives null for -1 and for the count.
    EXPECT_EQ(TGlyphTransform::Prev(t->GetItem(k)), t->GetItem(k - 1));
    EXPECT_EQ(TGlyphTransform::Next(t->GetItem(k)), t->GetItem(k + 1));
  }
  EXPECT_EQ(t->Lines.Get(1).First, 3);
  EXPECT_EQ(t->Lines.Get(1).Count, 2);
  EXPECT_EQ(t->Words.Get(1).First, 2);
  EXPECT_EQ(t->Words.Get(1).Count, 1);
  // Asking for a word that does not exist gives an empty range rather than an access beyond the
  // array.
  EXPECT_TRUE(t->Words.Get(7).IsEmpty());
  EXPECT_EQ(t->GetItem(5), nullptr);
  EXPECT_EQ(t->GetItem(-1), nullptr);
  // A glyph moved onto the next line renumbers the glyphs that follow it there.
  TRef<TTextTransformer> moved = AllocTextTransformer(TByteString(""));
  for (int32_t line : {0, 1, 1}) moved->AddItem(TPoint{0, 0}, line, line, GlyphSize);
  moved->GetItem(0)->SetLineNum(1);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(moved->GetItem(k)->IndexInLine, k);
  // Before Finish glyphs are hidden; without owner a glyph is at rest and shown.
  EXPECT_EQ(TGlyphTransform::GetOpacity(t->GetItem(0)), 0);
  EXPECT_EQ(TGlyphTransform::GetOpacity(nullptr), 0);
  EXPECT_EQ(TGlyphTransform::GetParams(nullptr).Opacity, 1);
  // Many glyphs grow the arrays together.
  for (int32_t k = 0; k < 100; ++k) t->AddItem(TPoint{k, 0}, 2, 3, GlyphSize);
  EXPECT_EQ(t->GetCount(), 105);
  EXPECT_GE(t->Params.size(), 105u);
  EXPECT_EQ(t->Words.Get(3).Count, 100);
  {
    test::TStdOutCapture out;
    t->AddItem(TPoint{0, 0}, -1, 0, GlyphSize);
    EXPECT_TRUE(out.Contains("Assertion"));
  }
  EXPECT_EQ(t->GetItem(105)->LineNum, 0);
}

// GetJSON writes the effect from its read state in a fixed member order, so the line rule comes
// before the word rule although the description had them the other way round. Defaults become
// visible: "gcnt" is written out, and the absent group 2 appears with direction and time 0.
TEST(TextTransformer, EffectsWriteBackWhatTheyRead) {
  TRef<TTextTransformer> t = Make("", OneWord(1));
  EXPECT_EQ(JSONItemToCompactStr(t->Effects[0].GetJSON().Get()),
            "{dur:30,glstl:\"Fade\",ord:1,gl:{gcnt:1,g1:{dir:0,time:100}}}");
  t = Make(
      "{mod:2,out:{dur:12.5,glrev:1,ord:6,wd:{gcnt:2,split:2,g1:{dir:2,time:50}},ln:{g1:{dir:1,time:100}},"
      "ga:{kf:[0],par:{blr0:{x:4}}}}}",
      OneWord(1));
  EXPECT_EQ(
      JSONItemToCompactStr(t->Effects[1].GetJSON().Get()),
      "{dur:12.5,glstl:\"\",glrev:1,ord:6,ln:{gcnt:1,g1:{dir:1,time:100}},wd:{gcnt:2,split:2,g1:{dir:2,time:"
      "50},g2:{dir:0,time:0}},ga:{kf:[0],par:{blr0:{x:4}}}}");
}

// The extra argument multiplies positive durations only: 30 percent becomes 0.15 at 0.5, while -5
// stays in the description. A factor of 1, 0 or below leaves the durations alone.
TEST(TextTransformer, ScaledEffectTimes) {
  const char* json = "{mod:3,in:{dur:30},out:{dur:-5,effstl:\"x\"}}";
  TRef<TTextTransformer> t = AllocTextTransformerEx(TByteString(json), 0.5);
  EXPECT_DOUBLE_EQ(t->Effects[0].Duration, 0.15);
  EXPECT_EQ(JSONItemToCompactStr(TJSONItem::Find(t->JSON.Get(), u"out.dur")), "-5");
  for (double scale : {1.0, 0.0, -2.0})
    EXPECT_DOUBLE_EQ(AllocTextTransformerEx(TByteString(json), scale)->Effects[0].Duration, 0.3);
  // A text that is no description scales the default.
  EXPECT_DOUBLE_EQ(AllocTextTransformerEx(TByteString("?"), 2)->Effects[1].Duration, 0.6);
}

// The masks are the bits that "ord" is made of, and the paths are the member names of the rules.
// An unknown type yields an empty path and mask 0, so it selects no rule.
TEST(TextTransformer, Names) {
  const struct {
    TRangeType T;
    const char16_t *Name, *Path;
    int32_t Mask;
  } cases[] = {{rt_Glyph, u"Glyph", u"gl", 1},
               {rt_Word, u"Word", u"wd", 2},
               {rt_Line, u"Line", u"ln", 4},
               {TRangeType(7), u"unknown", u"", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Range2Name(c.T), c.Name);
    EXPECT_EQ(RangeType2JSONPath(c.T), c.Path);
    EXPECT_EQ(GetRangeMask(c.T), c.Mask);
  }
  EXPECT_EQ(InOut2Prefix(true), u"in");
  EXPECT_EQ(InOut2Prefix(false), u"out");
  EXPECT_EQ(ImageFloatSize(nullptr).CX, 0);
  EXPECT_EQ(ImageFloatSize(nullptr).CY, 0);
}

}  // namespace
}  // namespace orv
