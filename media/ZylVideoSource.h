#pragma once
// The clip of a show's video object: found on the object itself or, through "ClipGUID", as a
// "VideoClip" of the show's "Tracks" list that several slides share; opened through the show's file
// accessor with the clip's open options, and wrapped for a speed curve or backward playback. Also
// the identity text by which video objects share one decoder, a free caption for a new clip, and
// copying a clip's track keys.
//
// Called on the thread that builds a slide's objects.

#include <string>

#include "foundation/SysObj.h"
#include "media/qxVideoSource.h"

namespace orv {

class TFileAccessor;
class TIniList;

// The twelve keys of a video track, in order.
extern const char16_t* const TRACKPARAMLIST[12];

// Brings Source up to date with the object's clip; true when it was rebuilt (Source may then be nil:
// the file could not be opened). A speed clip's curve is refreshed either way.
bool GetZylObjectVideoSource(TRef<TFrameSource>& source, TFileAccessor* accessor, TIniList* objectIni,
                             TIniList* tracks, bool useHardware, bool useThreads);
// The clip's file name with its characters in reverse order.
std::u16string GetZylVideoID(TIniList* objectIni, TIniList* tracks);
// The clip's file name without folder and extension, followed by " (n)" with the first n from 2 on
// when a "VideoClip" of Tracks already has that caption.
std::u16string GetZylVideoCaption(TIniList* objectIni, TIniList* tracks);
// Copies the twelve track keys; true when Dst changed.
bool CopyVideoParams(TIniList* dst, TIniList* src);
// Src's value of the key into Dst (a value Src lacks is emptied in Dst); true when Dst changed.
bool CopyVideoParm(TIniList* dst, TIniList* src, const std::u16string& key);

}  // namespace orv
