// Parameter strings against a list of names: items handed over in order, every malformed form
// refused, case-blind names, the hash table's life, and the fade phase on the timers' test clock.

#include "dialogs/qxParamList.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/qxTimer2.h"
#include "dialogs/qxFrameThemeUtils.h"
#include "testsupport/TestStrings.h"

namespace orv {
namespace {

// Feeds parameter strings and name lookups to small lists, and runs a fade by hand. The parser
// calls Set for each item and Seen keeps index and value in order, so a test sees just what was
// handed over before a parse stopped. Answer goes back to the parser, and false ends the parse.
// The fade test swaps the tick source for a settable counter, so its phases come from chosen times
// instead of real waiting.
struct TCalls {
  std::vector<std::pair<int32_t, std::string>> Seen;
  bool Answer = true;
  bool Set(int32_t index, const TByteString& value) {
    Seen.emplace_back(index, std::string(value.Bytes().begin(), value.Bytes().end()));
    return Answer;
  }
};

TParamInfoList MinMax() {
  TParamInfoList list;
  AddParamInfo(list, u"Min", 0);
  AddParamInfo(list, u"Max", 1);
  return list;
}

// A false result does not mean that nothing was set: "max: 3; bogus: 1; min: 2" hands over {1,
// "3"} and only then fails. One closing semicolon is accepted, but a second one makes an empty
// item and fails. The first colon ends the name, so "a:b" is a whole value.
TEST(ParameterStrings, ItemsAreHandedOverUntilTheFirstBadOne) {
  struct Row {
    std::string text;
    bool result;
    std::vector<std::pair<int32_t, std::string>> calls;
  } rows[] = {
      {"min: 1; MAX : 5;", true, {{0, "1"}, {1, "5"}}},
      {"min 1", false, {}},
      {"min: ; max: 5", false, {}},
      {"foo: 1", false, {}},
      {"", true, {}},
      {"   ", true, {}},
      {"max: a:b ; min:2", true, {{1, "a:b"}, {0, "2"}}},
      {"max: 3; bogus: 1; min: 2", false, {{1, "3"}}},
      {"min", false, {}},
      {"min:", false, {}},
      {"min: 4;;", false, {{0, "4"}}},
      {"\xff\xfe: 1", false, {}},
      {std::string(1 << 20, ' '), true, {}},
  };
  for (const Row& r : rows) {
    TParamInfoList list = MinMax();
    TCalls calls;
    const bool ok = list.ParseParamStringEx(TByteString(r.text), TSetParamFunc::Of<&TCalls::Set>(&calls));
    // The cut to 40 characters keeps the message short for the row of a million spaces.
    EXPECT_EQ(ok, r.result) << "\"" << r.text.substr(0, 40) << "\"";
    EXPECT_EQ(calls.Seen, r.calls) << "\"" << r.text.substr(0, 40) << "\"";
  }
}

TEST(ParameterStrings, ARefusedValueEndsTheParse) {
  TParamInfoList list = MinMax();
  TCalls calls;
  calls.Answer = false;
  EXPECT_FALSE(list.ParseParamString(u"min: 1; max: 2", TSetParamFunc::Of<&TCalls::Set>(&calls)));
  // One call, not none: the refused item itself was handed over, the one after it was not.
  EXPECT_EQ(calls.Seen.size(), 1u);
}

TEST(ParameterStrings, NamesAreFoundThroughTheHashTable) {
  TParamInfoList list;
  const char16_t* names[] = {u"Alpha", u"Beta", u"Gamma", u"Delta", u"Epsilon", u"Zeta", u"\u00C9ta"};
  // The values start at 10, so a lookup that gave back the position instead of the stored value
  // would fail.
  for (int32_t i = 0; i < 7; ++i) AddParamInfo(list, names[i], 10 + i);
  EXPECT_EQ(list.GetHash(), 7) << "seven items: a table of the capacity, 8 slots";
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(list.ParamIndex(names[i]), 10 + i);
  EXPECT_EQ(list.ParamIndex(u"\u00E9TA"), 16) << "case-blind beyond ASCII";
  EXPECT_EQ(list.ParamIndex(u"Theta"), -1);
  AddParamInfo(list, u"Theta", 17);
  EXPECT_TRUE(list.Hash.empty()) << "adding an item empties the table";
  // The lookup itself builds the table again. Eight items still fit 8 slots; the ninth, added
  // below, takes it to 16.
  EXPECT_EQ(list.ParamIndex(u"theta"), 17);
  EXPECT_EQ(list.Hash.size(), 8u);
  AddParamInfo(list, u"Iota", 18);
  EXPECT_EQ(list.ParamIndex(u"iota"), 18);
  EXPECT_EQ(list.Hash.size(), 16u);

  TParamInfoList copy;
  TParamInfoList small = MinMax();
  CopyParamList(copy, small);
  EXPECT_EQ(copy.ParamIndex(u"MAX"), 1);
  EXPECT_EQ(small.GetHash(), -1) << "fewer than six items are searched one by one";
}

class FadePhase : public ::testing::Test {
 protected:
  void SetUp() override {
    // Now is static, because the lambda captures nothing, and so it keeps its value from one test
    // to the next unless set here.
    Now = 1000;
    AppTickProc = [] { return Now.load(); };
  }
  void TearDown() override { AppTickProc = nullptr; }
  // Read by the application's timer thread.
  static inline std::atomic<uint32_t> Now{1000};
};

TEST_F(FadePhase, AFullFadeLastsItsTimeAndAReversalTakesWhatWasCovered) {
  TAniState s;
  EXPECT_TRUE(SetAniTarget(s, true, 50));
  EXPECT_FLOAT_EQ(GetAniPhase(s), 0);
  Now = 1025;
  EXPECT_NEAR(GetAniPhase(s), 0.5, 1e-6);
  Now = 1030;
  EXPECT_NEAR(GetAniPhase(s), 0.6, 1e-6);
  // The way back is scaled by the phase reached: 0.6 of 30 ticks is 18, so the phase is still
  // above 0 after 17 and is 0 after 18.
  EXPECT_TRUE(SetAniTarget(s, false, 30));
  Now = 1030 + 17;
  EXPECT_GT(GetAniPhase(s), 0);
  Now = 1030 + 18;
  EXPECT_FLOAT_EQ(GetAniPhase(s), 0);
  EXPECT_FALSE(s.Active);

  TAniState t;
  // The clock still stands at 1048 from the steps above, which is where this fade starts.
  SetAniTarget(t, true, 50);
  Now = 1048 + 49;
  EXPECT_LT(GetAniPhase(t), 1);
  Now = 1048 + 50;
  EXPECT_FLOAT_EQ(GetAniPhase(t), 1);
  EXPECT_FALSE(SetAniTarget(t, true, 50)) << "already there";
  EXPECT_TRUE(SetAniTarget(t, false, 0));
  EXPECT_FLOAT_EQ(GetAniPhase(t), 0) << "no time: the target at once";
}

}  // namespace
}  // namespace orv
