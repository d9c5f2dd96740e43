#pragma once
// The sound of a slide's video and audio objects. The player does not take a clip's sound from its
// decoder: each audible object of the slide (and of the slide's custom transition) becomes an extra
// item of the slide's sound composite, read from the project tree.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/MusicConverterUnit.h"
#include "show/loading/ZylEffManager.h"
#include "storage/qxIni.h"

namespace orv {

// Put in front of the name of a sound read from disk directly rather than through the show.
extern const std::u16string_view DIRECTLOADPREFIX;

// The sounds of the objects of slide slideNumber (1-based) of the time line, in the order the
// objects are met; each clip sounds once, and only from the first slide that uses it. Reads the
// tree only.
void Slide2ExtraMusic(TExtraMusicItems& items, TIniFile* project, TZYLEffectManager* effectManager,
                      TIniList* slideSection, int32_t timeline, int32_t slideNumber);

// The sounds of the objects below object (not below "KeyPoint" objects) appended to items; clips
// already in usedClips are silent, and those that sound join it.
void CollectObjectSounds(TIniFile* project, TIniList* object, TIniList* tracks, TExtraMusicItems& items,
                         std::vector<std::u16string>& usedClips, double slideStart, double slideLength);

bool IsClipUsed(std::u16string_view guid, const std::vector<std::u16string>& usedClips);

}  // namespace orv
