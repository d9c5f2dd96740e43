/*
 * Builds small trees of ini items in memory, edits, searches, copies and releases them, and
 * compares the result with the expected picture or pointers. A tree starts at a root file that
 * holds sections; sections and objects are lists that hold idents, text lines and further objects.
 * Most cases go the same way: fill a tree through the helpers, act on it, then let
 * ExpectConsistent recheck the links between owners, indexes, object lists and hash. The helpers
 * return raw pointers that stay valid only while a list or a TRef still holds the item.
 */
#include "storage/qxIni.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Text;

TByteString B(std::string_view s) {
  return TByteString(s);
}

// Appends a free item with these bytes and returns it (the list holds it).
TIniItem* AddItem(TIniList* list, std::string_view id, std::string_view data = {}) {
  // The raw pointer is taken before the move, because Add consumes the reference and leaves the
  // local TRef empty. From then on the list is the holder, so the returned pointer dies with the
  // list unless the caller wraps it in a TRef of its own.
  TRef<TIniItem> item = New<TIniItem>(B(id), B(data));
  TIniItem* placed = item.Get();
  EXPECT_GE(list->Add(std::move(item)), 0);
  return placed;
}

// Same ownership as AddItem: the list keeps the object and the caller gets a borrowed pointer.
// Names and types are UTF-16 here, while AddItem takes the raw UTF-8 bytes of the id and data.
TIniObject* AddObject(TIniList* list, std::u16string_view name, std::u16string_view type = u"") {
  TRef<TIniObject> object = New<TIniObject>(name, type);
  TIniObject* placed = object.Get();
  EXPECT_GE(list->Add(std::move(object)), 0);
  return placed;
}

// The items of a list as "id=data" for idents, "[id]" for sections, "<id:data>" for objects and the
// bare text for text items, joined by "|".
std::string Picture(const TIniList* list) {
  // Separators are written between items, including empty ones, so a blank text line still shows.
  // A list of a=1, a blank line and object o gives "a=1||<o:>", and a blank line at the end leaves
  // a trailing "|". The section and object tests come before IsIdent, so those two classes get
  // their brackets whatever IsIdent would say of them.
  std::string s;
  for (int32_t i = 0; i < list->Count(); ++i) {
    const TIniItem* item = list->GetItem(i);
    if (i) s += "|";
    if (item->IsInstance(ic_Section))
      s += "[" + Text(item->Id()) + "]";
    else if (item->IsInstance(ic_Object))
      s += "<" + Text(item->Id()) + ":" + Text(item->Data) + ">";
    else if (item->IsIdent())
      s += Text(item->Id()) + "=" + Text(item->Data);
    else
      s += Text(item->Data);
  }
  return s;
}

// Checks every invariant of the tree below list, without recursion.
void ExpectConsistent(TIniList* top) {
  // An explicit stack of lists still to visit replaces recursion, so nesting depth costs heap and
  // not call stack. Lists come off the back, which means they are not visited in item order; that
  // is fine because each list is checked on its own.
  std::vector<TIniList*> todo{top};
  while (!todo.empty()) {
    TIniList* list = todo.back();
    todo.pop_back();
    SCOPED_TRACE("list " + Text(list->Id()));
    // The ASSERT macros return from this helper alone, so after a failure the calling test carries
    // on. IdentEnd is a position between items, hence Count() itself is a legal value.
    ASSERT_LE(list->IdentEnd(), list->Count());
    ASSERT_GE(list->IdentEnd(), 0);
    int32_t named = 0;
    std::vector<TIniList*> objects;
    std::vector<TIniList*> sections;
    for (int32_t i = 0; i < list->Count(); ++i) {
      TIniItem* item = list->GetItem(i);
      ASSERT_NE(item, nullptr);
      ASSERT_EQ(item->Owner(), list);
      ASSERT_EQ(item->Index(), i);
      // Items with an empty id are text lines and stay out of the hash, so the number of named
      // items must equal HashedCount, whether or not buckets exist at the moment.
      if (!item->Id().IsEmpty()) ++named;
      if (item->IsInstance(ic_Object)) objects.push_back(static_cast<TIniList*>(item));
      if (item->IsInstance(ic_Section)) sections.push_back(static_cast<TIniList*>(item));
      // Objects and sections are lists too, so they land here as well and get their own round of
      // checks later.
      if (item->IsInstance(ic_List)) todo.push_back(static_cast<TIniList*>(item));
    }
    ASSERT_EQ(list->HashedCount(), named);
    // The free GetCount accepts a null list and gives 0, so a list without objects passes even if
    // it has no object list. The loop below then runs zero times and never dereferences Objects().
    ASSERT_EQ(GetCount(list->Objects()), int32_t(objects.size()));
    for (size_t k = 0; k < objects.size(); ++k) {
      ASSERT_EQ(list->Objects()->GetItem(int32_t(k)), objects[k]);
      ASSERT_EQ(objects[k]->ObjectIndex(), int32_t(k));
    }
    // A root keeps its sections in a separate list, in item order, and a section's ObjectIndex is
    // its place there. The same field holds an object's place in its owner's Objects().
    if (list->IsInstance(ic_File)) {
      TSectionList* s = static_cast<TIniFile*>(list)->Sections();
      ASSERT_EQ(s->GetCount(), int32_t(sections.size()));
      for (size_t k = 0; k < sections.size(); ++k) {
        ASSERT_EQ(s->GetItem(int32_t(k)), sections[k]);
        ASSERT_EQ(sections[k]->ObjectIndex(), int32_t(k));
      }
    } else {
      // Sections may sit directly under a root and nowhere else.
      ASSERT_TRUE(sections.empty());
    }
    const int32_t buckets = list->BucketCount();
    // Zero buckets means that no hash is built right now, which is a valid state. Otherwise the
    // count is a power of two, which the mask test proves: 16 & 15 is 0, while 24 & 23 is 16. It
    // is also at least 16 and never smaller than the number of named items.
    if (buckets > 0) {
      ASSERT_EQ(buckets & (buckets - 1), 0);
      ASSERT_GE(buckets, 16);
      ASSERT_GE(buckets, list->HashedCount());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Look-ups

TEST(IniLookup, LastOfEqualNamesWinsUntilItIsDeleted) {
  TRef<TIniList> list = New<TIniList>();
  TIniItem* first = AddItem(list.Get(), "A", "1");
  AddItem(list.Get(), "b", "2");
  TIniItem* third = AddItem(list.Get(), "a", "3");
  EXPECT_EQ(list->FindIdent(u"A"), third);
  // Three names need far fewer, but 16 buckets is the smallest hash. Building it here makes the
  // following Delete work on a live chain.
  EXPECT_EQ(list->NeedHash(), 16);
  TRef<TIniItem> taken = list->Delete(2);
  // Delete hands the list's reference to the caller. As long as taken lives, third may still be
  // read, which the Owner check on the next line relies on.
  EXPECT_EQ(taken.Get(), third);
  EXPECT_EQ(third->Owner(), nullptr);
  EXPECT_EQ(list->FindIdent(u"A"), first);
  ExpectConsistent(list.Get());
}

TEST(IniLookup, RenamingKeepsOrMovesTheHashChain) {
  TRef<TIniList> list = New<TIniList>();
  AddItem(list.Get(), "a");
  TIniItem* x = AddItem(list.Get(), "x", "v");
  AddItem(list.Get(), "c");
  // The hash is built before the renames, so SetName has to keep a live chain right. Going from x
  // to X leaves the folded name the same; going from X to y changes it, so the item must be found
  // under y and no longer under x, still at index 1.
  list->NeedHash();
  x->SetName(u"X");
  EXPECT_EQ(Text(x->Id()), "X");
  EXPECT_EQ(list->FindIdent(u"x"), x);
  x->SetName(u"y");
  EXPECT_EQ(x->Index(), 1);
  EXPECT_EQ(list->FindIdent(u"Y"), x);
  EXPECT_EQ(list->FindIdent(u"x"), nullptr);
  // Dropping the name makes it a text line that no look-up finds.
  x->SetId(TByteString());
  EXPECT_EQ(list->FindIdent(u"y"), nullptr);
  EXPECT_EQ(x->Index(), 1);
  ExpectConsistent(list.Get());
}

// Each item keeps its name's hash for the look-ups; whatever way its name came or changed, a list's
// hash, however often it is grown again, finds it under that name alone.
TEST(IniLookup, NamesStayFoundThroughRenamesCopiesAndRegrowth) {
  TRef<TIniFile> root = New<TIniFile>();
  TIniSection* first = root->GetSection(u"First");
  TIniItem* early = AddItem(first, "early", "1");
  // This rename happens before the section has been searched at all, and the one on the loose item
  // before it belongs to any list. Both must still leave the stored hash in step with the new
  // name.
  early->SetName(u"renamedBeforeAnyHash");
  TRef<TIniItem> loose = New<TIniItem>(B("loose"), B("2"));
  loose->SetName(u"wasLoose");
  EXPECT_EQ(first->FindIdent(u"RENAMEDbeforeanyhash"), early);
  // Passing loose by copy lets the test keep its own reference, so the pointer can be compared
  // afterwards. The section has already been searched at this point, so the item joins after a
  // first look-up.
  first->Add(loose);
  EXPECT_EQ(first->FindIdent(u"wasloose"), loose.Get());
  EXPECT_EQ(first->FindIdent(u"loose"), nullptr);
  EXPECT_EQ(first->FindIdent(u"early"), nullptr);

  // Sections added after the first look-up make the root's hash grow again several times.
  for (int32_t i = 0; i < 300; ++i) {
    root->GetSectionNum(u"slide", i);
    // Look-ups are mixed in with the growth instead of following it. At i = 150 the tree holds
    // slide0 to slide150, and slide75 is looked up in a different case.
    if (i % 50 == 0) {
      EXPECT_EQ(Text(root->FindSectionNum(u"SLIDE", i / 2)->Id()), "slide" + std::to_string(i / 2));
    }
  }
  first->SetName(u"FIRST");  // a change of case keeps its place in the chain
  EXPECT_EQ(root->FindSection(u"first"), first);
  root->FindSection(u"slide7")->SetName(u"seven");
  EXPECT_EQ(root->FindSection(u"slide7"), nullptr);
  // Renaming changes the name and not the position: seven still stands right behind slide6.
  EXPECT_EQ(root->FindSection(u"Seven")->Index(), root->FindSectionNum(u"slide", 6)->Index() + 1);
  for (int32_t i = 0; i < 300; ++i) {
    if (i != 7) {
      EXPECT_NE(root->FindSectionNum(u"Slide", i), nullptr) << i;
    }
  }

  TRef<TIniItem> copy = root->Dup();
  auto* copied = static_cast<TIniFile*>(copy.Get());
  EXPECT_EQ(copied->FindSection(u"seven")->GetName(), u"seven");
  EXPECT_EQ(copied->FindSection(u"first")->FindIdent(u"WasLoose")->GetValue(), u"2");
  // Steps of 37 visit 0, 37, 74 and so on up to 296, and so miss 7, the one slide that was
  // renamed.
  for (int32_t i = 0; i < 300; i += 37) EXPECT_NE(copied->FindSectionNum(u"slide", i), nullptr) << i;
  ExpectConsistent(root.Get());
  ExpectConsistent(copied);
}

TEST(IniLookup, NamesMatchUnderCaseFolding) {
  TRef<TIniList> list = New<TIniList>();
  // The literal is split because a hex escape takes as many hex digits as follow it. Joined up,
  // the letter e after \x9F would be read as part of the escape.
  TIniItem* item = AddItem(list.Get(),
                           "Stra\xC3\x9F"
                           "e\xC3\x84");  // "Straße" + "Ä"
  EXPECT_EQ(list->FindIdent(u"STRA\u00DFE\u00E4"), item);
  // Here the range is in bytes and starts from 0: offset 3 skips "xx ", and 9 bytes cover five
  // ASCII letters and two characters of two bytes each. FindEx below counts UTF-16 units from 1,
  // so the same name is start 1, length 7, and "strasse" behind two dots starts at 3.
  EXPECT_EQ(list->FindIdentEx(B("xx stra\xC3\x9F"
                                "e\xC3\xA4 yy"),
                              3, 9),
            item);
  EXPECT_EQ(list->FindEx(u"..strasse", 3, 7, ic_Item), nullptr);  // simple folding keeps ß
  EXPECT_EQ(list->FindEx(u"STRA\u00DFE\u00E4!", 1, 7, ic_Item), item);
  // An empty range or an empty name finds nothing, even though text lines have empty names.
  EXPECT_EQ(list->FindEx(u"abc", 1, 0, ic_Item), nullptr);
  EXPECT_EQ(list->FindIdent(u""), nullptr);
}

TEST(IniLookup, NumberedNames) {
  TRef<TIniFile> root = New<TIniFile>();
  // Slide30 is placed ahead of slide3 so that a comparison stopping after the prefix and first
  // digit would pick the wrong section. Only the full name "slide3" may match.
  TRef<TIniSection> slide30 = New<TIniSection>();
  slide30->SetName(u"Slide30");
  root->Add(std::move(slide30));
  TIniSection* slide3 = root->GetSection(u"slide3");
  TIniSection* bare = root->GetSection(u"3");
  TIniItem* item = AddItem(slide3, "item-2", "x");
  AddItem(slide3, "item2", "y");

  EXPECT_EQ(root->FindSectionNum(u"Slide", 3), slide3);
  // With an empty prefix the number alone is the name, here "3".
  EXPECT_EQ(root->FindSectionNum(u"", 3), bare);
  EXPECT_EQ(root->FindSectionNum(u"Slide", 4), nullptr);
  // The minus sign is part of the generated name: -2 gives "item-2", which must not be mixed up
  // with "item2", added later.
  EXPECT_EQ(slide3->FindIdentNum(u"Item", -2), item);
  EXPECT_EQ(slide3->FindNum(u"ITEM", -2, ic_Item), item);
  EXPECT_EQ(slide3->FindNum(u"ITEM", -2, ic_Object), nullptr);

  TIniSection* made = root->GetSectionNum(u"Slide", 7);
  EXPECT_EQ(Text(made->Id()), "Slide7");
  EXPECT_EQ(root->GetSectionNum(u"slide", 7), made);
  // The smallest int32_t is written as a subtraction because 2147483648 does not fit an int
  // literal. It is the longest number text, 11 characters with its sign, and it has no positive
  // counterpart, so formatting must not simply negate it.
  TIniItem* minItem = slide3->GetIdentNum(u"n", -2147483647 - 1);
  EXPECT_EQ(Text(minItem->Id()), "n-2147483648");
  EXPECT_EQ(slide3->GetIdentNum(u"N", -2147483647 - 1), minItem);
  EXPECT_EQ(Text(slide3->GetIdentNum(u"", 5)->Id()), "5");
  ExpectConsistent(root.Get());
}

TEST(IniLookup, ClassTests) {
  TRef<TIniFile> root = New<TIniFile>();
  TIniSection* section = root->GetSection(u"Main");
  TIniObject* object = AddObject(section, u"Photo", u"Image");
  // Object and ident share one name, and the ident comes last. A search for ic_Item accepts both
  // and returns the ident; a search for objects has to go past the ident to the earlier entry with
  // that name.
  TIniItem* ident = AddItem(section, "Photo", "1");
  EXPECT_EQ(section->Find(u"photo", ic_Item), ident);  // the last one of any class
  EXPECT_EQ(section->Find<TIniObject>(u"photo"), object);
  EXPECT_EQ(section->FindObject(u"PHOTO"), object);
  EXPECT_EQ(section->FindIdent(u"photo"), ident);
  EXPECT_EQ(root->Find<TIniSection>(u"main"), section);
  // A section is also a TIniList, so asking for the base class finds it, while asking for
  // TIniObject does not.
  EXPECT_EQ(root->Find<TIniList>(u"main"), section);
  EXPECT_EQ(root->Find<TIniObject>(u"main"), nullptr);
  // The empty section name stands for the root itself. The Read and Write calls use the same rule
  // to reach idents above the first section.
  EXPECT_EQ(root->FindSection(u""), root.Get());
  EXPECT_EQ(section->FindObjectEx(u"photo", u"IMAGE"), object);
  EXPECT_EQ(section->FindObjectEx(u"photo", u"Text"), nullptr);
}

TEST(IniLookup, ObjectWalk) {
  TRef<TIniList> list = New<TIniList>();
  AddItem(list.Get(), "a");
  TIniObject* o1 = AddObject(list.Get(), u"o1", u"Text");
  AddItem(list.Get(), "", "; comment");
  TIniObject* o2 = AddObject(list.Get(), u"o2", u"Image");
  TIniObject* o3 = AddObject(list.Get(), u"o3", u"image");
  EXPECT_EQ(list->FindFirstObject(), o1);
  EXPECT_EQ(list->FindNextObject(o1), o2);
  EXPECT_EQ(list->FindNextObject(o2), o3);
  EXPECT_EQ(list->FindNextObject(o3), nullptr);
  // Searching by type returns the first match, o2 and not o3, in contrast to name look-ups, where
  // the last of equal names wins. Case is ignored in both.
  EXPECT_EQ(list->FindObjectByType(u"IMAGE"), o2);
  EXPECT_EQ(list->FindObjectByType(u"Box"), nullptr);

  TRef<TIniObject> stranger = New<TIniObject>(u"s", u"");
  // Asking for the successor of an object from elsewhere prints an assertion message to standard
  // output and returns null; the program goes on. The capture keeps that message so it can be
  // checked.
  test::TStdOutCapture capture;
  EXPECT_EQ(list->FindNextObject(stranger.Get()), nullptr);
  EXPECT_TRUE(capture.Contains("Assertion: "));
  EXPECT_EQ(New<TIniList>()->FindFirstObject(), nullptr);
}

TEST(IniLookup, NilListsAndItemsGiveDefaults) {
  // The null pointers are typed variables, so overload resolution picks the free function for that
  // class. These functions test for null themselves, whereas calling a member through a null
  // pointer would be undefined.
  TIniList* list = nullptr;
  TIniItem* item = nullptr;
  TIniFile* root = nullptr;
  EXPECT_EQ(FindIdent(list, u"a"), nullptr);
  EXPECT_EQ(GetIdent(list, u"a"), nullptr);
  EXPECT_EQ(GetString(list, u"a", u"def"), u"def");
  EXPECT_TRUE(GetBool(list, u"a", true));
  EXPECT_EQ(Delete(list, 0).Get(), nullptr);
  EXPECT_EQ(ParsePath(list, u"a:b"), nullptr);
  EXPECT_EQ(ToInt(item, 5), 5);
  EXPECT_EQ(ToFloat(item, 2.5), 2.5);
  EXPECT_EQ(GetValue(item), u"");
  EXPECT_FALSE(IsEqual(item, u"", true));
  EXPECT_EQ(GetCommaList(item, ';').GetCount(), 0);
  EXPECT_FALSE(Remove(item));
  SetValue(item, u"x");
  SetInt(item, 3);
  EXPECT_EQ(ReadInteger(root, u"s", u"i", 9), 9);
  EXPECT_EQ(ReadString(root, u"s", u"i", u"d"), u"d");
  // On a null root even the empty name gives null, though on a real root it returns the root.
  EXPECT_EQ(FindSection(root, u""), nullptr);
  WriteString(root, u"s", u"i", u"v");
  EXPECT_EQ(GetCount(static_cast<TObjectList*>(nullptr)), 0);
}

// ---------------------------------------------------------------------------------------------
// Values

TEST(IniValues, Conversions) {
  TRef<TIniItem> item = New<TIniItem>(B("k"), TByteString());
  struct TBoolCase {
    const char* Text;
    bool Def;
    bool Want;
  };
  // Two rows show the text overriding the default: "1" with false gives true, and "0" with true
  // gives false. Text that is neither, such as "01" or " 1" with its leading blank, gives back the
  // default, so Want equals Def in those rows.
  const TBoolCase bools[] = {{"1", true, true},  {"0", true, false},   {"true", true, true},
                             {"", true, true},   {"01", false, false}, {" 1", true, true},
                             {"1", false, true}, {"0", false, false}};
  for (const TBoolCase& c : bools) {
    SCOPED_TRACE(c.Text);
    item->Data = B(c.Text);
    EXPECT_EQ(item->ToBool(c.Def), c.Want);
  }
  // A number must fill the whole text. "12a" gives the default 7 and not 12, and "1,5" below fails
  // because a comma is no decimal point.
  item->Data = B("12a");
  EXPECT_EQ(item->ToInt(7), 7);
  item->Data = B("-42");
  EXPECT_EQ(item->ToInt(7), -42);
  EXPECT_EQ(item->ToInt64(7), -42);
  item->Data = B("1.5e2");
  EXPECT_EQ(item->ToFloat(0), 150.0);
  item->Data = B("1,5");
  EXPECT_EQ(item->ToFloat(-1), -1);

  item->SetInt(-2147483647 - 1);
  EXPECT_EQ(Text(item->Data), "-2147483648");
  // The cast comes before the shift, since shifting a 32-bit 1 by 40 would be undefined. The
  // result, 1099511627776, needs more than 32 bits.
  item->SetInt64(int64_t(1) << 40);
  EXPECT_EQ(Text(item->Data), "1099511627776");
  // 0.1 has no exact binary form, yet it must be written as "0.1" without a tail of extra digits.
  item->SetFloat(0.1);
  EXPECT_EQ(Text(item->Data), "0.1");
  item->SetFloat(-2.5);
  EXPECT_EQ(Text(item->Data), "-2.5");
  item->SetBool(true);
  EXPECT_EQ(Text(item->Data), "1");
  item->SetBool(false);
  EXPECT_EQ(Text(item->Data), "0");

  item->SetValue(u"Gr\u00FC\u00DFe");
  EXPECT_EQ(Text(item->Data),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(item->GetValue(), u"Gr\u00FC\u00DFe");
  EXPECT_TRUE(item->IsEqual(u"Gr\u00FC\u00DFe", true));
  EXPECT_FALSE(item->IsEqual(u"GR\u00DC\u00DFE", true));
  EXPECT_TRUE(item->IsEqual(u"GR\u00DC\u00DFE", false));
  // The flag here means the opposite of the one in IsEqual: true ignores case in Select but
  // demands equal case in IsEqual. The result is the zero-based place of the match, or the last
  // argument if nothing matches.
  EXPECT_EQ(item->Select({u"a", u"GR\u00DC\u00DFE"}, true, -1), 1);
  EXPECT_EQ(item->Select({u"a", u"GR\u00DC\u00DFE"}, false, -1), -1);

  item->Data = B("10;20;;40");
  const TCommaList commas = item->GetCommaList(';');
  // Empty entries keep their place, so there are four and "40" has index 3. The empty one at index
  // 2 does not convert and gives the default.
  EXPECT_EQ(commas.GetCount(), 4);
  EXPECT_EQ(commas.ToInt(3, 0), 40);
  EXPECT_EQ(commas.ToInt(2, -1), -1);
}

// ---------------------------------------------------------------------------------------------
// Editing

TEST(IniEdit, NewIdentsGoAfterTheLastIdent) {
  TRef<TIniSection> section = New<TIniSection>();
  AddItem(section.Get(), "a", "1");
  AddItem(section.Get(), "b", "2");
  AddItem(section.Get(), "", "");
  AddObject(section.Get(), u"o");
  TIniItem* c = section->GetIdent(u"c");
  // The new ident goes to IdentEnd, behind b and ahead of the blank line and the object, not to
  // the end of the list.
  EXPECT_EQ(c->Index(), 2);
  EXPECT_EQ(section->GetIdent(u"C"), c);
  EXPECT_EQ(Picture(section.Get()), "a=1|b=2|c=||<o:>");
  ExpectConsistent(section.Get());

  TRef<TIniSection> other = New<TIniSection>();
  AddItem(other.Get(), "a", "1");
  AddItem(other.Get(), "b", "2");
  AddItem(other.Get(), "", "");
  AddObject(other.Get(), u"o");
  // Deleting an item in front of IdentEnd must pull it down by one. Left at 2, it would put d
  // behind the blank line instead of at index 1.
  other->Delete(0);
  TIniItem* d = other->GetIdent(u"d");
  EXPECT_EQ(d->Index(), 1);
  EXPECT_EQ(Picture(other.Get()), "b=2|d=||<o:>");
  EXPECT_EQ(other->GetIdent(u""), nullptr);
  ExpectConsistent(other.Get());
}

TEST(IniEdit, FullHashIsDiscardedAndRebuiltLarger) {
  TRef<TIniList> list = New<TIniList>();
  for (int32_t i = 0; i < 16; ++i) AddItem(list.Get(), "k" + std::to_string(i));
  AddItem(list.Get(), "", "text lines are not hashed");
  // Sixteen names exactly fill sixteen buckets; the text line takes no part. The next name would
  // exceed that, so the hash is dropped, the name count goes on to 17, and the next NeedHash
  // doubles the size to 32.
  EXPECT_EQ(list->NeedHash(), 16);
  AddItem(list.Get(), "k16");
  EXPECT_EQ(list->BucketCount(), 0);
  EXPECT_EQ(list->HashedCount(), 17);
  EXPECT_EQ(list->NeedHash(), 32);
  for (int32_t i = 0; i < 17; ++i)
    EXPECT_NE(list->FindIdent(u"K" + std::u16string(1, u'0' + i % 10)), nullptr);
  // A list without names gets no buckets at all.
  EXPECT_EQ(New<TIniList>()->NeedHash(), 0);
  ExpectConsistent(list.Get());
}

TEST(IniEdit, InsertKeepsChainsOrderedWhileTheHashHasRoom) {
  TRef<TIniList> list = New<TIniList>();
  AddItem(list.Get(), "dup", "first");
  AddItem(list.Get(), "x");
  AddItem(list.Get(), "dup", "last");
  list->NeedHash();
  // The list is now first, middle, x, last. The new item must enter the chain between the two
  // others of its name, because the chain decides which one wins. Deleting index 3 then uncovers
  // middle, and deleting index 1 uncovers first.
  ASSERT_TRUE(list->Insert(1, New<TIniItem>(B("DUP"), B("middle"))));
  // Still 16 buckets: four names fit, so the insert updated the live hash and did not discard it.
  EXPECT_EQ(list->BucketCount(), 16);
  EXPECT_EQ(Text(list->FindIdent(u"dup")->Data), "last");
  list->Delete(3);
  EXPECT_EQ(Text(list->FindIdent(u"dup")->Data), "middle");
  list->Delete(1);
  EXPECT_EQ(Text(list->FindIdent(u"dup")->Data), "first");
  ExpectConsistent(list.Get());
}

TEST(IniEdit, InsertRefusals) {
  TRef<TIniFile> root = New<TIniFile>();
  TIniSection* section = root->GetSection(u"s");
  TIniObject* outer = AddObject(section, u"outer");
  TIniObject* inner = AddObject(outer, u"inner");
  AddItem(inner, "k", "v");
  TRef<TIniItem> item = New<TIniItem>(B("z"), TByteString());

  struct TCase {
    const char* Name;
    TIniList* List;
    int32_t Position;
    TIniItem* Item;
  };
  // Count() would be a valid position, meaning append, so the first bad one is Count() + 1. The
  // last three rows would each close a cycle in which a list ends up inside itself.
  const TCase refused[] = {
      {"past the end", section, section->Count() + 1, item.Get()},
      {"negative", section, -1, item.Get()},
      {"nil", section, 0, nullptr},
      {"into itself", outer, 0, outer},
      {"into its descendant", inner, 0, outer},
      {"root into its section", section, 0, root.Get()},
  };
  // All three lists are recorded, so a refused call that had already detached an item or moved it
  // part of the way would show up as a difference.
  const std::string before = Picture(section) + "/" + Picture(outer) + "/" + Picture(inner);
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.Name);
    // Building a TRef from the raw pointer adds a reference for the call, and for the nil row it
    // is empty. The count checks further down confirm that the extra one was dropped.
    EXPECT_FALSE(c.List->Insert(c.Position, TRef<TIniItem>(c.Item)));
  }
  EXPECT_EQ(section->Add(nullptr), -1);
  EXPECT_EQ(Picture(section) + "/" + Picture(outer) + "/" + Picture(inner), before);
  EXPECT_EQ(item->Owner(), nullptr);
  // Every reference passed to a refused call was given up again: none kept, none released twice.
  EXPECT_EQ(item->RefCount(), 1);
  EXPECT_EQ(outer->RefCount(), 1);
  EXPECT_EQ(root->RefCount(), 1);
  // A reference handed over for good is given up when refused.
  TRef<TIniItem> handedOver = item;
  // The root cannot go into its own section; Add reports a refusal as -1 where Insert returns
  // false.
  EXPECT_EQ(section->Add(TRef<TIniItem>(root.Get())), -1);
  EXPECT_FALSE(section->Insert(-1, std::move(handedOver)));
  EXPECT_EQ(item->RefCount(), 1);
  ExpectConsistent(root.Get());
}

TEST(IniEdit, SectionsGoOnlyIntoARoot) {
  TRef<TIniList> list = New<TIniList>();
  TRef<TIniObject> object = New<TIniObject>(u"o", u"");
  TRef<TIniSection> section = New<TIniSection>(true);
  // The reference is passed by copy, so a refusal must leave the section with no owner and a count
  // of 1. That same section is then accepted by a root, which shows that the refusals came from
  // the class of the list.
  EXPECT_FALSE(list->Insert(0, section));
  EXPECT_FALSE(object->Insert(0, section));
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(object->Count(), 0);
  EXPECT_EQ(section->Owner(), nullptr);
  EXPECT_EQ(section->RefCount(), 1);

  TRef<TIniFile> root = New<TIniFile>();
  EXPECT_TRUE(root->Insert(0, std::move(section)));
  ExpectConsistent(root.Get());
}

TEST(IniEdit, MovingItems) {
  TRef<TIniList> list = New<TIniList>();
  for (const char* name : {"a", "b", "c", "d"}) AddItem(list.Get(), name);
  TIniItem* b = list->GetItem(1);
  // For a move within one list, the position counts the items as they stand before the move. With
  // a, b, c, d, both 1 and 2 leave b where it is, and 4 means the end, although just three other
  // items remain.
  EXPECT_TRUE(list->Insert(1, TRef<TIniItem>(b)));
  EXPECT_TRUE(list->Insert(2, TRef<TIniItem>(b)));
  EXPECT_EQ(Picture(list.Get()), "a=|b=|c=|d=");
  EXPECT_TRUE(list->Insert(4, TRef<TIniItem>(b)));
  EXPECT_EQ(Picture(list.Get()), "a=|c=|d=|b=");
  EXPECT_TRUE(list->Insert(0, TRef<TIniItem>(b)));
  EXPECT_EQ(Picture(list.Get()), "b=|a=|c=|d=");
  EXPECT_EQ(b->RefCount(), 1);  // only the list's reference, whatever the moves

  TRef<TIniList> other = New<TIniList>();
  TIniObject* object = AddObject(list.Get(), u"o");
  AddItem(object, "inner");
  // Inserting into another list takes the item out of its former one first: its owner, object list
  // and hash all have to follow. The object keeps its own items.
  EXPECT_TRUE(other->Insert(0, TRef<TIniItem>(object)));
  EXPECT_EQ(object->RefCount(), 1);  // the former list gave its reference up
  EXPECT_EQ(object->Owner(), other.Get());
  EXPECT_EQ(list->Objects()->GetCount(), 0);
  EXPECT_EQ(other->FindObject(u"o"), object);
  ExpectConsistent(list.Get());
  ExpectConsistent(other.Get());
}

TEST(IniEdit, ObjectsAndSectionsKeepTheirListsInItemOrder) {
  TRef<TIniFile> root = New<TIniFile>();
  TIniSection* s1 = root->GetSection(u"one");
  TIniSection* s2 = root->GetSection(u"two");
  TRef<TIniSection> s0 = New<TIniSection>();
  s0->SetName(u"zero");
  // The section goes in front of two others, so the section list must be renumbered and not just
  // extended. The copy in s0 serves the comparison and is then released, leaving the tree as sole
  // holder.
  ASSERT_TRUE(root->Insert(0, s0));
  EXPECT_EQ(root->Sections()->GetItem(0), s0.Get());
  EXPECT_EQ(root->Sections()->GetItem(1), s1);
  EXPECT_EQ(root->Sections()->GetItem(2), s2);
  s0.Reset();

  // The TRef returned by Create dies at the end of the statement, but the section holds the
  // object, so the pointer stays good.
  TIniObject* a = TIniObject::Create(s1, u"a", u"T").Get();
  AddItem(s1, "x", "1");
  TIniObject* b = TIniObject::Create(s1, u"b", u"").Get();
  // Create puts a new object right behind the last one, ahead of the ident x that was appended in
  // between.
  EXPECT_EQ(b->Index(), a->Index() + 1);
  EXPECT_EQ(s1->FindNextObject(a), b);
  s1->GetIdent(u"first");
  ExpectConsistent(root.Get());

  // Moving b to the front must also reorder the object list, which FindFirstObject and
  // FindNextObject follow.
  EXPECT_TRUE(s1->Insert(0, TRef<TIniItem>(b)));
  EXPECT_EQ(s1->FindFirstObject(), b);
  EXPECT_EQ(s1->FindNextObject(b), a);
  Free(a);  // releasing the tree's reference takes the object out
  EXPECT_EQ(s1->FindObject(u"a"), nullptr);
  EXPECT_EQ(s1->Objects()->GetCount(), 1);
  EXPECT_TRUE(Remove(s2));
  EXPECT_EQ(root->FindSection(u"two"), nullptr);
  EXPECT_EQ(root->Sections()->GetCount(), 2);
  ExpectConsistent(root.Get());
  Free(s2);  // Remove handed the root's reference over
}

TEST(IniEdit, ClearReleasesTheItems) {
  TRef<TIniFile> root = New<TIniFile>();
  AddItem(root->GetSection(u"s"), "k", "v");
  // This extra reference lets the item survive Clear, so the test can see that it was detached and
  // kept its data. The section itself goes away.
  TRef<TIniItem> kept(root->GetSection(u"s")->FindIdent(u"k"));
  root->Clear();
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(root->Sections()->GetCount(), 0);
  EXPECT_EQ(root->IdentEnd(), 0);
  EXPECT_EQ(root->HashedCount(), 0);
  EXPECT_EQ(kept->Owner(), nullptr);
  EXPECT_EQ(Text(kept->Data), "v");
  EXPECT_EQ(root->FindSection(u"s"), nullptr);
}

// Items and objects that note their teardown in a shared log, by name.
template <class TBase>
class TLogged : public TBase {
 public:
  // The log is held by reference and must outlive the tree, so tests declare it before the root.
  // Naming goes through SetName after default construction, which works alike for items, sections
  // and objects; this-> is needed because the base class depends on the template argument.
  TLogged(std::vector<std::string>& log, std::string_view name) : FLog(log) {
    this->SetName(test::Wide(name));
  }
  // The name is logged and the hook runs before the base teardown, while the item is still whole
  // and its Id readable.
  void Dispose() override {
    FLog.push_back(Text(this->Id()));
    if (OnDispose) OnDispose();
    TBase::Dispose();
  }
  std::function<void()> OnDispose;

 private:
  std::vector<std::string>& FLog;
};

// A tree goes in the order it was made: each list before its items, its items first to last, each
// block's items before the next item of its list.
TEST(IniRelease, TreeGoesInTheOrderItWasMade) {
  std::vector<std::string> log;
  TRef<TIniFile> root = New<TIniFile>();
  root->Add(New<TLogged<TIniItem>>(log, "r1"));
  for (const char* name : {"s1", "s2"}) {
    TRef<TLogged<TIniSection>> section = New<TLogged<TIniSection>>(log, name);
    // The raw pointer is taken before the section moves into the root. Lists are filled after they
    // have been placed, so the order of the Add calls is the order in which the tree was made.
    TIniList* s = section.Get();
    root->Add(std::move(section));
    s->Add(New<TLogged<TIniItem>>(log, std::string(name) + ".a"));
    TRef<TLogged<TIniObject>> object = New<TLogged<TIniObject>>(log, std::string(name) + ".o");
    TIniList* o = object.Get();
    s->Add(std::move(object));
    o->Add(New<TLogged<TIniItem>>(log, std::string(name) + ".o.x"));
    TRef<TLogged<TIniObject>> inner = New<TLogged<TIniObject>>(log, std::string(name) + ".o.i");
    TIniList* i = inner.Get();
    o->Add(std::move(inner));
    i->Add(New<TLogged<TIniItem>>(log, std::string(name) + ".o.i.y"));
    o->Add(New<TLogged<TIniItem>>(log, std::string(name) + ".o.z"));
    s->Add(New<TLogged<TIniItem>>(log, std::string(name) + ".b"));
  }
  root.Reset();
  // Note s1.o.i.y ahead of s1.o.z: the inner block is finished completely before the next item of
  // the block around it.
  const std::vector<std::string> made = {"r1",       "s1",     "s1.a",     "s1.o",   "s1.o.x", "s1.o.i",
                                         "s1.o.i.y", "s1.o.z", "s1.b",     "s2",     "s2.a",   "s2.o",
                                         "s2.o.x",   "s2.o.i", "s2.o.i.y", "s2.o.z", "s2.b"};
  EXPECT_EQ(log, made);
}

// An item held elsewhere outlives its tree, out of every list; a list that a release clears while it
// is still held gives its items up before the clear returns.
TEST(IniRelease, HeldItemsLeaveTheirLists) {
  std::vector<std::string> log;
  TRef<TIniFile> root = New<TIniFile>();
  TIniSection* section = root->GetSection(u"s");
  TIniObject* object = AddObject(section, u"o");
  TRef<TIniItem> held(AddItem(object, "k", "v"));
  AddItem(object, "k2", "v2");

  TRef<TIniObject> other = New<TIniObject>(u"other", u"");
  TRef<TIniItem> heldByOther(AddItem(other.Get(), "m", "w"));
  // Starts as a non-null value, so finding null at the end proves both that the hook ran and that
  // the item had already left its list when Clear returned.
  TIniList* ownerSeen = other.Get();
  TRef<TLogged<TIniItem>> trigger = New<TLogged<TIniItem>>(log, "t");
  // The hook clears an unrelated list in the middle of the root's teardown. That nested Clear must
  // finish its own work at once and not leave it to the release already under way.
  trigger->OnDispose = [&] {
    other->Clear();
    ownerSeen = heldByOther->Owner();
  };
  section->Add(std::move(trigger));

  root.Reset();
  EXPECT_EQ(log, std::vector<std::string>{"t"});
  EXPECT_EQ(ownerSeen, nullptr);
  EXPECT_EQ(held->Owner(), nullptr);
  // An item without an owner reports index 0, so Index says nothing unless Owner is set.
  EXPECT_EQ(held->Index(), 0);
  EXPECT_EQ(Text(held->Data), "v");
  EXPECT_EQ(other->Count(), 0);
  EXPECT_EQ(heldByOther->Owner(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Root reads and writes, paths

// Readers may share one tree between threads: the first look-ups of every list build its hash while
// other threads look up the same lists. (Run under the tsan preset to see the races.)
TEST(IniLookup, FourThreadsReadOneFreshTree) {
  constexpr int32_t kSlides = 1000;
  std::string text = "[Main]\nProjectFilePath=/shows/big.zyl\n[Times]\nopt_slidescount=1000\n";
  // Values are unique across the file because j stays below 20: key5 of slide 3 is 305. A reader
  // that lands in a wrong section or on a wrong key therefore sees a wrong number.
  for (int32_t k = 1; k <= kSlides; ++k) {
    text += "[Slide" + std::to_string(k) + "]\nslideid=s" + std::to_string(k) + "\n";
    for (int32_t j = 0; j < 20; ++j)
      text += "key" + std::to_string(j) + "=" + std::to_string(k * 100 + j) + "\n";
    text += "object TheEffect:AnEffect\nref=default\ntime=" + std::to_string(k) + "\nend\n";
  }
  TRef<TIniFile> ini = New<TIniFile>();
  TRef<TStringStream> stream = New<TStringStream>(text);
  ASSERT_TRUE(ini->LoadFromStream(stream.Get()));

  // The threads just count mismatches in an atomic; the one check on it follows after they have
  // been joined.
  std::atomic<int32_t> wrong{0};
  auto reader = [&](uint32_t seed) {
    for (int32_t i = 0; i < 3000; ++i) {
      // A small generator gives each thread its own repeatable sequence. Unsigned overflow wraps
      // by definition, and the shifts leave the values non-negative after the cast, so k lies in 1
      // to 1000 and j in 0 to 19.
      seed = seed * 1103515245u + 12345u;
      const int32_t k = int32_t(seed >> 8) % kSlides + 1;
      const int32_t j = int32_t(seed >> 20) % 20;
      TIniSection* section = ini->FindSectionNum(u"slide", k);
      // The null test comes first and || stops there, so a missing section counts as wrong and is
      // not dereferenced.
      if (!section || section->GetString(u"SlideId", u"") != u"s" + test::Wide(std::to_string(k)) ||
          ini->ReadInteger(u"Slide" + test::Wide(std::to_string(k)), u"KEY" + test::Wide(std::to_string(j)),
                           -1) != k * 100 + j ||
          section->FindObject(u"theeffect")->FindIdent(u"Time")->ToInt(0) != k ||
          ini->ReadString(u"main", u"projectfilepath", u"") != u"/shows/big.zyl")
        ++wrong;
    }
  };
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) threads.emplace_back(reader, 17 + t * 7919);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(IniRoot, ReadsAndWrites) {
  TRef<TIniFile> root = New<TIniFile>();
  AddItem(root.Get(), "top", "t");
  root->WriteString(u"Main", u"Name", u"Show");
  root->WriteInteger(u"Main", u"Count", -3);
  root->WriteFloat(u"Main", u"Speed", 1.25);
  root->WriteBool(u"Main", u"Loop", true);
  // An empty ident name writes nothing. It must not create the section either, which is why Other
  // is still missing below.
  root->WriteString(u"Main", u"", u"ignored");
  root->WriteString(u"Other", u"", u"ignored");
  EXPECT_EQ(root->FindSection(u"Other"), nullptr);
  TIniSection* main = root->FindSection(u"main");
  ASSERT_NE(main, nullptr);
  // The trailing "|" is the blank text line that the new section got; later idents are placed
  // ahead of it.
  EXPECT_EQ(Picture(main), "Name=Show|Count=-3|Speed=1.25|Loop=1|");

  EXPECT_EQ(root->ReadString(u"MAIN", u"name", u"-"), u"Show");
  EXPECT_EQ(root->ReadInteger(u"Main", u"Count", 0), -3);
  EXPECT_EQ(root->ReadFloat(u"Main", u"Speed", 0), 1.25);
  EXPECT_TRUE(root->ReadBool(u"Main", u"Loop", false));
  EXPECT_EQ(root->ReadString(u"", u"top", u"-"), u"t");
  EXPECT_EQ(root->ReadString(u"Missing", u"top", u"-"), u"-");
  // The ident exists but "Show" is no number, so the default applies just as for a missing ident.
  EXPECT_EQ(root->ReadInteger(u"Main", u"Name", 11), 11);
  root->WriteString(u"Main", u"List", u"1|2|3");
  EXPECT_EQ(root->ReadCommaList(u"Main", u"List", '|').GetCount(), 3);
  root->WriteString(u"", u"top2", u"t2");
  // top2 lands behind top and ahead of the section, since new idents go to IdentEnd in a root as
  // well.
  EXPECT_EQ(Picture(root.Get()), "top=t|top2=t2|[Main]");
  ExpectConsistent(root.Get());
}

TEST(IniPath, WalksAndBuilds) {
  TRef<TIniFile> root = New<TIniFile>();
  // Without the create flag a failed walk must leave the tree untouched, not half built.
  EXPECT_EQ(ParseIniPath(root.Get(), u"Main:Obj:Key", u':', false), nullptr);
  EXPECT_EQ(root->Count(), 0);

  // With the flag, missing parts are made on the way: the first names a section, the middle one an
  // object, the last an ident.
  TIniItem* key = ParseIniPath(root.Get(), u"Main:Obj:Key", u':', true);
  ASSERT_NE(key, nullptr);
  TIniSection* main = root->FindSection(u"Main");
  ASSERT_NE(main, nullptr);
  TIniObject* obj = main->FindObject(u"Obj");
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(key->Owner(), obj);
  EXPECT_EQ(Picture(main), "<Obj:>|");  // the section's blank line stays last
  EXPECT_EQ(ParseIniPath(root.Get(), u"main:obj:key", u':', false), key);
  // A trailing separator leaves the last part empty, and the walk returns the list reached so far:
  // the object here, the section for "Main:", the root for an empty path.
  EXPECT_EQ(ParseIniPath(root.Get(), u"Main:Obj:", u':', false), obj);
  EXPECT_EQ(ParseIniPath(root.Get(), u"Main:", u':', false), main);
  EXPECT_EQ(ParseIniPath(root.Get(), u"", u':', false), root.Get());
  EXPECT_EQ(ParseIniPath(root.Get(), u"Main::Key", u':', false), key);  // empty: the first object
  // An empty first part stays in the root, so Top becomes an ident above the sections.
  EXPECT_EQ(ParseIniPath(root.Get(), u":Top", u':', true)->Owner(), root.Get());
  EXPECT_EQ(ParseIniPath(root.Get(), u"Main:Missing:Key", u':', false), nullptr);
  EXPECT_EQ(ParseIniPath(root.Get(), u"Main/Obj/Key", u'/', false), key);

  TRef<TIniFile> show = New<TIniFile>();
  TIniSection* slide = show->GetSection(u"Slide3");
  TIniObject* photo = TIniObject::Create(slide, u"Photo", u"Image").Get();
  TIniItem* position = AddItem(photo, "Position", "10,20");
  // The member form splits at ":" and creates what is missing, as Main:Music shows below. Here the
  // whole path exists, so the existing ident is returned and the section's picture does not
  // change.
  EXPECT_EQ(show->ParsePath(u"Slide3:Photo:Position"), position);
  EXPECT_EQ(Picture(slide), "<Photo:Image>|");
  TIniItem* music = show->ParsePath(u"Main:Music");
  EXPECT_EQ(music->Owner(), show->FindSection(u"Main"));
  ExpectConsistent(root.Get());
  ExpectConsistent(show.Get());
}

// ---------------------------------------------------------------------------------------------
// Copies and deep trees

TEST(IniCopy, DupCopiesTheWholeBlock) {
  TRef<TIniFile> root = New<TIniFile>();
  AddItem(root.Get(), "", "; head");
  TIniSection* s = root->GetSection(u"S");
  AddItem(s, "k", "v");
  TIniObject* o = TIniObject::Create(s, u"o", u"T").Get();
  AddItem(o, "", "text");
  AddItem(o, "inner", "1");
  AddObject(o, u"deeper", u"U");

  TRef<TIniItem> copy = root->Dup();
  // Dup returns the item type, yet the copy keeps the class of its source, which makes the cast
  // below valid.
  ASSERT_TRUE(copy->IsInstance(ic_File));
  TIniFile* c = static_cast<TIniFile*>(copy.Get());
  EXPECT_EQ(c->Owner(), nullptr);
  EXPECT_EQ(Picture(c), "; head|[S]");
  TIniSection* cs = c->FindSection(u"s");
  ASSERT_NE(cs, nullptr);
  EXPECT_NE(cs, s);
  EXPECT_EQ(Picture(cs), Picture(s));
  EXPECT_EQ(cs->IdentEnd(), s->IdentEnd());
  EXPECT_EQ(Picture(cs->FindObject(u"o")), "text|inner=1|<deeper:U>");
  // Adding to the copy must not show up in the source: the two share no lists.
  cs->GetIdent(u"new");
  EXPECT_EQ(s->FindIdent(u"new"), nullptr);
  ExpectConsistent(c);

  TRef<TIniItem> plain = s->FindIdent(u"k")->Dup();
  EXPECT_EQ(plain->Owner(), nullptr);
  EXPECT_EQ(Text(plain->Id()) + "=" + Text(plain->Data), "k=v");
}

TEST(IniCopy, AssignIniListAppendsAndSkipsSectionsOutsideARoot) {
  TRef<TIniFile> root = New<TIniFile>();
  AddItem(root.Get(), "top", "1");
  AddItem(root->GetSection(u"S"), "k", "v");
  TRef<TIniObject> object = New<TIniObject>(u"o", u"");
  AddItem(object.Get(), "mine", "0");
  object->AssignIniList(root.Get());
  // The section S is left out because an object cannot hold sections; the rest goes behind the
  // items already there.
  EXPECT_EQ(Picture(object.Get()), "mine=0|top=1");
  ExpectConsistent(object.Get());

  // Into itself or into its own block: a snapshot is copied, once.
  TIniObject* inner = AddObject(object.Get(), u"inner");
  object->AssignIniList(object.Get());
  EXPECT_EQ(Picture(object.Get()), "mine=0|top=1|<inner:>|mine=0|top=1|<inner:>");
  inner->AssignIniList(object.Get());
  // The object had six items when the copy began, and inner was one of them, still empty. Walking
  // the live list instead would keep meeting the items just appended.
  EXPECT_EQ(inner->Count(), 6);
  ExpectConsistent(object.Get());
}

TEST(IniCopy, DeepNestingNeedsNoDeepStack) {
  constexpr int32_t kDepth = 100000;
  TRef<TIniObject> top = New<TIniObject>(u"o", u"");
  TIniList* list = top.Get();
  for (int32_t i = 0; i < kDepth; ++i) {
    TRef<TIniObject> next = New<TIniObject>(u"o", u"");
    TIniObject* placed = next.Get();
    ASSERT_GE(list->Add(std::move(next)), 0);
    // After the loop, list points to the deepest object. Every level below the top holds the ident
    // k, followed, except in the deepest, by the next object.
    list = placed;
    AddItem(list, "k", "v");
  }
  TRef<TIniItem> copy = top->Dup();
  int32_t depth = 0;
  for (TIniList* l = static_cast<TIniList*>(copy.Get()); l->FindFirstObject(); l = l->FindFirstObject())
    ++depth;
  EXPECT_EQ(depth, kDepth);
  // The deepest block is inside the top one: inserting the top into it is a cycle.
  EXPECT_FALSE(list->Insert(0, top));
  // Releasing a chain this long with one nested call per level could exhaust the stack, so
  // reaching the end of the test is itself the check.
  copy.Reset();
  top.Reset();  // teardown of both deep trees
}

}  // namespace
}  // namespace orv
