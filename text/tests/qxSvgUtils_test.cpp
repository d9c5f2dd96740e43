/*
 * Parses short SVG path texts with ParseSvgPath and compares the items read, point by point, with
 * tables of expected values. The parser appends to the path it is given and returns 0 on success
 * or a position in the text on failure, leaving the items read so far in place. The tests cover
 * command forms, echoed output, error positions and appending.
 */
#include "text/qxSvgUtils.h"

#include <gtest/gtest.h>

#include "foundation/SysObj.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

struct TItem {
  float X, Y;
  int32_t Cmd;
};

// Copies the first Count items into a vector, so that a length can be checked before anything is
// compared.
std::vector<TItem> Items(const TPath& p) {
  std::vector<TItem> r;
  for (int32_t i = 0; i < p.Count; ++i) r.push_back({p.Items[i].Pt.X, p.Items[i].Pt.Y, p.Items[i].Cmd});
  return r;
}

void ExpectItems(const TPath& p, const std::vector<TItem>& want) {
  const auto got = Items(p);
  // ASSERT_EQ leaves this helper when the lengths differ, which keeps the loop from indexing past
  // a shorter result. The calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_FLOAT_EQ(got[i].X, want[i].X) << i;
    EXPECT_FLOAT_EQ(got[i].Y, want[i].Y) << i;
    EXPECT_EQ(got[i].Cmd, want[i].Cmd) << i;
  }
}

struct TCase {
  const char16_t* Text;
  // With 0, the points of a relative curve count from the curve's start; with 1, each counts from
  // the point before it. From 0,0 the text "c 1,1 2,2 3,3" ends at 3,3 or at 1+2+3 = 6,6.
  int32_t Chain;
  std::vector<TItem> Want;
};

TEST(SvgPath, ReadsCommandsIntoPathItems) {
  const TCase cases[] = {
      {u"m 1,1 1,-1 -2,0", 0, {{1, 1, 0}, {2, 0, 1}, {0, 0, 1}}},
      {u"m 1,1 1,-1 -2,0", 1, {{1, 1, 0}, {2, 0, 1}, {0, 0, 1}}},
      {u"M 1,1 1,-1 -2,0", 0, {{1, 1, 0}, {1, -1, 1}, {-2, 0, 1}}},
      {u"M0 0 C 1 1 2 2 3 3", 0, {{0, 0, 0}, {1, 1, 3}, {2, 2, 2}, {3, 3, 1}}},
      {u"M0,0 c 1,1 2,2 3,3", 0, {{0, 0, 0}, {1, 1, 3}, {2, 2, 2}, {3, 3, 1}}},
      {u"M0,0 c 1,1 2,2 3,3", 1, {{0, 0, 0}, {1, 1, 3}, {3, 3, 2}, {6, 6, 1}}},
      {u"M0,0 H 10 20", 0, {{0, 0, 0}, {10, 0, 1}, {20, 0, 1}}},
      {u"M1,2 V 7 L 3 4", 0, {{1, 2, 0}, {1, 7, 1}, {3, 4, 1}}},
      // Smooth forms reflect the point before the current one.
      {u"M0,0 Q 1,2 2,0 T 4,0", 0, {{0, 0, 0}, {1, 2, 2}, {2, 0, 1}, {3, -2, 2}, {4, 0, 1}}},
      {u"M0,0 C 0,1 1,2 2,2 S 4,1 4,0",
       0,
       {{0, 0, 0}, {0, 1, 3}, {1, 2, 2}, {2, 2, 1}, {3, 2, 3}, {4, 1, 2}, {4, 0, 1}}},
      // After a line the reflection is about the line's start.
      {u"M0,0 L 2,2 s 1,0 2,1", 0, {{0, 0, 0}, {2, 2, 1}, {4, 4, 3}, {3, 2, 2}, {4, 3, 1}}},
      {u"M 1e1,-.5E1 l+1,1", 0, {{10, -5, 0}, {11, -4, 1}}},
      {u"M0,0 z M 5,5 l 1,0 Z", 0, {{0, 0, 0}, {5, 5, 0}, {6, 5, 1}}},
  };
  for (const TCase& c : cases) {
    // Narrows each char16_t to char, which is enough because the case texts are ASCII.
    SCOPED_TRACE(std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text)));
    TPath p;
    EXPECT_EQ(ParseSvgPath(c.Text, p, c.Chain), 0);
    ExpectItems(p, c.Want);
  }
}

TEST(SvgPath, RelativeHorizontalAndVerticalLinesAreEchoed) {
  test::TStdOutCapture out;
  TPath p;
  EXPECT_EQ(ParseSvgPath(u"m 10,10 h 5 v 5 h -5 z", p, 0), 0);
  ExpectItems(p, {{10, 10, 0}, {15, 10, 1}, {15, 15, 1}, {10, 15, 1}});
  // The echoed numbers are the operands as written, not the resulting coordinates: "h 5" from x 10
  // prints 5, not 15.
  EXPECT_EQ(out.Lines(), (std::vector<std::string>{"p.X 5", "p.Y 5", "p.X -5"}));
}

TEST(SvgPath, ErrorsStopReadingAndKeepWhatWasRead) {
  struct TErr {
    const char16_t* Text;
    // Both ends are inclusive; equal values demand one exact position.
    int32_t MinPos, MaxPos;
    size_t Kept;
  } cases[] = {
      {u"M 10-5", 4, 6, 0},                // one invalid number, not two
      {u"M0,0 A 1 1 0 0 1 5 5", 6, 7, 1},  // arcs are not read
      {u"M0,0 z L 1,1", 8, 9, 1},          // a line right after close
      {u"M0 0 C 1 1 2 2", 15, 15, 3},      // a cubic with two points
      {u"L 1,1", 1, 2, 0},                 // the first command must be a move
      {u"M0,0 S 1,1 2,2", 6, 7, 1},        // smooth curve after a move
      {u"+1", 1, 1, 0},                    // a leading plus is no repeated command
      {u"M0,0 X", 6, 6, 1},
      {u"M 1", 4, 4, 0},
      {u"M 1,", 5, 5, 0},
  };
  for (const TErr& c : cases) {
    SCOPED_TRACE(std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text)));
    TPath p;
    const int32_t r = ParseSvgPath(c.Text, p, 0);
    EXPECT_GE(r, c.MinPos);
    EXPECT_LE(r, c.MaxPos);
    EXPECT_EQ(size_t(p.Count), c.Kept);
  }
}

TEST(SvgPath, EmptyTextAndAppending) {
  TPath p;
  EXPECT_EQ(ParseSvgPath(u"", p, 0), 0);
  EXPECT_EQ(ParseSvgPath(u" \t\n ", p, 1), 0);
  EXPECT_EQ(p.Count, 0);
  // Puts one item in by hand, so a parser that cleared the path would leave a count of 1.
  AddPathItem(p, 9, 9, pc_MoveTo);
  EXPECT_EQ(ParseSvgPath(u"M1 1", p, 0), 0);
  EXPECT_EQ(p.Count, 2);  // appended, not cleared
}

}  // namespace
}  // namespace orv
