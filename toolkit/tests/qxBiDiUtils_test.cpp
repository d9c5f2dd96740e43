// The bidirectional algorithm on runs: character classes, base direction, run splitting over UTF-16
// and UTF-8, level resolution with embeddings, overrides and the level limit, visual order and the
// direction a resolved run is laid out in.

#include "toolkit/qxBiDiUtils.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

using enum TBiDiType;

struct TSeenRun {
  int32_t Start;
  int32_t Count;
  TBiDiType Type;
  bool operator==(const TSeenRun&) const = default;
};

void PrintTo(const TSeenRun& r, std::ostream* os) {
  *os << "{" << r.Start << ", " << r.Count << ", " << int(r.Type) << "}";
}

std::vector<TSeenRun> Runs(const std::u16string& s, int32_t start = 1, int32_t count = -1) {
  std::vector<TSeenRun> seen;
  const TOnRun on = TOnRun::FromProc(
      [](void* data, int32_t from, int32_t n, const TRun& run) {
        static_cast<std::vector<TSeenRun>*>(data)->push_back(TSeenRun{from, n, run.BiDiType});
      },
      &seen);
  Text2Run(s, start, count < 0 ? int32_t(s.size()) : count, on);
  return seen;
}

std::vector<TSeenRun> RunsU(std::string_view s, int32_t start, int32_t count, int32_t* consumed = nullptr) {
  std::vector<TSeenRun> seen;
  const TOnRun on = TOnRun::FromProc(
      [](void* data, int32_t from, int32_t n, const TRun& run) {
        static_cast<std::vector<TSeenRun>*>(data)->push_back(TSeenRun{from, n, run.BiDiType});
      },
      &seen);
  const int32_t n = Text2RunU(s, start, count, on);
  if (consumed) *consumed = n;
  return seen;
}

std::vector<TSeenRun> RunsEx(const std::u16string& s, int32_t start, int32_t count, bool keepNSM) {
  std::vector<TSeenRun> seen;
  const TOnRunEx on = TOnRunEx::FromProc(
      [](void* data, const std::u16string&, const TRunEx& run) {
        static_cast<std::vector<TSeenRun>*>(data)->push_back(
            TSeenRun{run.Start, run.Count, run.Run.BiDiType});
      },
      &seen);
  Text2RunEx(s, start, count, on, keepNSM);
  return seen;
}

// The runs of a text, resolved.
std::vector<TRun> Resolved(const std::u16string& s, TRunDirectionOverride override = rdoNone) {
  std::vector<TRun> runs;
  const TOnRun on =
      TOnRun::FromProc([](void* data, int32_t, int32_t,
                          const TRun& run) { static_cast<std::vector<TRun>*>(data)->push_back(run); },
                       &runs);
  Text2Run(s, 1, int32_t(s.size()), on);
  EXPECT_EQ(ResolveRuns(runs, 0, int32_t(runs.size()), override), int32_t(runs.size()));
  return runs;
}

const std::u16string kHebrew = u"\u05E9\u05DC\u05D5\u05DD";  // shalom
const std::u16string kArabic = u"\u0633\u0644\u0627\u0645";  // salam

TEST(BiDiClasses, TheTableGivesEachCodeUnitItsClass) {
  struct TCase {
    char16_t C;
    TBiDiType Type;
  };
  const TCase cases[] = {
      {u'A', L},
      {u' ', WS},
      {u',', CS},
      {u'0', EN},
      {u'\u05D0', R},
      {u'\u0627', AL},
      {u'\u064B', NSM},
      {u'\u0661', AN},
      {u'\u202B', RLE},
      {u'\u202F', CS},
      {u'\t', ON},
      {u'\u202A', LRE},
      {u'\u202C', PDF},
      {u'\u202D', LRO},
      {u'\u202E', RLO},
      {u'\u0430', L},
      {u'\u0301', NSM},
      {u'\u06F5', AN},
      {u'$', ON},
      {u'\n', ON},
      {u'\u00F7', ON},
      {char16_t(0xD83D), ON},
      {char16_t(0xDE00), ON},
  };
  for (const TCase& c : cases) EXPECT_EQ(WCharBiDiTypes[c.C], c.Type) << std::hex << int(c.C);
}

TEST(BiDiBaseLevel, TheFirstStrongLetterDecides) {
  struct TCase {
    std::u16string Text;
    int32_t Level;
  };
  const TCase cases[] = {
      {u"123 " + kHebrew, 1},
      {u"12, 34.", 0},
      {u"", 0},
      {u"abc " + kHebrew, 0},
      {u"(" + kArabic + u")", 1},
      {u"\u0301\u05D0", 1},
      {std::u16string{char16_t(0xD800), char16_t(0xDC00), u'x'}, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GetStringBaseLevel(c.Text, 1, int32_t(c.Text.size())), c.Level);
    EXPECT_EQ(IsR2L(GetStringBaseLevel(c.Text, 1, int32_t(c.Text.size()))), c.Level == 1);
  }
  // Only the part asked for counts.
  EXPECT_EQ(GetStringBaseLevel(u"ab" + kHebrew, 3, 4), 1);
  EXPECT_EQ(GetStringBaseLevel(u"ab" + kHebrew, 3, 0), 0);
  EXPECT_EQ(GetStringBaseLevel(u"ab", 10, 5), 0) << "a range beyond the text reads nothing";
}

TEST(BiDiRuns, CodeUnitsOfOneClassFormOneRun) {
  EXPECT_EQ(Runs(u"abc"), (std::vector<TSeenRun>{{1, 3, L}}));
  EXPECT_EQ(Runs(kHebrew + u",5"), (std::vector<TSeenRun>{{1, 4, R}, {5, 1, CS}, {6, 1, EN}}));
  // A leading mark joins a first run of class L; later ones join the run before them.
  EXPECT_EQ(Runs(u"\u0301ab"), (std::vector<TSeenRun>{{1, 3, L}}));
  EXPECT_EQ(Runs(u"\u0301\u05D0"), (std::vector<TSeenRun>{{1, 1, L}, {2, 1, R}}));
  EXPECT_EQ(Runs(u"\u05D0\u05B0\u05D1 x"), (std::vector<TSeenRun>{{1, 3, R}, {4, 1, WS}, {5, 1, L}}));
  // Part of a text, and a range cut to the text.
  EXPECT_EQ(Runs(u"ab12cd", 3, 3), (std::vector<TSeenRun>{{3, 2, EN}, {5, 1, L}}));
  EXPECT_EQ(Runs(u"ab", 2, 50), (std::vector<TSeenRun>{{2, 1, L}}));
  EXPECT_TRUE(Runs(u"ab", 5, 3).empty());
  // Characters above U+FFFF and unpaired surrogates are neutral.
  EXPECT_EQ(Runs(u"a\U0001F600" + std::u16string(1, char16_t(0xDC00)) + u"b"),
            (std::vector<TSeenRun>{{1, 1, L}, {2, 3, ON}, {5, 1, L}}));
  EXPECT_EQ(Text2Run(u"abc", 1, 3, nullptr), 0) << "nothing to report to";
}

TEST(BiDiRuns, Utf8TextIsSplitByBytes) {
  // "a" + alef (2 bytes) + digit + a character above U+FFFF (4 bytes) + combining acute (2 bytes).
  const std::string s =
      "a\xD7\x90"
      "1\xF0\x9F\x98\x80\xCC\x81";
  int32_t consumed = 0;
  EXPECT_EQ(RunsU(s, 1, int32_t(s.size()), &consumed),
            (std::vector<TSeenRun>{{1, 1, L}, {2, 2, R}, {4, 1, EN}, {5, 6, ON}}));
  EXPECT_EQ(consumed, int32_t(s.size()));
  // A count that ends inside a character takes the whole character.
  EXPECT_EQ(RunsU(s, 2, 1, &consumed), (std::vector<TSeenRun>{{2, 2, R}}));
  EXPECT_EQ(consumed, 2);
}

TEST(BiDiRuns, ExtendedRunsKeepOrJoinMarks) {
  const std::u16string s = u"\u064B\u0627\u064Bb";
  // Leading marks take the class of the letter after them; later ones join.
  EXPECT_EQ(RunsEx(s, 1, 4, false), (std::vector<TSeenRun>{{1, 3, AL}, {4, 1, L}}));
  EXPECT_EQ(RunsEx(s, 1, 4, true), (std::vector<TSeenRun>{{1, 1, NSM}, {2, 1, AL}, {3, 1, NSM}, {4, 1, L}}));
  EXPECT_EQ(RunsEx(s, -3, 2, false), (std::vector<TSeenRun>{{1, 2, AL}})) << "a start below 1 counts as 1";
  EXPECT_EQ(RunsEx(s, 4, 10, false), (std::vector<TSeenRun>{{4, 1, L}})) << "the count is cut to the end";
  EXPECT_TRUE(RunsEx(s, 1, 0, false).empty());
  EXPECT_EQ(RunsEx(u"\u0301\u0302", 1, 2, false), (std::vector<TSeenRun>{{1, 2, L}}));
}

TEST(BiDiResolve, NumbersTakeTheirClassFromTheLetterBeforeThem) {
  // Digits after Arabic letters are Arabic numbers, a level above the right-to-left line.
  std::vector<TRun> r = Resolved(kArabic + u" 12");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].BiDiType, R);
  EXPECT_EQ(r[0].Level, 1);
  EXPECT_EQ(r[1].BiDiType, R) << "a space between right-to-left parts";
  EXPECT_EQ(r[2].BiDiType, AN);
  EXPECT_EQ(r[2].OrgType, EN);
  EXPECT_EQ(r[2].Level, 2);
  // Digits after Hebrew in a left-to-right line stay European numbers, two levels up.
  r = Resolved(u"ab " + kHebrew + u" 12");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[1].BiDiType, L) << "a space between Latin and Hebrew takes the line's direction";
  EXPECT_EQ(r[2].Level, 1);
  EXPECT_EQ(r[3].BiDiType, R) << "the space between Hebrew and its number";
  EXPECT_EQ(r[3].Level, 1);
  EXPECT_EQ(r[4].BiDiType, EN);
  EXPECT_EQ(r[4].Level, 2);
  // Digits after Latin letters count as Latin: inside a right-to-left line they join the Latin
  // letters one level up.
  r = Resolved(kHebrew + u" abc 12");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[1].BiDiType, R);
  EXPECT_EQ(r[2].Level, 2);
  EXPECT_EQ(r[3].Level, 2) << "a space between Latin parts";
  EXPECT_EQ(r[4].BiDiType, L);
  EXPECT_EQ(r[4].OrgType, EN);
  EXPECT_EQ(r[4].Level, 2);
  // A separator between numbers of one kind joins them; a trailing one takes the line's direction.
  r = Resolved(kHebrew + u" 12,34,");
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[3].BiDiType, EN);
  EXPECT_EQ(r[3].Level, 2);
  EXPECT_EQ(r[5].BiDiType, R);
  EXPECT_EQ(r[5].Level, 1);
}

TEST(BiDiResolve, EmbeddingsAndOverridesSetLevels) {
  // Latin text embedded right to left inside a left-to-right line.
  std::vector<TRun> r = Resolved(u"ab\u202Bcd\u202Cef");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[1].OrgType, RLE);
  EXPECT_EQ(r[3].BiDiType, BN);
  EXPECT_EQ(r[2].Level, 2) << "L at the odd level 1";
  EXPECT_EQ(r[4].Level, 0) << "the PDF closed the embedding";
  // An override forces the class of everything inside it.
  r = Resolved(u"ab\u202Ecd\u202Cef");
  EXPECT_EQ(r[2].BiDiType, R);
  EXPECT_EQ(r[2].Level, 1);
  EXPECT_EQ(GetRunDirectionOverride(r[2]), rdoR2L);
  EXPECT_EQ(GetRunDirectionOverride(r[0]), rdoNone);
  // Whole-range overrides.
  r = Resolved(u"ab" + kHebrew, rdoR2L);
  EXPECT_EQ(r[0].BiDiType, R);
  EXPECT_EQ(r[0].Level, 1);
  r = Resolved(kHebrew, rdoL2R);
  EXPECT_EQ(r[0].BiDiType, L);
  EXPECT_EQ(r[0].Level, 2);
  EXPECT_EQ(GetRunDirectionOverride(r[0]), rdoL2R);
  r = Resolved(u"ab", rdeR2L);
  EXPECT_EQ(r[0].Level, 2);
  r = Resolved(kHebrew, rdeL2R);
  EXPECT_EQ(r[0].Level, 3);
  // A PDF outside any embedding is ignored.
  r = Resolved(u"a\u202Cb");
  EXPECT_EQ(r[2].Level, 0);
}

TEST(BiDiResolve, EmbeddingsStopBelowTheLevelLimit) {
  // 64 codes alternating right to left and left to right: each opens the next level up to 62, the
  // last two would need 63 and 64 and open nothing.
  std::u16string s;
  for (int i = 0; i < 32; ++i) s += u"\u202B\u202A";
  s += u"a\u202C\u05D0\u202C\u05D1\u202C\u05D2";
  const std::vector<TRun> r = Resolved(s);
  ASSERT_EQ(r.size(), 71u);
  for (size_t i = 0; i < 64; ++i) EXPECT_LE(r[i].Level, 62) << i;
  EXPECT_EQ(r[61].Level, 62);
  EXPECT_EQ(r[64].Level, 62) << "the letter stays at level 62";
  // The first two PDFs close the codes that opened nothing, the third ends level 62.
  EXPECT_EQ(r[66].Level, 63);
  EXPECT_EQ(r[68].Level, 63);
  EXPECT_EQ(r[70].Level, 61);
}

TEST(BiDiResolve, RangesOutsideTheRunsResolveNothing) {
  std::vector<TRun> runs(3, TRun{0, L, L});
  EXPECT_EQ(ResolveRuns(runs, 2, 2, rdoNone), 0);
  EXPECT_EQ(ResolveRuns(runs, -1, 1, rdoNone), 0);
  EXPECT_EQ(ResolveRuns(runs, 1, 2, rdoR2L), 2);
  EXPECT_EQ(runs[0].BiDiType, L) << "outside the range";
  EXPECT_EQ(runs[1].BiDiType, R);
  std::vector<int32_t> order(2);
  EXPECT_EQ(Reorder(runs, 0, 3, order), 0) << "Order too short";
}

TEST(BiDiReorder, HigherLevelsTurnFirst) {
  struct TCase {
    std::vector<uint16_t> Levels;
    std::vector<int32_t> Order;
  };
  const TCase cases[] = {
      {{0, 1, 2, 2, 0}, {0, 2, 3, 1, 4}},
      {{0, 1, 1, 0}, {0, 2, 1, 3}},
      {{1, 1, 1}, {2, 1, 0}},
      {{0, 2, 0}, {0, 1, 2}},
      {{2, 1, 2}, {2, 1, 0}},
  };
  for (const TCase& c : cases) {
    std::vector<TRun> runs;
    for (uint16_t level : c.Levels) runs.push_back(TRun{level, L, L});
    std::vector<int32_t> order(runs.size());
    EXPECT_EQ(Reorder(runs, 0, int32_t(runs.size()), order), int32_t(runs.size()));
    EXPECT_EQ(order, c.Order);
  }
  // The indexes count from APos.
  std::vector<TRun> runs{TRun{0, L, L}, TRun{1, R, R}, TRun{1, R, R}};
  std::vector<int32_t> order(2);
  Reorder(runs, 1, 2, order);
  EXPECT_EQ(order, (std::vector<int32_t>{2, 1}));
}

TEST(BiDiOverride, RunsResolvedAgainstTheirOriginTurn) {
  struct TCase {
    TBiDiType Org;
    TBiDiType Now;
    TRunDirectionOverride Expected;
  };
  const TCase cases[] = {
      {R, L, rdoL2R},  {AL, L, rdoL2R}, {R, R, rdoNone}, {AL, R, rdoNone},
      {ON, R, rdoR2L}, {EN, R, rdoR2L}, {L, R, rdoR2L},  {ON, L, rdoNone},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(GetRunDirectionOverride(TRun{0, c.Now, c.Org}), c.Expected) << int(c.Org) << "->" << int(c.Now);
}

}  // namespace
}  // namespace orv
