#include "engine/MusicConverterUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylSource2.h"
#include "show/loading/qxZylUtils.h"

namespace orv {

const std::u16string_view DIRECTLOADPREFIX = u"LoadFromDisk:";

namespace {

double FloatOf(TIniList* list, std::u16string_view key, double def) {
  return ToFloat(FindIdent(list, key), def);
}

bool BoolOf(TIniList* list, std::u16string_view key, bool def) {
  return ToBool(FindIdent(list, key), def);
}

int32_t RoundMs(double ms) {
  if (!std::isfinite(ms)) return ms > 0 ? INT32_MAX : 0;
  return int32_t(std::clamp(std::nearbyint(ms), double(INT32_MIN), double(INT32_MAX)));
}

// The sound one video or audio object gives, or nothing.
void AddObjectSound(TIniFile* project, TIniList* object, TIniList* tracks, TExtraMusicItems& items,
                    std::vector<std::u16string>& usedClips, double slideStart, double slideLength) {
  const std::u16string guid = GetValue(FindIdent(object, u"ClipGUID"));
  TIniObject* clip = guid.empty() ? nullptr : FindVideoClipByGUID(tracks, guid);
  TIniList* keys = clip ? static_cast<TIniList*>(clip) : object;
  bool silent = BoolOf(keys, u"Mute", false) || FloatOf(keys, u"FPSMultiplier", 1) != 1 ||
                BoolOf(keys, u"UseSpeeds", false);
  double duration = 0;
  const double place = FloatOf(keys, u"StartZYLTime", 0);
  if (clip) {
    // A clip that runs over several slides sounds from its first slide only.
    const double firstUse = FindStartTimeOfFirstSlideWhereClipGuidIsIsed(project, guid);
    if (firstUse >= 0 && slideStart > firstUse) silent = true;
    if (IsClipUsed(guid, usedClips)) silent = true;
    duration = FloatOf(clip, u"Duration", 0);
  } else {
    // The sound stops with the slide and its outgoing transition.
    duration = std::min(FloatOf(object, u"Duration", 0), slideLength - place);
  }
  const double volume = FloatOf(keys, u"Volume", 100) / 100;
  // The name as the show gives it: the music loader looks it up as the video object looks up the
  // clip's picture, so that both come from one file (a name made a disk path here would pass over a
  // packed show's own item for a file beside it).
  const std::u16string fileName = GetValue(FindIdent(keys, u"FileName"));
  if (silent || volume == 0 || !(RoundMs(duration) > 0)) return;
  if (WideLowerCase(ExtractFileExt(fileName)) == u".gif") return;

  TExtraMusicItem item;
  item.FileName =
      BoolOf(keys, u"LoadFromDisk", false) ? std::u16string(DIRECTLOADPREFIX) + fileName : fileName;
  item.TimeLine = RoundMs(place);
  item.BeginTime = RoundMs(FloatOf(keys, u"StartVideoTime", 0));
  item.Duration = RoundMs(duration);
  item.Volume = float(volume);
  item.Reverse = BoolOf(keys, u"Reverse", false);
  items.push_back(std::move(item));
  if (clip) usedClips.push_back(guid);
}

}  // namespace

bool IsClipUsed(std::u16string_view guid, const std::vector<std::u16string>& usedClips) {
  return std::find(usedClips.begin(), usedClips.end(), guid) != usedClips.end();
}

void CollectObjectSounds(TIniFile* project, TIniList* object, TIniList* tracks, TExtraMusicItems& items,
                         std::vector<std::u16string>& usedClips, double slideStart, double slideLength) {
  // Depth first in object order, on a stack of our own: a deep tree cannot exhaust the thread's.
  std::vector<TIniObject*> stack;
  const auto pushChildren = [&](TIniList* list) {
    const std::vector<TIniObject*> children = ChildObjects(list);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  };
  pushChildren(object);
  while (!stack.empty()) {
    TIniObject* child = stack.back();
    stack.pop_back();
    if (IsObjectType(child, u"KeyPoint")) continue;
    if (IsObjectType(child, u"Video") || IsObjectType(child, u"Audio"))
      AddObjectSound(project, child, tracks, items, usedClips, slideStart, slideLength);
    pushChildren(child);
  }
}

void Slide2ExtraMusic(TExtraMusicItems& items, TIniFile* project, TZYLEffectManager* effectManager,
                      TIniList* slideSection, int32_t timeline, int32_t slideNumber) {
  items.clear();
  if (!project || !slideSection) return;
  const int32_t n = slideNumber;
  TIniSection* times = project->FindSection(u"Times");
  const double slideStart = n > 1 ? ToFloat(FindIdentNum(times, u"opt_synchpos", n - 1), 0) : 0;

  double outgoing = 0;
  if (effectManager) {
    if (effectManager->GetSlidesCount(timeline) > n) {
      outgoing = effectManager->GetEffectTimeEx(timeline, n);
    } else {
      // Read, not made: a show without the key does not repeat here.
      TIniItem* repeat = FindIdent(project->FindSection(u"Main"), u"opt_repeat");
      if (repeat && CompareString(repeat->GetValue(), u"repeat", true) == 0)
        outgoing = effectManager->GetEffectTimeEx(timeline, 0);
    }
  }
  const double nextStart = double(ToInt(FindIdentNum(times, u"opt_synchpos", n), INT32_MAX));
  const double slideLength = outgoing + nextStart - slideStart;

  TIniList* tracks = project->FindSection(u"Tracks");
  std::vector<std::u16string> usedClips;
  CollectObjectSounds(project, slideSection, tracks, items, usedClips, slideStart, slideLength);

  if (!effectManager) return;
  TEffectProp* transition = effectManager->GetSlideEffect(timeline, n - 1);
  if (!transition || GetEffType(transition).CompareStringFoldCase(u"custom") != 0) return;
  TEffectProp* effect = effectManager->FindEffect(GetEffID(transition));
  if (!effect) return;
  const double effectTime = transition->GetTime();
  const int32_t sections = std::min(effect->GetSectionsCount(), MaxLibrarySections);
  for (int32_t i = 0; i < sections; ++i) {
    TIniItem* ref = effect->GetSectionRef(i);
    if (!ref) continue;
    TIniSection* section = project->FindSection(u"effect_" + ref->GetValue());
    if (section) CollectObjectSounds(project, section, tracks, items, usedClips, slideStart, effectTime);
  }
}

}  // namespace orv
