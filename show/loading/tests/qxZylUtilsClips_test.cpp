/*
 * Runs the clip bookkeeping and the project checks on small projects written as text. The text is
 * parsed by Project into a TIniFile, the function under test reads or changes its sections, and
 * the helpers below read values and child names back for comparison. Clips live in [Tracks] and
 * are tied to slide objects by ClipGUID, while MasterID names the GUID of one such object. Several
 * tests call a function twice, since a project already in order must be reported as unchanged.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylUtils.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

using test::Wide;

// Wraps a project as the section lookup the clip functions take. The pointer is captured as it is,
// so the project must outlive the callback; an unknown section gives null.
TGetProjSectionCallBack Sections(TIniFile* ini) {
  return [ini](std::u16string_view name) -> TIniList* { return ini->FindSection(name); };
}

// Gives "<missing>" for a null list or an absent item, so that an item with an empty value can be
// told apart from no item. The music test relies on this.
std::u16string Value(TIniList* list, std::u16string_view ident) {
  TIniItem* item = list ? list->FindIdent(ident) : nullptr;
  return item ? item->GetValue() : u"<missing>";
}

// Looks a clip up by name in [Tracks], where the tests place their clips.
TIniObject* Clip(TIniFile* ini, std::u16string_view name) {
  return FindObject(ini->FindSection(u"Tracks"), name);
}

// Keeps the order of the list, which the tests compare as well: it shows where moved clips were
// put.
std::vector<std::u16string> ChildNames(TIniList* list) {
  std::vector<std::u16string> names;
  for (TIniObject* child : ChildObjects(list)) names.push_back(child->GetName());
  return names;
}

// One clip "c1" with the given extra lines, used on slides 2 and 3 (the slide-3 object nested in
// a container); a key point on slide 1 holds a video of the clip that does not count.
std::string ClipProject(const std::string& clipLines, const std::string& slide3Master) {
  // StartSlideIdx counts from 0, so {V2} on [Slide2] gives 1 and {V3} on [Slide3] gives 2. The
  // video in the key point carries Master=1 on purpose: if it counted, it would win with index 0.
  // {VX} belongs to clip {C2} and serves as a master of the wrong clip.
  return "[Tracks]\n"
         "object c1:VideoClip\n  ClipGUID={C1}\n" +
         clipLines +
         "end\n"
         "[Slide1]\n"
         "object img:Image\n  object kp:KeyPoint\n    object v0:Video\n      GUID={V0}\n"
         "      ClipGUID={C1}\n      Master=1\n    end\n  end\nend\n"
         "[Slide2]\n"
         "object v2:Video\n  GUID={V2}\n  ClipGUID={C1}\nend\n"
         "[Slide3]\n"
         "object box:Container\n  object v3:Video\n    GUID={V3}\n    ClipGUID={C1}\n" +
         slide3Master +
         "  end\nend\n"
         "object other:Video\n  GUID={VX}\n  ClipGUID={C2}\nend\n";
}

TEST(ClipBookkeeping, MasterAndStartSlideFollowTheObjects) {
  struct Case {
    const char* Name;
    std::string ClipLines;
    std::string Slide3;
    bool Changed;
    std::u16string MasterID;
    std::u16string StartSlideIdx;
  };
  // The choice goes in this order: an object marked Master=1, then the stored master if it still
  // uses the clip, then the first user in slide order. The start slide follows from the object
  // chosen.
  const Case cases[] = {
      // The object marked master wins over the first user.
      {"marked master", "", "    Master=1\n", true, u"{V3}", u"2"},
      // Already in order: nothing changes.
      {"consistent", "  MasterID={V2}\n  StartSlideIdx=1\n", "", false, u"{V2}", u"1"},
      {"consistent marked", "  MasterID={V3}\n  StartSlideIdx=2\n", "    Master=1\n", false, u"{V3}", u"2"},
      // A master that still belongs to the clip stays; only its start slide is corrected.
      {"stale start", "  MasterID={V3}\n  StartSlideIdx=0\n", "", true, u"{V3}", u"2"},
      // A master of another clip, or of no object, gives way to the first user.
      {"other clip", "  MasterID={VX}\n  StartSlideIdx=2\n", "", true, u"{V2}", u"1"},
      {"no object", "  MasterID={GONE}\n", "", true, u"{V2}", u"1"},
      {"no master", "", "", true, u"{V2}", u"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TIniFile> ini = Project(ClipProject(c.ClipLines, c.Slide3));
    // The return value tells whether something was written. "stale start" keeps {V3} and yet
    // returns true, because its index goes from 0 to 2.
    EXPECT_EQ(CorrectMasterVideoIniData(Sections(ini.Get())), c.Changed);
    TIniObject* clip = Clip(ini.Get(), u"c1");
    EXPECT_EQ(Value(clip, u"MasterID"), c.MasterID);
    EXPECT_EQ(Value(clip, u"StartSlideIdx"), c.StartSlideIdx);
    // Done once, the project is in order.
    EXPECT_FALSE(CorrectMasterVideoIniData(Sections(ini.Get())));
  }
}

TEST(ClipBookkeeping, UnusedClipKeepsItsItems) {
  // Object {X} exists but uses another clip, so the clip has no user to choose. Its old MasterID
  // and StartSlideIdx stay as they are and nothing counts as changed.
  TRef<TIniFile> ini = Project(
      "[Tracks]\nobject lone:VideoClip\n  ClipGUID={L}\n  MasterID={X}\n  StartSlideIdx=4\nend\n"
      "[Slide1]\nobject v:Video\n  GUID={X}\n  ClipGUID={OTHER}\nend\n");
  EXPECT_FALSE(CorrectMasterVideoIniData(Sections(ini.Get())));
  EXPECT_EQ(Value(Clip(ini.Get(), u"lone"), u"MasterID"), u"{X}");
  EXPECT_EQ(Value(Clip(ini.Get(), u"lone"), u"StartSlideIdx"), u"4");
  // No project sections at all: nothing to do.
  EXPECT_FALSE(CorrectMasterVideoIniData([](std::u16string_view) -> TIniList* { return nullptr; }));
  EXPECT_FALSE(CorrectMasterVideoIniData(nullptr));
}

TEST(ClipBookkeeping, DeleteUnusedClipsKeepsOnlyClipsWithAValidMaster) {
  // A clip stays if its MasterID names an object that uses the same ClipGUID. "foreign" names va,
  // which uses {A}; "caseonly" differs from {A} in case alone and goes too; "noguid" goes although
  // its master exists and has no ClipGUID either.
  TRef<TIniFile> ini = Project(
      "[Tracks]\n"
      "object used:VideoClip\n  ClipGUID={A}\n  MasterID={VA}\nend\n"
      "object unused:VideoClip\n  ClipGUID={B}\n  MasterID={NOBODY}\nend\n"
      "object foreign:VideoClip\n  ClipGUID={C}\n  MasterID={VA}\nend\n"
      "object caseonly:VideoClip\n  ClipGUID={a}\n  MasterID={VA}\nend\n"
      "object noguid:VideoClip\n  MasterID={VE}\nend\n"
      "[Slide1]\n"
      "object va:Video\n  GUID={VA}\n  ClipGUID={A}\nend\n"
      "object ve:Audio\n  GUID={VE}\nend\n");
  EXPECT_TRUE(DeleteUnusedClips(Sections(ini.Get())));
  EXPECT_EQ(ChildNames(ini->FindSection(u"Tracks")), std::vector<std::u16string>{u"used"});
  // The second run finds nothing to delete and must say so.
  EXPECT_FALSE(DeleteUnusedClips(Sections(ini.Get())));
  EXPECT_EQ(ChildNames(ini->FindSection(u"Tracks")), std::vector<std::u16string>{u"used"});
}

TEST(ClipBookkeeping, SubtreeTakesTheClipsItsObjectsUse) {
  // Clip a is used inside a container and b by an audio object, so both are taken. Clip c is used
  // below a key point, which does not count, and the empty ClipGUID of "plain" must not match the
  // clip without one.
  TRef<TIniFile> ini = Project(
      "[Tracks]\n"
      "object a:VideoClip\n  ClipGUID={A}\nend\n"
      "object b:VideoClip\n  ClipGUID={B}\nend\n"
      "object c:VideoClip\n  ClipGUID={C}\nend\n"
      "object empty:VideoClip\nend\n"
      "[Slide1]\n"
      "object box:Container\n"
      "  object va:Video\n    ClipGUID={A}\n  end\n"
      "  object kp:KeyPoint\n    object vc:Video\n      ClipGUID={C}\n    end\n  end\n"
      "end\n"
      "object ab:Audio\n  ClipGUID={B}\nend\n"
      "object plain:Video\n  ClipGUID=\nend\n"
      "[Target]\n");
  TIniSection* tracks = ini->FindSection(u"Tracks");
  TIniSection* target = ini->FindSection(u"Target");
  // Clips are moved, not copied: those taken leave the source section.
  CollectVideoClipsUsedInSubtree(ini->FindSection(u"Slide1"), tracks, target);
  EXPECT_EQ(ChildNames(target), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(ChildNames(tracks), (std::vector<std::u16string>{u"c", u"empty"}));

  // The capture has to stand before the call, as the assertion text goes to standard output. With
  // a null target the clips must stay in the source, not be taken out and lost.
  test::TStdOutCapture out;
  CollectVideoClipsUsedInSubtree(ini->FindSection(u"Slide1"), target, nullptr);
  EXPECT_TRUE(out.Contains("Assertion"));
  EXPECT_EQ(ChildNames(target), (std::vector<std::u16string>{u"a", u"b"}));
}

TEST(ClipBookkeeping, ExistingProjectGetsEveryMissingClip) {
  // Clip b has {b} where the project holds {B}. The comparison here ignores case, so b counts as
  // present and stays behind; in DeleteUnusedClips case matters.
  TRef<TIniFile> ini = Project(
      "[Pasted]\n"
      "object a:VideoClip\n  ClipGUID={A}\nend\n"
      "object b:VideoClip\n  ClipGUID={b}\nend\n"
      "object c:VideoClip\n  ClipGUID={C}\nend\n"
      "object d:VideoClip\n  ClipGUID={D}\nend\n"
      "[Tracks]\n"
      "object old:VideoClip\n  ClipGUID={B}\nend\n");
  TIniSection* pasted = ini->FindSection(u"Pasted");
  TIniSection* tracks = ini->FindSection(u"Tracks");
  AddClipsToExistingProject(pasted, tracks);
  // Moving "a" shifts the rest; "c" right after it is still taken.
  EXPECT_EQ(ChildNames(tracks), (std::vector<std::u16string>{u"old", u"a", u"c", u"d"}));
  EXPECT_EQ(ChildNames(pasted), std::vector<std::u16string>{u"b"});
  // A null section on either side leaves the other untouched.
  AddClipsToExistingProject(nullptr, tracks);
  AddClipsToExistingProject(pasted, nullptr);
  EXPECT_EQ(ChildNames(pasted), std::vector<std::u16string>{u"b"});
}

TEST(ProjectChecks, SoundingVideo) {
  struct Case {
    const char* Name;
    std::string Text;
    bool Sounding;
  };
  // Put in front of the text of each case. The clip "blank" has no ClipGUID and is muted, so an
  // empty ClipGUID that matched it would silence the "empty guid" case.
  const std::string clips =
      "[Tracks]\n"
      "object fast:VideoClip\n  ClipGUID={F}\n  FPSMultiplier=2\nend\n"
      "object normal:VideoClip\n  ClipGUID={N}\n  FileName=n.mp4\nend\n"
      "object gif:VideoClip\n  ClipGUID={G}\n  FileName=anim.gif\nend\n"
      "object blank:VideoClip\n  Mute=1\nend\n";
  // A custom effect leads to further sections through its slide_N items: slide_2=S2 names
  // [effect_S2]. In the same case slide_1 names a section that does not exist, and the search must
  // go on past it. The same section is ignored when no effect, or one of another kind, points to
  // it.
  const Case cases[] = {
      {"plain", "[Slide1]\nobject v:Video\n  FileName=a.mp4\nend\n", true},
      {"audio nested", "[Slide1]\nobject c:Container\n  object a:Audio\n    FileName=a.mp3\n  end\nend\n",
       true},
      {"muted", "[Slide1]\nobject v:Video\n  FileName=a.mp4\n  Mute=1\nend\n", false},
      {"speeds", "[Slide1]\nobject v:Video\n  FileName=a.mp4\n  UseSpeeds=1\nend\n", false},
      {"fps object", "[Slide1]\nobject v:Video\n  FileName=a.mp4\n  FPSMultiplier=0.5\nend\n", false},
      {"gif", "[Slide1]\nobject v:Video\n  FileName=clip.GIF\nend\n", false},
      {"clip fps", "[Slide1]\nobject v:Video\n  FileName=a.mp4\n  ClipGUID={F}\nend\n", false},
      // The clip decides, not the object's own items.
      {"clip normal", "[Slide1]\nobject v:Video\n  ClipGUID={N}\n  Mute=1\nend\n", true},
      {"clip gif", "[Slide1]\nobject v:Video\n  ClipGUID={G}\nend\n", false},
      // An empty ClipGUID names no clip, not the clip without a ClipGUID.
      {"empty guid", "[Slide1]\nobject v:Video\n  FileName=a.mp4\n  ClipGUID=\nend\n", true},
      {"later slide", "[Slide1]\n[Slide2]\nobject v:Video\n  FileName=a.mp4\nend\n", true},
      // Numbering stops at the first missing slide.
      {"after gap", "[Slide1]\n[Slide3]\nobject v:Video\n  FileName=a.mp4\nend\n", false},
      {"no slides", "", false},
      {"custom transition",
       "[Main]\nobject TheEffect:AnEffect\n  object e1:custom\n    slide_1=missing\n    slide_2=S2\n  "
       "end\nend\n"
       "[Slide1]\n[effect_S2]\nobject v:Video\n  FileName=a.mp4\nend\n",
       true},
      {"unused section", "[Main]\n[Slide1]\n[effect_S2]\nobject v:Video\n  FileName=a.mp4\nend\n", false},
      {"standard effect",
       "[Main]\nobject TheEffect:AnEffect\n  object e1:Fade\n    slide_1=S2\n  end\nend\n"
       "[Slide1]\n[effect_S2]\nobject v:Video\n  FileName=a.mp4\nend\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TIniFile> ini = Project(clips + c.Text);
    EXPECT_EQ(IsNotMuteVideoInProject(ini.Get()), c.Sounding);
  }
  // A null project has no sound.
  EXPECT_FALSE(IsNotMuteVideoInProject(nullptr));
}

TEST(ProjectChecks, SoundingMusic) {
  test::TTempDir dir;
  const std::string song = dir.File("song.mp3");
  // The song has to exist on disk, because a track item whose file is missing counts as silent.
  test::MakeFile(song);
  struct Case {
    const char* Name;
    std::string Track;
    bool Sounding;
  };
  // Left without its closing "end", so that a case can add items such as Volume=0 before it closes
  // the object.
  const std::string item = "    object i:TMusicItem\n      FileName=" + song + "\n      Duration=1000\n";
  // Sound needs a track that is not muted and an item with an existing file, a duration and a
  // volume other than 0. The cases after the first take away one of these at a time.
  const Case cases[] = {
      {"plays", item + "    end\n", true},
      {"muted track", "    IsMute=1\n" + item + "    end\n", false},
      {"silent", item + "      Volume=0\n    end\n", false},
      {"no duration", "    object i:TMusicItem\n      FileName=" + song + "\n    end\n", false},
      {"missing file",
       "    object i:TMusicItem\n      FileName=" + dir.File("gone.mp3") + "\n      Duration=5\n    end\n",
       false},
      {"no file", "    object i:TMusicItem\n      Duration=5\n    end\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TIniFile> ini =
        Project("[Main]\nobject m:Music\n  object t:TMusicTrack\n" + c.Track + "  end\nend\n");
    EXPECT_EQ(IsNotMuteMusicInProject(ini.Get()), c.Sounding);
  }
  // The mute flag is written when a track lacks it; [Main] is made when missing.
  TRef<TIniFile> ini = Project("[Main]\nobject m:Music\n  object t:TMusicTrack\n  end\nend\n");
  EXPECT_FALSE(IsNotMuteMusicInProject(ini.Get()));
  // An empty value, not "<missing>", shows that the check itself added the item. So the call
  // changes the project it looks at.
  EXPECT_EQ(Value(FindObject(FindObject(ini->FindSection(u"Main"), u"m"), u"t"), u"IsMute"), u"");
  TRef<TIniFile> bare = Project("");
  EXPECT_FALSE(IsNotMuteMusicInProject(bare.Get()));
  EXPECT_NE(bare->FindSection(u"Main"), nullptr);
  EXPECT_FALSE(IsNotMuteMusicInProject(nullptr));
}

TEST(ProjectChecks, VideosToStabilize) {
  // Taken are videos with DoStabilize=1, including one nested in another video. "b" has the flag
  // at 0 and "c" is an image, so both are left out.
  TRef<TIniFile> ini = Project(
      "[Slide1]\n"
      "object a:Video\n  FileName=a.mp4\n  DoStabilize=1\n  StartVideoTime=1500.5\n  Duration=2000\n"
      "  StabilizeStrength=7\n"
      "  object inner:Video\n    FileName=inner.mp4\n    DoStabilize=1\n  end\n"
      "end\n"
      "object b:Video\n  FileName=b.mp4\n  DoStabilize=0\nend\n"
      "object c:Image\n  FileName=c.jpg\n  DoStabilize=1\nend\n"
      "[Slide2]\n"
      "object d:Video\n  FileName=d.mp4\n  DoStabilize=1\n  Duration=300\nend\n");
  // The nines are filler that tells written entries from untouched ones. The lengths 5 and 1 show
  // that starts and ends are set to the number of files found, whether they come in longer or
  // shorter.
  std::vector<double> starts = {9, 9, 9, 9, 9};
  std::vector<double> ends = {9};
  std::vector<int32_t> strengths = {9, 9, 9, 9, 9};
  TRef<TStringList> files = FindVideoFilesToStabilize(ini.Get(), starts, ends, strengths);
  ASSERT_EQ(files->GetCount(), 3);
  EXPECT_EQ(files->GetString(0), u"a.mp4");
  EXPECT_EQ(files->GetString(1), u"inner.mp4");
  EXPECT_EQ(files->GetString(2), u"d.mp4");
  EXPECT_EQ(starts, (std::vector<double>{1500.5, 0, 0}));
  // An end is start plus duration: 1500.5 + 2000 = 3500.5 for a.mp4 and 0 + 300 for d.mp4. Missing
  // items count as 0, so inner.mp4 gets 0 for both.
  EXPECT_EQ(ends, (std::vector<double>{3500.5, 0, 300}));
  // Strengths are not emptied: the first three are written, the rest stay.
  EXPECT_EQ(strengths, (std::vector<int32_t>{7, 0, 0, 9, 9}));

  // Without [Slide1] the numbering stops at once and [Slide2] is not reached. Starts and ends
  // still hold three values from the call before and must come back empty.
  TRef<TIniFile> none = Project("[Slide2]\nobject d:Video\n  DoStabilize=1\nend\n");
  files = FindVideoFilesToStabilize(none.Get(), starts, ends, strengths);
  EXPECT_EQ(files->GetCount(), 0);
  EXPECT_TRUE(starts.empty());
  EXPECT_TRUE(ends.empty());
}

}  // namespace
}  // namespace orv
