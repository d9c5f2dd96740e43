/*
 * Searches, numbers and rewrites the tree of objects a show keeps in its INI sections: images,
 * videos, texts, music, clips and key points. ChildObjects lists one level of that tree and
 * WalkObjects goes through it in depth, calling a visitor that decides, changes or stops.
 * CollectMainObjects builds on them to gather the images and videos that carry an ImageIndex, and
 * the functions about the main picture or video pick from its result by number. A video may name a
 * shared clip by ClipGUID; where a function is given the clips list and finds the clip, it works
 * on the clip's values in place of the video's own. The tree is the state these functions share,
 * so the raw pointers they return last only as long as the objects in it.
 */
#include "show/loading/qxZylUtils.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "foundation/qxStream.h"
#include "foundation/roDeroVidod.h"
#include "foundation/ziZevod.h"
#include "imaging/qxImage.h"
#include "imaging/qxImageTags.h"
#include "show/loading/ZylMainConstants.h"
#include "show/loading/qxZylTypes2.h"

namespace orv {

namespace {

// Start value for the search of a smallest index. It is still there after a search that met no
// numbered object, and GetMinObjIndex passes it on to its caller in that case.
constexpr int32_t NoIndex = 2147483647;

std::u16string Decimal(int64_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// A missing ident counts as an empty value, and so does a nil list. Comparing with an empty text
// is therefore true for an object that lacks the ident: searching a clip by an empty GUID finds
// the first clip without a ClipGUID.
bool ValueEquals(TIniList* list, std::u16string_view ident, std::u16string_view value) {
  TIniItem* item = list ? list->FindIdent(ident) : nullptr;
  if (!item) return value.empty();
  return item->IsEqual(value, false);
}

}  // namespace

bool IsObjectType(const TIniItem* obj, std::u16string_view type) {
  return obj && obj->IsInstance(ic_Object) && obj->IsEqual(type, false);
}

// The result is a copy of the child pointers at the time of the call. A caller may add children to
// the list while going through it, and these are not part of the result; items that are not
// objects are left out.
std::vector<TIniObject*> ChildObjects(TIniList* list) {
  std::vector<TIniObject*> result;
  TObjectList* objects = list ? list->Objects() : nullptr;
  int32_t n = GetCount(objects);
  result.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    TIniList* child = objects->GetItem(i);
    if (child && child->IsInstance(ic_Object)) result.push_back(static_cast<TIniObject*>(child));
  }
  return result;
}

// Accepts leading and trailing spaces (no tabs), one sign and decimal digits, nothing else: " -12
// " gives -12, while "1.5", "-" and an empty text fail. On failure value keeps what it held, so a
// caller can set a default beforehand.
bool TryParseInt(std::u16string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  size_t end = text.size();
  while (end > i && text[end - 1] == u' ') --end;
  bool negative = false;
  if (i < end && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  // Reached with nothing left for a blank text or a sign alone; without this test both would parse
  // as 0.
  if (i >= end) return false;
  int64_t n = 0;
  for (; i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    n = n * 10 + (text[i] - u'0');
    // One more than the largest int32 may pass here, because 2147483648 is valid after a minus
    // sign; the range test after the loop refuses it without one. Stopping at once also keeps n
    // far from overflowing 64 bits, however many digits follow.
    if (n > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (negative) n = -n;
  if (n > std::numeric_limits<int32_t>::max() || n < std::numeric_limits<int32_t>::min()) return false;
  value = int32_t(n);
  return true;
}

// Visits parents before their children and siblings in list order; the starting list itself is not
// visited. A visitor returning false ends the whole walk, not just its branch. Without
// withKeyPoints a KeyPoint is passed over together with everything below it. The explicit stack
// keeps deep nesting off the call stack.
void WalkObjects(TIniList* list, bool withKeyPoints, const std::function<bool(TIniObject*)>& visit) {
  // Each frame is the children of one list and the position of the next one to visit.
  std::vector<std::pair<std::vector<TIniObject*>, size_t>> stack;
  stack.emplace_back(ChildObjects(list), 0);
  while (!stack.empty()) {
    auto& top = stack.back();
    if (top.second >= top.first.size()) {
      stack.pop_back();
      continue;
    }
    // The position moves on and the child is copied out before anything is pushed: the
    // emplace_back below may move the stack's storage, after which top no longer refers to a
    // frame.
    TIniObject* child = top.first[top.second++];
    if (!withKeyPoints && IsObjectType(child, u"KeyPoint")) continue;
    if (!visit(child)) return;
    // The children are listed after the visit, so objects the visitor adds below this child are
    // walked too, while siblings it adds are not, their level having been listed earlier.
    stack.emplace_back(ChildObjects(child), 0);
  }
}

// Looks at the direct children only and returns the first match, so with duplicate GUIDs the
// earlier clip wins.
TIniObject* FindVideoClipByGUID(TIniList* clips, std::u16string_view guid) {
  for (TIniObject* child : ChildObjects(clips))
    if (IsObjectType(child, u"VideoClip") && ValueEquals(child, u"ClipGUID", guid)) return child;
  return nullptr;
}

TIniObject* FindVideoClipByName(TIniList* clips, std::u16string_view caption) {
  for (TIniObject* child : ChildObjects(clips))
    if (IsObjectType(child, u"VideoClip") && ValueEquals(child, u"ClipCaption", caption)) return child;
  return nullptr;
}

// Not a pure lookup: a section without a Root object gets a new one named Container, so the tree
// may change. Nil comes back for a nil section.
TIniObject* GetRootObjectInSlideSection(TIniList* section) {
  if (!section) return nullptr;
  for (TIniObject* child : ChildObjects(section))
    if (IsObjectType(child, u"Root")) return child;
  // The temporary reference ends with this statement, so the returned pointer relies on the
  // section holding the new object.
  return TIniObject::Create(section, u"Container", u"Root").Get();
}

// An empty guid matches the first video or audio object of any kind. With withFFmpegImages an
// image with a tif, tiff or webp name also counts, whatever guid was asked for. Objects inside key
// points are not considered.
bool FindVideoRecByGUID(TIniList* list, std::u16string_view guid, bool withFFmpegImages) {
  bool found = false;
  WalkObjects(list, false, [&](TIniObject* child) {
    if (IsObjectType(child, u"Video") || IsObjectType(child, u"Audio")) {
      if (guid.empty() || ValueEquals(child, u"ClipGUID", guid)) found = true;
    } else if (withFFmpegImages && IsObjectType(child, u"Image") &&
               CheckExtList(GetString(child, u"ImageName", u""), u"tif tiff webp") >= 0) {
      found = true;
    }
    return !found;
  });
  return found;
}

// Gives -1 when the Main or Times section is missing or no slide uses the clip; an empty guid
// finds the first slide with any video or audio.
double FindStartTimeOfFirstSlideWhereClipGuidIsIsed(TIniFile* ini, std::u16string_view guid) {
  if (!ini || !ini->FindSection(u"Main")) return -1;
  TIniSection* times = ini->FindSection(u"Times");
  if (!times) return -1;
  const int32_t count = ReadSlidesCount(times);
  for (int32_t i = 0; i < count; ++i) {
    // Slide sections count from 1 but the time keys from 0: for i = 2 the section is Slide3 and
    // the key opt_synchpos2. A missing slide section is skipped and the search goes on.
    TIniSection* slide = ini->FindSection(u"Slide" + Decimal(int64_t(i) + 1));
    if (!slide || !FindVideoRecByGUID(slide, guid, false)) continue;
    // The first slide starts at 0 by definition here, whatever opt_synchpos0 may hold.
    if (i == 0) return 0;
    return ToFloat(times->FindIdent(u"opt_synchpos" + Decimal(i)), 0);
  }
  return -1;
}

std::u16string AddCycleNumberToClipIdent(std::u16string_view ident, int32_t cycle) {
  return Decimal(cycle) + u":" + std::u16string(ident);
}

// Undoes AddCycleNumberToClipIdent by cutting at the first colon. The number in front holds no
// colon, so an ident with colons of its own survives: "3:a:b" gives "a:b". A text without a colon
// gives an empty result, not the text itself.
std::u16string RemoveCycleNumberFromClipIdent(std::u16string_view ident) {
  size_t colon = ident.find(u':');
  if (colon == std::u16string_view::npos) return std::u16string();
  return std::u16string(ident.substr(colon + 1));
}

// Gathers, in walk order, the images and videos whose ImageIndex parses as a number; zero and
// negative numbers are kept. Passing nil for clips leaves Clip unset and takes each video's own
// FileName. With no such object the result is empty and minIndex is NoIndex.
std::vector<TIniObjectWrapper> CollectMainObjects(TIniList* list, TIniList* clips, int32_t& minIndex) {
  std::vector<TIniObjectWrapper> result;
  minIndex = NoIndex;
  WalkObjects(list, false, [&](TIniObject* child) {
    bool video = IsObjectType(child, u"Video");
    if (!video && !IsObjectType(child, u"Image")) return true;
    int32_t index = 0;
    if (!TryParseInt(GetString(child, u"ImageIndex", u""), index)) return true;
    TIniObjectWrapper w;
    w.Obj = child;
    w.Index = index;
    if (video) {
      std::u16string guid = GetString(child, u"ClipGUID", u"");
      // The ident must exist before the search: an empty guid would otherwise match a clip that
      // has no ClipGUID either.
      if (child->FindIdent(u"ClipGUID") && clips) w.Clip = FindVideoClipByGUID(clips, guid);
      w.FileName = GetString(w.Clip ? w.Clip : child, u"FileName", u"");
    } else {
      w.FileName = GetString(child, u"ImageName", u"");
    }
    minIndex = std::min(minIndex, index);
    result.push_back(std::move(w));
    return true;
  });
  return result;
}

std::u16string GetFnOfObjectWithMinIndex(TIniList* list, TIniList* clips) {
  int32_t minIndex = NoIndex;
  std::vector<TIniObjectWrapper> objects = CollectMainObjects(list, clips, minIndex);
  // Searched from the end, so among several objects sharing the smallest index the last one in
  // walk order gives the name. With indexes 2, 1, 1 it is the third object. MainVideo, in
  // contrast, takes the first.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    if (it->Index == minIndex) return it->FileName;
  return std::u16string();
}

// A negative index stands for the smallest one in use. With a callback every match is handed over
// and the result is nil; without one the last match is returned.
TIniObject* FindMainObjectsWithIndex(TIniList* list, const TMainObjReplaceCallBack& callback, int32_t index) {
  int32_t minIndex = NoIndex;
  std::vector<TIniObjectWrapper> objects = CollectMainObjects(list, nullptr, minIndex);
  if (index < 0) index = minIndex;
  TIniObject* last = nullptr;
  // Matching goes by the indexes collected beforehand, so a callback that renumbers its object
  // does not change which objects are still to come.
  for (const TIniObjectWrapper& w : objects) {
    if (w.Index != index) continue;
    if (callback)
      callback(w.Obj);
    else
      last = w.Obj;
  }
  return last;
}

int32_t GetMinObjIndex(TIniList* list) {
  int32_t minIndex = NoIndex;
  CollectMainObjects(list, nullptr, minIndex);
  return minIndex;
}

// Finds the smallest free number from 1 upwards; numbers below 1 never block a candidate.
int32_t GetMinUnusedMainObjIndex(TIniList* list) {
  int32_t minIndex = NoIndex;
  std::vector<TIniObjectWrapper> objects = CollectMainObjects(list, nullptr, minIndex);
  std::vector<int32_t> used;
  for (const TIniObjectWrapper& w : objects) used.push_back(w.Index);
  std::sort(used.begin(), used.end());
  int32_t candidate = 1;
  // Needs the sorted order: a number equal to the candidate pushes it up, a duplicate lies below
  // it and is passed over, a larger one proves a gap. Used 1, 1, 2, 4 moves the candidate to 2,
  // then 3, and stops at 4 with 3.
  for (int32_t u : used) {
    if (u == candidate)
      ++candidate;
    else if (u > candidate)
      break;
  }
  return candidate;
}

namespace {

// The first wrapper holding the smallest index, when it is a video.
const TIniObjectWrapper* MainVideo(const std::vector<TIniObjectWrapper>& objects, int32_t minIndex) {
  // When the first holder is an image the answer is nil, even if a later video shares the number.
  // The pointer refers into the caller's vector, which must outlive it.
  for (const TIniObjectWrapper& w : objects)
    if (w.Index == minIndex) return IsObjectType(w.Obj, u"Video") ? &w : nullptr;
  return nullptr;
}

}  // namespace

// Returns false and leaves params as they were when the main object is no video.
bool GetMainVideoParams(TIniList* section, TIniList* clips, TVideoIniParams& params) {
  int32_t minIndex = NoIndex;
  std::vector<TIniObjectWrapper> objects = CollectMainObjects(section, clips, minIndex);
  const TIniObjectWrapper* w = MainVideo(objects, minIndex);
  if (!w) return false;
  // All values come from one source, the clip if one was found, else the video; FromClip records
  // which. A value missing in the clip takes its default and is not looked up in the video.
  TIniList* src = w->Clip ? static_cast<TIniList*>(w->Clip) : w->Obj;
  params.FileName = GetString(src, u"FileName", u"");
  params.StartVideoTime = ToInt(src->FindIdent(u"StartVideoTime"), 0);
  params.Duration = ToInt(src->FindIdent(u"Duration"), 0);
  params.FPSMultiplier = ToFloat(src->FindIdent(u"FPSMultiplier"), 1);
  params.StartShowTime = ToInt(src->FindIdent(u"StartZYLTime"), 0);
  params.Mute = ToBool(src->FindIdent(u"Mute"), false);
  params.FromClip = w->Clip != nullptr;
  return true;
}

// Writes only when GetMainVideoParams would have read something, but then to every video with the
// smallest index, not just the first. A video with a clip has the values written to that clip, so
// other videos naming the same clip see them as well.
void SetMainVideoParams(TIniList* section, TIniList* clips, const TVideoIniParams& params) {
  int32_t minIndex = NoIndex;
  std::vector<TIniObjectWrapper> objects = CollectMainObjects(section, clips, minIndex);
  if (!MainVideo(objects, minIndex)) return;
  for (const TIniObjectWrapper& w : objects) {
    if (w.Index != minIndex || !IsObjectType(w.Obj, u"Video")) continue;
    TIniList* dst = w.Clip ? static_cast<TIniList*>(w.Clip) : w.Obj;
    dst->SetString(u"FileName", params.FileName);
    SetInt(dst->GetIdent(u"StartVideoTime"), params.StartVideoTime);
    SetInt(dst->GetIdent(u"Duration"), params.Duration);
    SetFloat(dst->GetIdent(u"FPSMultiplier"), params.FPSMultiplier);
    SetInt(dst->GetIdent(u"StartZYLTime"), params.StartShowTime);
    SetBool(dst->GetIdent(u"Mute"), params.Mute);
  }
}

// Searches the direct children only. With create, a missing effect object is added with the
// default reference, so the result is nil only for a nil list or when create is off.
TIniObject* FindEffectObject(TIniList* list, bool create) {
  if (!list) return nullptr;
  for (TIniObject* child : ChildObjects(list))
    if (IsObjectType(child, u"AnEffect")) return child;
  if (!create) return nullptr;
  TIniObject* obj = TIniObject::Create(list, u"TheEffect", u"AnEffect").Get();
  obj->SetString(u"ref", u"default");
  obj->SetString(u"stdidx", u"0");
  return obj;
}

TIniObject* FindMusicObject(TIniList* list) {
  for (TIniObject* child : ChildObjects(list))
    if (IsObjectType(child, u"Music")) return child;
  return nullptr;
}

TIniObject* FindFirstVideoRec(TIniList* list) {
  TIniObject* found = nullptr;
  // Key points are included here, so a video placed below one is found as well.
  WalkObjects(list, true, [&](TIniObject* child) {
    if (IsObjectType(child, u"Video")) found = child;
    return found == nullptr;
  });
  return found;
}

// Slides are tried from 1 until the first missing section, so a gap in the numbering ends the
// search. Only the first video of a slide is asked: if it has no FileName of its own, the next
// slide is tried.
std::u16string FirstVideoFN(TIniFile* ini) {
  if (!ini) return std::u16string();
  for (int64_t n = 1;; ++n) {
    TIniSection* slide = ini->FindSection(u"Slide" + Decimal(n));
    if (!slide) return std::u16string();
    std::u16string fn = GetString(FindFirstVideoRec(slide), u"FileName", u"");
    if (!fn.empty()) return fn;
  }
}

// The index counts from 0 and counts VideoClip objects only, as in FindClipIndexByGUID, so the two
// can be used as each other's inverse. An index out of range, negative ones included, clears guid
// and returns an empty name.
std::u16string ReadGUIDAndNameOfClipWithIndex(TIniList* clips, int32_t index, std::u16string& guid) {
  int32_t n = 0;
  for (TIniObject* child : ChildObjects(clips)) {
    if (!IsObjectType(child, u"VideoClip")) continue;
    if (n++ == index) {
      guid = GetString(child, u"ClipGUID", u"");
      return GetString(child, u"ClipCaption", u"");
    }
  }
  guid.clear();
  return std::u16string();
}

int32_t FindClipIndexByGUID(TIniList* clips, std::u16string_view guid) {
  int32_t n = 0;
  for (TIniObject* child : ChildObjects(clips)) {
    if (!IsObjectType(child, u"VideoClip")) continue;
    if (ValueEquals(child, u"ClipGUID", guid)) return n;
    ++n;
  }
  return -1;
}

TIniList* FindSlideWithGUID(TIniFile* ini, std::u16string_view guid) {
  return FindSection(ini, u"effect_" + std::u16string(guid));
}

// Turns a name into its position as text, comparing exactly. With the names None and Fit, "Fit"
// gives "1"; with count 1 it gives an empty result, as does any unknown name.
TByteString NameList2Idx(const TByteString& value, std::span<const std::u16string> names, int32_t count) {
  if (value.IsEmpty()) return TByteString();
  count = std::clamp<int32_t>(count, 0, int32_t(names.size()));
  std::u16string text = value.ToString();
  for (int32_t i = 0; i < count; ++i)
    if (names[size_t(i)] == text) return StringToByteString(Decimal(i));
  return TByteString();
}

// The way back from NameList2Idx, but it always settles on a name: an empty, unreadable or
// out-of-range position gives the first one. A name unknown to NameList2Idx therefore comes back
// as the first name after a round trip. Without names the value passes through unchanged.
TByteString Idx2NameList(const TByteString& value, std::span<const std::u16string> names, int32_t count) {
  if (names.empty()) return value;
  count = std::clamp<int32_t>(count, 0, int32_t(names.size()));
  int32_t position = 0;
  if (!TryParseInt(value.ToString(), position)) position = 0;
  if (position < 0 || position >= count) position = 0;
  return StringToByteString(names[size_t(position)]);
}

// For a nil list item is left as it was; for a missing ident it becomes nil.
bool FindIdentItem(TIniList* list, std::u16string_view ident, TIniItem*& item) {
  if (!list) return false;
  item = list->FindIdent(ident);
  return item != nullptr;
}

// The result tells a missing ident from one with an empty value; value is written only when the
// ident exists.
bool ReadIdentValue(TIniList* list, std::u16string_view ident, std::u16string& value) {
  TIniItem* item = nullptr;
  if (!FindIdentItem(list, ident, item)) return false;
  value = item->GetValue();
  return true;
}

// Drops the folder and the last extension: "pics/a.b.jpg" gives "a.b". A leading dot is no
// extension, so ".jpg" stays whole, and a path ending in a slash is returned unchanged because
// nothing follows the slash. No characters are replaced.
std::u16string FileNameToIniSafeName(std::u16string_view fileName) {
  size_t slash = fileName.find_last_of(u"/\\");
  std::u16string_view name = slash == std::u16string_view::npos ? fileName : fileName.substr(slash + 1);
  size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
  return name.empty() ? std::u16string(fileName) : std::u16string(name);
}

namespace {

// Ignores case for the letters A to Z only; other letters must match exactly.
bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = s[i], b = prefix[i];
    if (a >= u'A' && a <= u'Z') a = char16_t(a + 32);
    if (b >= u'A' && b <= u'Z') b = char16_t(b + 32);
    if (a != b) return false;
  }
  return true;
}

std::u16string NewGuidText() {
  return GUID2Str(CreateGUID());
}

}  // namespace

void TZylFileScanner::ScanSection(TIniList* section, TIniList* clips, bool useLoadFromDisk) {
  ObjectsSearch(section, clips, useLoadFromDisk);
}

// Offers the file names of a tree to DoFindReplace, objects below key points included. ImageName
// takes precedence: an object that has one is never asked for its FileName. For images, preset
// masks, sized texts and effect buffer replacements are passed over; a Text object counts only
// with Rasterize set to 1.
void TZylFileScanner::ObjectsSearch(TIniList* list, TIniList* clips, bool useLoadFromDisk) {
  WalkObjects(list, true, [&](TIniObject* p) {
    if (TIniItem* image = p->FindIdent(u"ImageName")) {
      if (!IsObjectType(p, u"Text")) {
        std::u16string value = image->GetValue();
        if (!StartsWithNoCase(value, u"PresetedMask:") && !StartsWithNoCase(value, u"TextWithSize:") &&
            ToInt(p->FindIdent(u"ReplaceWithEffectBuffer"), 0) == 0)
          DoFindReplace(p, image, false, false);
      } else if (ValueEquals(p, u"Rasterize", u"1")) {
        DoFindReplace(p, image, false, false);
      }
    } else if (TIniItem* file = p->FindIdent(u"FileName")) {
      if (IsObjectType(p, u"TMusicItem")) {
        DoFindReplace(p, file, false, false);
      } else if (IsObjectType(p, u"Video") || IsObjectType(p, u"Audio")) {
        if (TIniItem* guid = p->FindIdent(u"ClipGUID")) {
          // A caller whose objects may name clips must therefore pass the clips list.
          ORV_ASSERT(clips != nullptr, "");
          TIniObject* clip = FindVideoClipByGUID(clips, guid->GetValue());
          TIniItem* clipFile = clip ? clip->FindIdent(u"FileName") : nullptr;
          // The clip's own item is offered, with the clip as the section to rename, so one
          // replacement serves every video naming it. A clip named by two videos is offered twice,
          // the second time with the path already replaced. A clip that is missing or has no
          // FileName is not offered at all.
          if (clipFile)
            DoFindReplace(clip, clipFile, useLoadFromDisk && ValueEquals(clip, u"LoadFromDisk", u"1"),
                          !GetString(p, u"ImageIndex", u"").empty());
        } else {
          DoFindReplace(p, file, false, false);
        }
      }
    }
    return true;
  });
}

// The handler receives the path, may change it and sets replace to have it stored. Without a
// handler, or when replace stays false, the tree is left alone.
void TZylFileScanner::DoFindReplace(TIniList* currentSection, TIniItem* item, bool replaceOnly,
                                    bool mainClip) {
  if (!item) return;
  std::u16string oldPath = item->GetValue();
  std::u16string filePath = oldPath;
  bool replace = false;
  if (OnFindFile) OnFindFile(this, currentSection, filePath, replace, replaceOnly, mainClip);
  if (!replace) return;
  // The object is renamed only if its name was derived from the old path, so a name given
  // otherwise survives. An object "beach" with pics/beach.jpg becomes "sea" when the file becomes
  // new/sea.png. The old path is needed here, hence before SetValue.
  if (currentSection && currentSection->IsInstance(ic_Object) &&
      currentSection->GetName() == FileNameToIniSafeName(oldPath))
    currentSection->SetName(FileNameToIniSafeName(filePath));
  item->SetValue(filePath);
}

// Builds an image object with one key point from the section's Picture value; a missing ShowPic
// counts as on. Picture itself stays in the section.
void TZylSlideConverter::ConvertSlide(TIniList* section, bool noFit) {
  if (!section || !GetBool(section, u"ShowPic", true)) return;
  std::u16string picture = GetString(section, u"Picture", u"");
  if (picture.empty()) return;
  TIniObject* obj = TIniObject::Create(section, u"Image1", u"Image").Get();
  obj->SetString(u"GUID", NewGuidText());
  obj->SetString(u"ImageName", picture);
  obj->SetString(u"FitMode", noFit ? u"None" : u"PlaceInto");
  TIniObject::Create(obj, u"KeyPoint1", u"KeyPoint");
}

void WriteGifTagDataToIniObject(TIniList* obj, std::u16string_view fileName) {
  if (!obj) return;
  std::u16string ext = ExtractFileExt(fileName);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  if (ext != u".gif") return;
  // A plain GIF load gives the first frame; the frame atlas is the form that carries the animation.
  TRef<TImage> image;
  // A failed read or load ends in a nil image, so the object keeps the animation values it had, if
  // any.
  try {
    TRef<TStream> stream = ReadFile ? ReadFile(std::u16string(fileName)) : nullptr;
    if (stream) image = LoadImageEx(stream, std::u16string(fileName) + u"|framesatlas", true);
  } catch (const std::exception&) {
    image = nullptr;  // an unreadable GIF carries no animation data
  }
  TTilesTag* tag = FindTilesTag(image.Get());
  if (!tag) return;
  SetInt(obj->GetIdent(u"AnimColumns"), tag->Columns);
  SetInt(obj->GetIdent(u"AnimRows"), tag->Rows);
  obj->SetString(u"AnimInterval", tag->Delays.ToString());
  SetInt(obj->GetIdent(u"AnimRepCount"), tag->RepCount);
  SetInt(obj->GetIdent(u"AnimCount"), tag->Count);
}

namespace {

// Each ident is looked up again after a deletion, which removes duplicates too and avoids using an
// index that the deletion has shifted. The object must not be nil.
void RemoveIdents(TIniList* obj, std::initializer_list<std::u16string_view> idents) {
  for (std::u16string_view ident : idents)
    while (TIniItem* item = obj->FindIdent(ident)) obj->Delete(item->Index());
}

}  // namespace

// Changes the type in place by replacing the object's value, which is what IsObjectType compares.
// Idents not listed for removal stay, ImageIndex among them, so the object keeps its number; the
// GUID is new.
void ReplacePictureByVideo(TIniObject* obj, std::u16string_view fileName, int32_t duration) {
  if (!obj) return;
  obj->Data = StringToByteString(u"Video");
  obj->SetString(u"FileName", fileName);
  SetInt(obj->GetIdent(u"Duration"), duration);
  obj->SetString(u"AutoRotate", u"1");
  obj->SetString(u"GUID", NewGuidText());
  RemoveIdents(obj, {u"ImageName", u"MipLodBias", u"Filtering", u"Processing", u"AnimColumns", u"AnimRows",
                     u"AnimInterval", u"AnimRepCount", u"AnimOffset", u"AnimCount", u"IsMask"});
}

// The counterpart of ReplacePictureByVideo. Removing ClipGUID cuts the link to a clip without
// touching the clip. IsMask is only ever set here: with isMask false an existing mark stays.
void ReplaceVideoByPicture(TIniObject* obj, std::u16string_view fileName, bool isMask) {
  if (!obj) return;
  obj->Data = StringToByteString(u"Image");
  obj->SetString(u"ImageName", fileName);
  if (isMask) obj->SetString(u"IsMask", u"1");
  obj->SetString(u"GUID", NewGuidText());
  RemoveIdents(obj, {u"FileName", u"DeinterlaceType", u"Duration", u"StartZYLTime", u"StartVideoTime",
                     u"ClipGUID", u"LoadFromDisk", u"Mute", u"Master"});
}

void AddIndexedObject(TIniObjStore& store, int32_t index, TIniObjItem item) {
  if (store.Count >= store.Capacity) {
    store.Capacity = store.Capacity == 0 ? 128 : store.Capacity * 2;
    store.Items.reserve(size_t(store.Capacity));
  }
  // The number passed in wins over the one the item carries; CorrectImgIdxOnPaste relies on this
  // when it files an object under a new number.
  item.Index = index;
  std::u16string number = Decimal(index);
  // The three maps store the position in Items, which equals Count until the push below. They must
  // be filled before the item is moved away, since they use its FileName. A combined key looks
  // like "3|a.jpg".
  store.ByIndexAndName.emplace(number + u"|" + item.FileName, store.Count);
  store.ByIndex.emplace(number, store.Count);
  store.ByName.emplace(item.FileName, store.Count);
  store.Items.push_back(std::move(item));
  ++store.Count;
}

// Takes only indexes above 0 with a file name of the object's own: a video that has just a
// ClipGUID is left out. maxIndex is raised but never lowered, so the caller sets its start value.
void CollectIndexedObjects(TIniList* list, TIniObjStore& store, int32_t& maxIndex) {
  WalkObjects(list, true, [&](TIniObject* child) {
    int32_t index = 0;
    if (!TryParseInt(GetString(child, u"ImageIndex", u""), index) || index <= 0) return true;
    std::u16string fileName;
    if (IsObjectType(child, u"Video"))
      fileName = GetString(child, u"FileName", u"");
    else if (IsObjectType(child, u"Image"))
      fileName = GetString(child, u"ImageName", u"");
    if (fileName.empty()) return true;
    AddIndexedObject(store, index, TIniObjItem{child, fileName, index});
    maxIndex = std::max(maxIndex, index);
    return true;
  });
}

// Renumbers pasted objects so that one number never stands for two files. With 1 = a.jpg and 2 =
// b.jpg existing, a pasted 1 = a.jpg stays, 2 = c.jpg becomes 3, and 1 = b.jpg becomes 2, the
// number b.jpg already has.
void CorrectImgIdxOnPaste(TIniList* pasted, TIniList* existing) {
  TIniObjStore from, into;
  int32_t pastedMax = 0, m = 0;
  CollectIndexedObjects(pasted, from, pastedMax);
  CollectIndexedObjects(existing, into, m);
  for (const TIniObjItem& e : from.Items) {
    std::u16string number = Decimal(e.Index);
    if (into.ByIndexAndName.count(number + u"|" + e.FileName)) continue;
    // A free number is kept and claimed at once, so a later pasted object with another file cannot
    // take it too.
    if (!into.ByIndex.count(number)) {
      AddIndexedObject(into, e.Index, e);
      m = std::max(m, e.Index);
      continue;
    }
    auto byName = into.ByName.find(e.FileName);
    int32_t index = 0;
    if (byName != into.ByName.end()) {
      index = into.Items[size_t(byName->second)].Index;
    } else {
      if (m == std::numeric_limits<int32_t>::max()) continue;  // no number left above the largest
      index = ++m;
    }
    // Files the object under its new number, so further pasted objects with the same file find it
    // by name and share the number instead of getting another.
    AddIndexedObject(into, index, e);
    SetInt(e.Obj->GetIdent(u"ImageIndex"), index);
  }
}

// Sets Mute on the objects themselves; a clip they name keeps its own value.
void RecMuteVideoObjects(TIniList* list) {
  WalkObjects(list, false, [](TIniObject* child) {
    if (IsObjectType(child, u"Video") || IsObjectType(child, u"Audio")) child->SetString(u"Mute", u"1");
    return true;
  });
}

bool FindRunSlideShowAction(TIniList* list) {
  bool found = false;
  WalkObjects(list, false, [&](TIniObject* child) {
    // Compares the start only, so an action with further text after the name is found as well.
    found = StartsWithNoCase(GetString(child, u"Action", u""), u"runpresentation");
    return !found;
  });
  return found;
}

// Replaces existing GUIDs too, unlike EnsureGUIDs, which fills only empty ones. Key points are
// passed over here but included there.
void UniqueObjectsID(TIniList* list) {
  WalkObjects(list, false, [](TIniObject* child) {
    child->SetString(u"GUID", NewGuidText());
    return true;
  });
}

void EnsureGUIDs(TIniList* list) {
  WalkObjects(list, true, [](TIniObject* child) {
    if (GetString(child, u"GUID", u"").empty()) child->SetString(u"GUID", NewGuidText());
    return true;
  });
}

// Fills in GUIDs for the objects below the first Music object of Main; the Music object itself
// gets none.
void RestoreAudioGUIDs(TIniFile* ini) {
  if (TIniObject* music = FindMusicObject(FindSection(ini, u"Main"))) EnsureGUIDs(music);
}

// Reports the numbered images and videos of a whole level before going deeper: for A with child
// A1, followed by B, the order is A, B, A1, where WalkObjects would give A, A1, B.
void RecScanForMainImage(void* sender, TIniList* list, const TOnFindIniObject& onFind) {
  // Each level is scanned in order until a cancel; the children reached are searched in turn.
  std::vector<TIniList*> pending{list};
  while (!pending.empty()) {
    TIniList* level = pending.back();
    pending.pop_back();
    std::vector<TIniObject*> reached;
    for (TIniObject* child : ChildObjects(level)) {
      bool cancel = false;
      if (onFind && !GetString(child, u"ImageIndex", u"").empty() &&
          (IsObjectType(child, u"Image") || IsObjectType(child, u"Video")))
        onFind(sender, child, cancel);
      // A cancel ends this level only. The child that caused it and its later siblings are not
      // searched below, but the children before it still are, and so are levels already waiting.
      if (cancel) break;
      reached.push_back(child);
    }
    // Pushed in reverse because the last one pushed is taken first; this keeps the list order.
    for (auto it = reached.rbegin(); it != reached.rend(); ++it) pending.push_back(*it);
  }
}

namespace {

// The clip a video names in Clips, else the video itself.
TIniList* VideoTarget(TIniList* clips, TIniObject* video, bool& isClip) {
  TIniItem* guid = video->FindIdent(u"ClipGUID");
  TIniObject* clip = guid && clips ? FindVideoClipByGUID(clips, guid->GetValue()) : nullptr;
  isClip = clip != nullptr;
  return clip ? static_cast<TIniList*>(clip) : video;
}

}  // namespace

void MarkWaitForConvert(TIniList* clips, TIniList* list, const std::vector<std::u16string>& guids) {
  WalkObjects(list, false, [&](TIniObject* child) {
    if (!IsObjectType(child, u"Video")) return true;
    bool isClip = false;
    TIniList* target = VideoTarget(clips, child, isClip);
    // The GUID compared is the clip's when the video resolves to one, else the video's own, so
    // guids may hold both kinds. The mark goes to the same target, where ReplaceConvertedFile
    // looks for it.
    std::u16string key = GetString(isClip ? target : child, isClip ? u"ClipGUID" : u"GUID", u"");
    if (std::find(guids.begin(), guids.end(), key) != guids.end()) target->SetString(u"WaitForConvert", u"1");
    return true;
  });
}

// Replaces oldName, compared exactly, where the target waits for conversion or force is set.
// clipChanged is only ever set to true, so the caller must start it at false.
bool ReplaceConvertedFile(TIniList* clips, TIniList* list, std::u16string_view oldName,
                          std::u16string_view newName, bool force, bool& clipChanged) {
  bool replaced = false;
  std::u16string oldSafe = FileNameToIniSafeName(oldName);
  WalkObjects(list, false, [&](TIniObject* child) {
    if (!IsObjectType(child, u"Video")) return true;
    bool isClip = false;
    TIniList* target = VideoTarget(clips, child, isClip);
    if (GetString(target, u"FileName", u"") != oldName) return true;
    if (!force && !ValueEquals(target, u"WaitForConvert", u"1")) return true;
    // Videos sharing a clip lead to one change: once the clip has the new name, the next video
    // naming it no longer matches oldName.
    target->SetString(u"FileName", newName);
    target->SetString(u"WaitForConvert", u"0");
    // As in DoFindReplace, only a name derived from the old file follows the new one.
    if (target->GetName() == oldSafe) target->SetName(FileNameToIniSafeName(newName));
    if (isClip) clipChanged = true;
    replaced = true;
    return true;
  });
  return replaced;
}

void ReplaceAllNoCase(std::u16string& s, std::u16string_view macro, std::u16string_view value) {
  if (macro.empty()) return;
  // The search goes on after each inserted value, so a value that holds the macro cannot loop.
  size_t from = 0;
  // The length is read anew each round, as every replacement may change it. Replacing "ab" by
  // "xab" in "ABc" gives "xabc" and goes on at position 3, behind the inserted text.
  while (from + macro.size() <= s.size()) {
    if (StartsWithNoCase(std::u16string_view(s).substr(from), macro)) {
      s.replace(from, macro.size(), value);
      from += value.size();
    } else {
      ++from;
    }
  }
}

// Writes the numbers into the Text objects of the tree itself. The macros are gone afterwards, so
// a second call with another slide index has nothing left to replace. Both numbers are inserted as
// given, with no shift between counting from 0 and from 1.
void ReplaceMacrosForPreviewPresentation(TIniList* list, int32_t slidesCount, int32_t slideIndex) {
  WalkObjects(list, false, [&](TIniObject* child) {
    if (!IsObjectType(child, u"Text")) return true;
    TIniItem* text = child->FindIdent(u"Text");
    if (!text) return true;
    std::u16string value = text->GetValue();
    ReplaceAllNoCase(value, u"<%SlideIndex%>", Decimal(slideIndex));
    ReplaceAllNoCase(value, u"<%SlidesCount%>", Decimal(slidesCount));
    text->SetValue(value);
    return true;
  });
}

}  // namespace orv
