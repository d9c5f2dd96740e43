/*
 * Exercises the helpers that search, build and rewrite the parsed INI tree of a template project,
 * along with the small text formats kept in its values. Most tests parse a short text with
 * Project, take raw section and object pointers from the tree and run a table of cases against it.
 * The TRef to the file must stay in scope while those pointers are used. Several tests change the
 * tree and then check or change it again, so their order of steps matters. Output arguments are
 * often filled with a marker first, which shows whether a failed call left them alone.
 */
#include "show/loading/qxTemplateIniUtils.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "testsupport/TestStrings.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

using test::Utf8;

// The object at a path of exact object names below a list.
TIniList* At(TIniList* list, std::initializer_list<std::u16string_view> names) {
  // Each name is looked up directly below the object found before it, so a path has to be given
  // from the outside in without gaps.
  for (auto n : names) list = FindObject(list, n);
  return list;
}

// ---------------------------------------------------------------------------------------------
// Paths

TEST(TemplatePaths, FindIniItemTriesEveryObjectOfTheName) {
  TRef<TIniFile> ini = Project(
      "[S]\n"
      "object Photo:Image\nOther=1\nend\n"
      "object photo:Image\nPosition=10,20\n  object Key:KeyPoint\n  Time=5\n  end\nend\n"
      "Plain=7\n");
  TIniSection* s = ini->FindSection(u"S");
  TIniObject* firstPhoto = s->FindFirstObject();
  TIniObject* secondPhoto = s->FindNextObject(firstPhoto);
  // The first object matches the name "Photo" without regard to case but has no Position, so the
  // search has to go back and try the second one.
  TIniItem* position = FindIniItem(s, u"Photo:Position", false);
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->GetValue(), u"10,20");
  EXPECT_EQ(position->Owner(), secondPhoto);
  EXPECT_EQ(GetValue(FindIniItem(s, u"PHOTO:key:time", false)), u"5");
  EXPECT_EQ(GetValue(FindIniIdent(s, u"Plain", false)), u"7");

  // An empty path is the list; a path ending at an object, or at ":" after it, the first one of
  // that name; a nil list nothing.
  EXPECT_EQ(FindIniItem(s, u"", false), s);
  EXPECT_EQ(FindIniItem(s, u"Photo", false), firstPhoto);
  EXPECT_EQ(FindIniItem(s, u"Photo:", false), firstPhoto);
  EXPECT_EQ(FindIniItem(nullptr, u"Photo", true), nullptr);
  EXPECT_EQ(FindIniItem(s, u"Photo:Missing", false), nullptr);
  // The same going back applies when the last name is an object: Key sits in the second photo. A
  // path that ends at an ident gives null here, even though FindIniItem would return it.
  EXPECT_EQ(FindIniObject(s, u"Photo:Key"), FindObject(secondPhoto, u"Key"));
  EXPECT_EQ(FindIniObject(s, u"Photo:Position"), nullptr);

  // Making: inside the first object of the name, or, when no object leads on, an ident named by
  // the whole remaining path.
  TIniItem* made = FindIniItem(s, u"Photo:Angle", true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Owner(), firstPhoto);
  EXPECT_EQ(made->GetName(), u"Angle");
  TIniItem* whole = FindIniIdent(s, u"Nothing:Here", true);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->Owner(), s);
  EXPECT_EQ(whole->GetName(), u"Nothing:Here");
  // Looking up follows the same rule as making. No object is called "Nothing", so the whole text
  // is tried as one ident name and the item made above is found again, not a second one.
  EXPECT_EQ(FindIniItem(s, u"Nothing:Here", false), whole);
}

TEST(TemplatePaths, ObjectPathsAndRoots) {
  TRef<TIniFile> ini =
      Project("[S]\nobject A:T\n  object B:T\n    object C:T\n    x=1\n    end\n  end\nend\n");
  TIniSection* s = ini->FindSection(u"S");
  TIniList* c = At(s, {u"A", u"B", u"C"});
  // The path starts below the section and leaves its name out, so it can be handed back to
  // FindIniItem together with that section. Anything that is not an object, such as the section or
  // an ident, gives an empty path.
  EXPECT_EQ(BuildIniObjectPath(c), u"A:B:C");
  EXPECT_EQ(BuildIniObjectPath(At(s, {u"A"})), u"A");
  EXPECT_EQ(BuildIniObjectPath(s), u"");
  EXPECT_EQ(BuildIniObjectPath(FindIdent(c, u"x")), u"");
  EXPECT_EQ(BuildIniObjectPath(nullptr), u"");
  EXPECT_EQ(FindIniItem(s, BuildIniObjectPath(c), false), c);

  // The root is found by going up through the owners, from an ident three objects deep to the
  // file. A file is its own root.
  EXPECT_EQ(GetIniRoot(FindIdent(c, u"x")), ini.Get());
  EXPECT_EQ(GetIniRoot(ini.Get()), ini.Get());
  EXPECT_EQ(GetIniRoot(nullptr), nullptr);
}

// Records the names of the objects a walk visits and sets the stop flag on one of them.
class TVisitLog : public TRefObject {
 public:
  // The flag belongs to the walk and is passed on from one object to the next, so a later call can
  // see and undo what an earlier one set. StopAt is tested before ClearAt.
  void Visit(TIniList* list, bool& stop) {
    Names += (Names.empty() ? u"" : u",") + list->GetName();
    if (list->GetName() == StopAt) stop = true;
    if (list->GetName() == ClearAt) stop = false;
  }
  TIniNotifyEvent Event() { return TIniNotifyEvent::Of<&TVisitLog::Visit>(this); }

  std::u16string Names, StopAt, ClearAt;
};

TEST(TemplateWalks, SubObjectsFirstAndTheStopFlag) {
  TRef<TIniFile> ini = Project(
      "[S]\n"
      "object A:KeyPoint\n  object A1:Image\n    object A11:keypoint\n    end\n  end\n  object A2:KeyPoint\n "
      " end\nend\n"
      "object B:Image\nend\n"
      "object C:KEYPOINT\nend\n");
  TIniSection* s = ini->FindSection(u"S");
  // Objects are visited after their sub-objects, and the result is the flag as it stands at the
  // end. Take the typed walk stopped at A11: A1 is an Image and is not called, A2 is a later
  // sibling and is skipped, but A is still called and leaves the flag set, giving "A11,A" and
  // true. If A clears the flag, the walk goes on past B, an Image, to C and returns false.
  struct {
    const char16_t *StopAt, *ClearAt;
    bool ByType;
    const char16_t* Visited;
    bool Result;
  } cases[] = {
      {u"", u"", false, u"A11,A1,A2,A,B,C", false},
      {u"", u"", true, u"A11,A2,A,C", false},
      // The plain walk skips the objects above the one that stopped it.
      {u"A11", u"", false, u"A11", true},
      // The typed walk still calls a matching object whose sub-objects stopped.
      {u"A11", u"", true, u"A11,A", true},
      {u"A2", u"", true, u"A11,A2,A", true},
      // A callback that clears the flag lets the walk go on.
      {u"A11", u"A", true, u"A11,A,C", false},
      {u"C", u"", false, u"A11,A1,A2,A,B,C", true},
  };
  for (const auto& c : cases) {
    // A fresh log for each row keeps the names of one walk out of the next.
    TRef<TVisitLog> log = New<TVisitLog>();
    log->StopAt = c.StopAt;
    log->ClearAt = c.ClearAt;
    const bool result =
        c.ByType ? EnumIniObjectType(s, u"KeyPoint", log->Event()) : EnumIniObject(s, log->Event());
    EXPECT_EQ(log->Names, c.Visited) << Utf8(c.StopAt) << " " << c.ByType;
    EXPECT_EQ(result, c.Result) << Utf8(c.StopAt) << " " << c.ByType;
  }
  // A null list and an unassigned event both end the walk at once with false, the same result as a
  // full walk that nobody stopped.
  TRef<TVisitLog> log = New<TVisitLog>();
  EXPECT_FALSE(EnumIniObject(nullptr, log->Event()));
  EXPECT_FALSE(EnumIniObject(s, TIniNotifyEvent()));
  EXPECT_EQ(log->Names, u"");
}

TEST(TemplateWalks, DeepTreesDoNotExhaustTheStack) {
  TRef<TIniFile> ini = New<TIniFile>();
  TIniList* list = ini->GetSection(u"S");
  std::u16string path;
  constexpr int32_t depth = 100000;
  // The objects are nested one in another, not side by side, so a helper that called itself for
  // each level would need 100000 stack frames. The search, the typed walk and the path builder all
  // have to work with loops, and so does the release of the tree when the test ends.
  for (int32_t i = 0; i < depth; ++i) {
    list = TIniObject::Create(list, u"o", u"KeyPoint").Get();
    path += u"o:";
  }
  // The innermost object is still empty, so GetIdent has to make the Time ident before it can be
  // set.
  SetInt(list->GetIdent(u"Time"), 3);
  path += u"Time";
  TIniSection* s = ini->FindSection(u"S");
  EXPECT_EQ(GetValue(FindIniItem(s, path, false)), u"3");
  int32_t count = 0;
  struct TCounter : TRefObject {
    int32_t* Count = nullptr;
    void Visit(TIniList*, bool&) { ++*Count; }
  };
  TRef<TCounter> counter = New<TCounter>();
  counter->Count = &count;
  EnumIniObjectType(s, u"keypoint", TIniNotifyEvent::Of<&TCounter::Visit>(counter.Get()));
  EXPECT_EQ(count, depth);
  // Each of the 100000 names is one character, with a ":" between neighbours but none at the end:
  // 100000 + 99999 = 199999.
  EXPECT_EQ(BuildIniObjectPath(list).size(), size_t(depth) * 2 - 1);
}

TEST(TemplateObjects, TypesNamesAndFinding) {
  TRef<TIniFile> ini =
      Project("[S]\nobject a:Image\nend\nobject b:Text\nend\nobject c:IMAGE\nend\nobject A:Box\nend\n");
  TIniSection* s = ini->FindSection(u"S");
  // A null start begins at the first object; passing the last hit goes on behind it. That is how a
  // caller loops over the objects of one type: "a", then "c" past the Text object, then null.
  TIniObject* first = FindIniObjectByType(s, u"image", nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), u"a");
  TIniObject* second = FindIniObjectByType(s, u"image", first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetName(), u"c");
  EXPECT_EQ(FindIniObjectByType(s, u"image", second), nullptr);
  EXPECT_EQ(FindIniObjectByType(s, u"Mask", nullptr), nullptr);
  EXPECT_EQ(FindIniObjectByType(nullptr, u"Image", nullptr), nullptr);
  // A start object of another list finds nothing rather than walking a foreign list.
  TRef<TIniFile> other = Project("[S]\nobject x:Image\nend\n");
  EXPECT_EQ(FindIniObjectByType(s, u"Image", other->FindSection(u"S")->FindFirstObject()), nullptr);

  // Here case counts, so "a" and "A" are two different objects. The value of an object is its
  // type, which tells them apart.
  EXPECT_EQ(GetValue(FindIniObjectByExactName(s, u"A")), u"Box");
  EXPECT_EQ(GetValue(FindIniObjectByExactName(s, u"a")), u"Image");
  EXPECT_EQ(FindIniObjectByExactName(s, u"B"), nullptr);

  // Type names are matched without case, and a name outside the vocabulary gives zylUnknown.
  struct {
    std::u16string_view Name;
    TZYLObjectTypes Type;
  } types[] = {{u"Slide", zylSlide},       {u"keypoint", zylKeyPoint}, {u"MainImage", zylMainImage},
               {u"VIEWPORT", zylViewPort}, {u"mask", zylMask},         {u"MainVideo", zylMainVideo},
               {u"Picture", zylUnknown},   {u"", zylUnknown}};
  for (const auto& t : types) EXPECT_EQ(GetIniObjectType(t.Name), t.Type) << Utf8(t.Name);

  // The exact variant wants the case as spelled in the table. It reports a miss through its result
  // and leaves the output as it was, so the type is still zylKeyPoint after two failed calls.
  TZYLObjectTypes type = zylUnknown;
  EXPECT_TRUE(ExactNameToObjectType(u"Box", type));
  EXPECT_EQ(type, zylBox);
  EXPECT_TRUE(ExactNameToObjectType(u"KeyPoint", type));
  EXPECT_EQ(type, zylKeyPoint);
  EXPECT_FALSE(ExactNameToObjectType(u"keypoint", type));
  EXPECT_FALSE(ExactNameToObjectType(u"Video", type));
  EXPECT_EQ(type, zylKeyPoint);

  // "/" is the escape character, so it must be doubled itself; otherwise a name that holds "/:"
  // could not be told from an escaped ":".
  EXPECT_EQ(EscapeObjectPathName(u"a:b/c"), u"a/:b//c");
  EXPECT_EQ(EscapeObjectPathName(u""), u"");
}

TEST(TemplateObjects, PropertyVocabulary) {
  // The unit's start has filled the ident table.
  ASSERT_EQ(CIniItems.size(), size_t(PropertyTypeCount));
  // A property type maps to the idents that store it, and one property may need several, as the
  // zoom does with its two scales. An empty entry, as for ptAutoMainImage below, is a property
  // without idents of its own.
  EXPECT_EQ(CIniItems[ptZoom], (std::vector<std::u16string>{u"ScaleX", u"ScaleY"}));
  EXPECT_EQ(CIniItems[ptShadow].size(), 7u);
  EXPECT_EQ(CIniItems[ptFont].front(), u"TextColor");
  EXPECT_EQ(CIniItems[ptOpenImage], (std::vector<std::u16string>{u"Picture"}));
  EXPECT_TRUE(CIniItems[ptAutoMainImage].empty());

  // This second table gives the set of properties an object type offers. It is separate from the
  // ident table: zylMainVideo offers ptAutoMainImage although that property has no idents.
  EXPECT_TRUE(CZYLObjectTypes[zylButton].Contains(ptFont));
  EXPECT_FALSE(CZYLObjectTypes[zylBox].Contains(ptFont));
  EXPECT_TRUE(CZYLObjectTypes[zylMainVideo].Contains(ptAutoMainImage));
  EXPECT_TRUE(CZYLObjectTypes[zylViewPort].IsEmpty());
  EXPECT_EQ(CZYL_ProprtyTypes[ptAutoMainImage], u"AutoMainImage");
  EXPECT_EQ(CZYL_KeyTypes[ktAutoKey], u"AutoKey");
}

// ---------------------------------------------------------------------------------------------
// Key points

TEST(TemplateKeyPoints, TimesByOrigin) {
  // The calls pass 800 as the end of the previous effect, 4000 as the beginning of the next one
  // and 1000 as its length, so the slide ends at 4000 + 1000 = 5000. Time is an offset from the
  // named origin: 800 + 100 = 900 and 4000 - 100 = 3900. A missing Time counts as 0, and a missing
  // or unknown origin as the slide's beginning.
  struct {
    const char* Items;
    int32_t Time;
  } cases[] = {
      {"Origin=SlideEnd\nTime=-500\n", 4500},  // 4000 + 1000 - 500
      {"Origin=slideend\nTime=0\n", 5000},
      {"Origin=PrevEffectEnd\nTime=100\n", 900},
      {"Origin=NextEffectBegin\nTime=-100\n", 3900},
      {"Origin=SlideBegin\nTime=1234\n", 1234},
      {"Time=77\n", 77},
      {"Origin=Elsewhere\nTime=77\n", 77},
      {"Origin=SlideEnd\n", 5000},
      {"Origin=SlideEnd\nTime=2147483647\n", std::numeric_limits<int32_t>::max()},  // cut, not wrapped
  };
  for (const auto& c : cases) {
    TRef<TIniFile> ini = Project(std::string("[K]\n") + c.Items);
    EXPECT_EQ(GetKeyPointTime(ini->FindSection(u"K"), 800, 4000, 1000), c.Time) << c.Items;
  }
  EXPECT_EQ(GetKeyPointTime(nullptr, 800, 4000, 1000), 0);
}

TEST(TemplateKeyPoints, StoringPicksTheOrigin) {
  // A time that falls exactly on the slide's end (4000 + 1000) or on the end of the previous
  // effect is stored as that origin with offset 0, so it follows when the lengths change. Other
  // times are stored from the slide's beginning.
  struct {
    int32_t Time, PrevEnd;
    std::u16string_view Origin;
    int32_t Stored;
  } cases[] = {
      {5000, 800, u"SlideEnd", 0},
      {800, 800, u"PrevEffectEnd", 0},
      {1200, 800, u"SlideBegin", 1200},
      {0, 0, u"SlideBegin", 0},  // no incoming effect: time 0 is the slide's beginning
  };
  for (const auto& c : cases) {
    // The key point starts with another origin and time, so the checks show that both are
    // overwritten.
    TRef<TIniFile> ini = Project("[K]\nOrigin=NextEffectBegin\nTime=9\n");
    TIniSection* k = ini->FindSection(u"K");
    EXPECT_TRUE(SetKeyPointTime(c.Time, c.PrevEnd, 4000, 1000, k));
    EXPECT_EQ(k->GetString(u"Origin", u""), c.Origin) << c.Time;
    EXPECT_EQ(k->GetString(u"Time", u""), IntToStr(c.Stored)) << c.Time;
    // Reading back with the same lengths must give the time that was stored, whichever origin was
    // picked.
    EXPECT_EQ(GetKeyPointTime(k, c.PrevEnd, 4000, 1000), c.Time);
  }
  EXPECT_TRUE(SetKeyPointTime(1, 2, 3, 4, nullptr));
}

TEST(TemplateKeyPoints, LinkingOffAndOn) {
  const std::string slide =
      "[Slide1]\n"
      "object Pic:Image\n"
      "  object K1:KeyPoint\n  Origin=SlideEnd\n  Time=-500\n  end\n"
      "  object K2:keypoint\n  Time=5000\n  end\n"
      "  object K3:KeyPoint\n  Origin=SlideBegin\n  Time=800\n  end\n"
      "  object K4:KeyPoint\n  Origin=PrevEffectEnd\n  Time=200\n  end\n"
      "  object K5:KeyPoint\n  Time=300\n  end\n"
      "end\n";
  TRef<TIniFile> ini = Project(slide);
  TIniSection* s = ini->FindSection(u"Slide1");
  // Unlinking works out each time and stores it from the slide's beginning: K1 becomes 5000 - 500
  // = 4500 and K4 800 + 200 = 1000. K2 and K5 had no origin and get one written. The key points
  // are found below Pic, and K2 counts although its type is in lower case.
  KeyPointLinkOff(s, 800, 4000, 1000);
  struct {
    std::u16string_view Name;
    std::u16string_view Time;
  } off[] = {{u"K1", u"4500"}, {u"K2", u"5000"}, {u"K3", u"800"}, {u"K4", u"1000"}, {u"K5", u"300"}};
  for (const auto& k : off) {
    TIniList* kp = At(s, {u"Pic", k.Name});
    EXPECT_EQ(kp->GetString(u"Origin", u""), u"SlideBegin") << Utf8(k.Name);
    EXPECT_EQ(kp->GetString(u"Time", u""), k.Time) << Utf8(k.Name);
  }

  // Linking compares the plain times with the two ends. K2 at 5000 meets the slide's end and K3 at
  // 800 the previous effect's end. K1 stays at 4500, so unlinking and linking again does not bring
  // back its old offset of -500.
  KeyPointLinkOn(s, 800, 4000, 1000);
  struct {
    std::u16string_view Name, Origin, Time;
  } on[] = {{u"K1", u"SlideBegin", u"4500"},
            {u"K2", u"SlideEnd", u"0"},
            {u"K3", u"PrevEffectEnd", u"0"},
            {u"K4", u"SlideBegin", u"1000"},
            {u"K5", u"SlideBegin", u"300"}};
  for (const auto& k : on) {
    TIniList* kp = At(s, {u"Pic", k.Name});
    EXPECT_EQ(kp->GetString(u"Origin", u""), k.Origin) << Utf8(k.Name);
    EXPECT_EQ(kp->GetString(u"Time", u""), k.Time) << Utf8(k.Name);
  }

  // Linking on leaves key points stored from another origin as they are.
  TRef<TIniFile> linked = Project("[S]\nobject K:KeyPoint\nOrigin=NextEffectBegin\nTime=1000\nend\n");
  // This key point works out to 4000 + 1000 = 5000, the slide's end, and would have been linked
  // there had it been stored from the slide's beginning.
  KeyPointLinkOn(linked->FindSection(u"S"), 800, 4000, 1000);
  EXPECT_EQ(At(linked->FindSection(u"S"), {u"K"})->GetString(u"Origin", u""), u"NextEffectBegin");
}

// ---------------------------------------------------------------------------------------------
// Texts and lists

TEST(TemplateTexts, IdentNameEscape) {
  // A blank becomes "_", so a real "_" has to be escaped or it would come back as a blank. An
  // escape is "&" and four hex digits of the character's code, which means "&" must be escaped
  // too.
  EXPECT_EQ(StringToIdentName(u"a b=c_d"), u"a_b&003Dc&005Fd");
  EXPECT_EQ(IdentNameToString(u"a_b&003Dc&005Fd"), u"a b=c_d");
  EXPECT_EQ(StringToIdentName(u"[x];&\t"), u"&005Bx]&003B&0026&0009");
  // Letters beyond ASCII are kept as they are, which leaves such names readable in the file.
  EXPECT_EQ(StringToIdentName(u"é\u4E2D"), u"é\u4E2D");

  // Every character survives the round trip, and no escaped form holds a line break, "=", ";" or
  // "[" that the INI syntax would read.
  std::u16string all;
  for (char16_t c = 0; c < 300; ++c) all += c;
  all += u"\uFFFF";
  all += char16_t(0xD800);  // a lone surrogate
  const std::u16string escaped = StringToIdentName(all);
  EXPECT_EQ(IdentNameToString(escaped), all);
  EXPECT_EQ(escaped.find_first_of(u"\r\n=;[ "), std::u16string::npos);

  // Bad escapes read their non-digits as 0 and never run past the text.
  EXPECT_EQ(IdentNameToString(u"&00zA"), std::u16string(1, char16_t(0x000A)));
  // A text that ends early is filled up with zeros on the right: "4" reads as 4000, and "&" alone
  // as character 0. Lower-case digits are accepted too, as "004a" shows.
  EXPECT_EQ(IdentNameToString(u"x&4"), u"x\u4000");
  EXPECT_EQ(IdentNameToString(u"&"), std::u16string(1, char16_t(0)));
  EXPECT_EQ(IdentNameToString(u"&004a"), u"J");
}

TEST(TemplateTexts, CommaStrings) {
  // The count covers all parts of the text, even those that find no room: "1,2,3,4,5" gives 5 but
  // fills three slots. Slots without a part keep their "-". White space is skipped in front of a
  // part but kept behind it, so " a " becomes "a ". An empty text is one empty part.
  struct {
    std::u16string_view Text;
    int32_t Count;
    std::vector<std::u16string> Items;  // the first three
  } cases[] = {
      {u"a, b", 2, {u"a", u"b", u"-"}},      {u"", 1, {u"", u"-", u"-"}},
      {u"a,", 2, {u"a", u"", u"-"}},         {u" a ,\tb , ", 3, {u"a ", u"b ", u""}},
      {u"1,2,3,4,5", 5, {u"1", u"2", u"3"}},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> items(3, u"-");
    EXPECT_EQ(ReadCommaStrings(c.Text, items), c.Count) << Utf8(c.Text);
    EXPECT_EQ(items, c.Items) << Utf8(c.Text);
  }
  std::vector<std::u16string> items(2);
  EXPECT_EQ(ReadCommaStringsEx(u"x; y,z", items, u';'), 2);
  EXPECT_EQ(items[1], u"y,z");
  // With no slots at all the call merely counts, so a caller can ask for the size first.
  EXPECT_EQ(ReadCommaStrings(u"a,b", {}), 2);

  // Control characters are cut from both ends along with the blanks, while the blank inside the
  // text stays.
  EXPECT_EQ(TruncSpace(u" \t\r\na b\x01 "), u"a b");
  EXPECT_EQ(TruncSpace(u"   "), u"");
}

TEST(TemplateTexts, VerticalLineStrings) {
  TRef<TStringList> list = New<TStringList>();
  list->Add(u"stale");
  // The old content is dropped first. A "|" at the very end opens no further item but stays on the
  // last one, giving "b|"; this is how joining can give back the same text, with or without a
  // closing bar.
  WideString2Strings(u"a||b|", list.Get());
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetString(0), u"a");
  EXPECT_EQ(list->GetString(1), u"");
  EXPECT_EQ(list->GetString(2), u"b|");
  EXPECT_EQ(Strings2WideString(list.Get()), u"a||b|");

  WideString2Strings(u"x|y", list.Get());
  EXPECT_EQ(Strings2WideString(list.Get()), u"x|y");
  EXPECT_EQ(list->GetCount(), 2);
  WideString2Strings(u"|", list.Get());
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->GetString(0), u"|");
  // An empty text gives no item here, unlike ReadCommaStrings, which counts one.
  WideString2Strings(u"", list.Get());
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(Strings2WideString(nullptr), u"");
}

TEST(TemplateTexts, ImageNameParts) {
  // A ":" at the end opens no further part, so "a:" has one, while one at the start leaves an
  // empty first part. As with the comma strings, the count may exceed the slots: "a::b:c" has 4
  // parts and two are stored.
  struct {
    std::u16string_view Text;
    int32_t Count;
    std::vector<std::u16string> Parts;
  } cases[] = {
      {u"a:b", 2, {u"a", u"b"}}, {u"a:", 1, {u"a", u"-"}},    {u":b", 2, {u"", u"b"}},
      {u"", 0, {u"-", u"-"}},    {u"a::b:c", 4, {u"a", u""}}, {u"plain", 1, {u"plain", u"-"}},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> parts(2, u"-");
    EXPECT_EQ(ParseIniObject_ImageName(c.Text, parts), c.Count) << Utf8(c.Text);
    EXPECT_EQ(parts, c.Parts) << Utf8(c.Text);
  }

  TRef<TStringList> data = New<TStringList>();
  // Because the tag holds a bare pointer, whoever keeps a tag must keep the list alive as well.
  TRef<TDataTag> tag = AllocDataTag(data.Get(), u"label");
  EXPECT_EQ(tag->Text, u"label");
  EXPECT_EQ(tag->Data, data.Get());
  EXPECT_EQ(data->RefCount(), 1);  // the tag does not own what it points at
}

// ---------------------------------------------------------------------------------------------
// File paths

TEST(TemplateFilePaths, AbsolutePathsBecomeRelative) {
  TRef<TIniFile> ini = Project(
      "[Main]\nProjectFilePath=/home/u/show/p.zyl\n"
      "[Slide1]\nImageName=/home/u/show/own.jpg\n"
      "object Pic:Image\nImageName=/home/u/show/pics/a.jpg\nFileName=/home/u/other/v.mp4\n"
      "  object Inner:Image\n  ImageName=/HOME/U/SHOW/b.jpg\n  end\nend\n"
      "object Txt:Text\nImageName=TextWithSize:10:20:x\nFileName=rel/c.jpg\nend\n"
      "[Slide2]\nobject P:Image\nImageName=/home/u/show/d.jpg\nend\n"
      "[Slide4]\nobject P:Image\nImageName=/home/u/show/e.jpg\nend\n");
  // The base is the folder of ProjectFilePath, "/home/u/show/". A file outside it is reached by
  // going up, so "/home/u/other/v.mp4" becomes "../other/v.mp4". The folder is compared without
  // case, which is why "/HOME/U/SHOW/b.jpg" shrinks to "b.jpg".
  EXPECT_TRUE(RemoveAbsolutePath(ini.Get()));
  TIniSection* s1 = ini->FindSection(u"Slide1");
  EXPECT_EQ(GetString(At(s1, {u"Pic"}), u"ImageName", u""), u"pics/a.jpg");
  EXPECT_EQ(GetString(At(s1, {u"Pic"}), u"FileName", u""), u"../other/v.mp4");
  EXPECT_EQ(GetString(At(s1, {u"Pic", u"Inner"}), u"ImageName", u""), u"b.jpg");
  // Names and relative paths stay; the section's own idents are no object's.
  EXPECT_EQ(GetString(At(s1, {u"Txt"}), u"ImageName", u""), u"TextWithSize:10:20:x");
  EXPECT_EQ(GetString(At(s1, {u"Txt"}), u"FileName", u""), u"rel/c.jpg");
  EXPECT_EQ(s1->GetString(u"ImageName", u""), u"/home/u/show/own.jpg");
  EXPECT_EQ(GetString(At(ini->FindSection(u"Slide2"), {u"P"}), u"ImageName", u""), u"d.jpg");
  // The slides end at the first missing number.
  EXPECT_EQ(GetString(At(ini->FindSection(u"Slide4"), {u"P"}), u"ImageName", u""), u"/home/u/show/e.jpg");

  // Without a project path the values stay, and the missing [Main] is made.
  TRef<TIniFile> bare = Project("[Slide1]\nobject P:Image\nImageName=/x/y.jpg\nend\n");
  // The result is true here and for a null file as well, so it doesn't tell a caller whether a
  // path was changed.
  EXPECT_TRUE(RemoveAbsolutePath(bare.Get()));
  EXPECT_EQ(GetString(At(bare->FindSection(u"Slide1"), {u"P"}), u"ImageName", u""), u"/x/y.jpg");
  EXPECT_NE(bare->FindSection(u"Main"), nullptr);
  EXPECT_TRUE(RemoveAbsolutePath(nullptr));
}

TEST(TemplateFilePaths, RelativePathsBecomeAbsolute) {
  TRef<TIniFile> ini = Project(
      "[S]\n"
      "object A:Image\nImageName=pics/a.jpg\nFileName=../v.mp4\nend\n"
      "object B:Image\nImageName=/abs/b.jpg\nFileName=%reference%3\nend\n"
      "object C:Image\nImageName=container.Image.2\nFileName=%APPDATA%/c.mp4\nend\n"
      "object D:Image\nImageName=sub\\d.jpg\nend\n");
  TRef<TZYLFilePathParser> parser = New<TZYLFilePathParser>();
  // Plain relative values are joined to the base and ".." is resolved, so "../v.mp4" becomes
  // "/home/u/v.mp4". Absolute paths stay, and so do values that name something other than a plain
  // file: references, container entries and those starting with a "%" variable.
  parser->Relative2Absolute(ini->FindSection(u"S"), u"/home/u/show/");
  // The base is empty again after the call, so the parser can be used next with another folder.
  EXPECT_EQ(parser->BasePath, u"");
  TIniSection* s = ini->FindSection(u"S");
  struct {
    std::u16string_view Obj, Ident, Value;
  } cases[] = {
      {u"A", u"ImageName", u"/home/u/show/pics/a.jpg"},
      {u"A", u"FileName", u"/home/u/v.mp4"},
      {u"B", u"ImageName", u"/abs/b.jpg"},
      {u"B", u"FileName", u"%reference%3"},
      {u"C", u"ImageName", u"container.Image.2"},
      {u"C", u"FileName", u"%APPDATA%/c.mp4"},
      {u"D", u"ImageName", u"/home/u/show/sub/d.jpg"},  // stored "\" read as the separator
  };
  for (const auto& c : cases) EXPECT_EQ(GetString(At(s, {c.Obj}), c.Ident, u""), c.Value) << Utf8(c.Value);

  // The base may come with or without its closing separator; both directions agree on the same
  // folder.
  parser->Absolute2Relative(s, u"/home/u/show");
  EXPECT_EQ(GetString(At(s, {u"A"}), u"ImageName", u""), u"pics/a.jpg");
  EXPECT_EQ(GetString(At(s, {u"A"}), u"FileName", u""), u"../v.mp4");
}

TEST(TemplateFilePaths, NameTests) {
  // The ":" is part of the prefix and must be there, but nothing needs to follow it. Case is
  // ignored.
  for (auto [text, expected] : {std::pair<std::u16string_view, bool>{u"PRESETEDMASK:x", true},
                                {u"presetedMask:", true},
                                {u"PRESETEDMASK", false},
                                {u"PRESETEDMASK;x", false},
                                {u"", false}})
    EXPECT_EQ(IsPresetedMask(text), expected) << Utf8(text);
  for (auto [text, expected] : {std::pair<std::u16string_view, bool>{u"a/b.jpg", true},
                                {u"/a/b.jpg", false},
                                {u"c:\\x.jpg", false},
                                {u"", false},
                                {u"..\\x", true}})
    EXPECT_EQ(IsRelativePath(text), expected) << Utf8(text);

  // Start and Last count from 1 and include both ends; bounds outside the text are cut, so 0 to
  // 100 means 1 to 13. The name runs to the first ":" in the range, the path to the last one. From
  // 7 to 13 the range is "Pic:Key", so the path is "Pic"; from 7 to 9 it is "Pic" without a ":",
  // so the path is empty.
  struct {
    std::u16string_view Text;
    int32_t Start, Last;
    std::u16string_view Name, Path, PathWithColon;
  } cases[] = {
      {u"Slide:Pic:Key", 1, 13, u"Slide", u"Slide:Pic", u"Slide:Pic:"},
      {u"Slide:Pic:Key", 7, 13, u"Pic", u"Pic", u"Pic:"},
      {u"Slide:Pic:Key", 7, 9, u"Pic", u"", u""},
      {u"Slide:Pic:Key", 0, 100, u"Slide", u"Slide:Pic", u"Slide:Pic:"},
      {u"abc", 2, 3, u"bc", u"", u""},
      {u"abc", 3, 2, u"", u"", u""},
      {u"", 1, 5, u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractObjName(c.Text, c.Start, c.Last), c.Name) << Utf8(c.Text) << c.Start;
    EXPECT_EQ(ExtractObjectPath(c.Text, c.Start, c.Last, false), c.Path) << Utf8(c.Text) << c.Start;
    EXPECT_EQ(ExtractObjectPath(c.Text, c.Start, c.Last, true), c.PathWithColon) << Utf8(c.Text) << c.Start;
  }
}

// ---------------------------------------------------------------------------------------------
// Reference and container names

TEST(TemplateReferences, ReferenceNames) {
  // The second number is optional and reads as 0 when it or its digits are missing. The outputs
  // are written only when the whole text is good: "%reference%1,x" fails and leaves both at -1,
  // although its first number could be read. A number too large for 32 bits fails as well.
  struct {
    std::u16string_view Text;
    bool Ok;
    int32_t First, Second;
  } cases[] = {
      {u"%reference%15", true, 15, 0},
      {u"%REFERENCE%15,7", true, 15, 7},
      {u"%reference%15,", true, 15, 0},
      {u"%reference%-3,4", true, -3, 4},
      {u"%reference%", false, -1, -1},
      {u"%reference%x", false, -1, -1},
      {u"%reference%1,x", false, -1, -1},
      {u"%referenc%1", false, -1, -1},
      {u"", false, -1, -1},
      {u"%reference%99999999999", false, -1, -1},
  };
  for (const auto& c : cases) {
    int32_t first = -1, second = -1;
    EXPECT_EQ(ParseReferenceName(c.Text, first, second), c.Ok) << Utf8(c.Text);
    EXPECT_EQ(first, c.First) << Utf8(c.Text);
    EXPECT_EQ(second, c.Second) << Utf8(c.Text);
  }
}

TEST(TemplateReferences, ContainerNames) {
  // The type is written as soon as the container prefix is matched, the index only on success, so
  // "container.Image.x" fails but still reports rtImage. Video is recognised yet refused, and an
  // unknown word gives rtUnknown. Either "." or ":" separates, and text behind the number, such as
  // ".png", is ignored.
  struct {
    std::u16string_view Text;
    bool Ok;
    int32_t Index;
    TReferenceType Type;
  } cases[] = {
      {u"container.Image.4", true, 4, rtImage},
      {u"CONTAINER.image.12", true, 12, rtImage},
      {u"container.Text.2", true, 2, rtText},
      {u"container.ViewPort.1", true, 1, rtViewPort},
      {u"container:Image:4", true, 4, rtImage},
      {u"container.Image.4.png", true, 4, rtImage},
      {u"container.Video.3", false, -1, rtVideo},
      {u"container.Shape.3", false, -1, rtUnknown},
      {u"container.Image.x", false, -1, rtImage},
      {u"container.Image.", false, -1, rtImage},
      {u"containers.Image.4", false, -1, rtText},  // no container: the type is not touched
      {u"", false, -1, rtText},
  };
  for (const auto& c : cases) {
    int32_t index = -1;
    TReferenceType type = rtText;
    EXPECT_EQ(ParseContainerName(c.Text, index, type), c.Ok) << Utf8(c.Text);
    EXPECT_EQ(index, c.Index) << Utf8(c.Text);
    EXPECT_EQ(type, c.Type) << Utf8(c.Text);
  }
  // The names go the other way for the video type too, although ParseContainerName does not accept
  // it.
  EXPECT_EQ(RefType2WStr(rtImage), u"Image");
  EXPECT_EQ(RefType2WStr(rtViewPort), u"ViewPort");
  EXPECT_EQ(RefType2WStr(rtVideo), u"Video");
  EXPECT_EQ(RefType2WStr(rtText), u"Text");
  EXPECT_EQ(RefType2WStr(rtUnknown), u"");
}

TEST(TemplateReferences, ChildByAttribute) {
  TRef<TXMLElement> root = New<TNamedXMLElement>(u"root");
  TXMLElement* a = root->AddChild(u"item");
  TXMLElement* other = root->AddChild(u"other");
  TXMLElement* b = root->AddChild(u"item");
  TXMLElement* c = root->AddChild(u"item");
  a->WriteAttribute(u"id", u"1");
  other->WriteAttribute(u"id", u"2");
  b->WriteAttribute(u"id", u"2");
  c->WriteAttribute(u"name", u"");
  // Tag name and attribute must both fit: the "other" element also has id 2 and comes earlier, but
  // it is passed over.
  EXPECT_EQ(FindChildByAttribute(root.Get(), u"item", u"id", u"2"), b);
  EXPECT_EQ(FindChildByAttribute(root.Get(), u"item", u"id", u"1"), a);
  EXPECT_EQ(FindChildByAttribute(root.Get(), u"item", u"ID", u"1"), nullptr);
  EXPECT_EQ(FindChildByAttribute(root.Get(), u"item", u"id", u"3"), nullptr);
  // An attribute that is present but empty matches an empty value, while a missing one does not,
  // as the "title" lookup below shows.
  EXPECT_EQ(FindChildByAttribute(root.Get(), u"item", u"name", u""), c);
  EXPECT_EQ(FindChildByAttribute(root.Get(), u"item", u"title", u""), nullptr);
  EXPECT_EQ(FindChildByAttribute(nullptr, u"item", u"id", u"1"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Slides and sections

TEST(TemplateSections, SynchPositions) {
  TRef<TIniFile> ini =
      Project("[Main]\nopt_synchpos1=5000\nopt_synchpos2=9000\nopt_synchpos3=8000\nopt_synchpos5=1\n");
  TIniSection* m = ini->FindSection(u"Main");
  // Counting starts at 1 and ends at the first missing number, so position 5 is left out because
  // there is no 4.
  EXPECT_EQ(GetSlideCount(m), 3);
  EXPECT_EQ(GetSlideStartTime(m, 2), 9000);
  EXPECT_EQ(GetSlideStartTime(m, 4), 0);
  // A slide's length is its position less the one before, with 0 before the first: 5000 - 0, then
  // 9000 - 5000 = 4000. The third would be 8000 - 9000 and is held at 0.
  EXPECT_EQ(GetSlideTime(m, 1), 5000);
  EXPECT_EQ(GetSlideTime(m, 2), 4000);
  EXPECT_EQ(GetSlideTime(m, 3), 0);  // falling positions give no length
  EXPECT_EQ(GetSlideCount(nullptr), 0);
  EXPECT_EQ(GetSlideTime(nullptr, 1), 0);
}

TEST(TemplateSections, AppendObjectsAndItems) {
  TRef<TIniFile> ini = Project(
      "[Src]\na=1\nobject O1:T\nx=1\nend\nb=2\nobject O2:T\n  object In:T\n  end\nend\n"
      "[Dst]\nobject D:T\nend\n");
  TIniSection* src = ini->FindSection(u"Src");
  TIniSection* dst = ini->FindSection(u"Dst");
  // The objects are moved, not copied: they leave the source together with what they contain and
  // line up behind D in their old order. The idents "a" and "b" stay where they are.
  AppendIniObject(src, dst);
  EXPECT_EQ(src->FindFirstObject(), nullptr);
  EXPECT_EQ(GetValue(FindIdent(src, u"b")), u"2");
  std::vector<std::u16string> names;
  for (TIniObject* o = dst->FindFirstObject(); o; o = dst->FindNextObject(o)) names.push_back(o->GetName());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"D", u"O1", u"O2"}));
  EXPECT_EQ(GetValue(FindIniItem(dst, u"O1:x", false)), u"1");

  // An object never moves into itself; the others still move.
  TIniList* o2 = At(dst, {u"O2"});
  // The target lies inside O2, and moving O2 there would cut a ring loose from the tree. It stays
  // in place while D and O1 go into In.
  AppendIniObject(dst, At(dst, {u"O2", u"In"}));
  EXPECT_EQ(At(dst, {u"O2"}), o2);
  EXPECT_NE(At(o2, {u"In", u"D"}), nullptr);
  EXPECT_NE(At(o2, {u"In", u"O1"}), nullptr);
  AppendIniObject(o2, o2);
  AppendIniObject(nullptr, dst);

  TRef<TIniFile> items = Project("[Src]\n; comment\nk=v\nObj:Sub:key=deep\n\n[Dst]\nk=old\n");
  TIniSection* to = items->FindSection(u"Dst");
  // Saved before the call so that the check below can show that the target section's own Data is
  // not replaced by the source's.
  const TByteString dstData = to->Data;
  // Unlike the object move, this goes item by item and merges: "k" exists already, so its value
  // changes from "old" to "v" and no second "k" appears.
  AppendIniSection(items->FindSection(u"Src"), to);
  EXPECT_EQ(to->GetString(u"k", u""), u"v");
  EXPECT_EQ(GetValue(FindIniItem(to, u"Obj:Sub:key", false)), u"deep");
  EXPECT_TRUE(to->Data.IsEqual(dstData));
  EXPECT_EQ(to->Count(), 2);  // "k" and the object "Obj"; no comment copied
  AppendIniSection(nullptr, to);
  AppendIniSection(to, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Aspect and placeholders

TEST(TemplateAspect, SizeTexts) {
  // Exactly two numbers are needed, and the second may not be 0. On failure the output is set to
  // 4:3 instead of being left alone, so a caller that ignores the result still has a usable
  // aspect. A negative size is accepted.
  struct {
    std::u16string_view Text;
    bool Ok;
    double Aspect;
  } cases[] = {{u"16:9", true, 16.0 / 9},   {u"16:0", false, 4.0 / 3}, {u"4:3", true, 4.0 / 3},
               {u"-1:2", true, -0.5},       {u"16", false, 4.0 / 3},   {u"a:9", false, 4.0 / 3},
               {u"16:9:1", false, 4.0 / 3}, {u"", false, 4.0 / 3}};
  for (const auto& c : cases) {
    double aspect = 0;
    EXPECT_EQ(StrSize2Double(c.Text, aspect), c.Ok) << Utf8(c.Text);
    EXPECT_DOUBLE_EQ(aspect, c.Aspect) << Utf8(c.Text);
  }
}

TEST(TemplateAspect, SharpPlaceholder) {
  // The first run of "#" decides alone. It must be exactly two long, so "###" is left as it is,
  // and a single "#" earlier in the text keeps a later "##" from being replaced.
  struct {
    std::u16string_view Text, Out;
  } cases[] = {
      {u"Preset '##' already exists.", u"Preset 'Blue' already exists."},
      {u"##", u"Blue"},
      {u"a # b", u"a # b"},
      {u"a ### b", u"a ### b"},
      {u"a#b##", u"a#b##"},  // only a placeholder at the first "#" counts
      {u"x##y##", u"xBluey##"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceSharp2Value(c.Text, u"Blue"), c.Out) << Utf8(c.Text);
}

TEST(TemplateAspect, ImageAspectParameters) {
  TRef<TIniFile> ini = Project("[S]\nobject P:Image\nend\n");
  TIniList* p = At(ini->FindSection(u"S"), {u"P"});
  double a = -1, b = -1;
  TFloatPoint pt{-1, -1};
  // EnableAspect is missing, so the call fails and the -1 markers stay.
  EXPECT_FALSE(GetImageAspectParams(p, a, b, pt));
  EXPECT_EQ(a, -1);

  // The first number is stored as it is and the other three as percentages: 0.25 becomes 25, 0.125
  // becomes 12.5 and 0.5 becomes 50. Reading divides them again, so the two functions must keep
  // the same scale.
  SetImageAspectParams(p, 1.5, 0.25, TFloatPoint{0.125f, 0.5f});
  EXPECT_EQ(p->GetString(u"EnableAspect", u""), u"1");
  EXPECT_EQ(p->GetString(u"AspectParams", u""), u"1.5,25,12.5,50");
  ASSERT_TRUE(GetImageAspectParams(p, a, b, pt));
  EXPECT_DOUBLE_EQ(a, 1.5);
  EXPECT_DOUBLE_EQ(b, 0.25);
  EXPECT_FLOAT_EQ(pt.X, 0.125f);
  EXPECT_FLOAT_EQ(pt.Y, 0.5f);

  // Switched off, missing, or a wrong number of parts.
  p->SetString(u"EnableAspect", u"0");
  // The switch is checked on its own: the four numbers are still stored, but they are not read
  // while it is 0.
  EXPECT_FALSE(GetImageAspectParams(p, a, b, pt));
  TRef<TIniFile> partial = Project("[S]\nEnableAspect=1\nAspectParams=2,3\n");
  // Two parts where four are needed still count as success, but the numbers 2 and 3 are not used
  // and zeros are returned. Only a missing AspectParams, as in the next case, makes the call fail
  // while the switch is on.
  ASSERT_TRUE(GetImageAspectParams(partial->FindSection(u"S"), a, b, pt));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  TRef<TIniFile> none = Project("[S]\nEnableAspect=1\n");
  EXPECT_FALSE(GetImageAspectParams(none->FindSection(u"S"), a, b, pt));
  EXPECT_FALSE(GetImageAspectParams(nullptr, a, b, pt));
  SetImageAspectParams(nullptr, 1, 1, pt);
}

}  // namespace
}  // namespace orv
