// The music source of a show: the show music as a play list, every slide's sound with the span it may
// fill (cut at its slide or running on to the next slide with a comment), sounds of video objects
// alone, switched-off music, slides without sections, the older "Sound" keys and play list arithmetic.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/qxZylMusicSource2.h"
#include "media/qxCompositeClasses.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// The file names in these tests need not exist on disk: the checks read only names, times and
// lengths taken from the ini text.
TRef<TZylSource> SourceOf(const std::string& text) {
  TRef<TIniFile> ini = test::LoadIniText(text);
  TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
  return New<TZylSource>(accessor.Get(), ini.Get(), false);
}

// Slides of 10 s; slides named in comments get a comment of 60 s.
std::string Slides(int count, const std::string& main, const std::vector<int>& comments,
                   const std::string& extra = "") {
  // main lands inside [Main] and has to end with a line break, or [Times] would be glued to its
  // last line. extra follows the last slide's section, so it should open with a section header of
  // its own.
  std::string text = "[Main]\n" + main + "[Times]\nopt_slidescount=" + std::to_string(count) + "\n";
  // These are end times: slide i runs from 10000 * (i - 1) to 10000 * i, so slide 4 covers 30000
  // to 40000.
  for (int i = 1; i <= count; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(10000 * i) + "\n";
  for (int i = 1; i <= count; ++i) {
    text += "[Slide" + std::to_string(i) + "]\n";
    // At 60000 a comment outlasts even the five-slide show of 50000, so the length a test reads
    // back is the span the sound was given, not the sound's own.
    if (std::find(comments.begin(), comments.end(), i) != comments.end())
      text += "object Music:Music\nobject S:TSoundComment\nFileName=talk" + std::to_string(i) +
              ".wav\nDuration=60000\nend\nend\n";
  }
  return text + extra;
}

// One entry per slide, with -1 for a slide without a sound, which keeps it distinct from a sound
// of length 0.
std::vector<double> SoundLengths(TZylMusicSource* music) {
  std::vector<double> lengths;
  for (int32_t i = 0; i < music->GetSlideCount(); ++i) {
    const TMusicItemInfo& sound = music->GetSlideInfo(i)->Sound;
    lengths.push_back(sound.FileName.empty() ? -1 : sound.Duration);
  }
  return lengths;
}

TEST(MusicSource, SoundsFillTheirSpan) {
  // Slide 1's comment may run until slide 4 brings the next one, 0 to 30000. Slide 4's has no
  // successor and ends with the show, 50000 - 30000 = 20000.
  TRef<TZylSource> full = SourceOf(Slides(5, "opt_fullyplaysound=1\n", {1, 4}));
  TRef<TZylMusicSource> music = New<TZylMusicSource>(full.Get());
  EXPECT_TRUE(music->MusicEnabled);
  EXPECT_FALSE(music->CutSounds);
  EXPECT_EQ(SoundLengths(music.Get()), (std::vector<double>{30000, -1, -1, 20000, -1}));
  // Slide infos count from 0 while the ini sections count from 1: index 3 is [Slide4].
  EXPECT_EQ(music->GetSlideInfo(3)->Times.StartTime, 30000);
  // A sound built from objects gets a composite name even when it holds a single file.
  EXPECT_TRUE(IsCompositeName(music->GetSlideInfo(0)->Sound.FileName));
  EXPECT_EQ(music->GetShowTime(), 50000);

  // With the option off the same two comments end with their own slides, 10000 each, although the
  // slides after them are silent.
  TRef<TZylSource> cut = SourceOf(Slides(5, "opt_fullyplaysound=0\n", {1, 4}));
  TRef<TZylMusicSource> cutMusic = New<TZylMusicSource>(cut.Get());
  EXPECT_TRUE(cutMusic->CutSounds);
  EXPECT_EQ(SoundLengths(cutMusic.Get()), (std::vector<double>{10000, -1, -1, 10000, -1}));
}

TEST(MusicSource, ShowMusicBecomesThePlayList) {
  TRef<TZylSource> source = SourceOf(
      Slides(2,
             "opt_syncmode=1\nobject Music:Music\nobject A:TMusicItem\nFileName=a.wav\nDuration=90000\nend\n"
             "object O:TMusicOptions\nIsRepeat=1\nend\nend\n",
             {}));
  TRef<TZylMusicSource> music = New<TZylMusicSource>(source.Get());
  EXPECT_TRUE(music->SyncMode);
  EXPECT_TRUE(music->MusicRepeat);
  EXPECT_TRUE(music->DisableRandom);
  EXPECT_FALSE(music->ShuffleSequences);
  ASSERT_EQ(music->Playlist->Count, 1);
  EXPECT_TRUE(music->Playlist->Repeat);
  // The list keeps the music's full 90000, though the show itself lasts only 20000.
  EXPECT_EQ(music->Playlist->Items[0].Duration, 90000);
  EXPECT_EQ(music->Playlist->Items[0].StartTime, 0);
  EXPECT_TRUE(IsCompositeName(music->Playlist->Items[0].FileName));
  // Show music stays in the play list and gives no slide a sound.
  EXPECT_EQ(SoundLengths(music.Get()), (std::vector<double>{-1, -1}));
}

TEST(MusicSource, DisabledMusicHasNoSounds) {
  TRef<TZylSource> source = SourceOf(Slides(
      2,
      "object Music:Music\nmusic_disable=1\nobject A:TMusicItem\nFileName=a.wav\nDuration=9000\nend\nend\n",
      {1, 2}));
  TRef<TZylMusicSource> music = New<TZylMusicSource>(source.Get());
  EXPECT_FALSE(music->MusicEnabled);
  // Both slides have comments, yet no slide infos are made, so this count is not the show's number
  // of slides when music is off.
  EXPECT_EQ(music->GetSlideCount(), 0);
  EXPECT_EQ(music->Playlist->Count, 0);
}

TEST(MusicSource, VideoSoundAloneMakesASlideSound) {
  // Slides has already written an empty [Slide2]; the video object comes from the second section
  // of that name.
  TRef<TZylSource> source = SourceOf(Slides(
      2, "", {},
      "[Slide2]\nobject Container:Root\nobject V:Video\nFileName=/media/v.mp4\nDuration=4000\nend\nend\n"));
  TRef<TZylMusicSource> music = New<TZylMusicSource>(source.Get());
  EXPECT_EQ(SoundLengths(music.Get()), (std::vector<double>{-1, 4000}));
  // The sound's name is composite, so it is unpacked to reach the video's file.
  TRef<TCompositeParams> params = New<TCompositeParams>();
  ASSERT_TRUE(params->SetParamStr(music->GetSlideInfo(1)->Sound.FileName));
  ASSERT_EQ(params->GetCount(), 1);
  EXPECT_EQ(params->GetItem(0)->FileName, u"/media/v.mp4");
}

TEST(MusicSource, SlideWithoutSectionHasNoSound) {
  // The capture has to exist before the source is built, so that messages printed while loading
  // are caught.
  test::TStdOutCapture capture;
  TRef<TZylSource> source = SourceOf(
      "[Main]\nopt_fullyplaysound=1\n[Times]\nopt_slidescount=3\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
      "opt_synchpos3=3000\n[Slide1]\nobject Music:Music\nobject S:TSoundComment\nFileName=a.wav\n"
      "Duration=9000\nend\nend\n[Slide2]\n");
  TRef<TZylMusicSource> music = New<TZylMusicSource>(source.Get());
  EXPECT_TRUE(capture.Contains("Slide not Found"));
  // Slide 1's 9000 is limited to 3000, the end of the show: neither the empty slide 2 nor slide 3,
  // which has no section, ends its span.
  EXPECT_EQ(SoundLengths(music.Get()), (std::vector<double>{3000, -1, -1}));

  TRef<TZylSource> empty = SourceOf("[Main]\n");
  TRef<TZylMusicSource> none = New<TZylMusicSource>(empty.Get());
  EXPECT_EQ(none->GetSlideCount(), 0);
  EXPECT_EQ(none->GetSlideInfo(0), nullptr);
}

TEST(MusicSource, OlderKeys) {
  test::TStdOutCapture capture;
  TRef<TZylSource> source = SourceOf(
      "[Main]\nopt_music_count=2\nopt_music1=a.mp3\nopt_lengthlist1=3000\nopt_music2=b.mp3\nopt_lengthlist2="
      "4000\n"
      "[Times]\nopt_slidescount=3\nopt_synchpos1=5000\nopt_synchpos2=10000\nopt_synchpos3=15000\n"
      "[Slide1]\nSound=one.wav\nSoundLength=8000\n[Slide2]\nSound=@\nSoundLength=1000\n[Slide3]\nSound=three."
      "wav\n");
  TRef<TZylMusicSource> music = New<TZylMusicSource>(source.Get());
  music->PreloadSlides(false);
  // Slide 1's 8000 is cut to its slide's 5000. The "@" of slide 2 counts as no sound despite its
  // length, and slide 3 names a file but has no SoundLength, so it gets none either.
  EXPECT_EQ(SoundLengths(music.Get()), (std::vector<double>{5000, -1, -1}));
  // Names from the older keys stay plain, unlike the composite names made from objects.
  EXPECT_EQ(music->GetSlideInfo(0)->Sound.FileName, u"one.wav");
  EXPECT_TRUE(capture.Contains("Incorrect music time"));
  music->PreloadMusic();
  ASSERT_EQ(music->Playlist->Count, 2);
  EXPECT_EQ(music->Playlist->Items[1].FileName, u"b.mp3");
  EXPECT_EQ(music->Playlist->Items[1].StartTime, 3000);
  EXPECT_EQ(music->Playlist->TotalLength, 7000);
}

TEST(PlayList, RepeatsShiftByTheListLength) {
  TRef<TPlayList> list = New<TPlayList>(true);
  // An empty list answers with an empty item for an index that would otherwise be wrapped by the
  // count.
  EXPECT_TRUE(list->GetItemRep(3).FileName.empty());
  list->Add(u"a", 3000);
  list->Add(u"b", 3000);
  // Index 5 in a list of two is item 5 % 2 = 1 in round 5 / 2 = 2, so b's own start of 3000 moves
  // on by two list lengths to 15000.
  const TMusicItemInfo item = list->GetItemRep(5);
  EXPECT_EQ(item.FileName, u"b");
  EXPECT_EQ(item.StartTime, 3000 + 2 * 6000);
  {
    test::TStdOutCapture capture;
    // A negative index is reported and still returns an empty item, so the caller goes on running.
    EXPECT_TRUE(list->GetItemRep(-1).FileName.empty());
    EXPECT_TRUE(capture.Contains("Assertion"));
  }
  // Clearing keeps the length; items added later still follow it.
  list->Clear();
  EXPECT_EQ(list->TotalLength, 6000);
  list->Add(u"c", 1000);
  EXPECT_EQ(list->GetItemRep(0).StartTime, 6000);
  // Growth: 1, 8, then doubling.
  TRef<TPlayList> grow = New<TPlayList>(false);
  // Items.size() is the allocated room, not the number of entries; Count holds that, so loops over
  // a list must stop at Count. Here the second Add grows the room to 8 and the ninth to 16.
  std::vector<size_t> capacities;
  for (int i = 0; i < 10; ++i) {
    grow->Add(u"x", 10);
    capacities.push_back(grow->Items.size());
  }
  EXPECT_EQ(capacities, (std::vector<size_t>{1, 8, 8, 8, 8, 8, 8, 8, 16, 16}));
}

TEST(PlayList, CopiesInOrderOrShuffled) {
  TRef<TPlayList> source = New<TPlayList>(false);
  // Every item has a different length, so the start times checked below come out right only if
  // they are recomputed for the shuffled order.
  for (int i = 0; i < 6; ++i) source->Add(std::u16string(1, char16_t(u'a' + i)), 1000 * (i + 1));
  TRef<TPlayList> copy = New<TPlayList>(false);
  copy->Assign(source.Get());
  ASSERT_EQ(copy->Count, 6);
  EXPECT_EQ(copy->Items[5].StartTime, source->Items[5].StartTime);

  TRef<TPlayList> shuffled = New<TPlayList>(false);
  shuffled->AssignRandom(source.Get(), 3);
  ASSERT_EQ(shuffled->Count, 18);
  // Each block of six must hold every name once: shuffling stays within a round, so no item is
  // dropped or doubled there. Round 2, for example, is items 12 to 17.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::u16string> names;
    for (int i = 0; i < 6; ++i) names.push_back(shuffled->Items[size_t(round * 6 + i)].FileName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e", u"f"}));
  }
  // Played one after the other, each with its own length.
  for (int i = 1; i < 18; ++i)
    EXPECT_EQ(shuffled->Items[size_t(i)].StartTime,
              shuffled->Items[size_t(i - 1)].StartTime + shuffled->Items[size_t(i - 1)].Duration);
  // Zero rounds still gives one full round, and the 18 earlier entries are replaced, not added to.
  shuffled->AssignRandom(source.Get(), 0);
  EXPECT_EQ(shuffled->Count, 6);
}

}  // namespace
}  // namespace orv
