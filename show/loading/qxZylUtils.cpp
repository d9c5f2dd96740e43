#include "show/loading/qxZylUtils.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "show/loading/ZylMainConstants.h"

namespace orv {

namespace {

constexpr int32_t NoIndex = 2147483647;

std::u16string Decimal(int64_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

bool ValueEquals(TIniList* list, std::u16string_view ident, std::u16string_view value) {
  TIniItem* item = list ? list->FindIdent(ident) : nullptr;
  if (!item) return value.empty();
  return item->IsEqual(value, false);
}

}  // namespace

bool IsObjectType(const TIniItem* obj, std::u16string_view type) {
  return obj && obj->IsInstance(ic_Object) && obj->IsEqual(type, false);
}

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

bool TryParseInt(std::u16string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  size_t end = text.size();
  while (end > i && text[end - 1] == u' ') --end;
  bool negative = false;
  if (i < end && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i >= end) return false;
  int64_t n = 0;
  for (; i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    n = n * 10 + (text[i] - u'0');
    if (n > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (negative) n = -n;
  if (n > std::numeric_limits<int32_t>::max() || n < std::numeric_limits<int32_t>::min()) return false;
  value = int32_t(n);
  return true;
}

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
    TIniObject* child = top.first[top.second++];
    if (!withKeyPoints && IsObjectType(child, u"KeyPoint")) continue;
    if (!visit(child)) return;
    stack.emplace_back(ChildObjects(child), 0);
  }
}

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

TIniObject* GetRootObjectInSlideSection(TIniList* section) {
  if (!section) return nullptr;
  for (TIniObject* child : ChildObjects(section))
    if (IsObjectType(child, u"Root")) return child;
  return TIniObject::Create(section, u"Container", u"Root").Get();
}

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

double FindStartTimeOfFirstSlideWhereClipGuidIsIsed(TIniFile* ini, std::u16string_view guid) {
  if (!ini || !ini->FindSection(u"Main")) return -1;
  TIniSection* times = ini->FindSection(u"Times");
  if (!times) return -1;
  int32_t count = ToInt(times->FindIdent(u"opt_slidescount"), 0);
  for (int32_t i = 0; i < count; ++i) {
    TIniSection* slide = ini->FindSection(u"Slide" + Decimal(int64_t(i) + 1));
    if (!slide || !FindVideoRecByGUID(slide, guid, false)) continue;
    if (i == 0) return 0;
    return ToFloat(times->FindIdent(u"opt_synchpos" + Decimal(i)), 0);
  }
  return -1;
}

std::u16string AddCycleNumberToClipIdent(std::u16string_view ident, int32_t cycle) {
  return Decimal(cycle) + u":" + std::u16string(ident);
}

std::u16string RemoveCycleNumberFromClipIdent(std::u16string_view ident) {
  size_t colon = ident.find(u':');
  if (colon == std::u16string_view::npos) return std::u16string();
  return std::u16string(ident.substr(colon + 1));
}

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
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    if (it->Index == minIndex) return it->FileName;
  return std::u16string();
}

TIniObject* FindMainObjectsWithIndex(TIniList* list, const TMainObjReplaceCallBack& callback, int32_t index) {
  int32_t minIndex = NoIndex;
  std::vector<TIniObjectWrapper> objects = CollectMainObjects(list, nullptr, minIndex);
  if (index < 0) index = minIndex;
  TIniObject* last = nullptr;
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

int32_t GetMinUnusedMainObjIndex(TIniList* list) {
  int32_t minIndex = NoIndex;
  std::vector<TIniObjectWrapper> objects = CollectMainObjects(list, nullptr, minIndex);
  std::vector<int32_t> used;
  for (const TIniObjectWrapper& w : objects) used.push_back(w.Index);
  std::sort(used.begin(), used.end());
  int32_t candidate = 1;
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
  for (const TIniObjectWrapper& w : objects)
    if (w.Index == minIndex) return IsObjectType(w.Obj, u"Video") ? &w : nullptr;
  return nullptr;
}

}  // namespace

bool GetMainVideoParams(TIniList* section, TIniList* clips, TVideoIniParams& params) {
  int32_t minIndex = NoIndex;
  std::vector<TIniObjectWrapper> objects = CollectMainObjects(section, clips, minIndex);
  const TIniObjectWrapper* w = MainVideo(objects, minIndex);
  if (!w) return false;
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
  WalkObjects(list, true, [&](TIniObject* child) {
    if (IsObjectType(child, u"Video")) found = child;
    return found == nullptr;
  });
  return found;
}

std::u16string FirstVideoFN(TIniFile* ini) {
  if (!ini) return std::u16string();
  for (int64_t n = 1;; ++n) {
    TIniSection* slide = ini->FindSection(u"Slide" + Decimal(n));
    if (!slide) return std::u16string();
    std::u16string fn = GetString(FindFirstVideoRec(slide), u"FileName", u"");
    if (!fn.empty()) return fn;
  }
}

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

TByteString NameList2Idx(const TByteString& value, std::span<const std::u16string> names, int32_t count) {
  if (value.IsEmpty()) return TByteString();
  count = std::clamp<int32_t>(count, 0, int32_t(names.size()));
  std::u16string text = value.ToString();
  for (int32_t i = 0; i < count; ++i)
    if (names[size_t(i)] == text) return StringToByteString(Decimal(i));
  return TByteString();
}

TByteString Idx2NameList(const TByteString& value, std::span<const std::u16string> names, int32_t count) {
  if (names.empty()) return value;
  count = std::clamp<int32_t>(count, 0, int32_t(names.size()));
  int32_t position = 0;
  if (!TryParseInt(value.ToString(), position)) position = 0;
  if (position < 0 || position >= count) position = 0;
  return StringToByteString(names[size_t(position)]);
}

}  // namespace orv
