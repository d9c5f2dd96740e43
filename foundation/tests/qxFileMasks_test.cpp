/*
 * Checks how file masks are parsed and matched. A compound mask is split into a chain of masks to
 * include and a chain to exclude, and each single mask is a linked list of parts that is compared
 * with the name. The tests cover matching through whole masks, the parser's error messages, the
 * chains it builds, and what remains after an error or a clear. Setting the text is what triggers
 * parsing, and text equal to the current one is not parsed again.
 */
#include "foundation/qxFileMasks.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestStrings.h"

namespace orv {
namespace {

using test::Utf8;

struct TMatchCase {
  std::u16string Mask;
  std::u16string Name;
  bool Admitted;
};

// A name is admitted if it fits one of the included masks, or there are none, and fits no excluded
// one: with "*.jpg|thumb*", thumb1.jpg passes the first half and is dropped by the second. Case is
// ignored, also beyond ASCII. A dot can match the end of a name without an extension, so "name.*"
// admits "name". Blanks at the end of a mask are dropped unless quoted.
TEST(FileMasks, CompoundMatches) {
  const std::vector<TMatchCase> cases = {
      {u"*.txt", u"a.TXT", true},
      {u"*.txt", u"a.txt.bak", false},
      {u"*.txt", u"txt", false},
      {u"*.", u"abc", true},
      {u"*.", u"a.b", false},
      {u"*.", u"abc.", true},
      {u"*.*", u"abc", true},
      {u"*.*", u"a.b.c", true},
      {u"*", u".profile", true},
      {u"a?b", u"a.b", true},
      {u"a?b", u"ab", false},
      {u"a?b", u"axxb", false},
      {u"?", u"", false},
      {u"name.*", u"name", true},
      {u"name.*", u"NAME.jpeg", true},
      {u"name.*", u"names", false},
      {u"a.b.", u"a.b", true},
      {u"a.b.", u"a.bc", false},
      {u"**x", u"abx", true},
      {u"*.jpg;*.png", u"b.PNG", true},
      {u"*.jpg;*.png", u"b.gif", false},
      {u"|*.tmp", u"a.tmp", false},
      {u"|*.tmp", u"a.txt", true},
      {u"|*.tmp", u"tmp", true},
      {u"*.jpg|thumb*", u"thumb1.jpg", false},
      {u"*.jpg|thumb*", u"photo.jpg", true},
      {u"*.jpg|thumb*", u"photo.png", false},
      {u"a b", u"a b", true},
      {u"a b", u"ab", false},
      {u"\"x \"", u"x ", true},
      {u"\"x \"", u"x", false},
      {u"x ", u"x", true},
      {u"x ", u"x ", false},
      {u"x ,y", u"x", true},
      {u"", u"anything.at.all", true},
      {u"\"\"", u"", false},
      {u"\xC4*", u"\xE4rger", true},
  };
  for (const TMatchCase& c : cases) {
    SCOPED_TRACE(Utf8(c.Mask) + " / " + Utf8(c.Name));
    TRef<TCompoundFileMask> mask = New<TCompoundFileMask>();
    mask->SetMask(c.Mask);
    EXPECT_EQ(mask->Check(c.Name), c.Admitted);
  }
}

// An empty message means that the mask has to parse. Positions count from 1: in "a, ;b" the
// semicolon is the fourth character. Separators directly in a row are accepted, but a blank
// between them makes the second one an error.
TEST(FileMasks, CompoundErrors) {
  struct TCase {
    std::u16string Mask;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {u",a", "Incorrect separator \",\" at pos: 1"},
      {u"a;;,;b,,", ""},
      {u"a, ;b", "Incorrect separator \";\" at pos: 4"},
      {u"   ", "File Mask Expected"},
      {u"a, ", "File Mask Expected"},
      {u"a| ", "File Mask Expected"},
      {u"a,", ""},
      {u"a|", ""},
      {u"\"*\"", " Incorrect File Mask: Brace hasn't been closed "},
      {u"\"a.b\"", " Incorrect File Mask: Brace hasn't been closed "},
      {u"\"ab", ""},
      {u"a|b|c", "Duplicate Exclude File Mask Prefix \"|\" at pos: 4"},
      {u"a,|b", "Incorrect Exclude File Mask Prefix \"|\" at pos: 3"},
      {u"||a", "Incorrect Exclude File Mask Prefix \"|\" at pos: 2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(c.Mask));
    TRef<TCompoundFileMask> mask = New<TCompoundFileMask>();
    if (c.Message.empty()) {
      EXPECT_NO_THROW(mask->SetMask(c.Mask));
      continue;
    }
    try {
      mask->SetMask(c.Mask);
      // Reached when an invalid mask was accepted; without it such a case would pass unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const EFileMaskParsing& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST(FileMasks, FailedParseKeepsTextAndPartialChains) {
  TRef<TCompoundFileMask> mask = New<TCompoundFileMask>();
  EXPECT_THROW(mask->SetMask(u"*.jpg|a|b"), EFileMaskParsing);
  EXPECT_EQ(mask->Mask, u"*.jpg|a|b");
  // What was parsed before the error stays in force; the same text again is not parsed again.
  EXPECT_NO_THROW(mask->SetMask(u"*.jpg|a|b"));
  EXPECT_TRUE(mask->Check(u"x.jpg"));
  EXPECT_FALSE(mask->Check(u"a"));
  EXPECT_FALSE(mask->Check(u"x.png"));
}

TEST(FileMasks, ClearForgetsTheText) {
  TRef<TCompoundFileMask> mask = New<TCompoundFileMask>();
  mask->SetMask(u"*.jpg");
  EXPECT_FALSE(mask->Check(u"a.png"));
  mask->Clear();
  EXPECT_EQ(mask->Includes, nullptr);
  EXPECT_TRUE(mask->Check(u"a.png"));
  // The same text as before is parsed again here, which works because Clear also drops the stored
  // text; otherwise it would count as unchanged and the chains would stay empty.
  mask->SetMask(u"*.jpg");
  EXPECT_FALSE(mask->Check(u"a.png"));
}

TEST(FileMasks, ChainsAndParts) {
  TRef<TCompoundFileMask> mask = New<TCompoundFileMask>();
  mask->SetMask(u"a*.b ; c|d");
  ASSERT_NE(mask->Includes, nullptr);
  ASSERT_NE(mask->Includes->Next, nullptr);
  EXPECT_EQ(mask->Includes->Next->Next, nullptr);
  ASSERT_NE(mask->Excludes, nullptr);
  EXPECT_EQ(mask->Excludes->Next, nullptr);

  // Parts hang together in the order of the text: "a", any characters, the dot, "b". The cast
  // gives null both for another kind of part and at the end of the chain, so each ASSERT also
  // guards the access that follows it.
  const TMaskPart* p = mask->Includes->Parts;
  ASSERT_NE(dynamic_cast<const TEqualPart*>(p), nullptr);
  EXPECT_EQ(static_cast<const TEqualPart*>(p)->Model, u"a");
  p = p->Next;
  EXPECT_NE(dynamic_cast<const TAnyChars*>(p), nullptr);
  p = p->Next;
  ASSERT_NE(dynamic_cast<const TDotChar*>(p), nullptr);
  EXPECT_EQ(static_cast<const TDotChar*>(p)->DotIndex, 0);
  p = p->Next;
  ASSERT_NE(dynamic_cast<const TEqualPart*>(p), nullptr);
  EXPECT_EQ(static_cast<const TEqualPart*>(p)->Model, u"b");  // the blank before ";" is dropped
  EXPECT_EQ(p->Next, nullptr);
}

TEST(FileMasks, SingleMask) {
  TRef<TSingleFileMask> mask = New<TSingleFileMask>();
  EXPECT_FALSE(mask->Check(u"a"));  // no parts match nothing
  mask->SetMask(u"*.Jpg");
  EXPECT_TRUE(mask->Check(u"x.JPG"));
  EXPECT_EQ(mask->Mask, u"*.Jpg");

  try {
    // Separators belong to compound masks; a single mask reports the one at position 4.
    mask->SetMask(u"a.b;c");
    ADD_FAILURE() << "no exception";
  } catch (const EFileMaskParsing& e) {
    EXPECT_EQ(e.Message(), "Incorrect Single File Mask Format at pos: 4");
  }

  // Parsing starts at the third character, counted from 1, and stops at "|", the fifth. The
  // position is left on that character, so a caller can go on from there.
  int32_t pos = 3;
  TRef<TSingleFileMask> part = New<TSingleFileMask>();
  part->SetMaskEx(u"x,a?|y", pos);
  EXPECT_EQ(pos, 5);
  EXPECT_TRUE(part->Check(u"ab"));
}

TEST(FileMasks, LongChainsAreFreed) {
  std::u16string text;
  // Gives a chain of many thousand parts, which the next SetMask has to free. Freeing it by
  // recursion would need one nested call per part and could exhaust the stack.
  for (int i = 0; i < 20000; ++i) text += u"a?";
  TRef<TSingleFileMask> mask = New<TSingleFileMask>();
  mask->SetMask(text);
  mask->SetMask(u"b");
  EXPECT_TRUE(mask->Check(u"B"));
}

}  // namespace
}  // namespace orv
