/*
 * Supplies colour transforms for pairs of profiles through the global ColorTransformFunc hook. A
 * request goes first to the hook that was there before, and only if that gives nothing is a Little
 * CMS transform built here. Both apply methods lead to ApplyWhole, which hands the bitmaps to the
 * transform set and logs exceptions instead of passing them on.
 */
#include "imaging/lcms/qxICCColorProfile.h"

#include "foundation/qxUnits.h"
#include "foundation/zuVed.h"

namespace orv {

namespace {

TGetColorTransformFunc PreviousTransformFunc = nullptr;

void StartICCColorProfile() {
  PreviousTransformFunc = ColorTransformFunc;
  ColorTransformFunc = CreateIccColorTransform;
}

void EndICCColorProfile() {
  // Restored only if this unit's function is still installed, so a hook set later by others
  // survives.
  if (ColorTransformFunc == CreateIccColorTransform) ColorTransformFunc = PreviousTransformFunc;
  PreviousTransformFunc = nullptr;
}

TUnitRegistration ICCColorProfileUnit(uo_qxICCColorProfile, "qxICCColorProfile", StartICCColorProfile,
                                      EndICCColorProfile);

TSharedBytes ProfileData(const TColorProfile* profile) {
  return profile ? profile->Data : nullptr;
}

}  // namespace

// The transform set receives the destination's bytes before the source's, the reverse of this
// constructor's own order.
TICCColorTransform::TICCColorTransform(TColorProfile* sourceProfile, TColorProfile* destProfile)
    : TColorTransform(sourceProfile, destProfile),
      FTransforms(std::make_unique<TIccTransformSet>(ProfileData(destProfile), ProfileData(sourceProfile),
                                                     iccsStandard)) {}

void TICCColorTransform::Dispose() {
  // After this, ApplyWhole finds no transforms and returns without touching the bitmap.
  FTransforms.reset();
  TColorTransform::Dispose();
}

// The whole of Dest is the target; every failure is dropped.
void TICCColorTransform::ApplyWhole(TSysBitmap* dest, TSysBitmap* source) {
  if (!dest || !source || !FTransforms) return;
  try {
    FTransforms->Apply(dest, source, TRect{0, 0, dest->Width, dest->Height}, TPoint{0, 0});
  } catch (...) {
    // A transform that fails leaves the pixels as they were; the picture is still shown.
    LogCaughtException("TICCColorTransform.ApplyWhole");
  }
}

void TICCColorTransform::ApplyProfile(TSysBitmap* bitmap) {
  ApplyWhole(bitmap, bitmap);
}

void TICCColorTransform::ApplyProfileEx(TSysBitmap* dest, TSysBitmap* source) {
  ApplyWhole(dest, source);
}

std::u16string TICCColorTransform::GetInfo(bool dest) {
  const TColorProfile* profile = dest ? DestProfile.Get() : SourceProfile.Get();
  if (!profile) return {};
  return GetProfileName(ProfileData(profile));
}

TRef<TColorTransform> CreateIccColorTransform(TColorProfile* src, TColorProfile* dst) {
  if (PreviousTransformFunc) {
    TRef<TColorTransform> previous = PreviousTransformFunc(src, dst);
    if (previous) return previous;
  }
  // Reached only when the earlier hook gave nothing, so that hook may be handed a nil profile.
  ORV_ASSERT(src && dst, "");
  return New<TICCColorTransform>(src, dst);
}

}  // namespace orv
