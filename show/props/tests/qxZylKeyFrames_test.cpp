/*
 * Checks how key frames are read from an INI tree, edited and written back. Most tests load a
 * small slide text through LoadSlide and then compare two views: the sorted KeyFrames list in
 * memory and the blocks in the tree behind it. Changes through SetValue appear in the tree at
 * once, whereas order, names and origins are brought in line by WriteTimes. Reloading the same
 * tree is expected to keep the existing objects as long as ids and revisions match. The last test
 * works on a bare list without a slide.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "show/props/qxZylObjectProps.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A slide of 8000 whose previous effect ends at 1000 and whose next one takes the last 2000, so it
// begins at 6000.
constexpr TZylSlideTimes Times{8000, 1000, 2000};

// Lists the blocks in tree order, not in list order, so it shows what would be saved.
std::vector<std::u16string> KeyFrameNames(TZylObjectProps* p) {
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < GetCount(p->Src->Objects()); ++i) {
    TIniList* b = p->Src->Objects()->GetItem(i);
    // Child objects such as a Box lie between the key frames in the same list and are skipped by
    // their kind.
    if (b->Data.CompareStringFoldCase(u"KeyPoint") == 0)
      names.push_back(b->GetName() + u"@" + GetValue(b->FindIdent(u"Time")));
  }
  return names;
}

TEST(KeyFrames, TimesFollowTheirOrigins) {
  struct Case {
    const char* Origin;
    const char* Time;
    double Expected;
  };
  // The origin is added to the time with its fraction cut off: 8000 + 1500 = 9500, which may lie
  // beyond the slide. An unknown origin counts from the slide begin, and a time that is no number
  // reads as 0.
  const Case cases[] = {
      {"SlideEnd", "1500.7", 9500},
      {"slideend", "-500", 7500},
      {"PrevEffectEnd", "10", 1010},
      {"NextEffectBegin", "0", 6000},
      {"SlideBegin", "250", 250},
      {"Nowhere", "250", 250},
      {"", "x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Origin);
    test::TSlideFixture s =
        test::LoadSlide(std::string("[Slide]\nobject A:Image\nGUID=a\nobject KeyPoint1:KeyPoint\nOrigin=") +
                            c.Origin + "\nTime=" + c.Time + "\nend\nend\n",
                        Times);
    ASSERT_EQ(s.Obj(0)->KeyFrames.Count, 1);
    EXPECT_EQ(s.Obj(0)->KeyFrames.Items[0]->Time, c.Expected);
  }
}

TEST(KeyFrames, GroupsAreMaskedByKind) {
  struct Case {
    const char* Type;
    int Groups;
  };
  // Each number is a bit mask of the groups a kind may have: 6 allows groups 1 and 2, 127 the
  // first seven, 0 none at all.
  const Case cases[] = {{"Audio", 6},   {"Text", 127},     {"Image", 255},  {"Video", 255},
                        {"Frame", 127}, {"Viewport", 127}, {"Splitter", 0}, {"MaskStencil", 0},
                        {"Weird", 63},  {"AniImage", 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    test::TSlideFixture s = test::LoadSlide(
        std::string("[Slide]\nobject A:") + c.Type + "\nGUID=a\nobject K:KeyPoint\ngrps=255\nend\nend\n",
        Times);
    TZylKeyFrame* kf = s.Obj(0)->KeyFrames.Items[0];
    EXPECT_EQ(kf->Groups, c.Groups);
    // The mask has to hold for later changes too, not just on load.
    kf->SetGroups(255);
    EXPECT_EQ(kf->Groups, c.Groups);
  }
}

TEST(KeyFrames, SortedOnLoadAndWrittenBackInOrder) {
  // Hides the file's Times. With a previous effect ending at 1000 the two keys there would be
  // written as 0 from PrevEffectEnd, not as the 1000 expected below.
  constexpr TZylSlideTimes Times{8000, 500, 2000};
  test::TSlideFixture s = test::LoadSlide(
      "[Slide]\nobject A:Image\nGUID=a\nobject KeyPoint1:KeyPoint\nTime=3000\nOpacity=3\nend\n"
      "object KeyPoint2:KeyPoint\nTime=1000\nOpacity=1\nend\nobject X:Box\nGUID=x\nend\n"
      "object KeyPoint3:KeyPoint\nTime=1000\nOpacity=2\nend\nend\n",
      Times);
  TZylObjectProps* a = s.Obj(0);
  ASSERT_EQ(a->KeyFrames.Count, 3);
  std::vector<float> opacities;
  for (int32_t i = 0; i < 3; ++i) {
    float v = 0;
    a->KeyFrames.Items[size_t(i)]->GetValue(0, v);
    opacities.push_back(v);
    EXPECT_EQ(a->KeyFrames.Items[size_t(i)]->Index, i);
  }
  // Both keys at 1000 keep their order from the text, so the sort must be stable.
  EXPECT_EQ(opacities, (std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(a->KeyFrames.NeedIniReorder);
  a->WriteTimes(false, false);
  EXPECT_FALSE(a->KeyFrames.NeedIniReorder);
  EXPECT_EQ(KeyFrameNames(a),
            (std::vector<std::u16string>{u"KeyPoint1@1000", u"KeyPoint2@1000", u"KeyPoint3@3000"}));
  // The key frames keep their blocks; the child object stays a child.
  EXPECT_EQ(GetValue(a->KeyFrames.Items[0]->Src->FindIdent(u"Opacity")), u"1");
  EXPECT_EQ(a->Items.Count, 1);
}

TEST(KeyFrames, WriteTimeChoosesTheOrigin) {
  test::TSlideFixture s = test::LoadSlide(
      "[Slide]\nobject A:Image\nGUID=a\nobject K1:KeyPoint\nTime=6000\nend\nobject "
      "K2:KeyPoint\nTime=8000\nend\n"
      "object K3:KeyPoint\nTime=1000\nend\nobject K4:KeyPoint\nTime=2500\nend\nend\n",
      Times);
  TZylObjectProps* a = s.Obj(0);
  a->WriteTimes(false, false);
  std::vector<std::u16string> got;
  for (int32_t i = 0; i < a->KeyFrames.Count; ++i) {
    TIniList* b = a->KeyFrames.Items[size_t(i)]->Src;
    got.push_back(GetValue(b->FindIdent(u"Origin")) + u"/" + GetValue(b->FindIdent(u"Time")));
  }
  // The keys are in time order here, not in text order. A time equal to 1000, 6000 or 8000 is
  // stored as offset 0 from that event, so it moves along when the slide timing changes; 2500
  // matches none and counts from the slide begin.
  EXPECT_EQ(got, (std::vector<std::u16string>{u"PrevEffectEnd/0", u"SlideBegin/2500", u"NextEffectBegin/0",
                                              u"SlideEnd/0"}));
  a->AbsoluteOrigins = true;
  a->WriteTimes(false, false);
  EXPECT_EQ(GetValue(a->KeyFrames.Items[3]->Src->FindIdent(u"Time")), u"8000");
}

TEST(KeyFrames, SetValueWritesKeysAndGroups) {
  test::TSlideFixture s = test::LoadSlide(
      "[Slide]\nobject A:Image\nGUID=a\nobject K:KeyPoint\ngrps=1\nPosition=12\nend\nend\n", Times);
  TZylKeyFrame* kf = s.Obj(0)->KeyFrames.Items[0];
  float v = 0;
  // Position holds 12, but grps=1 lacks the bit of group 1, so the field is not supplied and v
  // keeps its 0.
  EXPECT_FALSE(kf->GetValue(1, v));
  EXPECT_EQ(v, 0);
  const int32_t revision = s.Obj(0)->KeyFrames.Revision;
  // Field 2 is the second number of Position. Setting it also switches on group 1, so grps becomes
  // 1 + 2 = 3 and the stored 12 becomes readable as field 1.
  kf->SetValue(2, 5.5f);
  EXPECT_EQ(GetValue(kf->Src->FindIdent(u"Position")), u"12,5.5");
  EXPECT_TRUE(kf->Groups & 2);
  EXPECT_EQ(GetValue(kf->Src->FindIdent(u"grps")), u"3");
  // SetTime compares this revision to decide whether its group indexes must be rebuilt.
  EXPECT_GT(s.Obj(0)->KeyFrames.Revision, revision);
  EXPECT_TRUE(kf->GetValue(1, v));
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(kf->GetValue(2, v));
  EXPECT_EQ(v, 5.5f);
  kf->SetValue(0, 33.25f);
  EXPECT_EQ(GetValue(kf->Src->FindIdent(u"Opacity")), u"33.25");
  kf->SetValue(6, 1.0f / 3);
  EXPECT_EQ(GetValue(kf->Src->FindIdent(u"Angle")), u"0.333333");
  kf->SetValue(10, -2);
  // CenterPos had no first number, so an empty place is written before the comma to keep the
  // second in position.
  EXPECT_EQ(GetValue(kf->Src->FindIdent(u"CenterPos")), u",-2");
  test::TStdOutCapture out;
  EXPECT_FALSE(kf->GetValue(17, v));
  EXPECT_TRUE(out.Contains("Assertion"));
}

TEST(KeyFrames, EditorInsertionsAndDeletion) {
  constexpr TZylSlideTimes Times{8000, 500, 2000};
  test::TSlideFixture s = test::LoadSlide(
      "[Slide]\nobject A:Image\nGUID=a\nobject C:Box\nGUID=c\nend\nobject "
      "KeyPoint1:KeyPoint\nTime=0\nOpacity=10\nend\n"
      "object KeyPoint2:KeyPoint\nTime=2000\nOpacity=90\nend\nend\n",
      Times);
  TZylObjectProps* a = s.Obj(0);
  // The third argument is a template: the new key takes the opacity 90 of the key at 2000, while
  // its own time decides the index.
  TZylKeyFrame* added = AddKeyFrame(a, 1000, a->KeyFrames.Items[1]);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->Index, 1);
  EXPECT_EQ(a->KeyFrames.Count, 3);
  float v = 0;
  EXPECT_TRUE(added->GetValue(0, v));
  EXPECT_EQ(v, 90);
  EXPECT_EQ(KeyFrameNames(a),
            (std::vector<std::u16string>{u"KeyPoint1@0", u"KeyPoint2@1000", u"KeyPoint3@2000"}));
  // Without a template the current values are taken and no group is set.
  TZylKeyFrame* plain = AddKeyFrame(a, 5000, nullptr);
  EXPECT_EQ(plain->Groups, 0);
  EXPECT_EQ(a->KeyFrames.Count, 4);
  // The origin passed in does not shift the time: 500.4 becomes 500 and is stored from SlideBegin.
  TZylKeyFrame* inserted = a->InsertKeyFrame(kfo_SlideEnd, 500.4);
  EXPECT_EQ(inserted->Time, 500);
  EXPECT_EQ(inserted->Index, 1);
  EXPECT_EQ(GetValue(inserted->Src->FindIdent(u"Origin")), u"SlideBegin");
  // Deleting: the block leaves the tree, freeing the key frame takes it out of the list.
  TRef<TIniItem> block = inserted->Delete();
  ASSERT_TRUE(block);
  EXPECT_FALSE(block->Owner());
  Free(inserted);
  EXPECT_EQ(a->KeyFrames.Count, 4);
  for (int32_t i = 0; i < a->KeyFrames.Count; ++i) EXPECT_EQ(a->KeyFrames.Items[size_t(i)]->Index, i);
  a->UpdateIniKFNames();
  EXPECT_FALSE(AddKeyFrame(nullptr, 0, nullptr));
  test::TSlideFixture split = test::LoadSlide("[Slide]\nobject S:Splitter\nGUID=s\nend\n", Times);
  // A Splitter has no key frame groups, and adding one yields null just as a null object does.
  EXPECT_FALSE(AddKeyFrame(split.Obj(0), 0, nullptr));
  // The last key frame is never deleted.
  test::TSlideFixture one =
      test::LoadSlide("[Slide]\nobject A:Image\nGUID=a\nobject K:KeyPoint\nend\nend\n", Times);
  EXPECT_FALSE(one.Obj(0)->KeyFrames.Items[0]->Delete());
}

TEST(KeyFrames, ReloadReusesModifiersAndFiltersByRevision) {
  test::TSlideFixture s = test::LoadSlide(
      "[Slide]\nobject A:Image\nGUID=a\nobject K:KeyPoint\nobject "
      "M:Mod\nid=m\ndst=Opacity\nfn=value*0.5\nend\n"
      "object T:Mod\nid=t\ndst=Pos.T\nfn=value\nend\nobject Invert:Filter\nid=i\nend\n"
      "object Levels:Filter\nid=l\nend\nobject L:Filter\nid=f\nend\nobject "
      "Q:Mod\ndst=Pos.Zoom\nfn=1\nend\nend\nend\n",
      Times);
  TZylObjectProps* a = s.Obj(0);
  TZylKeyFrame* kf = a->KeyFrames.Items[0];
  ASSERT_EQ(kf->GetModsCount(), 2);
  TZylObjectMod* mod = kf->GetMod(0);
  TObjectFilter* head = kf->Filters.Get();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->Id.ToString(), u"l");  // the last filter heads the chain; "L" is no filter kind
  EXPECT_EQ(head->Next->Id.ToString(), u"i");
  EXPECT_FALSE(head->Next->Next);
  EXPECT_TRUE(kf->IsAssignedGroupValueMods(0));
  EXPECT_TRUE(kf->IsAssignedGroupValueMods(COLORGROUP));
  EXPECT_FALSE(kf->IsAssignedGroupValueMods(1));
  // Pos.T acts on the progress of group 1 rather than on one of its fields, so it is found in
  // GroupMods and not among the value modifiers checked before.
  EXPECT_TRUE(IsModAssigned(kf->GroupMods, 1));
  // Reload: same ids and revisions keep the objects.
  a->Load(a->Src, Times);
  EXPECT_EQ(a->KeyFrames.Items[0], kf);
  EXPECT_EQ(kf->GetMod(0), mod);
  EXPECT_EQ(kf->Filters.Get(), head);
  // A new revision of the modifier replaces it.
  mod->Src->GetIdent(u"$rev")->SetInt(1);
  TRef<TZylObjectMod> watched(mod);  // kept alive, so its address cannot come back
  a->Load(a->Src, Times);
  EXPECT_NE(kf->GetMod(0), mod);
  // Just the local reference is left, so the key frame has released the replaced modifier.
  EXPECT_EQ(watched->RefCount(), 1);
  EXPECT_EQ(kf->GetMod(0)->Rev, 1);
  EXPECT_EQ(kf->GetModsCount(), 2);
}

TEST(KeyFrames, ListRevisionsAndCleanup) {
  TZylKeyFrameList list;
  EXPECT_FALSE(list.GetModified());
  list.SetModified(true);
  EXPECT_TRUE(list.GetModified());
  list.SetModified(false);
  EXPECT_FALSE(list.GetModified());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(list.Alloc(), i);
  // Storage has grown to 16 slots for 9 entries, so the following checks show that access is
  // limited by Count and not by the storage size.
  EXPECT_EQ(list.Items.size(), 16u);
  EXPECT_EQ(list.GetItem(9), nullptr);
  EXPECT_EQ(list.Delete(20), nullptr);
  list.Clenup(0);
  EXPECT_EQ(list.Count, 0);
}

}  // namespace
}  // namespace orv
