#pragma once
// ICC conversions of bitmap pixels through Little CMS (imaging/lcms/Lcms2.h). ApplyICC opens its two
// profiles and makes and deletes its own transform on every call: nothing is shared between calls, so
// bitmaps may be converted on several threads at once. TIccTransformSet keeps the transforms of one
// pair of profiles for callers that convert again and again. Without the library every operation
// answers false, nil or an empty string and leaves the pixels alone.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ziZevod.h"
#include "imaging/SysBitmap.h"
#include "imaging/lcms/Lcms2.h"
#include "imaging/qxColorProfile.h"
#include "imaging/qxHalfFloatTypes.h"

namespace orv {

// How Little CMS may trade precision for speed.
enum TICCSpeed : uint8_t { iccsStandard, iccsNoOptimize, iccsMoreMemory, iccsPreview };

// The flags of cmsCreateTransform for Speed, with black-point compensation and the null transform
// when asked (the player asks for neither).
uint32_t IccTransformFlags(TICCSpeed speed, bool blackPointCompensation = false, bool nullTransform = false);

// The Little CMS pixel layout of a bitmap: TYPE_BGR_8 for any 24-bit format, TYPE_BGRA_8 for any
// 32-bit one (the fourth byte is left to the caller), TYPE_BGRA_HALF_FLT for PF_BGRA16; 0 for any
// other format.
uint32_t IccPixelType(const TSysBitmap* bitmap);

// Converts Src's pixels from (SrcPos) into Dest's rectangle DestRect, from the profile SrcProfile to
// DestProfile (ICC bytes; nil fails). The rectangle is clipped against both bitmaps. True when the
// transform ran; false, and the pixels untouched, when the library is missing, a format is not
// supported, nothing is left after clipping, or a profile or the transform cannot be made. Src and
// Dest may be the same bitmap. Alpha bytes of the destination are never written.
bool ApplyICC(TSysBitmap* dest, TSysBitmap* src, const TRect& destRect, const TPoint& srcPos,
              const TSharedBytes& destProfile, const TSharedBytes& srcProfile, TICCSpeed speed);

// The transforms between one pair of profiles, each made on first use for a pair of pixel layouts and
// kept until Clear or the end of the set (building one costs far more than converting a picture).
// Apply converts exactly as ApplyICC with the same profiles and speed. Thread rule: callers may share
// a set; their conversions run one after another under the set's lock.
class TIccTransformSet {
 public:
  TIccTransformSet(TSharedBytes destProfile, TSharedBytes srcProfile, TICCSpeed speed);
  ~TIccTransformSet();
  TIccTransformSet(const TIccTransformSet&) = delete;
  TIccTransformSet& operator=(const TIccTransformSet&) = delete;

  // As ApplyICC. A library loaded anew since the last call (SetLcmsDllPath) gets transforms of its own.
  bool Apply(TSysBitmap* dest, TSysBitmap* src, const TRect& destRect, const TPoint& srcPos);
  // Deletes the transforms made so far.
  void Clear();

 private:
  struct TEntry {
    uint32_t InputType;
    uint32_t OutputType;
    // Nil when the library refused the pair.
    cmsHTRANSFORM Transform;
  };
  // With FLock held.
  void DeleteTransforms();

  const TSharedBytes FDestProfile;
  const TSharedBytes FSrcProfile;
  const TICCSpeed FSpeed;
  std::mutex FLock;
  // The library the transforms belong to; they are deleted through it.
  TRef<TLcmsDll> FDll;
  std::vector<TEntry> FEntries;
};

// The description stored in the profile; empty when the library is missing or the data is no
// profile it reads.
std::u16string GetProfileName(const TSharedBytes& data);

// The largest ICC file LoadProfileCheck reads.
inline constexpr int64_t MaxIccProfileFileSize = 0x7FFFFF;

// A profile from an ICC file that Little CMS accepts (a trial transform to sRGB must succeed): the
// shared sRGB for sRGB data, else a new profile named after the file. Nil when the library is
// missing, the file cannot be read or is larger than MaxIccProfileFileSize, or the data is refused.
TRef<TColorProfile> LoadProfileCheck(const std::u16string& fileName);

bool IsIccActive();
// The path the library was loaded from; empty when it is not loaded.
std::u16string GetIccDllPath();
// The answer of the GetSystemICC hook; empty when the hook is nil.
std::u16string GetSystemIccProfile();

// Four single-precision numbers to four half floats.
void Float4ToHalf4(const float source[4], THalfFloat_ dest[4]);

}  // namespace orv
