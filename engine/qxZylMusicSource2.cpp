/*
 * Turns the music settings of a show's project tree into a play list and one sound record per
 * slide. Construction reads the main section's options, stores the show's tracks as a single
 * composite item, and then has PreloadSlides walk the slides, because the flags read before it
 * decide how long a sound may run. Play list entries go in through AddItemInfo, which advances
 * Count and TotalLength together. Disabled music ends construction early and leaves both the play
 * list and the slide records empty.
 */
#include "engine/qxZylMusicSource2.h"

#include <algorithm>
#include <cmath>

#include "engine/MusicConverterUnit.h"
#include "engine/MusicConverterUtils.h"
#include "show/loading/qxZylSlideRandom.h"
#include "show/loading/qxZylUtils.h"

namespace orv {

bool ENABLERANDOMMUSIC = false;

// ---------------------------------------------------------------------------------------------
// Play lists

void TPlayList::Dispose() {
  Items.clear();
  Count = 0;
  TRefObject::Dispose();
}

void TPlayList::Clear() {
  // Items keeps its slots for reuse, so Count, not Items.size(), tells how many entries are valid.
  Count = 0;
}

int32_t TPlayList::AddItemInfo(const TMusicItemInfo& info) {
  // Storage is full when Count reaches the vector's size, which then grows from 0 to 1, 8, 16, 32
  // and so on.
  if (size_t(Count) == Items.size())
    Items.resize(Items.empty() ? 1 : Items.size() == 1 ? 8 : Items.size() * 2);
  Items[size_t(Count)] = info;
  // An item may lie inside the time already covered: with a total of 5000 ms, one at 1000 lasting
  // 2000 leaves 5000.
  TotalLength = std::max(TotalLength, info.StartTime + info.Duration);
  return Count++;
}

int32_t TPlayList::Add(const std::u16string& fileName, double duration) {
  return AddItemInfo(TMusicItemInfo{fileName, TotalLength, 0, duration});
}

void TPlayList::Assign(TPlayList* other) {
  Clear();
  if (!other) return;
  // Items keep their start times here, whereas AssignRandom lays them out anew. The list must not
  // be its own source, because Clear has already set Count to 0.
  for (int32_t i = 0; i < other->Count; ++i) AddItemInfo(other->Items[size_t(i)]);
}

void TPlayList::AssignRandom(TPlayList* other, int32_t rounds) {
  Clear();
  if (!other || other->Count == 0) return;
  rounds = std::max(rounds, 1);
  std::vector<TPair> order(size_t(other->Count));
  for (int32_t i = 0; i < other->Count; ++i) order[size_t(i)].Index = i;
  for (int32_t r = 0; r < rounds; ++r) {
    RandomizePairsList(order.data(), int32_t(order.size()));
    for (const TPair& pair : order) {
      const TMusicItemInfo& item = other->Items[size_t(pair.Index)];
      // The new order makes the old start times useless, so Add places each item at the current
      // end; its Offset is dropped.
      Add(item.FileName, item.Duration);
    }
  }
}

TMusicItemInfo TPlayList::GetItemRep(int32_t n) const {
  ORV_ASSERT(n >= 0, "Negative play list index");
  if (n < 0 || Count == 0) return TMusicItemInfo{};
  TMusicItemInfo item = Items[size_t(n % Count)];
  // With 3 items and a length of 9000 ms, n = 7 gives item 1 moved by 2 * 9000 = 18000 ms.
  item.StartTime += double(n / Count) * TotalLength;
  return item;
}

// ---------------------------------------------------------------------------------------------
// The music source

namespace {

bool HasSoundComment(TIniList* section) {
  TIniObject* music = FindMusicObject(section);
  for (TIniObject* child : ChildObjects(music))
    if (IsObjectType(child, u"TSoundComment") && !GetValue(FindIdent(child, u"FileName")).empty())
      return true;
  return false;
}

}  // namespace

TZylMusicSource::TZylMusicSource(TZylSource* source) : Source(source), Playlist(New<TPlayList>(false)) {
  ORV_ASSERT(source, "No ZylSource for ZylMusicSource");
  if (!source) {
    MusicEnabled = false;
    return;
  }
  ProjectIni = source->Ini.Get();
  TIniSection* main = ProjectIni ? ProjectIni->FindSection(u"Main") : nullptr;
  TIniObject* music = FindMusicObject(main);
  if (music && ToBool(FindIdent(music, u"music_disable"), false)) {
    MusicEnabled = false;
    return;
  }
  MusicEnabled = true;
  ShuffleSequences = false;
  DisableRandom = ENABLERANDOMMUSIC ? ToBool(FindIdent(main, u"opt_disablemusicrandom"), false) : true;

  TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(ProjectIni, main);
  reader->SetOptions(music, nullptr, DisableRandom, nullptr);
  if (reader->TrackLength > 0)
    Playlist->AddItemInfo(TMusicItemInfo{reader->TrackText, 0, 0, double(reader->TrackLength)});
  MusicRepeat = reader->IsRepeat;
  Playlist->Repeat = MusicRepeat;
  SyncMode = ToBool(FindIdent(main, u"opt_syncmode"), false);
  CutSounds = !ToBool(FindIdent(main, u"opt_fullyplaysound"), false);
  PreloadSlides(true);
}

void TZylMusicSource::Dispose() {
  Playlist = nullptr;
  SlideInfos.clear();
  Source = nullptr;
  TRefObject::Dispose();
}

TSlideMusicInfo* TZylMusicSource::GetSlideInfo(int32_t i) const {
  return i >= 0 && i < GetSlideCount() ? SlideInfos[size_t(i)].Get() : nullptr;
}

double TZylMusicSource::GetShowTime() const {
  return Source ? Source->ShowLength : 0;
}

void TZylMusicSource::PreloadMusic() {
  TIniSection* main = ProjectIni ? ProjectIni->FindSection(u"Main") : nullptr;
  // Keys are numbered from 1, and a missing count adds nothing. The constructor does not call
  // this; a second call would append the tracks again.
  const int32_t count = ToInt(FindIdent(main, u"opt_music_count"), 0);
  for (int32_t i = 1; i <= count; ++i)
    Playlist->Add(GetValue(FindIdentNum(main, u"opt_music", i)),
                  ToInt(FindIdentNum(main, u"opt_lengthlist", i), 0));
}

void TZylMusicSource::PreloadSlides(bool useOptions) {
  SlideInfos.clear();
  if (!Source || !ProjectIni) return;
  const int32_t count = int32_t(Source->Slides.size());
  std::vector<TIniSection*> sections(size_t(count), nullptr);
  for (int32_t k = 0; k < count; ++k) {
    sections[size_t(k)] = GetSlideSection(ProjectIni, k);
    ORV_ASSERT(sections[size_t(k)], "Slide not Found");
  }
  // The span a sound may fill without cutting: to the end of the slide before the next slide that
  // has a comment of its own, or to the end of the show. Found for every slide in one pass from the
  // end.
  std::vector<double> fullEnd(size_t(count), 0);
  if (useOptions && !CutSounds && count > 0) {
    double end = Source->Slides[size_t(count - 1)].Times.EndTime;
    for (int32_t k = count - 1; k >= 0; --k) {
      fullEnd[size_t(k)] = end;
      // The slide's own limit is stored before end moves back, so a comment limits the slides
      // before it, not itself. With slides ending at 1000, 2000 and 3000 and a comment on the
      // second, the limits are 1000, 3000 and 3000.
      if (k > 0 && HasSoundComment(sections[size_t(k)])) end = Source->Slides[size_t(k - 1)].Times.EndTime;
    }
  }

  TRef<TMusicOptionsReader> reader;
  if (useOptions) reader = New<TMusicOptionsReader>(nullptr, nullptr);
  for (int32_t n = 1; n <= count; ++n) {
    TRef<TSlideMusicInfo> info = New<TSlideMusicInfo>();
    info->Times = Source->Slides[size_t(n - 1)].Times;
    // Added before the early exits below, so entry i stays slide i even when that slide has no
    // sound.
    SlideInfos.push_back(info);
    TIniSection* section = sections[size_t(n - 1)];
    // A slide without a section has no sound.
    if (!section) continue;
    const TSlideTimes& times = info->Times;
    if (useOptions) {
      TIniObject* music = FindMusicObject(section);
      TExtraMusicItems extra;
      Slide2ExtraMusic(extra, ProjectIni, Source->EffectManager.Get(), section, 0, n);
      if (!music && extra.empty()) continue;
      const double span =
          CutSounds ? times.EndTime - times.StartTime : fullEnd[size_t(n - 1)] - times.StartTime;
      // Clamped before the cast, since converting a double outside the int32_t range is undefined;
      // a negative span becomes 0.
      reader->MaxLength = int32_t(std::clamp(std::nearbyint(span), 0.0, 2147483647.0));
      reader->SetOptions(music, &extra, false, nullptr);
      ORV_ASSERT(reader->CommentLength >= 0, "Incorrect music time");
      if (reader->CommentLength > 0)
        info->Sound = TMusicItemInfo{reader->CommentText, 0, 0, double(reader->CommentLength)};
    } else {
      const std::u16string sound = GetValue(FindIdent(section, u"Sound"));
      if (sound.empty() || sound == u"@") continue;
      // A missing length becomes -1, which leaves the slide silent; a length of 0 is accepted.
      double length = ToInt(FindIdent(section, u"SoundLength"), -1);
      ORV_ASSERT(length >= 0, "Incorrect music time");
      if (length < 0) continue;
      // A sound of 8000 ms on a 5000 ms slide is cut to 5000; without CutSounds the older keys get
      // no limit.
      if (CutSounds) length = std::min(length, times.EndTime - times.StartTime);
      info->Sound = TMusicItemInfo{sound, 0, 0, length};
    }
  }
}

}  // namespace orv
