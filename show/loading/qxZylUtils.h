#pragma once
// Questions about the object trees of a show project: which clip a GUID names, which object is a
// slide's root, which object is a slide's main picture, where the first slide that uses a clip
// begins. Object types and values compare without regard to case; "KeyPoint" objects and what lies
// below them are never searched. Walks run without recursion, so a deep tree cannot exhaust the stack.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/qxByteString.h"
#include "foundation/qxHashUtils.h"
#include "foundation/qxStrings.h"
#include "storage/qxIni.h"

namespace orv {

// One main object found by a walk: an "Image" or "Video" with a whole-number ImageIndex.
class TIniObjectWrapper {
 public:
  TIniObject* Obj = nullptr;
  // The clip of a video whose ClipGUID names a clip of the given clip list.
  TIniObject* Clip = nullptr;
  std::u16string FileName;
  int32_t Index = 0;
};

using TMainObjReplaceCallBack = std::function<void(TIniObject*)>;

// The playing parameters of a slide's main video.
struct TVideoIniParams {
  std::u16string FileName;
  int32_t StartVideoTime = 0;
  int32_t StartShowTime = 0;
  int32_t Duration = 0;
  bool Mute = false;
  double FPSMultiplier = 1;
  bool FromClip = false;
};

// The first "VideoClip" child whose ClipGUID equals the GUID (an empty GUID matches an empty or
// missing ClipGUID); nil when none or without a list.
TIniObject* FindVideoClipByGUID(TIniList* clips, std::u16string_view guid);
TIniObject* FindVideoClipByName(TIniList* clips, std::u16string_view caption);
// The first "Root" child; a new "Container" root is appended when there is none. Nil for nil.
TIniObject* GetRootObjectInSlideSection(TIniList* section);
// The show time in ms at which the first slide using the clip begins; -1 when no slide uses it.
double FindStartTimeOfFirstSlideWhereClipGuidIsIsed(TIniFile* ini, std::u16string_view guid);
bool FindVideoRecByGUID(TIniList* list, std::u16string_view guid, bool withFFmpegImages);
std::u16string AddCycleNumberToClipIdent(std::u16string_view ident, int32_t cycle);
std::u16string RemoveCycleNumberFromClipIdent(std::u16string_view ident);
std::u16string GetFnOfObjectWithMinIndex(TIniList* list, TIniList* clips);

// The main objects of a tree in walk order (parents before children), with the smallest index in
// minIndex (2147483647 when there is none).
std::vector<TIniObjectWrapper> CollectMainObjects(TIniList* list, TIniList* clips, int32_t& minIndex);
TIniObject* FindMainObjectsWithIndex(TIniList* list, const TMainObjReplaceCallBack& callback, int32_t index);
int32_t GetMinObjIndex(TIniList* list);
int32_t GetMinUnusedMainObjIndex(TIniList* list);
bool GetMainVideoParams(TIniList* section, TIniList* clips, TVideoIniParams& params);
void SetMainVideoParams(TIniList* section, TIniList* clips, const TVideoIniParams& params);
TIniObject* FindEffectObject(TIniList* list, bool create);
TIniObject* FindMusicObject(TIniList* list);
TIniObject* FindFirstVideoRec(TIniList* list);
std::u16string FirstVideoFN(TIniFile* ini);
std::u16string ReadGUIDAndNameOfClipWithIndex(TIniList* clips, int32_t index, std::u16string& guid);
int32_t FindClipIndexByGUID(TIniList* clips, std::u16string_view guid);
TIniList* FindSlideWithGUID(TIniFile* ini, std::u16string_view guid);
TByteString NameList2Idx(const TByteString& value, std::span<const std::u16string> names, int32_t count);
// A negative position in Value answers the first name.
TByteString Idx2NameList(const TByteString& value, std::span<const std::u16string> names, int32_t count);

// Helpers shared by the tree walks of this folder.
bool IsObjectType(const TIniItem* obj, std::u16string_view type);
// The child objects of a list (nil list: none).
std::vector<TIniObject*> ChildObjects(TIniList* list);
// Whether the text is a whole number that fits 32 bits; its value in value.
bool TryParseInt(std::u16string_view text, int32_t& value);
// Visits every object below list in pre-order; "KeyPoint" objects are passed over with their subtree
// unless withKeyPoints. The visitor answers false to stop the walk.
void WalkObjects(TIniList* list, bool withKeyPoints, const std::function<bool(TIniObject*)>& visit);

// ---------------------------------------------------------------------------------------------
// File scanning and object rewrites for the editing side.

// False for a nil list (item untouched); otherwise item := the ident's item and whether it exists.
bool FindIdentItem(TIniList* list, std::u16string_view ident, TIniItem*& item);
// False for a nil list or a missing ident (value untouched); otherwise value := the item's value.
bool ReadIdentValue(TIniList* list, std::u16string_view ident, std::u16string& value);
// The last path element without its extension (the name itself when that is empty).
std::u16string FileNameToIniSafeName(std::u16string_view fileName);

class TZylFileScanner;
// Told of one file path: it may change the path and set replace.
using TOnFindFile =
    std::function<void(TZylFileScanner* sender, TIniList* currentSection, std::u16string& filePath,
                       bool& replace, bool replaceOnly, bool mainClip)>;

// Visits every file reference of an object tree and lets OnFindFile replace the path.
class TZylFileScanner : public TRefObject {
 public:
  TOnFindFile OnFindFile;

  void ScanSection(TIniList* section, TIniList* clips, bool useLoadFromDisk);
  // Every child object, key points included, then its own children. A video or audio object with a
  // ClipGUID reports its clip's FileName; a nil clip list is an assertion, and such clips are skipped.
  void ObjectsSearch(TIniList* list, TIniList* clips, bool useLoadFromDisk);
  // Asks OnFindFile about the item; on a replacement an object named after the old file is renamed
  // after the new one, and the item takes the new path.
  virtual void DoFindReplace(TIniList* currentSection, TIniItem* item, bool replaceOnly, bool mainClip);
};

class TZylSlideConverter : public TRefObject {
 public:
  // A slide of the old form (ShowPic on and a Picture) gets an "Image1" image object of that picture.
  void ConvertSlide(TIniList* section, bool noFit);
};

using TOnFindIniObject = std::function<void(void* sender, TIniObject* obj, bool& cancel)>;

// The GIF's frame grid, interval text, repeat count and frame count as the object's Anim* items;
// nothing for another extension or a GIF without animation.
void WriteGifTagDataToIniObject(TIniList* obj, std::u16string_view fileName);
void ReplacePictureByVideo(TIniObject* obj, std::u16string_view fileName, int32_t duration);
void ReplaceVideoByPicture(TIniObject* obj, std::u16string_view fileName, bool isMask);

struct TIniObjItem {
  TIniObject* Obj = nullptr;
  std::u16string FileName;
  int32_t Index = 0;
};

// Indexed objects with their positions by "index|file name", by index and by file name; the first
// entry of a key is the one found.
struct TIniObjStore {
  std::vector<TIniObjItem> Items;
  int32_t Count = 0;
  int32_t Capacity = 0;
  std::unordered_map<std::u16string, int32_t> ByIndexAndName;
  std::unordered_map<std::u16string, int32_t> ByIndex;
  std::unordered_map<std::u16string, int32_t> ByName;
};

void CollectIndexedObjects(TIniList* list, TIniObjStore& store, int32_t& maxIndex);
void AddIndexedObject(TIniObjStore& store, int32_t index, TIniObjItem item);
// Renumbers the main objects of a pasted tree: the same file keeps the existing index, a new file its
// own index when free, otherwise the next number above the largest in use.
void CorrectImgIdxOnPaste(TIniList* pasted, TIniList* existing);

void RecMuteVideoObjects(TIniList* list);
bool FindRunSlideShowAction(TIniList* list);
void UniqueObjectsID(TIniList* list);
void EnsureGUIDs(TIniList* list);
void RestoreAudioGUIDs(TIniFile* ini);
void RecScanForMainImage(void* sender, TIniList* list, const TOnFindIniObject& onFind);
void MarkWaitForConvert(TIniList* clips, TIniList* list, const std::vector<std::u16string>& guids);
// Whether any video (or its clip) of the tree was switched to the new name.
bool ReplaceConvertedFile(TIniList* clips, TIniList* list, std::u16string_view oldName,
                          std::u16string_view newName, bool force, bool& clipChanged);
void ReplaceAllNoCase(std::u16string& s, std::u16string_view macro, std::u16string_view value);
void ReplaceMacrosForPreviewPresentation(TIniList* list, int32_t slidesCount, int32_t slideIndex);

// ---------------------------------------------------------------------------------------------
// Clip bookkeeping and whole-project checks of the editing side. Clips are the "VideoClip" objects
// of [Tracks]; slide objects refer to them by ClipGUID.

// Reaches a project section by name; nil when it is missing.
using TGetProjSectionCallBack = std::function<TIniList*(std::u16string_view)>;

struct TClipItem {
  TIniObject* Obj = nullptr;
  // GUID of the first slide object that uses the clip, and of the first such object marked master.
  std::u16string FirstGUID;
  std::u16string MasterGUID;
};

// The clips of [Tracks] by ClipGUID (of two clips with one ClipGUID the later is found).
struct TClipStore {
  std::vector<TClipItem> Items;
  int32_t Count = 0;
  int32_t Capacity = 0;
  TIntHashList Hash;
};

struct TObjItem {
  TIniObject* Obj = nullptr;
  // From 0.
  int32_t SlideIndex = 0;
};

// The video and audio objects of the slides by GUID (objects without a GUID are not keyed).
struct TObjectStore {
  std::vector<TObjItem> Items;
  int32_t Count = 0;
  int32_t Capacity = 0;
  TIntHashList Hash;
};

// Sets MasterID and StartSlideIdx of every clip from the objects that use it; true when a value
// changed.
bool CorrectMasterVideoIniData(const TGetProjSectionCallBack& getSection);
// Removes every clip whose MasterID names no object of the same clip; true when one was removed.
bool DeleteUnusedClips(const TGetProjSectionCallBack& getSection);
// Moves into target every clip of clips that a video or audio object of the subtree uses. A nil
// target is an assertion and moves nothing.
void CollectVideoClipsUsedInSubtree(TIniList* list, TIniList* clips, TIniList* target);
// Moves into existing every clip of clips whose ClipGUID (any case) existing lacks.
void AddClipsToExistingProject(TIniList* clips, TIniList* existing);
// Whether some music item of the project would be heard: an existing file, a positive duration and
// volume, on a track that is not muted.
bool IsNotMuteMusicInProject(TIniFile* ini);
// Whether a video or audio object of a slide, or of a custom transition's section, makes sound.
bool IsNotMuteVideoInProject(TIniFile* ini);
// The file names of the slide videos marked DoStabilize, with their start and end times (ms) and
// strengths at the same positions. startTimes and endTimes are emptied first; strengths only grows.
TRef<TStringList> FindVideoFilesToStabilize(TIniFile* ini, std::vector<double>& startTimes,
                                            std::vector<double>& endTimes, std::vector<int32_t>& strengths);

// ---------------------------------------------------------------------------------------------
// Toolbar and language file merges of the editing side.

// The default toolbar layout with the user's earlier layout carried over: old entries that are not
// defaults are appended to their section, defaults the old layout no longer holds are dropped. The
// last two characters of an entry are a suffix that is not part of its identity. A nil old layout
// gives the defaults. The caller owns the new tree.
TRef<TIniFile> ImportToolbarIni(TIniFile* defaults, TIniFile* old);
// Removes from ini every ident that base holds in the section of the same name with the same value.
void SubstractLngIni(TIniFile* ini, TIniFile* base);

}  // namespace orv
