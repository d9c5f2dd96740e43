// Feeds an arbitrary project text to the show's music layout as the player reads it: the show source,
// then the music source (the show music of [Main]'s music object and every slide's sound from its
// comment and its video and audio objects, with the slides' links), then each music object once more
// through the reader with a slide-sound limit, and the editing side's converter of older music keys
// and comparison. Every track text that comes out is read back through the composite parser, and each
// of its files is asked for through the music loader as the music thread would. Checks what must hold
// for every project: lengths are not negative, a slide sound keeps within its limit, a music object
// equals itself, and the loader's temporary copy of a show file stays in its folder under the file's
// own name. A crash, a hang, a leak or undefined behaviour is a finding; with ORV_FUZZ_REAL_LIMITS=1
// an assertion is a finding too.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/MusicConverterUnit.h"
#include "engine/qxZylMusicLoader2.h"
#include "engine/qxZylMusicSource2.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/ziZevod.h"
#include "fuzz/FuzzShow.h"
#include "fuzz/FuzzSupport.h"
#include "media/qxCompositeClasses.h"
#include "show/loading/qxZylSource2.h"
#include "show/loading/qxZylUtils.h"
#include "storage/qxIni.h"

namespace {

using namespace orv;
using orv::fuzz::Check;

constexpr size_t kMaxInput = size_t(1) << 16;
// Slides whose music objects are laid out once more, so a run stays fast however many the project has.
constexpr int32_t kMaxSlides = 32;
// Files of one input asked for through the loader.
constexpr int32_t kMaxFiles = 16;

TFileAccessor* Accessor = nullptr;
TMusicLoader* Loader = nullptr;

// Reads a track text back and asks the loader for each of its files.
void ReadTrack(const std::u16string& text, int32_t& files) {
  if (text.empty()) return;
  TRef<TCompositeParams> params = New<TCompositeParams>();
  params->SetParamStr(text);
  Check(params->Duration >= 0);
  for (int32_t i = 0; i < params->GetCount() && files < kMaxFiles; ++i, ++files) {
    const std::u16string& name = params->GetItem(i)->FileName;
    TRef<TStream> stream = Loader->DoGetStream(nullptr, name);
    if (!stream || (files & 3) != 0) continue;
    const std::u16string copy = CopyShowFileToTempFolder(Accessor, name);
    if (copy.empty()) continue;
    Check(ExtractFileName(copy) == ExtractFileName(name));
    Check(copy.find(u"/../") == std::u16string::npos);
    std::remove(WideToSys(copy).c_str());
  }
}

}  // namespace

// Reported by design: a project that claims more slides than it has sections (those slides have no
// sound) and slide ends that go back in time (the show source's report); every other assertion is a
// finding with real limits.
constexpr const char* kDesignedReports[] = {"Slide not Found", "Incorrect time"};

extern "C" void FuzzTargetSetUp() {
  if (orv::fuzz::UseLimits(0, true)) AssertErrorProc = orv::fuzz::TrapAssertExcept<kDesignedReports, 2>;
  Accessor = New<TFileAccessor>(New<orv::fuzz::TExampleShowSource>().Get()).Detach();
  Loader = New<TMusicLoader>(Accessor, nullptr, nullptr).Detach();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  uint32_t seed = 0;
  for (size_t i = 0; i < size; ++i) seed = seed * 31 + data[i];
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
  TRef<TIniFile> ini = New<TIniFile>();
  ini->LoadFromStream(stream.Get());
  int32_t files = 0;

  {
    TRef<TZylSource> source = New<TZylSource>(Accessor, ini.Get(), false);
    TRef<TZylMusicSource> music = New<TZylMusicSource>(source.Get());
    Check(music->GetSlideCount() <= source->SlidesCount);
    for (int32_t i = 0; i < music->Playlist->Count; ++i) {
      const TMusicItemInfo& item = music->Playlist->Items[size_t(i)];
      Check(item.Duration >= 0);
      ReadTrack(item.FileName, files);
    }
    for (int32_t i = 0; i < music->GetSlideCount(); ++i) {
      const TMusicItemInfo& sound = music->GetSlideInfo(i)->Sound;
      Check(sound.Duration >= 0);
      ReadTrack(sound.FileName, files);
    }
    // The older music keys of [Main] and the older "Sound" keys of the slides.
    music->PreloadMusic();
    music->PreloadSlides(false);
    for (int32_t i = 0; i < music->GetSlideCount(); ++i) Check(music->GetSlideInfo(i)->Sound.Duration >= 0);
  }

  // Each music object once more with a limit on the slide sound, as a slide's own sound is laid out.
  TIniSection* main = ini->FindSection(u"Main");
  std::vector<TIniList*> objects;
  if (TIniList* music = FindMusicObject(main)) objects.push_back(music);
  for (int32_t k = 0; k < kMaxSlides; ++k) {
    TIniSection* slide = ini->FindSection(u"Slide" + IntToStr(k + 1));
    if (!slide) break;
    if (TIniList* music = FindMusicObject(slide)) objects.push_back(music);
  }
  for (TIniList* object : objects) {
    TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(ini.Get(), main);
    reader->MaxLength = int32_t(seed % 20000);
    TRef<TMusicVolumeOptions> volume = New<TMusicVolumeOptions>();
    reader->SetOptions(object, nullptr, (seed & 1) != 0, volume.Get());
    Check(reader->TrackLength >= 0 && reader->CommentLength >= 0);
    Check(reader->MaxLength == 0 || reader->CommentLength <= reader->MaxLength);
    ReadTrack(reader->TrackText, files);
    ReadTrack(reader->CommentText, files);
    Check(IsEqualMusicOptions(object, object));
  }

  // The editing side rewrites the older keys in place; the result is laid out like any project.
  ConvertOldMusicToCompositeMusic(ini.Get(), u"/old/", u"/new/");
  if (TIniList* music = FindMusicObject(ini->FindSection(u"Main"))) {
    TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(ini.Get(), nullptr);
    reader->SetOptions(music, nullptr, true, nullptr);
    Check(reader->TrackLength >= 0);
    ReadTrack(reader->TrackText, files);
  }
  return 0;
}
