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
#include <vector>

#include "foundation/qxByteString.h"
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

}  // namespace orv
