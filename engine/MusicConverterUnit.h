#pragma once
// The music of a show laid out on a time line. A music object of the project tree ("Music" with
// "TMusicTrack", "TMusicItem", "TMusicOptions" and "TSoundComment" children) becomes two composite
// tracks: the show music (every track mixed, all starting at 0) and the slide sound (the comment after
// its pause plus the sounds of the slide's video and audio objects). Items may be tied to slides
// through the slides' "LinkedAudio" GUIDs; such an item starts with its slide and cuts the items
// before it in its track.
//
// Also here, for the editing side (the player itself never calls them): the converter of the music
// keys of older projects into music objects, the comparison of two music objects and the volume
// curves that may be written into a track's main envelope.
//
// A reader belongs to the thread that made it; it only reads the project tree.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"
#include "media/qxCompositeClasses.h"
#include "show/loading/qxGuidStore.h"
#include "storage/qxIni.h"

namespace orv {

// One sound of a video or audio object, placed in a slide's sound.
struct TExtraMusicItem {
  std::u16string FileName;
  int32_t TimeLine = 0;   // place in the slide sound, ms
  int32_t BeginTime = 0;  // start inside the file, ms
  int32_t Duration = 0;   // ms
  float Volume = 1.0f;    // 1.0 is 100 %
  bool Reverse = false;
};
using TExtraMusicItems = std::vector<TExtraMusicItem>;

// A volume curve: 0..1 at a time (ms from the curve's start) for a parameter.
using TMusicVolumeFunc = TMethod<double(int32_t time, double param)>;

class TMusicVolumeItem : public TRefObject {
 public:
  TMusicVolumeFunc Func;
  int32_t FromTime = 0;
  int32_t ToTime = 0;
  double Param = 0;
};

// Volume curves over spans of a track, written into its main envelope.
class TMusicVolumeOptions : public TRefObject {
 public:
  void Dispose() override;
  void Clear();
  // A curve from From to To, both taken relative to Origin.
  void AddInterval(TMusicVolumeFunc func, int32_t from, int32_t to, int32_t origin, double param);
  // A main envelope of the composite with a point every 100 ms of every curve and one at its end.
  void Format(TCompositeParams* composite);

  int32_t GetCount() const { return int32_t(FItems.size()); }
  TMusicVolumeItem* GetItem(int32_t index) const;

 protected:
  std::vector<TRef<TMusicVolumeItem>> FItems;
};

// An entry of a shuffle: the list entry and its random key.
class TSortItem {
 public:
  TIniObject* Item = nullptr;
  int32_t Key = 0;
};

class TMusicOptionsReader : public TRefObject {
 public:
  // With a project tree the slide starts and the items linked to slides are read; mainSection is
  // not used.
  TMusicOptionsReader(TIniFile* project, TIniList* mainSection);
  void Dispose() override;

  // Lays the music object (nil: only the slide sound of the extra items) out; the results are in
  // TrackText, TrackLength, IsRepeat, MuteVolume, CommentText, CommentLength and Files.
  void SetOptions(TIniList* musicObject, const TExtraMusicItems* extraItems, bool disableRandom,
                  TMusicVolumeOptions* volumeOptions);

  // The entries of the collection pass: items, and track objects as marks of a new track.
  struct TEntry {
    TIniObject* Object = nullptr;  // nil: separator
    bool TrackMark = false;
  };
  // The collection pass over one level of a music object.
  void LoadFromInt2(TIniList* object, std::vector<TEntry>& state, const TExtraMusicItems* extraItems);
  // The slide sound: the comment (may be nil) after its pause, then the extra items.
  void LoadComment(TIniList* comment, const TExtraMusicItems* extraItems);

  // The next random key of the reader's key table (the same sequence after every SetOptions).
  int32_t GetRandom();
  // Ascending by key.
  static bool RandomSort(const TSortItem& a, const TSortItem& b) { return a.Key < b.Key; }

  uint32_t RandomCounter = 0;
  int32_t RandomKeys[257] = {};
  std::u16string TrackText;
  int32_t TrackLength = 0;
  std::vector<std::u16string> Files;
  bool IsRepeat = false;
  int32_t MuteVolume = 100;
  bool IsRandom = false;
  std::u16string CommentText;
  int32_t CommentLength = 0;
  std::vector<int32_t> SyncPos;
  std::vector<int32_t> SyncLimit;
  std::vector<int32_t> SyncTimes;
  int32_t SlideCount = 0;
  TGuidStore LinkedSlides;
  // The longest slide sound, ms; 0 for no limit. Set by the caller.
  int32_t MaxLength = 0;

 private:
  // The place an item's slide link gives it, -1 without one.
  int32_t LinkPosition(TIniList* item) const;
  void LayOut(std::vector<TIniObject*>& entries, TMusicVolumeOptions* volumeOptions);
  // Set while one SetOptions runs: whether a comment was laid out already.
  bool FCommentDone = false;
  // Whether any slide links an item: without links no item's GUID is looked at.
  bool FHasLinks = false;
};

// Two music objects that lay out to the same track text.
bool IsEqualMusicOptions(TIniList* a, TIniList* b);

// Rewrites the music keys of an older project into music objects, in place. Names of moved files
// are looked for from oldBase to newBase.
void ConvertOldMusicToCompositeMusic(TIniFile* project, std::u16string_view oldBase,
                                     std::u16string_view newBase);

}  // namespace orv
