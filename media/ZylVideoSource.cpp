/*
 * Resolves a show object to the list describing its clip and works from that list. The source, the
 * identity text and the caption share this lookup, so a shared clip's settings stand in for those
 * of the object pointing to it. An opened source may be enclosed in a speed or reverse wrapper;
 * the caller keeps the result and passes it back in, and it is reopened only when missing or when
 * its wrapper no longer fits the speed setting. Key copying stands apart and takes its two lists
 * directly.
 */
#include "media/ZylVideoSource.h"

#include <algorithm>

#include "foundation/qxStringUtils.h"
#include "foundation/roDeroVidod.h"
#include "foundation/ziZevod.h"
#include "media/MediaPorting.h"
#include "media/ReverseVideoSource.h"
#include "media/SpeedVideoSource.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylUtils.h"
#include "storage/qxIni.h"

namespace orv {

// CopyVideoParams copies these keys alone; others read at opening, such as FFZoom and DoStabilize,
// stay as they are in the target.
const char16_t* const TRACKPARAMLIST[12] = {
    u"FileName", u"LoadFromDisk",  u"Duration",  u"StartVideoTime", u"StartZYLTime", u"Mute",
    u"Reverse",  u"FPSMultiplier", u"UseSpeeds", u"Speeds",         u"DoDenoise",    u"DenoiseStrength",
};

namespace {

// Falls back to the object itself when it names no clip or the GUID is not found, so the result is
// nil only for a nil object.
TIniList* FindVideoClip(TIniList* objectIni, TIniList* tracks) {
  if (!tracks || !objectIni) return objectIni;
  const std::u16string guid = objectIni->GetString(u"ClipGUID", u"");
  if (!guid.empty())
    if (TIniObject* clip = FindVideoClipByGUID(tracks, guid)) return clip;
  return objectIni;
}

std::u16string ClipFileName(TIniList* clip) {
  return clip ? clip->GetString(u"FileName", u"") : std::u16string();
}

int32_t ReadInt(TIniList* clip, std::u16string_view key, int32_t def) {
  return StrToIntDef(clip->GetString(key, u""), def);
}

TRef<TFrameSource> OpenClipSource(TFileAccessor* accessor, TIniList* clip,
                                  const qxVideoSource::TVideoExtParams& options) {
  if (!accessor) return nullptr;
  const std::u16string fileName = ClipFileName(clip);
  // The clip is looked up as its sound is (the music loader): the show's own storage first, the disk
  // only for a name it does not hold, or for a clip read from the disk alone. So picture and sound
  // come from one file, and a file of that name beside a packed show never replaces the show's own.
  const bool diskOnly = clip->GetBool(u"LoadFromDisk", false);
  TRef<TFrameSource> source = OpenClip(
      [&]() -> TRef<TStream> {
        if (diskOnly) return TRef<TStream>(accessor->GetStreamDirect(fileName));
        return accessor->GetMediaStream(fileName);
      },
      fileName, options);
  if (!source) return nullptr;
  TRef<TFrameSource> wrapped;
  // UseSpeeds wins: a clip that also sets Reverse gets the speed wrapper alone.
  if (clip->GetBool(u"UseSpeeds", false))
    wrapped = New<TSpeedVideoSource>(source);
  else if (clip->GetBool(u"Reverse", false))
    wrapped = New<TReverseSource>(source);
  else
    return source;
  wrapped->ClipStream = source->ClipStream;
  return wrapped;
}

}  // namespace

bool GetZylObjectVideoSource(TRef<TFrameSource>& source, TFileAccessor* accessor, TIniList* objectIni,
                             TIniList* tracks, bool useHardware, bool useThreads) {
  TIniList* clip = FindVideoClip(objectIni, tracks);
  if (!clip) {
    const bool had = source != nullptr;
    source = nullptr;
    return had;
  }
  const bool useSpeeds = clip->GetBool(u"UseSpeeds", false);
  // Only the speed wrapper is compared: a plain source with UseSpeeds now set gives false != true
  // and is rebuilt. For a changed file name, Reverse or open option to take effect, the caller
  // must pass a nil source.
  const bool rebuild = !source || (dynamic_cast<TSpeedVideoSource*>(source.Get()) != nullptr) != useSpeeds;
  if (rebuild) {
    source = nullptr;
    qxVideoSource::TVideoExtParams options;
    options.UseHardware = useHardware;
    options.UseThreads = useThreads;
    options.DoStabilize = clip->GetBool(u"DoStabilize", false);
    options.StabilizeStrength = ReadInt(clip, u"StabilizeStrength", 10);
    options.DoDenoise = clip->GetBool(u"DoDenoise", false);
    options.DenoiseStrength = ReadInt(clip, u"DenoiseStrength", 0);
    options.Zoom = ReadInt(clip, u"FFZoom", 0);
    source = OpenClipSource(accessor, clip, options);
  }
  // Also runs for a kept source, so an edited curve applies without reopening; the cast skips a
  // source that failed to open.
  if (useSpeeds)
    if (auto* speed = dynamic_cast<TSpeedVideoSource*>(source.Get())) speed->SetIni(clip);
  return rebuild;
}

std::u16string GetZylVideoID(TIniList* objectIni, TIniList* tracks) {
  std::u16string name = ClipFileName(FindVideoClip(objectIni, tracks));
  std::reverse(name.begin(), name.end());
  return name;
}

std::u16string GetZylVideoCaption(TIniList* objectIni, TIniList* tracks) {
  const std::u16string base =
      ChangeFileExt(ExtractFileName(ClipFileName(FindVideoClip(objectIni, tracks))), u"");
  // With "Beach" and "Beach (2)" taken, the result is "Beach (3)".
  if (!FindVideoClipByName(tracks, base)) return base;
  for (int32_t n = 2;; ++n) {
    std::u16string caption = base + u" (" + IntToStr(n) + u")";
    if (!FindVideoClipByName(tracks, caption)) return caption;
  }
}

bool CopyVideoParm(TIniList* dst, TIniList* src, const std::u16string& key) {
  if (!dst || !src) return false;
  TIniItem* from = src->FindIdent(key);
  TIniItem* to = dst->FindIdent(key);
  if (from && from->Data.GetLen() > 0) {
    if (to && to->Data.GetLen() == from->Data.GetLen() && to->Data.Compare(from->Data) == 0) return false;
    // The target may lack the key, so the item comes from GetIdent, not from the possibly nil
    // pointer above.
    dst->GetIdent(key)->Data = from->Data;
    return true;
  }
  if (to && to->Data.GetLen() > 0) {
    to->Data = TByteString();
    return true;
  }
  return false;
}

bool CopyVideoParams(TIniList* dst, TIniList* src) {
  bool changed = false;
  // The call stands left of ||, so the remaining keys are still copied after the first change.
  for (const char16_t* key : TRACKPARAMLIST) changed = CopyVideoParm(dst, src, key) || changed;
  return changed;
}

}  // namespace orv
