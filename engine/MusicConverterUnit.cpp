/*
 * Turns the music objects of a show's settings tree into composite parameter strings, and builds
 * such objects from older flat music keys. The reader's constructor takes the slide times and
 * audio links once; SetOptions may then run repeatedly, collecting entries with LoadFromInt2,
 * shuffling tracks and passing them to LayOut. Music ends up in TrackText and TrackLength, the
 * sound comment and extra items in CommentText and CommentLength. Volumes are percentages in the
 * tree and thousandths in the envelopes.
 */
#include "engine/MusicConverterUnit.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/RtlRandom.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"
#include "media/daZeded3.h"
#include "show/loading/qxPathFinder.h"
#include "show/loading/qxZylTypes2.h"
#include "show/loading/qxZylUtils.h"

namespace orv {

namespace {

int32_t IntOf(TIniList* list, std::u16string_view key, int32_t def) {
  return ToInt(FindIdent(list, key), def);
}

bool BoolOf(TIniList* list, std::u16string_view key, bool def) {
  return ToBool(FindIdent(list, key), def);
}

std::u16string TextOf(TIniList* list, std::u16string_view key) {
  return GetValue(FindIdent(list, key));
}

int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The fades and the volume of an item: (0, 0) to (fadeIn, v), (duration - fadeOut, v) to (duration,
// 0), and a flat line at v when the volume differs and no fade set a point.
void AddFadeEnvelope(TCompositeItem* item, int32_t fadeIn, int32_t fadeOut, int32_t volume,
                     int32_t duration) {
  // Full volume without fades needs no envelope. With fadeIn 500, fadeOut 1000, volume 800 and
  // duration 10000 the points are (0, 0), (500, 800), (9000, 800) and (10000, 0).
  if (fadeIn <= 0 && fadeOut <= 0 && volume == 1000) return;
  TVolumeParams* envelope = item->AddVolumeParams();
  if (fadeIn > 0) {
    envelope->AddPoint(0, 0);
    envelope->AddPoint(fadeIn, volume);
  }
  if (fadeOut > 0) {
    envelope->AddPoint(duration - fadeOut, volume);
    envelope->AddPoint(duration, 0);
  }
  if (volume != 1000 && envelope->GetCount() == 0) {
    envelope->AddPoint(0, volume);
    envelope->AddPoint(duration, volume);
  }
}

bool IsErrorName(std::u16string_view name) {
  return CompareString(name, u"error", true) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Volume options

void TMusicVolumeOptions::Dispose() {
  Clear();
  TRefObject::Dispose();
}

void TMusicVolumeOptions::Clear() {
  FItems.clear();
}

// Times are stored relative to origin, and Format uses them as composite times: from 5000 to 8000
// with origin 4000 becomes 1000 to 4000.
void TMusicVolumeOptions::AddInterval(TMusicVolumeFunc func, int32_t from, int32_t to, int32_t origin,
                                      double param) {
  TRef<TMusicVolumeItem> item = New<TMusicVolumeItem>();
  item->Func = func;
  item->FromTime = Clamp32(int64_t(from) - origin);
  item->ToTime = Clamp32(int64_t(to) - origin);
  item->Param = param;
  FItems.push_back(std::move(item));
}

TMusicVolumeItem* TMusicVolumeOptions::GetItem(int32_t index) const {
  return index >= 0 && index < GetCount() ? FItems[size_t(index)].Get() : nullptr;
}

void TMusicVolumeOptions::Format(TCompositeParams* composite) {
  if (!composite) return;
  TVolumeParams* envelope = composite->AddVolumeParams();
  for (const TRef<TMusicVolumeItem>& item : FItems) {
    if (!item->Func) continue;
    const auto volumeAt = [&](int32_t t) {
      return int32_t(std::nearbyint(item->Func(t, item->Param) * 1000));
    };
    // Samples the curve every 100 and stops short of the end, which gets its own point: 0 to 250
    // yields points at 0, 100, 200 and 250. The 64-bit counter cannot overflow when ToTime is near
    // the 32-bit maximum.
    for (int64_t t = item->FromTime; t < int64_t(item->ToTime) - 1; t += 100)
      envelope->AddPoint(int32_t(t), volumeAt(int32_t(t)));
    envelope->AddPoint(item->ToTime, volumeAt(item->ToTime));
  }
}

// ---------------------------------------------------------------------------------------------
// The reader

TMusicOptionsReader::TMusicOptionsReader(TIniFile* project, TIniList*) {
  if (!project) return;
  // Only read: a show may be playing from this tree on other threads, so a missing [Times] counts
  // as empty instead of being added.
  TIniSection* times = project->FindSection(u"Times");
  SlideCount = ReadSlidesCount(times);
  SyncTimes.assign(1, 0);
  for (int32_t k = 1; k < SlideCount; ++k) {
    const int32_t t = ToInt(FindIdentNum(times, u"opt_synchpos", k), 0);
    // A slide never starts before the one ahead of it: stored positions 5000 and 3000 become 5000
    // and 5000. Entry 0 is the first slide, so key k belongs to the slide numbered k + 1.
    SyncTimes.push_back(std::max(t, SyncTimes.back()));
  }
  for (int32_t k = 1; k <= SlideCount; ++k) {
    TIniSection* slide = project->FindSectionNum(u"Slide", k);
    const std::u16string linked = TextOf(slide, u"LinkedAudio");
    if (linked.empty()) continue;
    LinkedSlides.ParseGuidString(k - 1, linked);
    FHasLinks = true;
  }
}

void TMusicOptionsReader::Dispose() {
  Files.clear();
  TRefObject::Dispose();
}

// Takes the next key from a table of 256 filled on first use. Zero marks an unused slot, hence the
// 1 added to the draw. SetOptions rewinds the counter, and the 257th request reuses the first key.
int32_t TMusicOptionsReader::GetRandom() {
  int32_t& key = RandomKeys[RandomCounter % 256];
  if (key == 0) key = 1 + Random(16776960);
  ++RandomCounter;
  return key;
}

// Flattens the tree depth first: a track adds a marked entry and its items follow it, which is how
// SetOptions later finds where a track ends. A muted track is left out with everything below it.
void TMusicOptionsReader::LoadFromInt2(TIniList* object, std::vector<TEntry>& state,
                                       const TExtraMusicItems* extraItems) {
  bool hadComment = false;
  for (TIniObject* child : ChildObjects(object)) {
    if (IsObjectType(child, u"TMusicItem")) {
      state.push_back(TEntry{child, false});
    } else if (IsObjectType(child, u"TMusicOptions")) {
      IsRepeat = BoolOf(child, u"IsRepeat", false);
      MuteVolume = BoolOf(child, u"IsMute", false) ? IntOf(child, u"MuteVolume", 100) : 100;
    } else if (IsObjectType(child, u"TSoundComment")) {
      LoadComment(child, extraItems);
      hadComment = true;
      FCommentDone = true;
    } else if (IsObjectType(child, u"TMusicTrack")) {
      if (BoolOf(child, u"IsMute", false)) continue;
      state.push_back(TEntry{child, true});
      LoadFromInt2(child, state, extraItems);
    }
  }
  // A level without a comment still gives the slide sound of the extra items; a comment laid out
  // on another level of the same object is kept.
  if (!hadComment && !FCommentDone) LoadComment(nullptr, extraItems);
}

// Builds CommentText from the comment, the extra items or both, replacing what an earlier call
// built, so the last comment met wins. With neither it describes an empty composite of length 0.
void TMusicOptionsReader::LoadComment(TIniList* comment, const TExtraMusicItems* extraItems) {
  TRef<TCompositeParams> composite = New<TCompositeParams>();
  int64_t length = 0;
  if (comment) {
    const int32_t pause = std::max(IntOf(comment, u"Pause", 0), 0);
    const int32_t duration = IntOf(comment, u"Duration", 0);
    // The pause counts towards the length, and a positive MaxLength limits the sum: Duration 4000
    // and Pause 500 with MaxLength 3000 give 3000. This length holds even when no usable file name
    // is given and no item is added.
    int64_t l = int64_t(duration) + pause;
    if (MaxLength > 0 && l > MaxLength) l = MaxLength;
    length = l;
    const std::u16string fileName = TextOf(comment, u"FileName");
    if (!fileName.empty() && !IsErrorName(fileName)) {
      TCompositeItem* item = composite->Add(fileName, uint32_t(pause));
      item->BeginTime = IntOf(comment, u"StartTime", 0);
      item->Duration = Clamp32(l);
      AddFadeEnvelope(item, IntOf(comment, u"FadeIn", 0), IntOf(comment, u"FadeOut", 0),
                      Clamp32(int64_t(IntOf(comment, u"Volume", 100)) * 10), item->Duration);
      const std::u16string params = TextOf(comment, u"VolumeParams");
      if (!params.empty()) item->AddStringVolumeParams(params, item->BeginTime);
    }
  }
  if (extraItems) {
    for (const TExtraMusicItem& extra : *extraItems) {
      TCompositeItem* item = composite->Add(extra.FileName, uint32_t(std::max(extra.TimeLine, 0)));
      item->BeginTime = extra.BeginTime;
      item->Duration = extra.Duration;
      item->Reverse = extra.Reverse;
      if (extra.Volume != 1.0f) {
        const int32_t v = int32_t(std::nearbyint(double(extra.Volume) * 1000));
        TVolumeParams* envelope = item->AddVolumeParams();
        envelope->AddPoint(0, v);
        envelope->AddPoint(extra.Duration, v);
      }
      length = std::max(length, int64_t(extra.TimeLine) + extra.Duration);
    }
  }
  CommentLength = Clamp32(length);
  composite->Duration = CommentLength;
  CommentText = composite->GetParamStr();
}

// Answers where a linked item starts, or -1 when it is tied to no slide. With the slide at 10000,
// CrossMode 0 and Cross 2000 give 8000, while CrossMode 1 and Pause 500 give 10500. The crossfade
// case is held at 0 or above because a negative position would read as unlinked.
int32_t TMusicOptionsReader::LinkPosition(TIniList* item) const {
  if (!FHasLinks) return -1;
  const std::u16string guid = TextOf(item, u"GUID");
  if (guid.empty()) return -1;
  const int32_t slide = LinkedSlides.Find(guid, -1);
  if (slide < 0 || slide >= int32_t(SyncTimes.size())) return -1;
  int64_t pos = SyncTimes[size_t(slide)];
  const int32_t mode = IntOf(item, u"CrossMode", 0);
  if (mode == 0) pos = std::max<int64_t>(pos - std::max(IntOf(item, u"Cross", 0), 0), 0);
  if (mode == 1) pos += std::max(IntOf(item, u"Pause", 0), 0);
  return Clamp32(pos);
}

// Clears the results of the previous call but keeps the slide links and random keys. With
// disableRandom the stored order stays, yet IsRandom still reports the setting.
void TMusicOptionsReader::SetOptions(TIniList* musicObject, const TExtraMusicItems* extraItems,
                                     bool disableRandom, TMusicVolumeOptions* volumeOptions) {
  RandomCounter = 0;
  Files.clear();
  IsRepeat = false;
  MuteVolume = 100;
  IsRandom = false;
  TrackText.clear();
  TrackLength = 0;
  FCommentDone = false;

  std::vector<TEntry> collected;
  if (musicObject)
    LoadFromInt2(musicObject, collected, extraItems);
  else
    LoadComment(nullptr, extraItems);

  // Shuffle the tracks that ask for it; the keys repeat for every SetOptions of this reader.
  Randomize();
  std::vector<TIniObject*> entries;
  entries.reserve(collected.size());
  for (size_t i = 0; i < collected.size();) {
    if (!collected[i].TrackMark) {
      entries.push_back(collected[i].Object);
      ++i;
      continue;
    }
    // Overwritten for each track, so after the call IsRandom holds the setting of the last one.
    IsRandom = BoolOf(collected[i].Object, u"IsRandom", false);
    entries.push_back(nullptr);
    size_t end = i + 1;
    while (end < collected.size() && !collected[end].TrackMark) ++end;
    if (IsRandom && !disableRandom) {
      std::vector<TSortItem> keyed;
      for (size_t k = i + 1; k < end; ++k) keyed.push_back(TSortItem{collected[k].Object, GetRandom()});
      // Items that RandomSort ranks equal, as can happen once the 256 keys are reused, keep their
      // stored order.
      std::stable_sort(keyed.begin(), keyed.end(), RandomSort);
      for (const TSortItem& s : keyed) entries.push_back(s.Item);
    } else {
      for (size_t k = i + 1; k < end; ++k) entries.push_back(collected[k].Object);
    }
    i = end;
  }
  LayOut(entries, volumeOptions);
}

void TMusicOptionsReader::LayOut(std::vector<TIniObject*>& list, TMusicVolumeOptions* volumeOptions) {
  // Empty tracks take no room: runs of separators become one, and none ends the list.
  std::vector<TIniObject*> entries;
  // For example null, null, A, null, null, B, null becomes null, A, null, B; the layout loop steps
  // over the leading one.
  for (TIniObject* e : list)
    if (e || entries.empty() || entries.back()) entries.push_back(e);
  if (!entries.empty() && !entries.back()) entries.pop_back();

  const size_t n = entries.size();
  // The keys the layout asks more than once, read once.
  std::vector<int32_t> modes(n, 0), crosses(n, 0), pauses(n, 0);
  for (size_t k = 0; k < n; ++k) {
    if (!entries[k]) continue;
    modes[k] = IntOf(entries[k], u"CrossMode", 0);
    crosses[k] = IntOf(entries[k], u"Cross", 0);
    pauses[k] = IntOf(entries[k], u"Pause", 0);
  }
  SyncPos.assign(n, -1);
  SyncLimit.assign(n, INT32_MAX);
  TRef<TCompositeParams> composite = New<TCompositeParams>();
  int64_t longest = 0;
  size_t begin = 0;
  while (begin < n) {
    if (!entries[begin]) {
      ++begin;
      continue;
    }
    size_t end = begin;
    while (end < n && entries[end]) ++end;
    // Links are resolved for the whole track before anything is placed, since an item's cut
    // depends on items after it. With links at 10000 and 30000, items before the first are limited
    // to 10000 and those from there up to the second to 30000.
    for (size_t k = begin; k < end; ++k) {
      SyncPos[k] = LinkPosition(entries[k]);
      if (SyncPos[k] < 0) continue;
      // An item ends where a later linked item of its track begins.
      for (size_t m = begin; m < k; ++m) SyncLimit[m] = std::min(SyncLimit[m], SyncPos[k]);
    }
    // Each track starts again at 0, so tracks sound together while the items within one follow
    // each other.
    int64_t cursor = 0;
    for (size_t k = begin; k < end; ++k) {
      TIniObject* entry = entries[k];
      const bool first = cursor == 0;
      const bool linked = SyncPos[k] >= 0;
      int32_t mode = modes[k];
      int32_t cross = std::max(crosses[k], 0);
      int32_t pause = std::max(pauses[k], 0);
      // LinkPosition has already worked the cross or pause into the position; clearing them here
      // keeps them from being applied twice.
      if (linked) {
        cursor = SyncPos[k];
        mode = 0;
        cross = 0;
        pause = 0;
      }
      // This start serves only to cut the duration at the limit: start 8000, duration 5000 and
      // limit 10000 leave 2000, and a start at or past the limit leaves 0.
      int64_t start = cursor;
      if (mode == 0) start -= cross;
      if (mode == 1) start += pause;
      int64_t duration = IntOf(entry, u"Duration", 0);
      if (start + duration > SyncLimit[k]) duration = std::max<int64_t>(int64_t(SyncLimit[k]) - start, 0);
      if (mode == 1 && pause > 0) cursor += pause;

      const std::u16string fileName = TextOf(entry, u"FileName");
      TCompositeItem* item = composite->Add(fileName, uint32_t(std::clamp<int64_t>(cursor, 0, INT32_MAX)));
      item->BeginTime = IntOf(entry, u"StartTime", 0);
      item->Duration = Clamp32(duration);
      Files.push_back(fileName);

      const int32_t volume = Clamp32(int64_t(IntOf(entry, u"Volume", 100)) * 10);
      AddFadeEnvelope(item, IntOf(entry, u"FadeIn", 0), IntOf(entry, u"FadeOut", 0), volume, item->Duration);

      TVolumeParams* crossEnvelope = nullptr;
      // Fades the item in over the cross and, unless the cursor was still at 0, pulls it back over
      // its predecessor: a cursor at 10000 with cross 2000 places it at 8000. The cursor moves
      // too, so later items shift along.
      if (mode == 0 && cross > 0) {
        crossEnvelope = item->AddVolumeParams();
        crossEnvelope->AddPoint(0, 0);
        crossEnvelope->AddPoint(cross, 1000);
        if (!first) {
          cursor -= cross;
          item->TimeLine = std::max(item->TimeLine - cross, 0);
        }
      }
      // The other half of the crossfade: this item fades out over the next item's cross, sharing
      // the envelope of its own fade-in. Duration 10000 and a next cross of 2000 add (8000, 1000)
      // and (10000, 0). A linked successor is placed by its slide and gets no crossfade.
      if (k + 1 < end && SyncPos[k + 1] < 0 && modes[k + 1] == 0) {
        const int32_t next = crosses[k + 1];
        if (next > 0) {
          if (!crossEnvelope) crossEnvelope = item->AddVolumeParams();
          crossEnvelope->AddPoint(item->Duration - next, 1000);
          crossEnvelope->AddPoint(item->Duration, 0);
        }
      }
      const std::u16string params = TextOf(entry, u"VolumeParams");
      if (!params.empty()) item->AddStringVolumeParams(params, item->BeginTime);
      cursor += duration;
      // Removed only after the cursor has moved, so a silent item keeps its time and later items
      // stay in place. Its name remains in Files.
      if (volume == 0) composite->DeleteItem(item);
    }
    longest = std::max(longest, cursor);
    begin = end;
  }
  if (volumeOptions) volumeOptions->Format(composite.Get());
  TrackLength = Clamp32(longest);
  composite->Duration = TrackLength;
  TrackText = composite->GetParamStr();
}

// Compares only the laid-out tracks, without slide links; differences in the sound comment, the
// repeat flag or the mute volume go unnoticed.
bool IsEqualMusicOptions(TIniList* a, TIniList* b) {
  TRef<TMusicOptionsReader> first = New<TMusicOptionsReader>(nullptr, nullptr);
  TRef<TMusicOptionsReader> second = New<TMusicOptionsReader>(nullptr, nullptr);
  first->SetOptions(a, nullptr, false, nullptr);
  second->SetOptions(b, nullptr, false, nullptr);
  return first->TrackText == second->TrackText;
}

// ---------------------------------------------------------------------------------------------
// Older music keys

namespace {

// Rejects an empty name, a lone @ and MIDI files by extension; lower-casing makes SONG.MID fail
// like song.mid.
bool IsMusicFile(std::u16string_view name) {
  if (name.empty() || name == u"@") return false;
  const std::u16string ext = WideLowerCase(ExtractFileExt(name));
  return ext != u".mid" && ext != u".kar" && ext != u".rmi";
}

bool IsMusicObject(TIniObject* object) {
  return IsObjectType(object, u"Music");
}

bool HasMusicObject(TIniList* list) {
  TIniObject* music = FindObject(list, u"Music");
  return music && IsMusicObject(music);
}

// The length the project gives, or the file's own when that is below 1.
int32_t LengthOrFile(int32_t length, const std::u16string& fileName) {
  return length < 1 ? GetMusicFileDuration(fileName) : length;
}

// The index becomes part of the name, so skipped files leave gaps such as Item1, Item3.
void AddItem(TIniList* track, int32_t index, const std::u16string& fileName, int32_t duration) {
  TRef<TIniObject> item = TIniObject::Create(track, u"Item" + IntToStr(index), u"TMusicItem");
  item->SetString(u"FileName", fileName);
  item->GetIdent(u"StartTime")->SetInt(0);
  item->GetIdent(u"Duration")->SetInt(duration);
}

void AddOptions(TIniList* music, bool repeat) {
  TRef<TIniObject> options = TIniObject::Create(music, u"MusicOptions", u"TMusicOptions");
  options->GetIdent(u"IsRepeat")->SetBool(repeat);
}

}  // namespace

// Adds objects beside the old keys, which stay in the tree. Where a Music object already exists
// the old keys are ignored, so a second run does not add the music twice.
void ConvertOldMusicToCompositeMusic(TIniFile* project, std::u16string_view oldBase,
                                     std::u16string_view newBase) {
  if (!project) return;
  TIniSection* main = project->GetSection(u"Main");
  if (!HasMusicObject(main)) {
    TRef<TIniObject> music = TIniObject::Create(main, u"Music", u"Music");
    const int32_t count = IntOf(main, u"opt_music_count", 0);
    if (count > 0) {
      TRef<TIniObject> track = TIniObject::Create(music.Get(), u"Track1", u"TMusicTrack");
      track->GetIdent(u"IsRandom")->SetBool(BoolOf(main, u"opt_rndmusic", false));
      for (int32_t i = 1; i <= count; ++i) {
        std::u16string fileName = GetValue(FindIdentNum(main, u"opt_music", i));
        if (!IsMusicFile(fileName)) continue;
        fileName = RecoverResourceFilePath(fileName, newBase, oldBase);
        AddItem(track.Get(), i, fileName,
                LengthOrFile(ToInt(FindIdentNum(main, u"opt_lengthlist", i), 0), fileName));
      }
    }
    AddOptions(music.Get(), BoolOf(main, u"opt_repeatmusic", false));
  }

  TIniSection* times = project->GetSection(u"Times");
  const int32_t slides = ReadSlidesCount(times);
  for (int32_t i = 1; i <= slides; ++i) {
    TIniSection* slide = project->GetSectionNum(u"Slide", i);
    if (HasMusicObject(slide)) continue;
    const int32_t subCount = IntOf(slide, u"MusicCount", 0);
    std::u16string sound = TextOf(slide, u"Sound");
    if (IsErrorName(sound)) sound.clear();
    const bool hasSound = IsMusicFile(sound);
    if (subCount <= 0 && !hasSound) continue;
    TRef<TIniObject> music = TIniObject::Create(slide, u"Music", u"Music");
    if (subCount > 0) {
      TRef<TIniObject> track = TIniObject::Create(music.Get(), u"Track1", u"TMusicTrack");
      track->GetIdent(u"IsRandom")->SetBool(false);
      for (int32_t j = 1; j <= subCount; ++j) {
        const std::u16string fileName = GetValue(FindIdentNum(slide, u"SubMusic", j));
        if (!IsMusicFile(fileName)) continue;
        AddItem(track.Get(), j, fileName,
                LengthOrFile(ToInt(FindIdentNum(slide, u"SubMusicLength", j), 0), fileName));
      }
    }
    if (hasSound) {
      TRef<TIniObject> comment = TIniObject::Create(music.Get(), u"SoundComment", u"TSoundComment");
      comment->SetString(u"FileName", sound);
      comment->GetIdent(u"StartTime")->SetInt(0);
      // The length key carries the slide's number although it is read from that slide's own
      // section: slide 3 uses SoundLength with 3.
      comment->GetIdent(u"Duration")
          ->SetInt(LengthOrFile(ToInt(FindIdentNum(slide, u"SoundLength", i), 0), sound));
    }
    AddOptions(music.Get(), false);
  }
}

}  // namespace orv
