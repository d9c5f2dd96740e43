#include "imaging/lcms/qxICCColorProfile.h"

#include "foundation/qxUnits.h"

namespace orv {

namespace {

TGetColorTransformFunc PreviousTransformFunc = nullptr;

void StartICCColorProfile() {
  PreviousTransformFunc = ColorTransformFunc;
  ColorTransformFunc = CreateIccColorTransform;
}

void EndICCColorProfile() {
  if (ColorTransformFunc == CreateIccColorTransform) ColorTransformFunc = PreviousTransformFunc;
  PreviousTransformFunc = nullptr;
}

TUnitRegistration ICCColorProfileUnit(uo_qxICCColorProfile, "qxICCColorProfile", StartICCColorProfile,
                                      EndICCColorProfile);

const TBytes* ProfileData(const TColorProfile* profile) {
  return profile && profile->Data ? profile->Data.get() : nullptr;
}

// ApplyICC with the whole of Dest as the target; every failure is dropped.
void ApplyWhole(TSysBitmap* dest, TSysBitmap* source, const TColorProfile* destProfile,
                const TColorProfile* sourceProfile) {
  if (!dest || !source) return;
  try {
    ApplyICC(dest, source, TRect{0, 0, dest->Width, dest->Height}, TPoint{0, 0}, ProfileData(destProfile),
             ProfileData(sourceProfile), iccsStandard);
  } catch (...) {
    // A transform that fails leaves the pixels as they were; the picture is still shown.
  }
}

}  // namespace

TICCColorTransform::TICCColorTransform(TColorProfile* sourceProfile, TColorProfile* destProfile)
    : TColorTransform(sourceProfile, destProfile) {}

void TICCColorTransform::ApplyProfile(TSysBitmap* bitmap) {
  ApplyWhole(bitmap, bitmap, DestProfile.Get(), SourceProfile.Get());
}

void TICCColorTransform::ApplyProfileEx(TSysBitmap* dest, TSysBitmap* source) {
  ApplyWhole(dest, source, DestProfile.Get(), SourceProfile.Get());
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
  ORV_ASSERT(src && dst, "");
  return New<TICCColorTransform>(src, dst);
}

}  // namespace orv
