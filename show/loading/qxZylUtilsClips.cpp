// Clip bookkeeping and whole-project checks: which object is a clip's master and where it starts,
// which clips nobody uses, which clips a pasted subtree brings along, whether the project makes
// sound, which videos are to be stabilised.

#include <string>
#include <utility>

#include "foundation/qxByteString.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/ziZevod.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylUtils.h"

namespace orv {

namespace {

bool IsVideoOrAudio(const TIniItem* obj) {
  return IsObjectType(obj, u"Video") || IsObjectType(obj, u"Audio");
}

// Whether the ident's value is exactly "1".
bool IsOne(TIniList* list, std::u16string_view ident) {
  TIniItem* item = FindIdent(list, ident);
  return item && item->GetValue() == u"1";
}

TByteString DataOf(TIniList* list, std::u16string_view ident) {
  return GetData(FindIdent(list, ident));
}

bool SameBytes(const TByteString& a, const TByteString& b) {
  return a.GetLen() == b.GetLen() && a.IsEqual(b);
}

// The bytes as the UTF-8 key of a hash list.
std::string_view KeyOf(const TByteString& bytes) {
  // The returned view only points at the memory behind the byte string, so that string must
  // outlive its use. A temporary is fine inside one call, as in BuildClipStore, because it lives
  // until the full expression ends.
  const std::span<const uint8_t> span = bytes.Bytes();
  return std::string_view(reinterpret_cast<const char*>(span.data()), span.size());
}

// Stores grow to 128 entries first and double when full.
template <class TStore, class TItem>
int32_t AppendToStore(TStore& store, TItem item) {
  if (store.Count >= store.Capacity) {
    store.Capacity = store.Capacity < 128 ? 128 : store.Capacity * 2;
    store.Items.reserve(size_t(store.Capacity));
  }
  store.Items.push_back(std::move(item));
  // The count before the increment is the position of the item just added, and this is the number
  // callers put in the hash list.
  return store.Count++;
}

template <class TStore>
void EmptyStore(TStore& store) {
  // Frees the hash list before initialising it again, so the list must already have been
  // initialised once when a store comes here.
  store.Items.clear();
  store.Count = 0;
  store.Capacity = 0;
  IntHashList_Free(store.Hash);
  IntHashList_Init(store.Hash);
}

// The store's item of a key, nil when none.
template <class TStore>
auto* FindInStore(TStore& store, const TByteString& key) {
  using TItem = typename decltype(store.Items)::value_type;
  // An empty key finds nothing, even though BuildClipStore also enters clips without a ClipGUID.
  // Such clips therefore never collect a FirstGUID or MasterGUID.
  if (key.IsEmpty()) return static_cast<TItem*>(nullptr);
  const int32_t pos = IntHashList_GetValue(store.Hash, KeyOf(key), -1);
  // The pointer leads into the store's vector and holds only until something is appended to that
  // same store.
  return pos >= 0 && pos < store.Count ? &store.Items[size_t(pos)] : static_cast<TItem*>(nullptr);
}

// Only direct children of the tracks section count as clips. Without that section the store stays
// empty, and BuildObjectStore then reads no slides.
void BuildClipStore(TIniList* tracks, TClipStore& clips) {
  EmptyStore(clips);
  for (TIniObject* child : ChildObjects(tracks)) {
    if (!IsObjectType(child, u"VideoClip")) continue;
    TClipItem item;
    item.Obj = child;
    const int32_t pos = AppendToStore(clips, std::move(item));
    IntHashList_SetValue(clips.Hash, KeyOf(DataOf(child, u"ClipGUID")), pos);
  }
}

// Fills both stores in one walk: each video or audio object goes into the object store, and the
// clip it names learns which objects use it.
void CollectSlideObjects(TIniList* list, int32_t slideNumber, TObjectStore& objects, TClipStore& clips) {
  WalkObjects(list, false, [&](TIniObject* obj) {
    if (!IsVideoOrAudio(obj)) return true;
    const std::u16string guid = GetString(obj, u"GUID", u"");
    if (TClipItem* clip = FindInStore(clips, DataOf(obj, u"ClipGUID"))) {
      // The first object marked master with a GUID wins, and later ones don't replace it. If
      // unmarked A is on Slide1 and marked B on Slide3, the clip ends with FirstGUID A and
      // MasterGUID B.
      if (clip->MasterGUID.empty() && IsOne(obj, u"Master")) clip->MasterGUID = guid;
      if (clip->FirstGUID.empty()) clip->FirstGUID = guid;
    }
    TObjItem item;
    item.Obj = obj;
    // Sections count from 1 and stored positions from 0, so an object on Slide3 gets 2.
    item.SlideIndex = slideNumber - 1;
    const int32_t pos = AppendToStore(objects, item);
    // An object without a GUID cannot be named by a clip's MasterID.
    if (!guid.empty()) IntHashList_SetValueW(objects.Hash, guid, pos);
    return true;
  });
}

void BuildObjectStore(const TGetProjSectionCallBack& getSection, TObjectStore& objects, TClipStore& clips) {
  EmptyStore(objects);
  if (clips.Count == 0 || !getSection) return;
  for (int32_t n = 1; n < INT32_MAX; ++n) {
    TIniList* slide = getSection(u"Slide" + IntToStr(n));
    // The first missing number ends the project: with Slide1, Slide2 and Slide4 present, Slide4 is
    // not read.
    if (!slide) break;
    CollectSlideObjects(slide, n, objects, clips);
  }
}

TObjItem* FindObjectByGUID(TObjectStore& objects, std::u16string_view guid) {
  return FindInStore(objects, StringToByteString(guid));
}

// Both stores of a project, released when the walk is over.
struct TProjectStores {
  TClipStore Clips;
  TObjectStore Objects;
  TIniList* Tracks = nullptr;

  explicit TProjectStores(const TGetProjSectionCallBack& getSection) {
    // Both lists are initialised before the build calls, since each of those begins with
    // EmptyStore, which frees them.
    IntHashList_Init(Clips.Hash);
    IntHashList_Init(Objects.Hash);
    Tracks = getSection ? getSection(u"Tracks") : nullptr;
    BuildClipStore(Tracks, Clips);
    // Must follow BuildClipStore, because collecting the objects looks up the clips and writes the
    // GUIDs of their users into them.
    BuildObjectStore(getSection, Objects, Clips);
  }
  ~TProjectStores() {
    IntHashList_Free(Clips.Hash);
    IntHashList_Free(Objects.Hash);
  }
  TProjectStores(const TProjectStores&) = delete;
  TProjectStores& operator=(const TProjectStores&) = delete;
};

// The file an object plays: its own FileName, else its clip's.
std::u16string PlayedFileName(TIniObject* obj, TIniObject* clip) {
  std::u16string name = GetString(obj, u"FileName", u"");
  if (name.empty() && clip) name = GetString(clip, u"FileName", u"");
  return name;
}

// Answers whether at least one video or audio object of the tree makes sound, and stops the walk
// at the first that does. Key points are searched too.
bool HasSoundingVideo(TIniList* list, TIniList* clips) {
  bool found = false;
  WalkObjects(list, true, [&](TIniObject* obj) {
    if (!IsVideoOrAudio(obj)) return true;
    const std::u16string clipGuid = GetString(obj, u"ClipGUID", u"");
    // An empty ClipGUID names no clip (it would match a clip that has none).
    TIniObject* clip = clipGuid.empty() ? nullptr : FindVideoClipByGUID(clips, clipGuid);
    if (WideLowerCase(ExtractFileExt(PlayedFileName(obj, clip))) == u".gif") return true;
    // With a clip, the sound settings come from the clip alone and those on the object are
    // ignored.
    TIniList* source = clip ? clip : obj;
    // Sound counts only at normal speed: an unmuted source with an FPSMultiplier of 2, or with
    // UseSpeeds on, is taken as silent.
    found = !IsOne(source, u"Mute") && ToFloat(FindIdent(source, u"FPSMultiplier"), 1) == 1 &&
            !IsOne(source, u"UseSpeeds");
    return !found;
  });
  return found;
}

void CollectStabilizeVideos(TIniList* list, TStringList* files, std::vector<double>& startTimes,
                            std::vector<double>& endTimes, std::vector<int32_t>& strengths) {
  WalkObjects(list, true, [&](TIniObject* obj) {
    if (!IsObjectType(obj, u"Video") || !IsOne(obj, u"DoStabilize")) return true;
    files->Add(GetString(obj, u"FileName", u""));
    const size_t count = size_t(files->GetCount());
    // The arrays follow the length of the file list, so the entry at count - 1 belongs to the name
    // just added, also across several slides.
    startTimes.resize(count);
    endTimes.resize(count);
    // Strengths are never shortened. If the caller passes three entries and one video is found,
    // the first is overwritten and the other two remain.
    if (strengths.size() < count) strengths.resize(count);
    const double start = ToFloat(FindIdent(obj, u"StartVideoTime"), 0);
    startTimes[count - 1] = start;
    strengths[count - 1] = ToInt(FindIdent(obj, u"StabilizeStrength"), 0);
    // The end is derived from the length: a start of 2000 and a Duration of 5000 give 7000.
    endTimes[count - 1] = start + ToFloat(FindIdent(obj, u"Duration"), 0);
    return true;
  });
}

// "Slide1", "Slide2", ... up to the first missing one.
template <class TVisit>
bool ForEachSlide(TIniFile* ini, const TVisit& visit) {
  // A visitor that answers true ends the loop and makes the result true; false moves on to the
  // next slide.
  for (int32_t n = 1; n < INT32_MAX; ++n) {
    TIniSection* slide = ini->FindSection(u"Slide" + IntToStr(n));
    if (!slide) break;
    if (visit(slide)) return true;
  }
  return false;
}

}  // namespace

// The master of a clip is chosen in three steps: an object marked master, else the object the
// stored MasterID names if it still uses this clip, else the first object using the clip.
// StartSlideIdx then follows the chosen object.
bool CorrectMasterVideoIniData(const TGetProjSectionCallBack& getSection) {
  TProjectStores stores(getSection);
  bool changed = false;
  for (int32_t i = 0; i < stores.Clips.Count; ++i) {
    TClipItem& clip = stores.Clips.Items[size_t(i)];
    ORV_ASSERT(clip.Obj != nullptr, "");
    if (!clip.Obj) continue;
    TObjItem* master = nullptr;
    if (!clip.MasterGUID.empty()) {
      // Only a new value counts as a change: a project already in order is not reported modified.
      if (GetString(clip.Obj, u"MasterID", u"") != clip.MasterGUID) changed = true;
      clip.Obj->SetString(u"MasterID", clip.MasterGUID);
      master = FindObjectByGUID(stores.Objects, clip.MasterGUID);
    } else {
      master = FindObjectByGUID(stores.Objects, GetString(clip.Obj, u"MasterID", u""));
      // The named object may exist but refer to a different clip by now; it is then dropped so
      // that the first real user can take its place.
      if (master && !SameBytes(DataOf(master->Obj, u"ClipGUID"), DataOf(clip.Obj, u"ClipGUID")))
        master = nullptr;
      if (!master && !clip.FirstGUID.empty()) {
        clip.Obj->SetString(u"MasterID", clip.FirstGUID);
        master = FindObjectByGUID(stores.Objects, clip.FirstGUID);
        changed = true;
      }
    }
    // A clip without a master keeps its MasterID and StartSlideIdx as they were; removing it is
    // left to DeleteUnusedClips.
    if (!master) continue;
    TIniItem* start = clip.Obj->GetIdent(u"StartSlideIdx");
    if (start->ToInt(0) != master->SlideIndex) changed = true;
    start->SetInt(master->SlideIndex);
  }
  return changed;
}

// The decision rests on the stored MasterID, not on whether some object uses the clip. The IDs
// must therefore be up to date, as CorrectMasterVideoIniData leaves them, or a clip still in use
// is removed as well.
bool DeleteUnusedClips(const TGetProjSectionCallBack& getSection) {
  TProjectStores stores(getSection);
  bool removed = false;
  for (int32_t i = 0; i < stores.Clips.Count; ++i) {
    TIniObject* clip = stores.Clips.Items[size_t(i)].Obj;
    if (!clip) continue;
    const TByteString clipGuid = DataOf(clip, u"ClipGUID");
    TObjItem* master = FindObjectByGUID(stores.Objects, GetString(clip, u"MasterID", u""));
    // A clip without a ClipGUID is always removed, since no object can refer to it.
    if (master && !clipGuid.IsEmpty() && SameBytes(DataOf(master->Obj, u"ClipGUID"), clipGuid)) continue;
    // The reference handed back by the tree goes at the end of the statement, which frees the clip.
    Delete(clip->Owner(), clip->Index());
    // The entry is blanked rather than erased, so the positions held in the hash list and the loop
    // index stay valid.
    stores.Clips.Items[size_t(i)].Obj = nullptr;
    removed = true;
  }
  return removed;
}

void CollectVideoClipsUsedInSubtree(TIniList* list, TIniList* clips, TIniList* target) {
  ORV_ASSERT(target != nullptr, "");
  if (!target) return;
  WalkObjects(list, false, [&](TIniObject* obj) {
    if (!IsVideoOrAudio(obj)) return true;
    const std::u16string guid = GetString(obj, u"ClipGUID", u"");
    // An empty GUID would match a clip that has no ClipGUID, and that clip would be moved without
    // being used.
    if (guid.empty()) return true;
    // Adding moves the clip out of its old list, so a second object with the same ClipGUID no
    // longer finds it there and the clip arrives once.
    if (TIniObject* clip = FindVideoClipByGUID(clips, guid)) target->Add(TRef<TIniItem>(clip));
    return true;
  });
}

void AddClipsToExistingProject(TIniList* clips, TIniList* existing) {
  if (!clips || !existing) return;
  // The children are taken before any moves, so every clip is considered even though each move
  // shifts the positions of those after it.
  for (TIniObject* clip : ChildObjects(clips)) {
    const std::u16string guid = GetString(clip, u"ClipGUID", u"");
    bool present = false;
    // The existing clips are read anew for each candidate, so those just moved count too. Of two
    // incoming clips with one ClipGUID, the first moves and the second stays behind.
    for (TIniObject* other : ChildObjects(existing))
      if (CompareFold(GetString(other, u"ClipGUID", u""), guid)) {
        present = true;
        break;
      }
    if (!present) existing->Add(TRef<TIniItem>(clip));
  }
}

bool IsNotMuteMusicInProject(TIniFile* ini) {
  if (!ini) return false;
  TIniObject* music = FindMusicObject(ini->GetSection(u"Main"));
  for (TIniObject* track : ChildObjects(music)) {
    if (!IsObjectType(track, u"TMusicTrack") || track->GetIdent(u"IsMute")->GetValue() == u"1") continue;
    for (TIniObject* item : ChildObjects(track)) {
      if (!IsObjectType(item, u"TMusicItem")) continue;
      const std::u16string fileName = GetString(item, u"FileName", u"");
      // The defaults differ on purpose of the test: an item without a Volume counts as full
      // volume, while one without a Duration counts as silent.
      if (!fileName.empty() && FileExistsEx(fileName) && ToFloat(FindIdent(item, u"Duration"), 0) > 0 &&
          ToFloat(FindIdent(item, u"Volume"), 100) > 0)
        return true;
    }
  }
  return false;
}

bool IsNotMuteVideoInProject(TIniFile* ini) {
  if (!ini) return false;
  TIniSection* clips = ini->FindSection(u"Tracks");
  // Slides are checked first, and the sections of custom transitions only when no slide makes
  // sound.
  if (ForEachSlide(ini, [&](TIniSection* slide) { return HasSoundingVideo(slide, clips); })) return true;
  TIniObject* effects = FindEffectObject(ini->GetSection(u"Main"), false);
  for (TIniObject* effect : ChildObjects(effects)) {
    if (!IsObjectType(effect, u"custom")) continue;
    for (int32_t n = 1; n < INT32_MAX; ++n) {
      TIniItem* ref = effect->FindIdentNum(u"slide_", n);
      if (!ref) break;
      // The value of the numbered ident completes the section name: slide_1 with the value 7 leads
      // to effect_7. A missing section is passed over, whereas a missing number ends the list.
      TIniSection* section = ini->FindSection(u"effect_" + ref->GetValue());
      if (section && HasSoundingVideo(section, clips)) return true;
    }
  }
  return false;
}

TRef<TStringList> FindVideoFilesToStabilize(TIniFile* ini, std::vector<double>& startTimes,
                                            std::vector<double>& endTimes, std::vector<int32_t>& strengths) {
  TRef<TStringList> files = New<TStringList>();
  startTimes.clear();
  endTimes.clear();
  // Without a project the list and both time arrays come back empty, but the strengths keep what
  // the caller passed.
  if (!ini) return files;
  ForEachSlide(ini, [&](TIniSection* slide) {
    CollectStabilizeVideos(slide, files.Get(), startTimes, endTimes, strengths);
    // False keeps the loop going, so the videos of all slides up to the first missing number are
    // gathered.
    return false;
  });
  return files;
}

}  // namespace orv
