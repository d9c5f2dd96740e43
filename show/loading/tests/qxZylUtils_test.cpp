/*
 * Checks the lookups on a parsed show: the main object of a slide, its video clip, the start time
 * of a clip, music and effect objects, and conversions between names and indexes. The trees are
 * built from text with Project, and most tests compare found objects by name. Clips live in a
 * Tracks section, and slide objects refer to them by ClipGUID, so many lookups take both sections.
 * Objects below a key point don't count as main objects or as uses of a clip.
 */
#include "show/loading/qxZylUtils.h"

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

// Only the first colon separates the number, so 7:ab:cd gives ab:cd. A text without a colon gives
// an empty result, not the text itself.
TEST(ClipIdents, CycleNumberIsAddedAndRemoved) {
  EXPECT_EQ(AddCycleNumberToClipIdent(u"abc", 3), u"3:abc");
  EXPECT_EQ(RemoveCycleNumberFromClipIdent(AddCycleNumberToClipIdent(u"abc", 3)), u"abc");
  struct {
    std::u16string_view in, out;
  } cases[] = {{u"3:abc", u"abc"}, {u"7:ab:cd", u"ab:cd"}, {u"7:", u""}, {u"abc", u""}, {u"", u""}};
  for (const auto& c : cases) EXPECT_EQ(RemoveCycleNumberFromClipIdent(c.in), c.out);
}

// The first call adds a Container object of type Root. The second must return that same object; a
// root made on each call would leave two children in the section.
TEST(SlideRoot, MadeOnceAndFoundAfter) {
  TRef<TIniFile> ini = Project("[Slide1]\nx=1\n");
  TIniSection* s = ini->FindSection(u"Slide1");
  TIniObject* root = GetRootObjectInSlideSection(s);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), u"Container");
  EXPECT_TRUE(root->IsEqual(u"Root", false));
  EXPECT_EQ(GetRootObjectInSlideSection(s), root);
  EXPECT_EQ(ChildObjects(s).size(), 1u);
  EXPECT_EQ(GetRootObjectInSlideSection(nullptr), nullptr);

  // An existing root is found by its type in any case and keeps its own name.
  TRef<TIniFile> other = Project("[S]\nobject Own:root\nend\n");
  EXPECT_EQ(GetRootObjectInSlideSection(other->FindSection(u"S"))->GetName(), u"Own");
}

// The slide holds Pic with index 2, Vid with the index passed in, and Hidden with index 0 below a
// key point. Vid refers to its clip as {g1} while the clip has {G1}, and it also carries a file
// name of its own, so a test can tell which one was used.
const char* MainTree(const char* videoIndex) {
  // The returned pointer refers to this static text and is valid until the next call. Each test
  // parses it at once.
  static std::string text;
  text = std::string(
             "[Tracks]\n"
             "object C1:VideoClip\nClipGUID={G1}\nFileName=v.mp4\nDuration=5000\nMute=1\nend\n"
             "[Slide1]\n"
             "object Container:Root\n"
             "  object Pic:Image\n  ImageIndex=2\n  ImageName=a.jpg\n"
             "    object KeyPoint1:KeyPoint\n"
             "      object Hidden:Image\n      ImageIndex=0\n      ImageName=k.jpg\n      end\n"
             "    end\n"
             "  end\n"
             "  object Vid:Video\n  ImageIndex=") +
         videoIndex +
         "\n  ClipGUID={g1}\n  FileName=own.mp4\n  end\n"
         "end\n";
  return text.c_str();
}

// Vid has 1 and Pic has 2, so Vid is the main object. Hidden has 0, the smallest, but lies below a
// key point and is ignored.
TEST(MainObjects, SmallestIndexGivesTheMainPicture) {
  TRef<TIniFile> ini = Project(MainTree("1"));
  TIniSection* s = ini->FindSection(u"Slide1");
  TIniSection* clips = ini->FindSection(u"Tracks");
  // With the clip list the clip's file wins; without it the object's own FileName is used.
  EXPECT_EQ(GetFnOfObjectWithMinIndex(s, clips), u"v.mp4");
  EXPECT_EQ(GetFnOfObjectWithMinIndex(s, nullptr), u"own.mp4");
  EXPECT_EQ(GetMinObjIndex(s), 1);
  // 1 and 2 are taken, so 3 is the first free index. With no section the answer is 1.
  EXPECT_EQ(GetMinUnusedMainObjIndex(s), 3);
  EXPECT_EQ(GetMinUnusedMainObjIndex(nullptr), 1);
  // An index of -1 asks for the object with the smallest index instead of an exact match.
  EXPECT_EQ(FindMainObjectsWithIndex(s, nullptr, -1)->GetName(), u"Vid");
  EXPECT_EQ(FindMainObjectsWithIndex(s, nullptr, 2)->GetName(), u"Pic");
  // With a callback the matches go to it and the function returns null, so a null result here
  // doesn't mean that nothing was found.
  int calls = 0;
  EXPECT_EQ(FindMainObjectsWithIndex(
                s, [&](TIniObject*) { ++calls; }, 2),
            nullptr);
  EXPECT_EQ(calls, 1);

  TVideoIniParams p;
  ASSERT_TRUE(GetMainVideoParams(s, clips, p));
  EXPECT_EQ(p.FileName, u"v.mp4");
  EXPECT_EQ(p.Duration, 5000);
  EXPECT_TRUE(p.Mute);
  EXPECT_EQ(p.FPSMultiplier, 1);
  EXPECT_TRUE(p.FromClip);
  p.FileName = u"w.mp4";
  p.StartVideoTime = 250;
  // The parameters came from the clip, so they are written back to the clip.
  SetMainVideoParams(s, clips, p);
  EXPECT_EQ(GetString(FindVideoClipByGUID(clips, u"{G1}"), u"FileName", u""), u"w.mp4");
  EXPECT_EQ(GetString(FindVideoClipByGUID(clips, u"{G1}"), u"StartVideoTime", u""), u"250");
}

// An index of x takes Vid out of the count. Pic with 2 becomes the main object, and 1 is free
// again.
TEST(MainObjects, NonNumericIndexIsNoMainObject) {
  TRef<TIniFile> ini = Project(MainTree("x"));
  TIniSection* s = ini->FindSection(u"Slide1");
  EXPECT_EQ(GetFnOfObjectWithMinIndex(s, ini->FindSection(u"Tracks")), u"a.jpg");
  EXPECT_EQ(GetMinObjIndex(s), 2);
  EXPECT_EQ(GetMinUnusedMainObjIndex(s), 1);
  TVideoIniParams p;
  EXPECT_FALSE(GetMainVideoParams(s, nullptr, p));
  // The largest 32-bit integer stands for no index found. A caller has to test for it before
  // adding to the result.
  EXPECT_EQ(GetMinObjIndex(ini->FindSection(u"Tracks")), 2147483647);
  EXPECT_EQ(GetFnOfObjectWithMinIndex(nullptr, nullptr), u"");
}

// A walk that called itself for each level could run out of stack at 100000 nested groups.
TEST(MainObjects, DeepTreesAreWalkedWithoutRecursion) {
  TRef<TIniFile> ini = New<TIniFile>();
  TIniList* level = ini->GetSection(u"S");
  // The reference returned by Create is dropped at once. The raw pointer stays usable because the
  // parent list holds the new object.
  for (int i = 0; i < 100000; ++i) level = TIniObject::Create(level, u"G", u"Group").Get();
  TIniObject* deepest = TIniObject::Create(level, u"P", u"Image").Get();
  deepest->SetString(u"ImageIndex", u"6");
  deepest->SetString(u"ImageName", u"deep.jpg");
  EXPECT_EQ(GetMinObjIndex(ini->FindSection(u"S")), 6);
  EXPECT_EQ(GetFnOfObjectWithMinIndex(ini->FindSection(u"S"), nullptr), u"deep.jpg");
}

// Only objects of type VideoClip, in any case, are clips. N has a matching GUID but another type,
// so {X} finds nothing. An empty GUID finds A, which has no ClipGUID.
TEST(ClipLookups, ByGuidCaptionAndPosition) {
  TRef<TIniFile> ini = Project(
      "[Tracks]\nobject A:VideoClip\nClipCaption=first\nend\nobject N:Other\nClipGUID={X}\nend\n"
      "object B:videoclip\nClipGUID={B}\nClipCaption=second\nend\n");
  TIniSection* clips = ini->FindSection(u"Tracks");
  EXPECT_EQ(FindVideoClipByGUID(clips, u"{b}")->GetName(), u"B");
  EXPECT_EQ(FindVideoClipByGUID(clips, u"")->GetName(), u"A");
  EXPECT_EQ(FindVideoClipByGUID(clips, u"{X}"), nullptr);
  EXPECT_EQ(FindVideoClipByGUID(nullptr, u"{B}"), nullptr);
  EXPECT_EQ(FindVideoClipByName(clips, u"second")->GetName(), u"B");
  // Positions count clips only: B is the third object in the section but the second clip, which
  // gives index 1.
  EXPECT_EQ(FindClipIndexByGUID(clips, u"{B}"), 1);
  EXPECT_EQ(FindClipIndexByGUID(clips, u"{X}"), -1);
  std::u16string guid = u"old";
  EXPECT_EQ(ReadGUIDAndNameOfClipWithIndex(clips, 1, guid), u"second");
  EXPECT_EQ(guid, u"{B}");
  // A position past the last clip also clears the GUID, so no value from the previous lookup is
  // left behind.
  EXPECT_EQ(ReadGUIDAndNameOfClipWithIndex(clips, 2, guid), u"");
  EXPECT_EQ(guid, u"");
}

// Slide 1 starts at 0 and slide n at opt_synchpos(n-1): {B} is on Slide3 and gets opt_synchpos2,
// 8000. Slide2 has no section, which doesn't end the search. {C} is used only below a key point
// and gives -1.
TEST(ClipStart, FirstSlideUsingTheClip) {
  const std::string base =
      "[Main]\n[Times]\nopt_slidescount=4\nopt_synchpos1=3000\nopt_synchpos2=8000\n"
      "[Slide1]\nobject V:Video\nClipGUID={A}\nend\n"
      "[Slide3]\nobject R:Root\n  object K:KeyPoint\n    object V:Video\n    ClipGUID={C}\n    end\n  end\n"
      "  object V:Audio\n  ClipGUID={B}\n  end\nend\n";
  TRef<TIniFile> ini = Project(base);
  EXPECT_EQ(FindStartTimeOfFirstSlideWhereClipGuidIsIsed(ini.Get(), u"{B}"), 8000);
  EXPECT_EQ(FindStartTimeOfFirstSlideWhereClipGuidIsIsed(ini.Get(), u"{A}"), 0);
  EXPECT_EQ(FindStartTimeOfFirstSlideWhereClipGuidIsIsed(ini.Get(), u"{C}"), -1);
  EXPECT_EQ(FindStartTimeOfFirstSlideWhereClipGuidIsIsed(ini.Get(), u"{Z}"), -1);
  EXPECT_EQ(FindStartTimeOfFirstSlideWhereClipGuidIsIsed(nullptr, u"{A}"), -1);
  // Without a Times section there is no slide count, so even a clip on the first slide isn't
  // found.
  TRef<TIniFile> noTimes = Project("[Main]\n[Slide1]\nobject V:Video\nClipGUID={A}\nend\n");
  EXPECT_EQ(FindStartTimeOfFirstSlideWhereClipGuidIsIsed(noTimes.Get(), u"{A}"), -1);
  // A damaged count is taken into the cap: a clip on a section beyond the show's last slide is on
  // no slide the show plays.
  TRef<TIniFile> damaged = Project(
      "[Main]\n[Times]\nopt_slidescount=1000000000\nopt_synchpos99999=7000\n"
      "opt_synchpos100000=9000\n[Slide100001]\nobject V:Video\nClipGUID={D}\nend\n"
      "[Slide100000]\nobject V:Video\nClipGUID={E}\nend\n");
  EXPECT_EQ(FindStartTimeOfFirstSlideWhereClipGuidIsIsed(damaged.Get(), u"{D}"), -1);
  // Slide100000 is the last slide looked at, and its start is opt_synchpos99999, 7000.
  EXPECT_EQ(FindStartTimeOfFirstSlideWhereClipGuidIsIsed(damaged.Get(), u"{E}"), 7000);
}

// The image has no GUID and so matches the empty one. Its extension is compared without regard to
// case.
TEST(VideoRecords, FfmpegImagesCountOnlyWhenAsked) {
  TRef<TIniFile> ini = Project("[S]\nobject P:Image\nImageName=x.TIFF\nend\n");
  EXPECT_FALSE(FindVideoRecByGUID(ini->FindSection(u"S"), u"", false));
  EXPECT_TRUE(FindVideoRecByGUID(ini->FindSection(u"S"), u"", true));
}

TEST(TreeObjects, EffectMusicAndFirstVideo) {
  TRef<TIniFile> ini = Project(
      "[Main]\nobject M:Music\nend\n[Slide1]\nobject I:Image\nend\n"
      "[Slide2]\nobject R:Root\n  object V:Video\n  FileName=two.mp4\n  end\nend\n[Slide4]\n"
      "object V:Video\nFileName=four.mp4\nend\n");
  TIniSection* main = ini->FindSection(u"Main");
  EXPECT_EQ(FindMusicObject(main)->GetName(), u"M");
  // With false a missing effect object is only reported as null; with true it is made with default
  // idents, and later calls return that same one.
  EXPECT_EQ(FindEffectObject(main, false), nullptr);
  TIniObject* eff = FindEffectObject(main, true);
  ASSERT_NE(eff, nullptr);
  EXPECT_EQ(eff->GetName(), u"TheEffect");
  EXPECT_TRUE(eff->IsEqual(u"AnEffect", false));
  EXPECT_EQ(GetString(eff, u"ref", u""), u"default");
  EXPECT_EQ(GetString(eff, u"stdidx", u""), u"0");
  EXPECT_EQ(FindEffectObject(main, true), eff);
  EXPECT_EQ(FirstVideoFN(ini.Get()), u"two.mp4");
  EXPECT_EQ(FindFirstVideoRec(ini->FindSection(u"Slide1")), nullptr);
  // Getting a missing section makes it. Its name, effect_ followed by the GUID, is what the lookup
  // goes by.
  ini->GetSection(u"effect_{E}");
  EXPECT_NE(FindSlideWithGUID(ini.Get(), u"{E}"), nullptr);
}

// Names are compared exactly, so Two isn't found. The count limits the search, as with three in
// the first 2 names, but is itself held to the real length: 99 is harmless.
TEST(NameLists, IndexAndNameConversions) {
  const std::u16string names[] = {u"one", u"two", u"three"};
  auto bs = [](std::u16string_view s) { return StringToByteString(s); };
  struct {
    const char16_t* value;
    int32_t count;
    const char16_t* idx;
  } toIdx[] = {{u"", 3, u""}, {u"two", 3, u"1"}, {u"Two", 3, u""}, {u"three", 2, u""}, {u"one", 99, u"0"}};
  for (const auto& c : toIdx) EXPECT_EQ(NameList2Idx(bs(c.value), names, c.count).ToString(), c.idx);
  struct {
    const char16_t* value;
    int32_t count;
    const char16_t* name;
  } toName[] = {
      {u"2", 3, u"three"}, {u"2", 2, u"one"}, {u"x", 3, u"one"}, {u"-1", 3, u"one"}, {u"1", -5, u"one"}};
  // An index that is out of range, negative or not a number falls back to the first name. With an
  // empty list there is none, and the value comes back unchanged.
  for (const auto& c : toName) EXPECT_EQ(Idx2NameList(bs(c.value), names, c.count).ToString(), c.name);
  EXPECT_EQ(Idx2NameList(bs(u"7"), {}, 3).ToString(), u"7");
}

}  // namespace
}  // namespace orv
