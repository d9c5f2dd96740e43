#pragma once
// Where the effect manager finds a show's slides, its effects container and the sections of custom
// transitions, how many slides there are and how large the show frame is. The manager never walks
// the project tree itself, so the same manager serves a show project or any tree a data object
// describes.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"
#include "storage/qxIni.h"

namespace orv {

// The questions the effect manager asks about the tree it edits.
class TEffectManagerData : public TRefObject {
 public:
  // The folder that holds the resource files of effects; empty after creation.
  std::u16string StoreFolder;

  virtual std::u16string GetStoreFolder();
  virtual void SetStoreFolder(std::u16string_view folder);
  // 1: shows have one track.
  virtual int32_t GetTracksCount();
  virtual int32_t GetSlidesCount(int32_t track) = 0;
  // Track := 0, Slide := 0; for a name starting with "Slide" (any case), Slide := the number that
  // follows minus 1 (-1 when no number follows) and the answer is true.
  virtual bool IndexOfSlide(std::u16string_view name, int32_t& track, int32_t& slide);
  // The tree list that holds the slide's choice; nil when there is none.
  virtual TIniList* GetSlideSource(int32_t track, int32_t slide, bool create) = 0;
  // The effects container; made when missing.
  virtual TIniList* GetEffectsSource() = 0;
  // The section named id (custom transition sections); with create made when missing, else nil.
  virtual TIniList* GetSourceByID(std::u16string_view id, bool create) = 0;
  // Writes the tree; false when it could not be written (the old file then stays as it was).
  virtual bool SaveToFile(const std::u16string& fileName) = 0;
  // Whether the slide has a following slide that its outgoing transition leads to.
  virtual bool HasNextEffect(int32_t track, int32_t slide) = 0;
  virtual void UpdateSlide(int32_t track, int32_t slide);
  // Told by the manager after the effect list changed.
  virtual void UpdateEffectList();
  // Told after a custom transition's section was found or made.
  virtual void UpdateEffectSource(std::u16string_view sectionName);
  // The show frame in pixels.
  virtual int32_t Width() = 0;
  virtual int32_t Height() = 0;
};

// The data object over a show project. The tree is borrowed: its owner keeps it alive for as long
// as the data object is used.
class TIniEffectManagerData : public TEffectManagerData {
 public:
  // A nil tree fails an assertion; every question then answers as for an empty project (no slides,
  // no container, the default frame) and SaveToFile answers false.
  explicit TIniEffectManagerData(TIniFile* ini);

  TIniFile* Ini = nullptr;

  // [Times] "opt_slidescount", default 0; the track is ignored.
  int32_t GetSlidesCount(int32_t track) override;
  // The existing section "Slide<n+1>"; never adds one (track and create are ignored).
  TIniList* GetSlideSource(int32_t track, int32_t slide, bool create) override;
  // [Main] object "TheEffect"; a missing one is made of type "AnEffect" with "time" = 2000.
  TIniList* GetEffectsSource() override;
  TIniList* GetSourceByID(std::u16string_view id, bool create) override;
  bool SaveToFile(const std::u16string& fileName) override;
  // True while a later slide follows, and always when [Main] "opt_repeat" (default 2) is 0.
  bool HasNextEffect(int32_t track, int32_t slide) override;
  // [Main] "opt_scr_width" and "opt_scr_height", default 1920 x 1080.
  int32_t Width() override;
  int32_t Height() override;
};

// The project data object with a frame size given by its creator instead of the project's.
class TEffManagerData_Size : public TIniEffectManagerData {
 public:
  TEffManagerData_Size(TIniFile* ini, TSize size);

  TSize Size{};

  int32_t Width() override;
  int32_t Height() override;
};

}  // namespace orv
