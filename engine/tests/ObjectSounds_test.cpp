// The sounds of video and audio objects as a slide's extra sound items: which objects sound, how long
// (to the slide's end and its outgoing transition), shared clips sounding once from their first
// slide, objects in groups and custom transition sections, and names read from disk directly.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/MusicConverterUtils.h"
#include "foundation/qxGuards.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylSource2.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Two slides of 8 s; the transition into slide 2 lasts 1 s, the one into slide 1 half a second.
std::string TwoSlides(const std::string& main, const std::string& slide1, const std::string& slide2,
                      const std::string& more = "") {
  return "[Main]\n" + main +
         "[Times]\nopt_slidescount=2\nopt_synchpos1=8000\nopt_synchpos2=16000\n"
         "[Slide1]\nobject TheEffect:AnEffect\nref=dissolve\ntime=500\nend\nobject Container:Root\n" +
         slide1 +
         "end\n"
         "[Slide2]\nobject TheEffect:AnEffect\nref=dissolve\ntime=1000\nend\nobject Container:Root\n" +
         slide2 + "end\n" + more;
}

struct TShow {
  explicit TShow(const std::string& text) : Ini(test::LoadIniText(text)) {
    TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
    Source = New<TZylSource>(accessor.Get(), Ini.Get(), false);
  }
  TExtraMusicItems Sounds(int32_t n) {
    TExtraMusicItems items;
    Slide2ExtraMusic(items, Ini.Get(), Source->EffectManager.Get(), Ini->FindSectionNum(u"Slide", n), 0, n);
    return items;
  }
  TRef<TIniFile> Ini;
  TRef<TZylSource> Source;
};

const char* const Clip = "object V:Video\nFileName=/media/clip.mp4\nDuration=20000\nStartZYLTime=2000\n";

TEST(ObjectSounds, SilentObjects) {
  const char* const keys[] = {"Volume=0\n",        "Mute=1\n",      "FPSMultiplier=2\n",
                              "FPSMultiplier=0\n", "UseSpeeds=1\n", "FileName=/media/anim.GiF\n"};
  for (const char* key : keys) {
    TShow show(TwoSlides("", std::string(Clip) + key + "end\n", ""));
    EXPECT_TRUE(show.Sounds(1).empty()) << key;
  }
  TShow sounding(TwoSlides("", std::string(Clip) + "Volume=50\nStartVideoTime=1500\nReverse=1\nend\n", ""));
  const TExtraMusicItems items = sounding.Sounds(1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].FileName, u"/media/clip.mp4");
  EXPECT_EQ(items[0].TimeLine, 2000);
  EXPECT_EQ(items[0].BeginTime, 1500);
  EXPECT_FLOAT_EQ(items[0].Volume, 0.5f);
  EXPECT_TRUE(items[0].Reverse);
}

// A sound keeps the name the show gives it, path variables and all, even where that name leads to a
// file on the disk: the sound is looked up as the clip's picture is, so that a packed show's own item
// is not passed over for a file beside it.
TEST(ObjectSounds, NamesStayAsTheShowGivesThem) {
  test::TTempDir dir;
  test::MakeFile(dir.File("clip.mp4"), "on the disk");
  TPathModifiersList saved;
  ReadPathModifiersList(saved);
  const auto restore = MakeScopeGuard([&] { SetPathModifiersList(saved); });
  TPathModifiersList list;
  list.Add(u"%clips%", test::Wide(dir.Path()), true);
  SetPathModifiersList(list);
  ASSERT_TRUE(FileExistsEx(u"%clips%/clip.mp4"));
  TShow show(TwoSlides("", "object V:Video\nFileName=%clips%/clip.mp4\nDuration=2000\nend\n", ""));
  const TExtraMusicItems items = show.Sounds(1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].FileName, u"%clips%/clip.mp4");
}

TEST(ObjectSounds, SoundEndsWithTheSlideAndItsTransition) {
  struct TCase {
    const char* Main;
    int32_t Slide;
    int32_t Duration;
  };
  const TCase cases[] = {
      {"", 1, 7000},                     // 8 s + 1 s transition - 2 s in
      {"opt_repeat=repeat\n", 2, 6500},  // the last slide counts the transition back to the first
      {"opt_repeat=close\n", 2, 6000},
      {"", 2, 6000},  // without the key the show does not repeat here
  };
  for (const TCase& c : cases) {
    TShow show(TwoSlides(c.Main, std::string(Clip) + "end\n", std::string(Clip) + "end\n"));
    const TExtraMusicItems items = show.Sounds(c.Slide);
    ASSERT_EQ(items.size(), 1u) << c.Main << c.Slide;
    EXPECT_EQ(items[0].Duration, c.Duration) << c.Main << c.Slide;
  }
  TShow show(TwoSlides("", "", ""));
  show.Sounds(2);
  EXPECT_EQ(FindIdent(show.Ini->FindSection(u"Main"), u"opt_repeat"), nullptr);
}

TEST(ObjectSounds, GroupsCountKeyPointsDoNot) {
  TShow show(TwoSlides(
      "",
      "object G:Container\nobject A:Audio\nFileName=/media/in-group.wav\nDuration=3000\nLoadFromDisk=1\n"
      "end\nend\n"
      "object K:KeyPoint\nobject B:Audio\nFileName=/media/keypoint.wav\nDuration=3000\nend\nend\n"
      "object V:Video\nFileName=/media/outer.mp4\nDuration=1000\n"
      "object C:Audio\nFileName=/media/inner.wav\nDuration=1000\nend\nend\n",
      ""));
  const TExtraMusicItems items = show.Sounds(1);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].FileName, u"LoadFromDisk:/media/in-group.wav");
  EXPECT_EQ(items[1].FileName, u"/media/outer.mp4");
  EXPECT_EQ(items[2].FileName, u"/media/inner.wav");
}

TEST(ObjectSounds, SharedClipSoundsOnceFromItsFirstSlide) {
  const std::string tracks =
      "[Tracks]\nobject C1:VideoClip\nClipGUID={V1}\nFileName=/media/long.mp4\nDuration=30000.4\n"
      "StartVideoTime=250\nStartZYLTime=100\nVolume=80\nend\n"
      "object C2:VideoClip\nClipGUID={MUTE}\nFileName=/media/mute.mp4\nDuration=3000\nMute=1\nend\n";
  const std::string uses =
      "object V1:Video\nClipGUID={V1}\nFileName=/media/other.mp4\nend\n"
      "object V2:Video\nClipGUID={V1}\nend\n"
      "object V3:Video\nClipGUID={MUTE}\nend\n"
      "object V4:Video\nClipGUID={NONE}\nFileName=/media/own.mp4\nDuration=4000\nend\n";
  TShow show(TwoSlides("", uses, uses, tracks));
  const TExtraMusicItems first = show.Sounds(1);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].FileName, u"/media/long.mp4");
  EXPECT_EQ(first[0].Duration, 30000);  // the clip's own length, not cut by the slide
  EXPECT_EQ(first[0].BeginTime, 250);
  EXPECT_EQ(first[0].TimeLine, 100);
  EXPECT_FLOAT_EQ(first[0].Volume, 0.8f);
  // A GUID naming no clip: the object's own keys.
  EXPECT_EQ(first[1].FileName, u"/media/own.mp4");
  const TExtraMusicItems second = show.Sounds(2);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].FileName, u"/media/own.mp4");
}

TEST(ObjectSounds, CustomTransitionSections) {
  const std::string show =
      "[Main]\nobject TheEffect:AnEffect\nobject e1:custom\nslide_1=S2\ntime=3000\nend\nend\n"
      "[Times]\nopt_slidescount=2\nopt_synchpos1=8000\nopt_synchpos2=16000\n"
      "[Slide1]\n[Slide2]\nobject TheEffect:AnEffect\nref=e1\ntime=1500\nend\n"
      "[effect_S2]\nobject A:Audio\nFileName=/media/whoosh.wav\nDuration=5000\nStartZYLTime=500\nend\n";
  TShow s(show);
  const TExtraMusicItems items = s.Sounds(2);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].FileName, u"/media/whoosh.wav");
  EXPECT_EQ(items[0].Duration, 1000);  // the transition's time minus the place
  EXPECT_TRUE(s.Sounds(1).empty());
}

}  // namespace
}  // namespace orv
