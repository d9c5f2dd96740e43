#pragma once
// What the music player of a show schedules: the show music as a play list of composite tracks, and
// for every slide its times and its sound (the slide's comment and the sounds of its video and audio
// objects, as one composite track). Everything is read once, when the source is made; afterwards it
// is only read, on the music thread.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "show/loading/qxZylSource2.h"
#include "show/loading/qxZylTypes2.h"

namespace orv {

// Whether shows may play their music tracks in random order at all; off in this player.
extern bool ENABLERANDOMMUSIC;

struct TMusicItemInfo {
  std::u16string FileName;  // a file of the show, or the text of a composite track
  double StartTime = 0;     // on the play list's time line, ms
  double Offset = 0;        // inside the sound, ms
  double Duration = 0;      // ms
};

class TPlayList : public TRefObject {
 public:
  explicit TPlayList(bool repeat) : Repeat(repeat) {}
  void Dispose() override;

  // Count := 0; TotalLength stays.
  void Clear();
  // A copy appended; TotalLength grows to its end. Its index.
  int32_t AddItemInfo(const TMusicItemInfo& info);
  // An item of the sound starting at TotalLength, from the sound's start.
  int32_t Add(const std::u16string& fileName, double duration);
  void Assign(TPlayList* other);
  // Rounds (at least 1) of other's items, each round in a new random order.
  void AssignRandom(TPlayList* other, int32_t rounds);
  // Item N mod Count, moved by (N div Count) list lengths; empty for an empty list. N < 0 asserts.
  TMusicItemInfo GetItemRep(int32_t n) const;

  std::vector<TMusicItemInfo> Items;  // its size is the capacity
  int32_t Count = 0;
  double TotalLength = 0;
  bool Repeat = false;
};

class TSlideMusicInfo : public TRefObject {
 public:
  TSlideTimes Times;
  TMusicItemInfo Sound;  // empty FileName: the slide has no sound
};

class TZylMusicSource : public TRefObject {
 public:
  // Reads the show's music and every slide's sound. A nil source asserts and gives a source
  // without music.
  explicit TZylMusicSource(TZylSource* source);
  void Dispose() override;

  // The slide infos; with useOptions from the music objects, else from the older "Sound" keys.
  void PreloadSlides(bool useOptions);
  // The older music list of [main] appended to the play list.
  void PreloadMusic();

  int32_t GetSlideCount() const { return int32_t(SlideInfos.size()); }
  // Nil outside the slides.
  TSlideMusicInfo* GetSlideInfo(int32_t i) const;
  // The length of one pass of the show, ms.
  double GetShowTime() const;

  TRef<TZylSource> Source;
  TIniFile* ProjectIni = nullptr;
  bool MusicEnabled = true;
  bool SyncMode = false;
  bool MusicRepeat = false;
  bool ShuffleSequences = false;
  bool CutSounds = true;
  bool DisableRandom = true;
  std::vector<TRef<TSlideMusicInfo>> SlideInfos;
  TRef<TPlayList> Playlist;
};

}  // namespace orv
