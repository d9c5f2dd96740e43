/*
 * Checks TStringList and TStrings, the string lists behind the IStrings interface: ordering,
 * lookup, positions without items, attached objects, copying and conversion to and from UTF-8
 * lines. The helpers build a list from literals and read one back as a vector, so most tests
 * compare whole contents in one step. TWatched shows through a flag when an attached object is
 * torn down, and TCountingList counts the items that are made. Sorted lists choose the place of
 * new text themselves, so the order of the calls often differs from the order expected.
 */
#include "foundation/qxStrings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/tests/ByteTestUtils.h"
#include "testsupport/TestStrings.h"

namespace orv {
namespace {

// Reads through the interface, so it works for both list classes. Reading a string gives a
// position its item, so calling this on a list with empty positions changes what later lookups
// see.
std::vector<std::u16string> Strings(IStrings* list) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i));
  return out;
}

std::vector<std::u16string> Strings(TStringList* list) {
  // The cast selects the overload above; without it this function would call itself without end.
  return Strings(static_cast<IStrings*>(list));
}

// The flags are set before the texts are added, so each Add already finds its place under the
// final comparison rule.
TRef<TStringList> ListOf(std::initializer_list<const char16_t*> texts, bool sorted = false,
                         bool ignoreCase = false) {
  auto list = New<TStringList>();
  list->SetIgnoreCase(ignoreCase);
  list->SetSorted(sorted);
  for (const char16_t* s : texts) list->Add(s);
  return list;
}

// An object that records whether it was torn down.
class TWatched : public TRefObject {
 public:
  // Keeps a reference to the caller's flag, so the flag must outlive the object.
  explicit TWatched(bool& gone) : FGone(gone) {}
  void Dispose() override {
    // Set before the base class tears the object down, while the member can still be used.
    FGone = true;
    TRefObject::Dispose();
  }

 private:
  bool& FGone;
};

using TTexts = std::vector<std::u16string>;

TEST(StringList, UnsortedListsKeepTheirOrderUntilSorted) {
  auto list = ListOf({u"b", u"a"});
  EXPECT_EQ(Strings(list.Get()), (TTexts{u"b", u"a"}));
  list->SetSorted(true);
  EXPECT_EQ(Strings(list.Get()), (TTexts{u"a", u"b"}));
}

TEST(StringList, SortingWithAndWithoutCase) {
  auto folded = ListOf({u"B", u"a"}, true, true);
  EXPECT_EQ(Strings(folded.Get()), (TTexts{u"a", u"B"}));
  EXPECT_EQ(folded->IndexOf(u"A"), 0);
  EXPECT_EQ(folded->IndexOf(u"b"), 1);
  EXPECT_EQ(folded->IndexOf(u"c"), -1);

  auto exact = ListOf({u"a", u"B"}, true);
  // "B" is 42 hex and "a" is 61 hex, so upper case comes first when case counts.
  EXPECT_EQ(Strings(exact.Get()), (TTexts{u"B", u"a"}));  // code-unit order
  EXPECT_EQ(exact->IndexOf(u"A"), -1);
  // Code units, not code points: a surrogate pair sorts before U+E000, and after U+00FF (unsigned).
  auto high = ListOf({u"\xE000", u"\xD83D\xDE00", u"\x00FF"}, true);
  EXPECT_EQ(Strings(high.Get()), (TTexts{u"\x00FF", u"\xD83D\xDE00", u"\xE000"}));

  // Turning ignore case on re-sorts at once.
  exact->Add(u"b");
  EXPECT_EQ(Strings(exact.Get()), (TTexts{u"B", u"a", u"b"}));
  exact->SetIgnoreCase(true);
  // Only the first place is checked: "B" and "b" are now equal, and their order among themselves
  // isn't part of the rule.
  EXPECT_EQ(exact->GetString(0), u"a");
  EXPECT_TRUE(exact->IsEqualStr(u"\x00C4", u"\x00E4"));
}

TEST(StringList, SortedAddsGoWhereFindPutsThem) {
  auto list = ListOf({u"m", u"c", u"x", u"c"}, true);
  // Sorting doesn't remove duplicates; both "c" entries stay.
  EXPECT_EQ(Strings(list.Get()), (TTexts{u"c", u"c", u"m", u"x"}));
  int32_t index = -1;
  EXPECT_TRUE(list->Find(u"m", index));
  EXPECT_EQ(index, 2);
  // On a miss, index receives the place where the text would go: "n" belongs after "m" at 2 and
  // before "x", so 3.
  EXPECT_FALSE(list->Find(u"n", index));
  EXPECT_EQ(index, 3);
  // The lower bound is clamped to 0, leaving positions 0 and 1. Both hold "c", so the place is
  // just behind the range.
  EXPECT_FALSE(list->Find(u"n", -5, 1, index));  // the range ends before "m"
  EXPECT_EQ(index, 2);
  EXPECT_EQ(list->AddEx(u"n", nullptr), 3);
  EXPECT_EQ(list->Add(u"a"), 0);
  // Texts changed in place are sorted again.
  list->SetString(0, u"z");
  EXPECT_EQ(Strings(list.Get()), (TTexts{u"c", u"c", u"m", u"n", u"x", u"z"}));
  // A sorted list uses the requested position only as a range check. "o" lands at 4, after "c",
  // "c", "m" and "n", while 8 is refused because the list then has seven entries.
  EXPECT_TRUE(list->Insert(0, u"o"));
  EXPECT_EQ(list->IndexOf(u"o"), 4);
  EXPECT_FALSE(list->Insert(8, u"o"));
  EXPECT_FALSE(list->Insert(-1, u"o"));
}

TEST(StringList, PositionsGetTheirItemsOnFirstTouch) {
  auto list = New<TStringList>();
  // Growing the count only adds positions; their items are made when first needed. Until then such
  // a position reads and compares as empty text.
  list->SetCount(3);
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->IndexOf(u""), 0);  // a position without an item
  list->SetString(0, u"x");
  EXPECT_EQ(list->IndexOf(u""), 1);
  EXPECT_EQ(list->GetString(1), u"");
  EXPECT_NE(list->GetItem(1), nullptr);
  EXPECT_EQ(list->IndexOf(u""), 1);  // an item with empty text, found first
  EXPECT_EQ(list->GetItem(3), nullptr);
  EXPECT_EQ(list->GetItem(-1), nullptr);
  EXPECT_EQ(list->GetString(9), u"");
  EXPECT_EQ(list->GetObject(9), nullptr);
  // Writes outside the range are dropped without growing the list, and a negative count is ignored
  // too.
  list->SetString(9, u"ignored");
  list->SetObject(9, list.Get());
  EXPECT_EQ(list->GetCount(), 3);
  list->SetCount(-1);
  EXPECT_EQ(list->GetCount(), 3);
  list->SetCount(1);
  EXPECT_EQ(Strings(list.Get()), (TTexts{u"x"}));

  // In a sorted list the empty string is never found, and positions without items sort first.
  auto sorted = ListOf({u"", u"b"}, true);
  EXPECT_EQ(sorted->IndexOf(u""), -1);
  sorted->SetCount(3);
  // Sorting brings the new position to the front, giving no item, "", "b". The lookup below can
  // therefore succeed at 0 although an item with empty text isn't found.
  sorted->Sort();
  EXPECT_EQ(sorted->GetString(2), u"b");
  EXPECT_EQ(sorted->IndexOf(u""), 0);  // a position without an item, not the empty text at 1
}

TEST(StringList, ObjectsStayTheCallersUnlessReleased) {
  bool gone1 = false, gone2 = false;
  // Detach hands the only reference to the raw pointer, so nothing but an explicit release can end
  // the object. That makes the flags show exactly what the list does.
  TRefObject* obj1 = New<TWatched>(gone1).Detach();
  TRefObject* obj2 = New<TWatched>(gone2).Detach();
  auto list = New<TStringList>();
  list->AddEx(u"one", obj1);
  list->Add(u"two");
  list->SetObject(1, obj2);
  EXPECT_EQ(list->GetObject(0), obj1);

  // The object comes back to the caller unreleased, so the caller is again responsible for it.
  // Clear likewise forgets the objects without releasing them.
  EXPECT_EQ(list->DeleteEx(0), obj1);
  EXPECT_FALSE(gone1);
  EXPECT_EQ(list->DeleteEx(5), nullptr);
  list->Clear();
  EXPECT_FALSE(gone2);

  list->AddEx(u"one", obj1);
  list->AddEx(u"two", obj2);
  list->SetCount(3);  // a position without an item has no object to release
  // With true the list gives up the references it was handed, so obj1 and obj2 must not be used
  // after this line.
  list->ClearEx(true);
  EXPECT_TRUE(gone1);
  EXPECT_TRUE(gone2);
  EXPECT_EQ(list->GetCount(), 0);
}

TEST(StringList, AssigningAndAdding) {
  bool gone = false;
  auto obj = New<TWatched>(gone);
  auto src = ListOf({u"q", u"p"});
  src->SetObject(1, obj.Get());

  auto copy = ListOf({u"old1", u"old2", u"old3"}, true, true);
  // Assign replaces texts and objects together but keeps the target's own flags. "p" moves from 1
  // to 0 in the sorted copy and takes its object along.
  copy->Assign(src.Get());
  EXPECT_EQ(Strings(copy.Get()), (TTexts{u"p", u"q"}));  // sorted by its own flag
  EXPECT_EQ(copy->GetObject(0), obj.Get());
  EXPECT_TRUE(copy->Sorted());
  EXPECT_TRUE(copy->IgnoreCase());

  auto texts = New<TStringList>();
  texts->AddEx(u"keep", obj.Get());
  texts->AssignStrings(src.Get());
  EXPECT_EQ(Strings(texts.Get()), (TTexts{u"q", u"p"}));
  EXPECT_EQ(texts->GetObject(0), obj.Get());  // existing items keep their objects
  EXPECT_EQ(texts->GetObject(1), nullptr);    // only texts are taken over
  // This overload also carries the objects over, unlike AssignStrings above: the source's "p"
  // lands at 3 with its object.
  texts->AddStrings(src.Get());
  EXPECT_EQ(Strings(texts.Get()), (TTexts{u"q", u"p", u"q", u"p"}));
  EXPECT_EQ(texts->GetObject(3), obj.Get());

  // The source grows while it is being read, so its count has to be fixed beforehand: 4 entries
  // become 8, and the loop ends.
  texts->AddStrings(static_cast<IStrings*>(texts.Get()));  // appending itself
  EXPECT_EQ(texts->GetCount(), 8);
}

TEST(StringList, AddingStringsToASortedListLosesNone) {
  auto list = ListOf({u"b", u"a"}, true);
  auto more = ListOf({u"d", u"c", u"e"});
  list->AddStrings(static_cast<IStrings*>(more.Get()));
  // The added texts are spread into their sorted places instead of staying a block at the end, so
  // the whole content is compared.
  EXPECT_EQ(Strings(list.Get()), (TTexts{u"a", u"b", u"c", u"d", u"e"}));
}

TEST(StringList, WholeTextAsUtf8Lines) {
  auto list = New<TStringList>();
  const TByteString text(std::string_view("x\r\ny\r\n"));
  list->SetByteString(text);
  // A line break at the end opens one more, empty line. That keeps the round trip exact, because
  // writing puts CR LF between lines and none after the last.
  EXPECT_EQ(Strings(list.Get()), (TTexts{u"x", u"y", u""}));
  EXPECT_TRUE(list->GetByteString().IsEqual(text));

  struct TCase {
    std::string Text;
    TTexts Strings;
  };
  // Empty text means no lines, but a single break means two. LF CR counts as one break, like CR
  // LF. A surrogate pair is read both from two three-byte sequences and from the usual four-byte
  // form.
  const std::vector<TCase> cases = {
      {"", {}},
      {"\n", {u"", u""}},
      {"a\n\rb\rc", {u"a", u"b", u"c"}},
      {"\xC3\xA4\r\n\xED\xA0\xBD\xED\xB8\x80", {u"\x00E4", u"\xD83D\xDE00"}},
      {"\xF0\x9F\x98\x80", {u"\xD83D\xDE00"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    list->SetByteString(TByteString(c.Text));
    EXPECT_EQ(Strings(list.Get()), c.Strings);
  }
  // Relies on the four-byte case being the last one read. Writing encodes each surrogate on its
  // own in three bytes, so four-byte input doesn't come back unchanged.
  EXPECT_EQ(test::Text(GetBytes(list->GetByteString())), "\xED\xA0\xBD\xED\xB8\x80");

  // Positions without items write empty lines.
  auto gaps = ListOf({u"a"});
  gaps->SetCount(3);
  gaps->SetString(2, u"c");
  EXPECT_EQ(test::Text(GetBytes(gaps->GetByteString())), "a\r\n\r\nc");
  EXPECT_TRUE(New<TStringList>()->GetByteString().IsEmpty());

  // A sorted list sorts the lines it reads.
  auto sorted = ListOf({}, true);
  sorted->SetByteString(TByteString("b\na"));
  EXPECT_EQ(Strings(sorted.Get()), (TTexts{u"a", u"b"}));
}

TEST(StringList, StringsObjectsAppendThroughTheInterface) {
  auto strings = New<TStrings>();
  IStrings* intf = nullptr;
  ASSERT_EQ(strings->QueryInterface(IID_IStrings, reinterpret_cast<void**>(&intf)), S_OK);
  // QueryInterface adds a reference, and these raw pointers don't give it back by themselves. Each
  // one needs the _Release at the end of this part, which the final counts of 1 confirm.
  EXPECT_EQ(strings->RefCount(), 2);
  intf->Add(u"one");
  intf->Add(u"two");
  auto three = ListOf({u"a", u"b", u"c"});
  IStrings* src = nullptr;
  ASSERT_EQ(three->QueryInterface(IID_IStrings, reinterpret_cast<void**>(&src)), S_OK);
  // On a TStrings object this appends, whereas TStringList replaces its texts.
  intf->AssignStrings(src);
  EXPECT_EQ(Strings(intf), (TTexts{u"one", u"two", u"a", u"b", u"c"}));
  EXPECT_TRUE(intf->Insert(1, u"x"));
  intf->Delete(0);
  intf->SetString(0, u"y");
  EXPECT_EQ(intf->GetString(0), u"y");
  // From "one, two, a, b, c", inserting "x" and deleting the first entry leaves five, seen equally
  // through the inner list.
  EXPECT_EQ(strings->List()->GetCount(), 5);
  intf->SetCount(2);
  EXPECT_EQ(Strings(intf), (TTexts{u"y", u"two"}));
  intf->Clear();
  EXPECT_EQ(intf->GetCount(), 0);
  src->_Release();
  intf->_Release();
  EXPECT_EQ(strings->RefCount(), 1);
  EXPECT_EQ(three->RefCount(), 1);

  // The string list's interface entries reach its own operations, overrides included.
  TStringList* list = three.Get();
  IStrings* direct = list;
  list->SetSorted(true);
  // A call through the interface must still respect sorting: "0" sorts before the letters and goes
  // to the front.
  direct->Add(u"0");
  EXPECT_EQ(list->GetString(0), u"0");
}

// A list whose items know where they were made.
class TCountingList : public TStringList {
 public:
  int32_t Made = 0;
  // Counts each item made and leaves the making to the base class, so the list behaves as usual.
  TRef<TStringItem> AllocString(TStringList* list, int32_t index) override {
    ++Made;
    return TStringList::AllocString(list, index);
  }
};

TEST(StringList, ItemsAreMadeThroughAllocString) {
  auto list = New<TCountingList>();
  static_cast<IStrings*>(list.Get())->Add(u"a");
  list->SetCount(1000);
  // One item for "a" and none for the 999 added positions; reading position 500 then makes just
  // that one.
  EXPECT_EQ(list->Made, 1);
  list->GetString(500);
  EXPECT_EQ(list->Made, 2);
}

}  // namespace
}  // namespace orv
