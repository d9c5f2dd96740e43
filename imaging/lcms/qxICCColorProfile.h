#pragma once
// The colour transform made by Little CMS, and the hook that hands it out. At its start the unit
// installs CreateIccColorTransform as ColorTransformFunc (keeping the previous hook, which it asks
// first, and putting it back at its end). The transforms are made whether or not the library is
// loaded: without it they leave the pixels as they are. IsIccActive (imaging/lcms/qxIccUtils.h) tells
// whether the library is there.

#include <memory>
#include <string>

#include "foundation/ziZevod.h"
#include "imaging/lcms/qxIccUtils.h"
#include "imaging/qxColorProfile.h"

namespace orv {

// Converts from SourceProfile to DestProfile as ApplyICC does, with the library's transforms made
// once per pair of pixel layouts and kept for the object's life. A failed conversion, or any
// exception inside it, is dropped: the bitmap stays as it was and the caller goes on. Threads may
// share one object; their conversions run one after another.
class TICCColorTransform : public TColorTransform {
 public:
  TICCColorTransform(TColorProfile* sourceProfile, TColorProfile* destProfile);
  void Dispose() override;

  // The bitmap in place, whole.
  void ApplyProfile(TSysBitmap* bitmap) override;
  // Dest's rectangle (0, 0, its width, its height) receives the converted pixels of Source from
  // (0, 0).
  void ApplyProfileEx(TSysBitmap* dest, TSysBitmap* source) override;
  // The description stored in the destination profile (Dest set) or the source profile; empty when
  // that profile is nil or the library is missing.
  std::u16string GetInfo(bool dest) override;

 private:
  void ApplyWhole(TSysBitmap* dest, TSysBitmap* source);

  std::unique_ptr<TIccTransformSet> FTransforms;
};

// The transform hook: the previous hook's transform when it gives one, else a new
// TICCColorTransform for the pair (both profiles are expected; a nil one fails an assertion).
TRef<TColorTransform> CreateIccColorTransform(TColorProfile* src, TColorProfile* dst);

}  // namespace orv
