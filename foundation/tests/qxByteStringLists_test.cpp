/*
 * Checks containers and parsers of byte strings: lists split at a separator, line splitting, an
 * interning table, a growable list with its object form, and a reader of name and value records.
 * The Items and Lines helpers turn contents into plain strings, so that a case is compared as a
 * whole. Reading at an index outside a list gives a default, an empty item, false or -1. A failed
 * assertion in the tested code prints one line and the call goes on, so those tests capture the
 * output and check the result as well.
 */
#include "foundation/qxByteStringLists.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/tests/ByteTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Text;

using BS = TByteString;

std::vector<std::string> Items(const TCommaList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(Text(list.GetByteString(i)));
  return out;
}

std::vector<std::string> Items(const TByteStringList& list) {
  std::vector<std::string> out;
  // Items.size() is the capacity, which may exceed the number of items, so the loop is bounded by
  // GetCount.
  for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(Text(list.Items[size_t(i)]));
  return out;
}

TEST(ByteStringLists, CommaListsSplitAtTheSeparator) {
  struct TCase {
    std::string Text;
    std::vector<std::string> Items;
  };
  // n separators make n + 1 items, so a lone comma gives two empty ones. Empty text is the
  // exception and gives no item at all.
  const std::vector<TCase> cases = {
      {"10,20", {"10", "20"}},
      {"a,,b", {"a", "", "b"}},
      {"", {}},
      {",", {"", ""}},
      {"x", {"x"}},
      {"1,2,3,4,5,6", {"1", "2", "3", "4", "5", "6"}},  // five separators: still packed
      {"1,2,3,4,5,6,7,8", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {std::string(70, 'a') + ",b", {std::string(70, 'a'), "b"}},
      {std::string(62, 'a') + ",b,c", {std::string(62, 'a'), "b", "c"}},  // 62 packs, 64 does not
      {"a," + std::string(100, 'b') + ",c,d", {"a", std::string(100, 'b'), "c", "d"}},
      {std::string(20, ',') + "z",
       [] {
         std::vector<std::string> items(20, "");
         items.push_back("z");
         return items;
       }()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Items(CommaList(BS(c.Text), ',')), c.Items);
  }
  const TCommaList packed = CommaList(BS("1,2,3,4,5,6"), ',');
  // A negative DivCount marks the packed form, which leaves Divs empty. Code that needs the number
  // of items has to use GetCount.
  EXPECT_LT(packed.DivCount, 0);
  EXPECT_TRUE(packed.Divs.empty());
  const TCommaList unpacked = CommaList(BS("1,2,3,4,5,6,7"), ',');
  EXPECT_EQ(unpacked.DivCount, 6);
  // Separators sit at 1, 3, 5, 7, 9 and 11, counted from 0, so the one with index 5 is at 11.
  EXPECT_EQ(unpacked.GetDiv(5), 11);
  EXPECT_EQ(unpacked.GetDiv(6), -1);
  EXPECT_EQ(unpacked.GetDiv(-1), -1);
}

TEST(ByteStringLists, CommaListItemsReadTyped) {
  const TCommaList list = CommaList(BS("10,20"), ',');
  EXPECT_EQ(list.ToInt(0, -1), 10);
  EXPECT_EQ(list.ToInt(1, -1), 20);
  EXPECT_EQ(list.ToInt(2, -1), -1);
  EXPECT_EQ(list.ToInt(-1, -1), -1);

  const TCommaList gaps = CommaList(BS("a,,b"), ',');
  EXPECT_EQ(gaps.GetCount(), 3);
  EXPECT_EQ(gaps.GetItem(1), u"");
  // ToString puts the default in place of an empty item, whereas GetItem returns it empty.
  EXPECT_EQ(gaps.ToString(1, u"x"), u"x");
  EXPECT_EQ(gaps.ToString(2, u"x"), u"b");
  EXPECT_TRUE(IsEqualByteStringBytes(gaps.GetByteString(1), EmptyStr));

  const TCommaList blanks = CommaList(BS(" 1, 2"), ',');
  // A blank before the number is skipped, but one after it makes the item unreadable and yields
  // the default.
  EXPECT_EQ(blanks.ToInt(1, -1), 2);
  EXPECT_EQ(CommaList(BS("1 ,2"), ',').ToInt(0, -1), -1);

  const TCommaList mixed = CommaList(BS("0.5;1;0;9000000000;\xC3\xA4"), ';');
  EXPECT_EQ(mixed.ToFloat(0, -1), 0.5);
  // This default and the next are the opposite of the expected value, so falling back to them
  // would show.
  EXPECT_TRUE(mixed.ToBool(1, false));
  EXPECT_FALSE(mixed.ToBool(2, true));
  EXPECT_TRUE(mixed.ToBool(3, true));
  // 9000000000 does not fit 32 bits, so the item needs the 64-bit read.
  EXPECT_EQ(mixed.ToInt64(3, -1), 9000000000);
  EXPECT_EQ(mixed.GetItem(4), u"\x00E4");
  EXPECT_EQ(StringToCommaList(u"\x00E4|b", '|').GetItem(0), u"\x00E4");
  EXPECT_EQ(EmptyCommaList().GetCount(), 0);

  // A whole-text item shares the text's array.
  const BS whole("abc");
  EXPECT_TRUE(IsEqualByteStringBytes(CommaList(whole, ',').GetByteString(0), whole));
}

TEST(ByteStringLists, ItemPositionsOutsideTheList) {
  const TCommaList list = CommaList(BS("ab,c"), ',');
  // The -9 shows that both outputs are written; failing calls overwrite them too.
  int32_t start = -9, len = -9;
  EXPECT_TRUE(list.GetItemPos(1, start, len));
  EXPECT_EQ(start, 3);
  EXPECT_EQ(len, 1);
  EXPECT_FALSE(list.GetItemPos(-1, start, len));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(len, 0);
  EXPECT_FALSE(list.GetItemPos(2, start, len));
  // An index past the end puts start at the text's length, 4, while a negative index puts it at 0.
  EXPECT_EQ(start, 4);
  EXPECT_FALSE(EmptyCommaList().GetItemPos(0, start, len));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(len, 0);
}

TEST(ByteStringLists, CommaListFromAStartPosition) {
  // The start position itself counts as the first separator.
  const TCommaList list = CommaListEx(BS("key=1,2"), 3, ',');
  // Position 3 holds "=", which is not the separator but still ends the first item; splitting at
  // commas goes on behind it.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"key", "1", "2"}));
  // Position 3 is the end of the text, so there is nothing to split behind it and the comma at 1
  // is left alone. A start of -1 gives the ordinary split.
  EXPECT_EQ(Items(CommaListEx(BS("a,b"), 3, ',')), (std::vector<std::string>{"a,b"}));
  EXPECT_EQ(Items(CommaListEx(BS("a,b"), -1, ',')), (std::vector<std::string>{"a", "b"}));
}

TEST(ByteStringLists, ReplacingAnItem) {
  struct TCase {
    std::string Text;
    int32_t Index;
    std::string Value, Expected;
  };
  // An index past the end is reached by adding empty items: "a" with index 3 becomes "a,,,X". An
  // empty value empties the item but keeps its separators, so the other items keep their indexes.
  const std::vector<TCase> cases = {
      {"a,b,c", 1, "X", "a,X,c"}, {"a", 3, "X", "a,,,X"},       {"", 0, "X", "X"},
      {"a,b", 1, "", "a,"},       {"a,b,c", 0, "XY", "XY,b,c"}, {"a,b,c", 2, "", "a,b,"},
      {"a,b", 2, "c", "a,b,c"},   {"", 2, "X", ",,X"},          {"a,b", 0, "", ",b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text + " / " + std::to_string(c.Index));
    BS s(c.Text);
    EXPECT_TRUE(ReplaceCommaListValue(s, c.Index, BS(c.Value), ','));
    EXPECT_EQ(Text(s), c.Expected);
  }
  BS s("a,b");
  EXPECT_FALSE(ReplaceCommaListValue(s, -1, BS("X"), ','));
  EXPECT_EQ(Text(s), "a,b");
  BS gone("a");
  // Emptying the only item leaves empty text, which reads back as a list of no items.
  EXPECT_TRUE(ReplaceCommaListValue(gone, 0, EmptyStr, ','));
  EXPECT_TRUE(gone.IsEmpty());
}

std::vector<std::string> Lines(std::string_view text) {
  const BS s(text);
  std::vector<std::string> out;
  int32_t start = 0, len = 0;
  // FirstLine only measures the line at start, so start has to be set beforehand; NextLine then
  // moves both start and len. Empty text has no first line.
  if (!FirstLine(s, start, len)) return out;
  do {
    out.emplace_back(text.substr(size_t(start), size_t(len)));
  } while (NextLine(s, start, len));
  return out;
}

TEST(ByteStringLists, LinesEndAtCrLfOrTheirPairs) {
  struct TCase {
    std::string Text;
    std::vector<std::string> Lines;
  };
  // CR LF and LF CR each end one line, but two equal characters end two: "\r\r" leaves an empty
  // line between. Text that finishes with a line end has an empty last line.
  const std::vector<TCase> cases = {
      {"a\r\nb\n\n", {"a", "b", "", ""}},
      {"a\r\n", {"a", ""}},
      {"a\n\rb\r\rc", {"a", "b", "", "c"}},
      {"one", {"one"}},
      {"", {}},
      {"\n", {"", ""}},
      {"\r\n\r\n", {"", "", ""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Lines(c.Text), c.Lines);
  }
  int32_t len = 7;
  EXPECT_FALSE(FirstLine(BS("ab"), 2, len));
  EXPECT_EQ(len, 0);
  EXPECT_FALSE(FirstLine(BS("ab"), -1, len));
  // The line is measured from the given start: from 1 in "ab\ncd" only "b" is left before the line
  // end.
  EXPECT_TRUE(FirstLine(BS("ab\ncd"), 1, len));
  EXPECT_EQ(len, 1);
}

TEST(ByteStringLists, NextLineOffALineEndIsAnAssertion) {
  test::TStdOutCapture out;
  int32_t start = 0, len = 1;  // the "line" ends on "b", not on a line end
  EXPECT_FALSE(NextLine(BS("abc"), start, len));
  // The refused call leaves both positions as they were.
  EXPECT_EQ(start, 0);
  EXPECT_EQ(len, 1);
  ASSERT_EQ(out.Lines().size(), 1u);
  // rfind with position 0 tests for a prefix; what follows it is left open, so edits to the tested
  // source do not break the check.
  EXPECT_EQ(out.Lines()[0].rfind("Assertion:  at qxByteStringLists.cpp line:", 0), 0u) << out.Text();
}

TEST(ByteStringLists, InterningKeepsOneArrayPerText) {
  TStringIntern intern;
  const BS first("name");
  const BS again = intern.Intern(BS("name"));
  EXPECT_TRUE(IsEqualByteStringBytes(intern.Intern(BS("name")), again));
  EXPECT_TRUE(IsEqualByteStringBytes(intern.Intern(first), again));
  EXPECT_EQ(intern.GetCount(), 1);
  // The same text from a part of a byte string, from bytes and from UTF-16.
  EXPECT_TRUE(IsEqualByteStringBytes(intern.Intern(BS("[name]"), 1, 4), again));
  EXPECT_TRUE(IsEqualByteStringBytes(intern.InternBytes(test::B({'n', 'a', 'm', 'e'})), again));
  // Positions in UTF-16 text count from 1, so 2 skips the x; those in bytes count from 0.
  EXPECT_TRUE(IsEqualByteStringBytes(intern.InternString(u"xname", 2), again));
  EXPECT_EQ(intern.GetCount(), 1);
  // A whole byte string is stored as it is; a part as a copy.
  const BS whole("whole");
  EXPECT_TRUE(IsEqualByteStringBytes(intern.Intern(whole), whole));
  const BS part = intern.Intern(BS("a part"), 2);
  EXPECT_EQ(Text(part), "part");
  // Indexes follow the order of storing: "name" is 0, "whole" is 1 and "part" is 2.
  EXPECT_EQ(intern.IsInterned(BS("part")), 2);
  EXPECT_EQ(intern.IsInternedString(u"part"), 2);
  EXPECT_EQ(intern.IsInternedBytes(test::B({'p', 'a', 'r', 't', '!'}), 0, 4), 2);
  EXPECT_EQ(intern.IsInterned(BS("parts")), -1);
  // The hash comes from the caller here and has to belong to the same text, or the lookup would
  // search the wrong bucket.
  EXPECT_EQ(intern.IsInternedHash(BS("part"), 0, 4, BS("part").GetUTF8Hash()), 2);
  // Byte arrays intern byte for byte: malformed bytes that only compare equal stay apart.
  const BS bad1 = intern.InternBytes(test::B({'a', 0x80}));
  const BS bad2 = intern.InternBytes(test::B({'a', 0xFF}));
  EXPECT_EQ(Text(bad1), "a\x80");
  EXPECT_EQ(Text(bad2), "a\xFF");
  // Add stores without looking.
  EXPECT_EQ(intern.Add(BS("name")), 5);
  // "name" is now held at 0, 5 and 6: after Add the table no longer has one entry per text.
  EXPECT_EQ(intern.AddString(u"name"), 6);
  EXPECT_EQ(intern.AddBytes(test::B({'x'})), 7);
  EXPECT_EQ(intern.GetCount(), 8);
  intern.Clear();
  EXPECT_EQ(intern.GetCount(), 0);
  EXPECT_EQ(intern.IsInterned(BS("name")), -1);
}

TEST(ByteStringLists, InterningGrowsByDoublingAndRehashes) {
  TStringIntern intern;
  std::vector<TByteString> stored;
  for (int32_t i = 0; i < 300; ++i) stored.push_back(intern.Intern(IntToByteString(i)));
  EXPECT_EQ(intern.GetCount(), 300);
  // The capacity starts at 64 and doubles through 128 and 256 to 512, the first size that holds
  // 300. The buckets grow with it.
  EXPECT_EQ(intern.Items.size(), 512u);
  EXPECT_EQ(intern.Buckets.size(), 512u);
  for (int32_t i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    // Texts stored before a growth must still be found, which needs the buckets rebuilt for the
    // new size; a miss would also raise the count checked below.
    EXPECT_TRUE(IsEqualByteStringBytes(intern.Intern(IntToByteString(i)), stored[size_t(i)]));
  }
  EXPECT_EQ(intern.GetCount(), 300);
  // A requested capacity is rounded up to a power of two, and a smaller request later does not
  // shrink the table.
  EXPECT_EQ(intern.SetCapacity(1000), 1024);
  EXPECT_EQ(intern.IsInterned(BS("299")), 299);
  EXPECT_EQ(intern.SetCapacity(10), 1024);

  TStringIntern fresh;
  EXPECT_EQ(fresh.AllocItem(), 0);
  EXPECT_EQ(fresh.Items.size(), 64u);
}

TEST(ByteStringLists, ByteStringListsInsertDeleteAndPack) {
  TByteStringList list;
  EXPECT_TRUE(list.Insert(0, BS("s")));
  // The largest valid position is the count, which appends; with one item stored, 2 would leave a
  // gap.
  EXPECT_FALSE(list.Insert(2, BS("t")));
  EXPECT_FALSE(list.Insert(-1, BS("t")));
  EXPECT_TRUE(list.Insert(1, BS("u")));
  EXPECT_TRUE(list.Insert(0, BS("r")));
  EXPECT_EQ(Items(list), (std::vector<std::string>{"r", "s", "u"}));
  EXPECT_EQ(list.Items.size(), 16u);
  EXPECT_TRUE(list.Delete(5).IsEmpty());
  EXPECT_EQ(Text(list.Delete(1)), "s");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"r", "u"}));
  // Delete also empties the slot that falls free behind the last item, so no old string stays
  // there.
  EXPECT_TRUE(list.Items[2].IsEmpty());
  EXPECT_EQ(list.IndexOf(BS("u")), 1);
  EXPECT_EQ(list.IndexOf(BS("x")), -1);

  TByteStringList gaps;
  gaps.Add(BS("a"));
  gaps.Add(EmptyStr);
  gaps.Add(BS("b"));
  // Pack drops the empty item and moves "b" down to index 1, so indexes taken before it no longer
  // hold.
  EXPECT_EQ(gaps.Pack(), 1);
  EXPECT_EQ(Items(gaps), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(gaps.ToInt(2, 7), 7);
  gaps.Add(BS("12"));
  EXPECT_EQ(gaps.ToInt(2, 7), 12);
  // "a" is not a number, so the default comes back, as it does for a bad index.
  EXPECT_EQ(gaps.ToFloat(0, 1.5), 1.5);
  EXPECT_EQ(gaps.ToFloat(-1, 1.5), 1.5);

  TByteStringList many;
  for (int32_t i = 0; i < 17; ++i) many.Add(IntToByteString(i));
  // The 17th item outgrows the first 16 slots and doubles them.
  EXPECT_EQ(many.Items.size(), 32u);
  EXPECT_EQ(many.ToInt(16, -1), 16);
  many.Clear();
  EXPECT_EQ(many.GetCount(), 0);
}

TEST(ByteStringLists, ListObjectsSortAndShare) {
  auto obj = New<TByteStringListClass>();
  TByteStringList source;
  for (const char* s : {"pear", "Apple", "fig", "apple", "banana"}) source.Add(BS(s));
  obj->SetList(source);
  EXPECT_EQ(obj->List.GetCount(), 5);
  EXPECT_TRUE(IsEqualByteStringBytes(obj->GetItemDef(0), source.Items[0]));
  EXPECT_TRUE(obj->GetItemDef(5).IsEmpty());
  EXPECT_TRUE(obj->GetItemDef(-1).IsEmpty());

  // Without a comparison function the built-in order applies, and the bounds -3 and 99 are cut to
  // the list.
  obj->Sort(nullptr, -3, 99);
  EXPECT_EQ(Items(obj->List), (std::vector<std::string>{"Apple", "apple", "banana", "fig", "pear"}));

  struct TByLength {
    TByteStringListClass* Obj;
    // The arguments are positions in the list, not strings, so the function needs the object to
    // look the items up. A negative result puts item i first.
    int32_t Compare(int32_t i, int32_t j) {
      return Obj->List.Items[size_t(i)].GetLen() - Obj->List.Items[size_t(j)].GetLen();
    }
  } byLength{obj.Get()};
  // Both bounds are included, so the two apples at 0 and 1 keep their places.
  obj->Sort(TCompareItemsFunc::Of<&TByLength::Compare>(&byLength), 2, 4);  // banana fig pear
  EXPECT_EQ(Items(obj->List), (std::vector<std::string>{"Apple", "apple", "fig", "pear", "banana"}));

  EXPECT_EQ(obj->Add(BS("kiwi")), 5);
  EXPECT_TRUE(obj->Insert(6, BS("lime")));
  // The list holds 7 items by now, so 7 would append and 8 is refused.
  EXPECT_FALSE(obj->Insert(8, BS("lime")));
  EXPECT_FALSE(obj->Insert(-1, BS("lime")));
  EXPECT_EQ(obj->IndexOf(BS("lime")), 6);
  EXPECT_EQ(Text(obj->Delete(0)), "Apple");
  obj->Exchange(0, 1);
  EXPECT_EQ(Text(obj->GetItemDef(0)), "fig");
  // Items 0 and 1 are "fig" and "apple" after the exchange; the result is the difference of their
  // first differing characters.
  EXPECT_EQ(obj->DefCmpFunc(0, 1), 'f' - 'a');

  TByteStringList none;
  obj->SetList(none);
  EXPECT_EQ(obj->List.GetCount(), 0);
}

// Each index equals the field's place in the order of declaration, which is the plain case for the
// parser.
TPListParser ModifierFields() {
  TPListParser parser;
  parser.AddField(u"name", 0);
  parser.AddField(u"id", 1);
  parser.AddField(u"type", 2);
  parser.AddField(u"range", 3);
  return parser;
}

TEST(ByteStringLists, RecordsAreReadByDeclaredNames) {
  const TPListParser parser = ModifierFields();
  // Indexes that match the order of declaration are implied and take no storage.
  EXPECT_TRUE(parser.Indexes.empty());
  struct TCase {
    std::string Text;
    int32_t Result;
    std::vector<std::string> Values;
  };
  // Result is the number of records read, or -(p + 1) when no field matches the name at position
  // p, counted from 0; the added 1 keeps a failure at 0 apart from "no records". Names ignore case
  // and must follow the declared order: in "id: 5; name: x" the second name stands at 7 and gives
  // -8. Values read before the failure stay.
  const std::vector<TCase> cases = {
      {"name: Blur; id: 5; range: 0,100,50", 3, {"Blur", "5", "", "0,100,50"}},
      {"id: 5; name: x", -8, {"", "5", "", ""}},
      {"NAME : a b ;ID:7;", 2, {"a b", "7", "", ""}},
      {"name: a; name: b", 2, {"b", "", "", ""}},  // a name may repeat
      {"name:;id: 1", 2, {"", "1", "", ""}},
      {"name: a; ", -10, {"a", "", "", ""}},  // blanks after the last record start a name
      {"name: a; color: red", -10, {"a", "", "", ""}},
      {"name", -1, {"", "", "", ""}},
      {"", 0, {"", "", "", ""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TByteStringList result;
    // The old item shows that Parse empties the list first and then makes one slot per field, even
    // for empty text.
    result.Add(BS("old"));
    EXPECT_EQ(parser.Parse(result, BS(c.Text), ':', ';'), c.Result);
    EXPECT_EQ(Items(result), c.Values);
  }
}

TEST(ByteStringLists, FieldsWithOwnIndexes) {
  TPListParser parser;
  parser.AddField(u"a", 0);
  parser.AddField(u"b", 2);
  parser.AddField(u"c", 3);
  EXPECT_EQ(parser.Indexes.size(), 16u);
  // The index 2 for "b" breaks the implied order, so the index of "a", declared before it, has to
  // be written down too.
  EXPECT_EQ(parser.Indexes[0], 0);
  EXPECT_EQ(parser.Indexes[1], 2);
  EXPECT_EQ(parser.Indexes[2], 3);
  TByteStringList result;
  EXPECT_EQ(parser.Parse(result, BS("a=1,b=2,c=3"), '=', ','), 3);
  // No field owns slot 1, so it stays empty.
  EXPECT_EQ(Items(result), (std::vector<std::string>{"1", "", "2", "3"}));

  test::TStdOutCapture out;
  parser.AddField(u"d", 3);  // not above the last index
  ASSERT_EQ(out.Lines().size(), 1u);
  EXPECT_EQ(out.Lines()[0].rfind("Assertion:  at qxByteStringLists.cpp line:", 0), 0u) << out.Text();
  // The field is added despite the assertion and shares slot 3 with "c".
  EXPECT_EQ(parser.Names.GetCount(), 4);
  EXPECT_EQ(parser.Parse(result, BS("d=4"), '=', ','), 1);
  EXPECT_EQ(Items(result), (std::vector<std::string>{"", "", "", "4"}));
}

TEST(ByteStringLists, FieldsDeclaredOutOfOrderStillGetSlots) {
  test::TStdOutCapture out;
  TPListParser parser;
  parser.AddField(u"a", 5);
  parser.AddField(u"b", 1);
  EXPECT_EQ(out.Lines().size(), 1u);
  TByteStringList result;
  // Records follow the order of declaration, not of slots, so "a" comes before "b" here.
  EXPECT_EQ(parser.Parse(result, BS("a=x,b=y"), '=', ','), 2);
  // The number of slots comes from the highest index, 5, and not from the last one declared;
  // otherwise the value of "a" would have no place.
  EXPECT_EQ(Items(result), (std::vector<std::string>{"", "y", "", "", "", "x"}));
}

}  // namespace
}  // namespace orv
