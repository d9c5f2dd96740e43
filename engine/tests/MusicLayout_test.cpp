// The music options reader: music objects of a project tree laid out as composite tracks (crossfades,
// pauses, items tied to slides, parallel tracks, shuffles), the slide sound of a comment and of
// extra items, and the editing side's converter, comparison and volume curves.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/MusicConverterUnit.h"
#include "show/loading/qxZylTypes2.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/TestStrings.h"

namespace orv {
namespace {

using test::LoadIniText;

// Checks how project text turns into composite track text by reading that text back and comparing
// start times, lengths and volume curves. A test builds a small INI tree, usually through Show,
// hands its Music object to a TMusicOptionsReader, and gives the resulting TrackText or
// CommentText to Parse, which returns plain items to look up by file name. The reader takes slide
// times when it is constructed and lays out the music on SetOptions, so fields such as MaxLength
// have to be set between the two. The conversion tests skip the reader and look at the tree that
// ConvertOldMusicToCompositeMusic has changed.
struct TPoint2 {
  int32_t Time;
  int32_t Volume;
  bool operator==(const TPoint2&) const = default;
};

// What a composite text says, item by item.
struct TLaidItem {
  std::u16string FileName;
  // Start on the common time line in milliseconds, whereas BeginTime is the offset inside the
  // sound file at which playing starts.
  int32_t TimeLine = 0;
  int32_t BeginTime = 0;
  int32_t Duration = 0;
  bool Reverse = false;
  // Point times count from the start of the item, not of the track, and a volume of 1000 is full
  // level.
  std::vector<std::vector<TPoint2>> Envelopes;
};

// Copies every value out of the parsed parameters, so the result stays usable after params is
// released on return. The parser's success flag is not looked at here: a text without items simply
// gives an empty vector, which the ERROR case of the slide sound relies on.
std::vector<TLaidItem> Parse(const std::u16string& text, int32_t* duration = nullptr) {
  TRef<TCompositeParams> params = New<TCompositeParams>();
  params->SetParamStr(text);
  if (duration) *duration = params->Duration;
  std::vector<TLaidItem> items;
  for (int32_t i = 0; i < params->GetCount(); ++i) {
    TCompositeItem* c = params->GetItem(i);
    // The braces fill the fields by position, so a field added to or moved within TLaidItem must
    // be matched here. The envelopes start empty and are filled by the loop below.
    TLaidItem item{c->FileName, c->TimeLine, c->BeginTime, c->Duration, c->Reverse, {}};
    for (int32_t e = 0; e < c->Envelopes->GetCount(); ++e) {
      std::vector<TPoint2> points;
      TVolumeParams* envelope = c->Envelopes->GetItem(e);
      for (int32_t p = 0; p < envelope->GetCount(); ++p)
        points.push_back({envelope->GetPoint(p)->Time, envelope->GetPoint(p)->Volume});
      item.Envelopes.push_back(points);
    }
    items.push_back(item);
  }
  return items;
}

// Returns the first match as a pointer into the caller's vector, so the vector must outlive it and
// stay unchanged. Null means the file was not laid out, which the muted track test uses as its
// proof.
const TLaidItem* ItemOf(const std::vector<TLaidItem>& items, std::u16string_view file) {
  for (const TLaidItem& item : items)
    if (item.FileName == file) return &item;
  return nullptr;
}

// Matches one whole curve exactly, including the number and order of its points. Further envelopes
// on the same item do not make it fail.
bool HasEnvelope(const TLaidItem& item, const std::vector<TPoint2>& points) {
  return std::find(item.Envelopes.begin(), item.Envelopes.end(), points) != item.Envelopes.end();
}

// The closing end belongs to the Music object, so the text passed in must close its own objects
// and finish with a line break.
TRef<TIniFile> Show(const std::string& music) {
  return LoadIniText("[Main]\nobject Music:Music\n" + music + "end\n");
}

// The result points into the tree, so the caller has to hold the TRef of the file for as long as
// it uses the object.
TIniList* MusicOf(TIniFile* ini) {
  return FindObject(ini->FindSection(u"Main"), u"Music");
}

TEST(MusicLayout, CrossfadeOverlapsThePreviousItem) {
  TRef<TIniFile> ini = Show(
      "object T:TMusicTrack\n"
      "object A:TMusicItem\nFileName=a.wav\nDuration=10000\nend\n"
      "object B:TMusicItem\nFileName=b.wav\nDuration=10000\nCrossMode=0\nCross=2000\nend\n"
      "end\n");
  TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(nullptr, nullptr);
  reader->SetOptions(MusicOf(ini.Get()), nullptr, true, nullptr);
  // Two items of 10000 that share 2000 give 10000 + 10000 - 2000 = 18000.
  EXPECT_EQ(reader->TrackLength, 18000);
  int32_t duration = 0;
  const std::vector<TLaidItem> items = Parse(reader->TrackText, &duration);
  EXPECT_EQ(duration, 18000);
  ASSERT_EQ(items.size(), 2u);
  const TLaidItem* a = ItemOf(items, u"a.wav");
  const TLaidItem* b = ItemOf(items, u"b.wav");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->TimeLine, 0);
  EXPECT_EQ(a->Duration, 10000);
  // The earlier item fades out over the overlap: it starts at 10000 - 2000 = 8000 of its own time
  // and reaches silence at its end. The later item mirrors this from 0 to 2000, although neither
  // asks for a fade itself.
  EXPECT_TRUE(HasEnvelope(*a, {{8000, 1000}, {10000, 0}}));
  EXPECT_EQ(b->TimeLine, 8000);
  EXPECT_TRUE(HasEnvelope(*b, {{0, 0}, {2000, 1000}}));
  EXPECT_EQ(reader->Files, (std::vector<std::u16string>{u"a.wav", u"b.wav"}));
}

TEST(MusicLayout, PauseLeavesAGap) {
  struct TCase {
    const char* Second;
    int32_t Start;
    int32_t Length;
  };
  // The first item ends at 10000, so a pause of 2000 puts the second at 12000 and the end at
  // 22000. In the last row the mode is neither 0 nor 1, and then both Cross and Pause are ignored
  // and the items simply touch.
  const TCase cases[] = {
      {"CrossMode=1\nPause=2000\n", 12000, 22000},
      {"CrossMode=1\nPause=-500\n", 10000, 20000},   // negative pause counts as 0
      {"CrossMode=0\nCross=-2000\n", 10000, 20000},  // negative cross counts as 0
      {"CrossMode=5\nCross=2000\nPause=2000\n", 10000, 20000},
  };
  for (const TCase& c : cases) {
    TRef<TIniFile> ini = Show(std::string("object T:TMusicTrack\n"
                                          "object A:TMusicItem\nFileName=a.wav\nDuration=10000\nend\n"
                                          "object B:TMusicItem\nFileName=b.wav\nDuration=10000\n") +
                              c.Second + "end\nend\n");
    TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(nullptr, nullptr);
    reader->SetOptions(MusicOf(ini.Get()), nullptr, true, nullptr);
    const std::vector<TLaidItem> items = Parse(reader->TrackText);
    ASSERT_EQ(items.size(), 2u) << c.Second;
    EXPECT_EQ(ItemOf(items, u"b.wav")->TimeLine, c.Start) << c.Second;
    // Without an overlap no crossfade curve may be written, and an item at full volume needs no
    // other.
    EXPECT_TRUE(ItemOf(items, u"a.wav")->Envelopes.empty()) << c.Second;
    EXPECT_EQ(reader->TrackLength, c.Length) << c.Second;
  }
}

TEST(MusicLayout, LinkedItemStartsWithItsSlideAndCutsTheItemsBefore) {
  TRef<TIniFile> ini = LoadIniText(
      "[Main]\nobject Music:Music\nobject T:TMusicTrack\n"
      "object A:TMusicItem\nFileName=a.wav\nDuration=20000\nend\n"
      "object B:TMusicItem\nFileName=b.wav\nDuration=20000\nend\n"
      "object C:TMusicItem\nFileName=c.wav\nDuration=10000\nGUID={C-1}\nend\n"
      "object D:TMusicItem\nFileName=d.wav\nDuration=5000\nGUID={UNKNOWN}\nend\n"
      "end\nend\n"
      "[Times]\nopt_slidescount=3\nopt_synchpos1=10000\nopt_synchpos2=30000\nopt_synchpos3=50000\n"
      "[Slide1]\n[Slide2]\n[Slide3]\nLinkedAudio={C-1}\n");
  TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(ini.Get(), nullptr);
  EXPECT_EQ(reader->SlideCount, 3);
  // Each opt_synchpos value ends its slide, so the starts are 0 followed by the values of all
  // slides but the last. The 50000 of the third slide is an end only and does not appear.
  EXPECT_EQ(reader->SyncTimes, (std::vector<int32_t>{0, 10000, 30000}));
  reader->SetOptions(MusicOf(ini.Get()), nullptr, true, nullptr);
  const std::vector<TLaidItem> items = Parse(reader->TrackText);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(ItemOf(items, u"a.wav")->TimeLine, 0);
  // This item ends at 20000, before the linked start of 30000, and therefore keeps its full
  // length. The next would run from 20000 to 40000 and loses its second half.
  EXPECT_EQ(ItemOf(items, u"a.wav")->Duration, 20000);
  EXPECT_EQ(ItemOf(items, u"b.wav")->TimeLine, 20000);
  EXPECT_EQ(ItemOf(items, u"b.wav")->Duration, 10000);  // cut where the linked item begins
  EXPECT_EQ(ItemOf(items, u"c.wav")->TimeLine, 30000);
  // An unknown slide GUID leaves the item unlinked: it follows.
  EXPECT_EQ(ItemOf(items, u"d.wav")->TimeLine, 40000);
  // The total follows the cut layout, 40000 + 5000, and not the 55000 that the four durations add
  // up to.
  EXPECT_EQ(reader->TrackLength, 45000);
}

TEST(MusicLayout, TracksPlayTogether) {
  TRef<TIniFile> ini = Show(
      "object T1:TMusicTrack\nobject A:TMusicItem\nFileName=a.wav\nDuration=50000\nend\nend\n"
      "object Muted:TMusicTrack\nIsMute=1\nobject M:TMusicItem\nFileName=m.wav\nDuration=90000\nend\nend\n"
      "object T2:TMusicTrack\nobject B:TMusicItem\nFileName=b.wav\nDuration=30000\nend\n"
      "object C:TMusicItem\nFileName=c.wav\nDuration=40000\nend\nend\n"
      "object O:TMusicOptions\nIsRepeat=1\nend\n");
  TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(nullptr, nullptr);
  reader->SetOptions(MusicOf(ini.Get()), nullptr, true, nullptr);
  // The length is that of the longest audible track: 30000 + 40000 = 70000 beats 50000, and the
  // muted 90000 does not count.
  EXPECT_EQ(reader->TrackLength, 70000);
  EXPECT_TRUE(reader->IsRepeat);
  const std::vector<TLaidItem> items = Parse(reader->TrackText);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(ItemOf(items, u"a.wav")->TimeLine, 0);
  EXPECT_EQ(ItemOf(items, u"b.wav")->TimeLine, 0);
  // Items queue only behind items of their own track, so this one waits for b.wav and not for
  // a.wav.
  EXPECT_EQ(ItemOf(items, u"c.wav")->TimeLine, 30000);
  EXPECT_EQ(ItemOf(items, u"m.wav"), nullptr);
}

TEST(MusicLayout, FadesVolumeAndSilentItems) {
  TRef<TIniFile> ini = Show(
      "object T:TMusicTrack\n"
      "object A:TMusicItem\nFileName=a.wav\nDuration=6000\nFadeIn=1000\nFadeOut=2000\nVolume=50\nend\n"
      "object B:TMusicItem\nFileName=b.wav\nDuration=4000\nVolume=80\nStartTime=700\nend\n"
      "object C:TMusicItem\nFileName=c.wav\nDuration=3000\nVolume=0\nend\n"
      "object D:TMusicItem\nFileName=d.wav\nDuration=1000\nend\n"
      "end\n");
  TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(nullptr, nullptr);
  reader->SetOptions(MusicOf(ini.Get()), nullptr, true, nullptr);
  const std::vector<TLaidItem> items = Parse(reader->TrackText);
  ASSERT_EQ(items.size(), 3u);  // the silent item is left out, its time still passes
  // Volume 50 becomes a level of 500, which both fades use as their peak. The fade out starts at
  // 6000 - 2000 = 4000.
  EXPECT_TRUE(HasEnvelope(*ItemOf(items, u"a.wav"), {{0, 0}, {1000, 500}, {4000, 500}, {6000, 0}}));
  // A constant volume other than full is written as a flat curve with a point at each end of the
  // item.
  EXPECT_TRUE(HasEnvelope(*ItemOf(items, u"b.wav"), {{0, 800}, {4000, 800}}));
  EXPECT_EQ(ItemOf(items, u"b.wav")->BeginTime, 700);
  // The silent item still takes its 3000: 6000 + 4000 + 3000 = 13000. StartTime only moves the
  // reading position in b.wav and does not shorten its 4000.
  EXPECT_EQ(ItemOf(items, u"d.wav")->TimeLine, 13000);
  EXPECT_EQ(reader->TrackLength, 14000);
  // Files also names the silent item, so it can hold more entries than the track text.
  EXPECT_EQ(reader->Files.size(), 4u);
}

TEST(SlideSound, CommentAfterItsPause) {
  struct TCase {
    const char* FileName;
    int32_t MaxLength;
    int32_t ItemDuration;  // 0: no item
    int32_t Length;
  };
  // The length is the pause plus the sound, 1000 + 8000 = 9000, and the item's Duration is
  // expected to carry that whole length although the item starts at 1000. A MaxLength of 5000 caps
  // both values, while 0 sets no cap. The file name ERROR yields no item but keeps the length.
  const TCase cases[] = {
      {"talk.wav", 0, 9000, 9000},
      {"talk.wav", 5000, 5000, 5000},
      {"ERROR", 0, 0, 9000},
  };
  for (const TCase& c : cases) {
    TRef<TIniFile> ini = Show(std::string("object S:TSoundComment\nFileName=") + c.FileName +
                              "\nDuration=8000\nPause=1000\nStartTime=300\nend\n");
    TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(nullptr, nullptr);
    // Has to be set before SetOptions, which does the laying out that the cap applies to.
    reader->MaxLength = c.MaxLength;
    reader->SetOptions(MusicOf(ini.Get()), nullptr, false, nullptr);
    EXPECT_EQ(reader->CommentLength, c.Length) << c.FileName << " " << c.MaxLength;
    const std::vector<TLaidItem> items = Parse(reader->CommentText);
    if (c.ItemDuration == 0) {
      EXPECT_TRUE(items.empty());
      continue;
    }
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].TimeLine, 1000);
    EXPECT_EQ(items[0].BeginTime, 300);
    EXPECT_EQ(items[0].Duration, c.ItemDuration);
    EXPECT_TRUE(items[0].Envelopes.empty());
  }
}

TEST(SlideSound, ExtraItemsJoinTheComment) {
  TRef<TIniFile> ini = Show(
      "object S:TSoundComment\nFileName=talk.wav\nDuration=3000\nend\n"
      "object T:TMusicTrack\nobject A:TMusicItem\nFileName=a.wav\nDuration=1000\nend\nend\n");
  // Each entry gives file, start on the time line, offset in the file, duration, volume and
  // reverse. The clip ends at 2000 + 7000 = 9000, past the 3000 of the comment, and so decides the
  // length of the slide sound.
  TExtraMusicItems extra{{u"clip.mp4", 2000, 500, 7000, 0.5f, true}, {u"b.wav", 0, 0, 1000, 1.0f, false}};
  TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(nullptr, nullptr);
  reader->SetOptions(MusicOf(ini.Get()), &extra, false, nullptr);
  // The comment of the music object is kept although its track comes after it.
  EXPECT_EQ(reader->CommentLength, 9000);
  const std::vector<TLaidItem> items = Parse(reader->CommentText);
  ASSERT_EQ(items.size(), 3u);
  const TLaidItem* clip = ItemOf(items, u"clip.mp4");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->TimeLine, 2000);
  EXPECT_EQ(clip->BeginTime, 500);
  EXPECT_EQ(clip->Duration, 7000);
  EXPECT_TRUE(clip->Reverse);
  // A volume of 0.5 turns into a flat curve at 500, while the 1.0 of b.wav writes no envelope at
  // all.
  EXPECT_TRUE(HasEnvelope(*clip, {{0, 500}, {7000, 500}}));
  EXPECT_TRUE(ItemOf(items, u"b.wav")->Envelopes.empty());

  // Without a music object only the extra items make the slide sound.
  reader->SetOptions(nullptr, &extra, false, nullptr);
  EXPECT_EQ(reader->CommentLength, 9000);
  EXPECT_EQ(Parse(reader->CommentText).size(), 2u);
  EXPECT_EQ(reader->TrackLength, 0);
}

TEST(MusicLayout, ShuffleRepeatsWithinOneReader) {
  std::string music = "object T:TMusicTrack\nIsRandom=1\n";
  for (int i = 0; i < 12; ++i)
    music += "object I" + std::to_string(i) + ":TMusicItem\nFileName=" + std::to_string(i) +
             ".wav\nDuration=1000\nend\n";
  music += "end\n";
  TRef<TIniFile> ini = Show(music);
  TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(nullptr, nullptr);
  // With false as the third argument the IsRandom flag takes effect; the last call of this test
  // passes true and gets the order of the project.
  reader->SetOptions(MusicOf(ini.Get()), nullptr, false, nullptr);
  EXPECT_TRUE(reader->IsRandom);
  // A copy is needed because the next SetOptions fills Files anew.
  const std::vector<std::u16string> first = reader->Files;
  std::vector<std::u16string> inOrder;
  for (int i = 0; i < 12; ++i) inOrder.push_back(test::Wide(std::to_string(i) + ".wav"));
  EXPECT_NE(first, inOrder);  // 1 in 12! to fail by chance
  // Shuffling may only reorder: no item may be lost or appear twice.
  EXPECT_TRUE(std::is_permutation(first.begin(), first.end(), inOrder.begin()));
  reader->SetOptions(MusicOf(ini.Get()), nullptr, false, nullptr);
  // A second layout by the same reader must repeat the shuffled order, so that options set again
  // do not reorder the music.
  EXPECT_EQ(reader->Files, first);
  reader->SetOptions(MusicOf(ini.Get()), nullptr, true, nullptr);
  EXPECT_EQ(reader->Files, inOrder);
  EXPECT_EQ(reader->TrackLength, 12000);
}

TEST(MusicLayout, ReaderLeavesTheProjectAlone) {
  TRef<TIniFile> ini = LoadIniText("[Main]\n");
  TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(ini.Get(), nullptr);
  // Reading slide times must not create the missing section as a side effect.
  EXPECT_EQ(ini->FindSection(u"Times"), nullptr);
  EXPECT_EQ(reader->SlideCount, 0);
  // Even without slides the list holds the start at 0, so it is never empty.
  EXPECT_EQ(reader->SyncTimes, (std::vector<int32_t>{0}));
}

// The slide starts follow the show's capped slide count: a damaged count gives no more starts than
// the show can have slides, and an item linked from a section beyond the last slide is not tied to
// a slide.
TEST(MusicLayout, DamagedSlideCountsAreTakenIntoTheCap) {
  struct TCase {
    int64_t Count;
    int32_t Slides;
    int32_t InsideStart;  // of the item linked from [Slide3]
  };
  // A negative count gives no slides, so the link from the third section is ignored and its item
  // starts at 0. With three or more slides that item starts at the end of the second slide, 8000.
  // The sum is made in 64 bits so that going one past the cap cannot overflow.
  const TCase cases[] = {{-5, 0, 0}, {3, 3, 8000}, {int64_t(MaxSlidesCount) + 1, MaxSlidesCount, 8000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Count);
    TRef<TIniFile> ini = LoadIniText(
        "[Main]\nobject Music:Music\n"
        "object T1:TMusicTrack\nobject L:TMusicItem\nFileName=l.wav\nDuration=1000\nGUID={L-1}\nend\nend\n"
        "object T2:TMusicTrack\nobject M:TMusicItem\nFileName=m.wav\nDuration=1000\nGUID={M-1}\nend\nend\n"
        "end\n[Times]\nopt_slidescount=" +
        std::to_string(c.Count) +
        "\nopt_synchpos1=4000\nopt_synchpos2=8000\nopt_synchpos100000=9000\n"
        "[Slide3]\nLinkedAudio={L-1}\n[Slide100001]\nLinkedAudio={M-1}\n");
    TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(ini.Get(), nullptr);
    EXPECT_EQ(reader->SlideCount, c.Slides);
    // The start at 0 stays even with no slides, hence at least one entry.
    EXPECT_EQ(reader->SyncTimes.size(), size_t(std::max(c.Slides, 1)));
    reader->SetOptions(MusicOf(ini.Get()), nullptr, true, nullptr);
    const std::vector<TLaidItem> items = Parse(reader->TrackText);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(ItemOf(items, u"l.wav")->TimeLine, c.InsideStart);
    // Without the cap, the link from section 100001 would give this item the start 9000 set by
    // opt_synchpos100000. The two items sit in separate tracks so that neither can push the other
    // back.
    EXPECT_EQ(ItemOf(items, u"m.wav")->TimeLine, 0);
  }
}

// Rises in a straight line from 0 and stays at 1 once time reaches param. Dividing by a double
// keeps the fraction that integer division would drop.
double Ramp(int32_t time, double param) {
  return std::min(1.0, time / param);
}

// Gives the free function an object to be called on, since the volume callback is bound to a
// member function and an instance.
struct TRampHolder {
  double Call(int32_t time, double param) { return Ramp(time, param); }
};

TEST(MusicLayout, VolumeCurvesWriteTheMainEnvelope) {
  // Declared before the options that hold its address, so it is destroyed after them.
  TRampHolder holder;
  TRef<TMusicVolumeOptions> options = New<TMusicVolumeOptions>();
  options->AddInterval(TMusicVolumeFunc::Of<&TRampHolder::Call>(&holder), 1000, 1250, 1000, 500);
  ASSERT_EQ(options->GetCount(), 1);
  EXPECT_EQ(options->GetItem(0)->FromTime, 0);
  // The interval is stored shifted by 1000: the given 1000 to 1250 becomes 0 to 250.
  EXPECT_EQ(options->GetItem(0)->ToTime, 250);
  TRef<TIniFile> ini = Show("object A:TMusicItem\nFileName=a.wav\nDuration=1000\nend\n");
  TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(nullptr, nullptr);
  reader->SetOptions(MusicOf(ini.Get()), nullptr, true, options.Get());
  TRef<TCompositeParams> params = New<TCompositeParams>();
  ASSERT_TRUE(params->SetParamStr(reader->TrackText));
  ASSERT_NE(params->GetMainEnvelopes(), nullptr);
  ASSERT_EQ(params->GetMainEnvelopes()->GetCount(), 1);
  TVolumeParams* main = params->GetMainEnvelopes()->GetItem(0);
  std::vector<TPoint2> points;
  for (int32_t p = 0; p < main->GetCount(); ++p)
    points.push_back({main->GetPoint(p)->Time, main->GetPoint(p)->Volume});
  // The curve is sampled every 100 ms from the start of the interval, and its end gets a point of
  // its own although 250 is no multiple of 100. The level rises by 2 per millisecond, so 100 gives
  // 200 and 250 gives 500.
  EXPECT_EQ(points, (std::vector<TPoint2>{{0, 0}, {100, 200}, {200, 400}, {250, 500}}));
  options->Clear();
  EXPECT_EQ(options->GetCount(), 0);
}

TEST(MusicLayout, EqualMusicObjects) {
  TRef<TIniFile> a = Show("object A:TMusicItem\nFileName=a.wav\nDuration=1000\nend\n");
  // Differs from the first only in the object's name and in a Volume that spells out the default,
  // and neither may count as a difference.
  TRef<TIniFile> b = Show("object X:TMusicItem\nFileName=a.wav\nDuration=1000\nVolume=100\nend\n");
  TRef<TIniFile> c = Show("object A:TMusicItem\nFileName=a.wav\nDuration=1001\nend\n");
  EXPECT_TRUE(IsEqualMusicOptions(MusicOf(a.Get()), MusicOf(b.Get())));
  // One millisecond of duration is enough to make the objects unequal.
  EXPECT_FALSE(IsEqualMusicOptions(MusicOf(a.Get()), MusicOf(c.Get())));
}

TEST(OldMusicConversion, KeysBecomeMusicObjects) {
  TRef<TIniFile> ini = LoadIniText(
      "[Main]\nopt_music_count=3\nopt_rndmusic=1\nopt_repeatmusic=1\n"
      "opt_music1=/nowhere/one.mp3\nopt_lengthlist1=5000\nopt_music2=tune.MID\nopt_lengthlist2=100\n"
      "opt_music3=/nowhere/three.wav\nopt_lengthlist3=0\n"
      "[Times]\nopt_slidescount=3\n"
      "[Slide1]\nSound=/nowhere/talk.wav\nSoundLength1=4000\n"
      "[Slide2]\nSound=Error\n"
      "[Slide3]\nMusicCount=1\nSubMusic1=/nowhere/sub.wav\nSubMusicLength1=2500\nSound=@\n");
  ConvertOldMusicToCompositeMusic(ini.Get(), u"/old", u"/new");
  TIniList* music = MusicOf(ini.Get());
  ASSERT_NE(music, nullptr);
  TIniList* track = FindObject(music, u"Track1");
  ASSERT_NE(track, nullptr);
  EXPECT_TRUE(ToBool(FindIdent(track, u"IsRandom"), false));
  // The fallback of -1 tells a missing key from a stored 0. The file does not exist, so the 5000
  // can only come from the old length key.
  EXPECT_EQ(ToInt(FindIdent(FindObject(track, u"Item1"), u"Duration"), -1), 5000);
  EXPECT_EQ(FindObject(track, u"Item2"), nullptr);  // not a music file
  // A length below 1 is the file's own; a missing file has none.
  EXPECT_EQ(ToInt(FindIdent(FindObject(track, u"Item3"), u"Duration"), -1), 0);
  EXPECT_TRUE(ToBool(FindIdent(FindObject(music, u"MusicOptions"), u"IsRepeat"), false));

  TIniList* slide1 = FindObject(ini->FindSection(u"Slide1"), u"Music");
  ASSERT_NE(slide1, nullptr);
  TIniList* comment = FindObject(slide1, u"SoundComment");
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(GetValue(FindIdent(comment, u"FileName")), u"/nowhere/talk.wav");
  EXPECT_EQ(ToInt(FindIdent(comment, u"Duration"), -1), 4000);
  // The sound name Error stands for no sound, and with nothing else to convert the slide gets no
  // Music object.
  EXPECT_EQ(FindObject(ini->FindSection(u"Slide2"), u"Music"), nullptr);
  TIniList* slide3 = FindObject(ini->FindSection(u"Slide3"), u"Music");
  ASSERT_NE(slide3, nullptr);
  EXPECT_EQ(ToInt(FindIdent(FindObject(FindObject(slide3, u"Track1"), u"Item1"), u"Duration"), -1), 2500);
  // The name @ gives no comment either, yet the slide's own music list still produced a track.
  EXPECT_EQ(FindObject(slide3, u"SoundComment"), nullptr);

  // Converted once, the project keeps its music objects on a second run.
  ConvertOldMusicToCompositeMusic(ini.Get(), u"/old", u"/new");
  int32_t musicObjects = 0;
  // Counts child objects of every name, so a duplicate added by the second run would show even
  // under another name.
  for (TIniObject* child = ini->FindSection(u"Main")->FindFirstObject(); child;
       child = ini->FindSection(u"Main")->FindNextObject(child))
    ++musicObjects;
  EXPECT_EQ(musicObjects, 1);
}

// The slides converted are the show's: a damaged count is taken into the cap, and a section beyond
// the last slide is left as it is.
TEST(OldMusicConversion, DamagedSlideCountsAreTakenIntoTheCap) {
  TRef<TIniFile> ini =
      LoadIniText("[Main]\n[Times]\nopt_slidescount=" + std::to_string(int64_t(MaxSlidesCount) + 1) +
                  "\n[Slide100000]\nSound=/nowhere/last.wav\nSoundLength100000=3000\n"
                  "[Slide100001]\nSound=/nowhere/beyond.wav\nSoundLength100001=3000\n");
  ConvertOldMusicToCompositeMusic(ini.Get(), u"/old", u"/new");
  // The count is one past the cap, so the last allowed slide must still be converted while the one
  // after it must not. Together the two checks catch a limit that is off by one in either
  // direction.
  EXPECT_NE(FindObject(ini->FindSection(u"Slide100000"), u"Music"), nullptr);
  EXPECT_EQ(FindObject(ini->FindSection(u"Slide100001"), u"Music"), nullptr);
}

}  // namespace
}  // namespace orv
