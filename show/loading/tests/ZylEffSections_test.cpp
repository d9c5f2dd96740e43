/*
 * Covers the sections that hold the content of custom effects. An effect's key bitsets give the
 * number of sections, an item such as slide_01_1000 maps a section's index to an id, and that id
 * leads to [effect_<id>] in the project. The tests follow this path for an effect and for a
 * slide's choice, which brings its own bitsets but borrows the effect's references. The rest deals
 * with creating sections, copying them to another project and preparing a detached copy for
 * playback.
 */
#include <string>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "show/loading/ZylEffManager.h"
#include "show/loading/ZylEffManagerData.h"
#include "show/loading/ZylEffManagerProps.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

TRef<TZYLEffectManager> Manager(TIniFile* ini) {
  return New<TZYLEffectManager>(TRef<TEffectManagerData>(New<TIniEffectManagerData>(ini)));
}

// A nil list and an absent item both give "<missing>", which keeps them apart from an item whose
// value is empty.
std::u16string Value(TIniList* list, std::u16string_view ident) {
  TIniItem* item = list != nullptr ? list->FindIdent(ident) : nullptr;
  return item != nullptr ? item->GetValue() : u"<missing>";
}

// Checks one of the two images in a new section, where n is 1 or 2. Only image 1 has a Position on
// its last key point. A failed ASSERT leaves this helper but not the calling test.
void ExpectBuffer(TIniList* image, int32_t n) {
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetData().ToString(), u"Image");
  EXPECT_EQ(Value(image, u"ReplaceWithEffectBuffer"), n == 1 ? u"1" : u"2");
  EXPECT_EQ(Value(image, u"Antialiased"), u"0");
  EXPECT_EQ(Value(image, u"FitMode"), u"PlaceInto");
  EXPECT_EQ(Value(image, u"GUID").size(), 38u);
  TIniList* first = image->FindObject(u"KeyPoint1");
  TIniList* last = image->FindObject(u"KeyPoint2");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(first->GetData().ToString(), u"KeyPoint");
  EXPECT_EQ(first->Count(), 0);
  EXPECT_EQ(Value(last, u"Origin"), u"SlideEnd");
  EXPECT_EQ(Value(last, u"Position"), n == 1 ? u"0,200" : u"<missing>");
}

// A new effect has its section reference at once, but the section itself is made when GetResource
// is first asked to create it.
TEST(CustomSections, NewCustomEffectHasOneSectionWithTheBufferLayout) {
  TRef<TIniFile> ini = Project("[Main]\n");
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* effect = manager->AllocEffect();
  ASSERT_NE(effect, nullptr);
  std::u16string id = effect->Node->GetName();
  EXPECT_EQ(effect->GetSectionsCount(), 1);
  TIniItem* ref = effect->GetSectionRef(0);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->GetName(), u"slide_1");
  EXPECT_EQ(ref->GetValue(), id);
  EXPECT_EQ(effect->GetSectionRef(1), nullptr);

  // Asked without creating first, to show that AllocEffect made no section and that this query
  // makes none.
  EXPECT_EQ(effect->GetResource(0, false), nullptr);
  TIniList* section = effect->GetResource(0, true);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section, ini->FindSection(u"effect_" + id));
  EXPECT_EQ(Value(section, u"CoverMode"), u"1");
  EXPECT_EQ(Value(section, u"ScaleMode"), u"1");
  TIniList* root = section->FindObjectEx(u"Container", u"Root");
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->Objects(), nullptr);
  ASSERT_EQ(root->Objects()->GetCount(), 2);
  // The images are stored with 2 ahead of 1, so the object at index 0 is checked as number 2.
  ExpectBuffer(root->Objects()->GetItem(0), 2);
  ExpectBuffer(root->Objects()->GetItem(1), 1);
  EXPECT_NE(Value(root->Objects()->GetItem(0), u"GUID"), Value(root->Objects()->GetItem(1), u"GUID"));
  // Asked again, the same section.
  EXPECT_EQ(effect->GetResource(0, true), section);
  // A repeated request must not lay out the section again, which would leave four images.
  EXPECT_EQ(root->Objects()->GetCount(), 2);
  // Its option key is "checked": the one section is allowed once the effect is checked.
  EXPECT_FALSE(effect->IsBitsetChecked(0));
  // The bit is checked before and after this call, since a new effect starts unchecked.
  effect->SetChecked(cbs_Checked);
  EXPECT_EQ(effect->Node->GetString(u"checked", u""), u"1");
  EXPECT_TRUE(effect->IsBitsetChecked(0));
  EXPECT_FALSE(effect->IsBitsetChecked(1));
}

// The fx effect has 2 digits in a and 4 in b, and a section's index is the digit of a times 4 plus
// the digit of b. slide_01_0100 sets digit 1 in both, so s5 is section 5; slide_01_1000 is 4 and
// slide_10_1000 is 0. The slide brings its own a, b and speed. The plain effect also has a
// sectionfield but is not of type custom.
const char* const kKeyed =
    "[Main]\n"
    "object TheEffect:AnEffect\n"
    "  time=2000\n"
    "  object fx:custom\n"
    "    key=a,b\n"
    "    sectionfield=a,b\n"
    "    a=11\n"
    "    b=1010\n"
    "    slide_01_0100=s5\n"
    "    slide_01_1000=s4\n"
    "    slide_10_1000=s0\n"
    "    userprops=3\n"
    "    prop1=name:Speed;id:speed\n"
    "    prop2=name:Key;id:a\n"
    "    prop3=\n"
    "    speed=12\n"
    "    bstyle=3\n"
    "  end\n"
    "  object plain:Wipes\n"
    "    sectionfield=a\n"
    "    a=11\n"
    "  end\n"
    "end\n"
    "[effect_s4]\n"
    "object Container:Root\n"
    "  object Pic:Image\n"
    "  end\n"
    "end\n"
    "[Times]\n"
    "opt_slidescount=1\n"
    "[Slide1]\n"
    "object TheEffect:AnEffect\n"
    "  ref=fx\n"
    "  userprops=3\n"
    "  prop1=name:Speed;id:speed\n"
    "  prop2=name:Key;id:a\n"
    "  prop3=\n"
    "  a=01\n"
    "  b=0010\n"
    "  speed=99\n"
    "end\n";

// Having a reference and being allowed are separate questions. With a=11 and b=1010 the allowed
// digits of b are 0 and 2: section 5 has a reference but uses digit 1, so it is refused, while 0
// and 4 pass.
TEST(CustomSections, VariantCodesAndAllowedSections) {
  TRef<TIniFile> ini = Project(kKeyed);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* effect = manager->FindEffect(u"fx");
  ASSERT_NE(effect, nullptr);
  // 2 digits of a times 4 digits of b.
  EXPECT_EQ(effect->GetSectionsCount(), 8);
  struct {
    int32_t index;
    const char16_t* ref;
    bool allowed;
  } cases[] = {{5, u"s5", false},   {4, u"s4", true},    {0, u"s0", true},
               {1, nullptr, false}, {7, nullptr, false}, {8, nullptr, false}};
  for (const auto& c : cases) {
    TIniItem* ref = effect->GetSectionRef(c.index);
    if (c.ref == nullptr) {
      EXPECT_EQ(ref, nullptr) << c.index;
    } else {
      ASSERT_NE(ref, nullptr) << c.index;
      EXPECT_EQ(ref->GetValue(), c.ref) << c.index;
    }
    EXPECT_EQ(effect->IsBitsetChecked(c.index), c.allowed) << c.index;
  }
  // Not a custom transition: no sections at all.
  TEffectProp* plain = manager->FindEffect(u"plain");
  EXPECT_EQ(plain->GetSectionsCount(), 0);
  EXPECT_EQ(plain->GetSectionKeys().GetCount(), 0);
  EXPECT_FALSE(plain->IsBitsetChecked(0));

  // A slide's choice counts its own bitsets and allows by them, but finds the effect's sections.
  TEffectProp* slide = manager->GetSlideEffect(0, 0);
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->GetSectionsCount(), 8);
  EXPECT_TRUE(slide->IsBitsetChecked(6));  // b digit 2, a digit 1
  // The slide's a=01 and b=0010 allow section 6 alone, although the effect itself allows 4.
  EXPECT_FALSE(slide->IsBitsetChecked(4));
  // The slide's object has no slide_ items, so the reference is found through its ref=fx.
  EXPECT_EQ(slide->GetSectionRef(4), effect->GetSectionRef(4));
  EXPECT_EQ(slide->GetResource(4, false), ini->FindSection(u"effect_s4"));
}

// The number of sections is the product of the bitset lengths, so an empty b makes it 2 times 0.
TEST(CustomSections, EmptyBitsetMeansNoSections) {
  std::string text = kKeyed;
  // The 6 is the length of "b=1010", and the first match is the effect's own line. If the text
  // were no longer found, replace would throw instead of leaving the test with unchanged input.
  text.replace(text.find("b=1010"), 6, "b=");
  TRef<TIniFile> ini = Project(text);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* effect = manager->FindEffect(u"fx");
  EXPECT_EQ(effect->GetSectionsCount(), 0);
  EXPECT_EQ(effect->GetSectionRef(0), nullptr);
  EXPECT_FALSE(effect->IsBitsetChecked(0));
}

// A sectionfield of "Checked", in any case, is not the name of a key. With no keys left there is
// exactly one section.
TEST(CustomSections, CheckedFieldMeansNoKeys) {
  std::string text = kKeyed;
  text.replace(text.find("sectionfield=a,b"), 16, "sectionfield=Checked");
  text.replace(text.find("key=a,b"), 7, "key=");
  TRef<TIniFile> ini = Project(text);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* effect = manager->FindEffect(u"fx");
  EXPECT_EQ(effect->GetSectionKeys().GetCount(), 0);
  EXPECT_EQ(effect->GetSectionsCount(), 1);
  // The text has no slide_1 item, so this reference comes from the effect, with the effect's own
  // name as the id.
  TIniItem* ref = effect->GetSectionRef(0);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->GetName(), u"slide_1");
  EXPECT_EQ(ref->GetValue(), u"fx");
  // Without keys the effect's own checked state allows its section.
  EXPECT_FALSE(effect->IsBitsetChecked(0));
  effect->SetChecked(cbs_Checked);
  EXPECT_TRUE(effect->IsBitsetChecked(0));
}

// Playback gets a detached copy that combines the section, the user's property values, the
// background and the frame size, so the project's own section need not change.
TEST(CustomSections, ReadyToPlayCopyCarriesUserSettingsAndBackground) {
  // The text now has two [Main] blocks, and the test needs both: TheEffect from the first and the
  // width from the second.
  TRef<TIniFile> ini = Project(kKeyed + std::string("[Main]\nopt_scr_width=640\n"));
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* slide = manager->GetSlideEffect(0, 0);
  ASSERT_NE(slide, nullptr);
  // Section 4 is delivered although the slide's bitsets do not allow it; the index alone decides.
  TRef<TIniSection> copy = slide->GetEffectSection(4);
  ASSERT_NE(copy, nullptr);
  // The copy belongs to no file, so the reference held here is what keeps it alive.
  EXPECT_EQ(copy->Owner(), nullptr);
  EXPECT_EQ(copy->GetName(), u"effect_s4");
  TIniList* root = copy->FindObjectEx(u"Container", u"Root");
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->FindObject(u"Pic"), nullptr);
  // The slide's own value of the user property; the property selecting sections stays out.
  EXPECT_EQ(Value(root, u"prop1"), u"name:Speed;id:speed");
  // The effect says 12 and the slide 99, and the slide wins.
  EXPECT_EQ(Value(root, u"speed"), u"99");
  // prop2 has the id a, one of the keys that select sections. Its work is done once the section is
  // chosen, so it is not passed on.
  EXPECT_EQ(Value(root, u"prop2"), u"<missing>");
  EXPECT_EQ(Value(root, u"prop3"), u"<missing>");
  // The background of style 3 with its defaults, and the frame.
  EXPECT_EQ(Value(copy.Get(), u"bstyle"), u"3");
  // The text gives a style but no colors, so the values checked here are filled in while the copy
  // is made.
  EXPECT_EQ(Value(copy.Get(), u"bcolor1"), u"16711680");
  EXPECT_EQ(Value(copy.Get(), u"bcolor2"), u"0");
  EXPECT_EQ(Value(copy.Get(), u"bcolorStyle"), u"1");
  EXPECT_EQ(Value(copy.Get(), u"CustomEffBg"), u"0");
  EXPECT_EQ(Value(copy.Get(), u"TransparentBg"), u"0");
  EXPECT_EQ(Value(copy.Get(), u"CoverMode"), u"1");
  EXPECT_EQ(Value(copy.Get(), u"opt_scr_width"), u"640");
  // Only the width is set in the show, so the height falls back to 1080.
  EXPECT_EQ(Value(copy.Get(), u"opt_scr_height"), u"1080");
  // The project's section is left as it was.
  EXPECT_EQ(Value(ini->FindSection(u"effect_s4"), u"bstyle"), u"<missing>");
}

// Assigning an effect from another project must bring its sections along, as its references would
// otherwise lead nowhere in the target.
TEST(CustomSections, AssignCopiesSectionsIntoAnotherProject) {
  // References for sections 0 to 5; the copy walks them in order and stops at the first without one.
  std::string text = kKeyed;
  // The added items fill indexes 1, 2 and 3. Without them the walk would end at index 1 and never
  // reach s4.
  text.insert(text.find("    slide_10_1000"),
              "    slide_10_0100=s1\n    slide_10_0010=s2\n    slide_10_0001=s3\n");
  text += "[effect_s1]\nx=1\n";
  TRef<TIniFile> from = Project(text);
  TRef<TZYLEffectManager> source = Manager(from.Get());
  TRef<TIniFile> to = Project("[Main]\n");
  TRef<TZYLEffectManager> target = Manager(to.Get());
  TEffectProp* effect = target->AllocEffect();
  ASSERT_NE(effect, nullptr);
  effect->Assign(source->FindEffect(u"fx"), true);
  // The assigned effect gives up the GUID it was created with and takes the source's name.
  EXPECT_EQ(effect->Node->GetName(), u"fx");
  EXPECT_EQ(effect->Node->GetData().ToString(), u"custom");
  EXPECT_EQ(effect->KeyList.GetCount(), 2);
  EXPECT_EQ(effect->GetSectionsCount(), 8);
  // Only the sections the source has are copied; a missing one is not made.
  TIniList* copied = to->FindSection(u"effect_s4");
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied->FindObjectEx(u"Container", u"Root")->FindObject(u"Pic"), nullptr);
  ASSERT_NE(to->FindSection(u"effect_s1"), nullptr);
  EXPECT_EQ(to->FindSection(u"effect_s1")->GetString(u"x", u""), u"1");
  // s5 has a reference but no section in the source. Neither project may gain an empty one from
  // the copy.
  EXPECT_EQ(to->FindSection(u"effect_s5"), nullptr);
  EXPECT_EQ(from->FindSection(u"effect_s5"), nullptr);
}

// Reaches sections by id, without going through an index. The same name is first asked for without
// creating and then with it, so the order of the checks matters.
TEST(CustomSections, SectionsByName) {
  TRef<TIniFile> ini = Project(kKeyed);
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* effect = manager->FindEffect(u"fx");
  EXPECT_EQ(GetEffectSourceSectionEx(effect, u"s4", false), ini->FindSection(u"effect_s4"));
  EXPECT_EQ(GetEffectSourceSectionEx(effect, u"extra", false), nullptr);
  EXPECT_EQ(ini->FindSection(u"effect_extra"), nullptr);
  // Made on request, and left empty: only numbered sections get the new-section layout.
  TIniList* made = GetEffectSourceSectionEx(manager->GetSlideEffect(0, 0), u"extra", true);
  ASSERT_NE(made, nullptr);
  // The request came through a slide's choice, yet the section lands in the project under the
  // usual effect_ prefix.
  EXPECT_EQ(made, ini->FindSection(u"effect_extra"));
  EXPECT_EQ(made->FindObject(u"Container"), nullptr);
  EXPECT_EQ(GetEffectSourceSection(effect, 4, false), ini->FindSection(u"effect_s4"));
  // Nil gives nil even when creation is asked for, as there is no project to create the section
  // in.
  EXPECT_EQ(GetEffectSourceSection(nullptr, 0, true), nullptr);
  EXPECT_EQ(GetEffectSourceSectionEx(nullptr, u"s4", true), nullptr);
}

// Each row puts a few items into an effect and names one item to look for in the output. Missing
// colors and sizes get defaults, a missing bfn is left out, and a style of 9 is not written at
// all.
TEST(CustomSections, BackgroundStyles) {
  struct {
    const char* items;
    std::u16string_view ident;
    std::u16string_view value;
  } cases[] = {
      {"bstyle=1\n", u"bcolor", u"0"},
      {"bstyle=1\nbcolor=255\n", u"bcolor", u"255"},
      {"bstyle=2\n", u"bsize", u"100"},
      {"bstyle=2\n", u"bfn", u"<missing>"},
      {"bstyle=2\nbfn=bg.jpg\n", u"bfn", u"bg.jpg"},
      {"bstyle=4\n", u"CustomEffBg", u"3"},
      {"bstyle=9\n", u"bstyle", u"<missing>"},
      {"TransparentBg=1\n", u"TransparentBg", u"1"},
  };
  for (const auto& c : cases) {
    TRef<TIniFile> ini = Project(std::string("[Main]\nobject TheEffect:AnEffect\n  object fx:custom\n") +
                                 c.items + "  end\nend\n");
    TRef<TZYLEffectManager> manager = Manager(ini.Get());
    // The target starts empty and belongs to no project, so whatever is found in it was written by
    // UpdateCustomize.
    TRef<TIniSection> target = New<TIniSection>();
    manager->FindEffect(u"fx")->UpdateCustomize(target.Get());
    EXPECT_EQ(Value(target.Get(), c.ident), c.value) << c.items;
  }
}

}  // namespace
}  // namespace orv
