/*
 * Converts bitmap pixels between two ICC profiles through the loaded Little CMS library, and reads
 * and checks profile data. ApplyICC and TIccTransformSet::Apply take the same path: PrepareRun
 * checks the layouts and clips the rectangle, CreateRunTransform opens both profiles and builds a
 * transform, and RunRows sends the pixels through it row by row. They differ in who keeps the
 * transform: ApplyICC deletes it at once, while the set stores it by layout pair under its lock.
 * Handles and transforms have to be released through the library that made them, so a reference to
 * it is held while they exist.
 */
#include "imaging/lcms/qxIccUtils.h"

#include <algorithm>
#include <vector>

#include "foundation/veVuvaZedada.h"
#include "imaging/lcms/Lcms2.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

namespace {

// 1 / 255 as the conversion of 8-bit channels to floats uses it.
constexpr double ByteToUnit = 0.00392156862745098;

// Opened profiles closed on every way out.
class TProfileHandles {
 public:
  explicit TProfileHandles(const TLcmsDll& dll) : FDll(dll) {}
  ~TProfileHandles() {
    // Runs while FDll is still valid only if the caller's reference to the library outlives this
    // object, so declare it after that reference.
    for (cmsHPROFILE p : FProfiles)
      if (p && FDll.cmsCloseProfile) FDll.cmsCloseProfile(p);
  }
  // A copy would close the same handles a second time.
  TProfileHandles(const TProfileHandles&) = delete;
  TProfileHandles& operator=(const TProfileHandles&) = delete;

  cmsHPROFILE Open(std::span<const uint8_t> data) {
    // A refused profile comes back as nil and is not stored; the caller has to test the result.
    cmsHPROFILE p = FDll.OpenPropFile(data, 0, int64_t(data.size()));
    if (p) FProfiles.push_back(p);
    return p;
  }

 private:
  const TLcmsDll& FDll;
  std::vector<cmsHPROFILE> FProfiles;
};

}  // namespace

// The speeds exclude one another, so at most one precision flag is set, and iccsStandard adds
// none. The two switches combine freely with it: iccsPreview with black-point compensation gives
// cmsFLAGS_LOWRESPRECALC | cmsFLAGS_BLACKPOINTCOMPENSATION.
uint32_t IccTransformFlags(TICCSpeed speed, bool blackPointCompensation, bool nullTransform) {
  uint32_t flags = 0;
  if (blackPointCompensation) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
  if (nullTransform) flags |= cmsFLAGS_NULLTRANSFORM;
  switch (speed) {
    case iccsNoOptimize:
      flags |= cmsFLAGS_NOOPTIMIZE;
      break;
    case iccsMoreMemory:
      flags |= cmsFLAGS_HIGHRESPRECALC;
      break;
    case iccsPreview:
      flags |= cmsFLAGS_LOWRESPRECALC;
      break;
    case iccsStandard:
      break;
  }
  return flags;
}

uint32_t IccPixelType(const TSysBitmap* bitmap) {
  if (!bitmap || !bitmap->PixelFormat) return 0;
  // Half floats are recognized by the identity of the shared format object, not by size, so
  // another format of the same width still answers 0 below.
  if (bitmap->PixelFormat == PF_BGRA16) return TYPE_BGRA_HALF_FLT;
  switch (bitmap->PixelFormat->BitsPerPixel) {
    case 24:
      return TYPE_BGR_8;
    case 32:
      return TYPE_BGRA_8;
    default:
      return 0;
  }
}

namespace {

// Where a conversion reads and writes, after clipping, and the pixel layouts the library is given.
struct TIccRun {
  // (X1, Y1) is the corner in the destination and (X2, Y2) the one in the source; W and H are
  // common to both because nothing is scaled.
  int32_t X1 = 0, Y1 = 0, W = 0, H = 0, X2 = 0, Y2 = 0;
  uint32_t InputType = 0, OutputType = 0;
  // Half floats are written from floats widened from 8-bit channels.
  bool Widen = false;
};

// Checks the layouts of both bitmaps and clips the rectangle against them; false when nothing is to
// be converted.
bool PrepareRun(TSysBitmap* dest, TSysBitmap* src, const TRect& destRect, const TPoint& srcPos,
                TIccRun& run) {
  if (!dest || !src) return false;
  run.InputType = IccPixelType(src);
  run.OutputType = IccPixelType(dest);
  if (run.InputType == 0 || run.OutputType == 0) return false;
  // RunRows indexes ScanLines without checks of its own, so a bitmap with fewer row pointers than
  // its height is turned away here.
  if (dest->ScanLines.size() < size_t(dest->Height) || src->ScanLines.size() < size_t(src->Height))
    return false;
  run.X1 = destRect.Left, run.Y1 = destRect.Top;
  run.W = destRect.Right - destRect.Left, run.H = destRect.Bottom - destRect.Top;
  run.X2 = srcPos.X, run.Y2 = srcPos.Y;
  // Clipping moves both corners together, so each remaining pixel keeps its partner. After this,
  // the rows and columns of the run lie inside both bitmaps.
  if (!GetCommonRect(run.X1, run.Y1, run.W, run.H, run.X2, run.Y2, TSize{dest->Width, dest->Height},
                     TSize{src->Width, src->Height}))
    return false;
  // A half-float source goes to the library as it is.
  run.Widen = run.OutputType == TYPE_BGRA_HALF_FLT && run.InputType != TYPE_BGRA_HALF_FLT;
  // The library then reads the float buffer of RunRows, not the source rows, so the input layout
  // has to name four floats per pixel.
  if (run.Widen) run.InputType = TYPE_BGRA_FLT;
  return true;
}

// The transform between the two profiles for the run's layouts; nil when a profile or the transform
// cannot be made. The profiles are closed again: the transform does not need them.
cmsHTRANSFORM CreateRunTransform(const TLcmsDll& dll, std::span<const uint8_t> destProfile,
                                 std::span<const uint8_t> srcProfile, const TIccRun& run, TICCSpeed speed) {
  // The destructor closes whichever handles were opened, also when only one of the two profiles
  // could be read.
  TProfileHandles profiles(dll);
  cmsHPROFILE srcHandle = profiles.Open(srcProfile);
  cmsHPROFILE destHandle = profiles.Open(destProfile);
  if (!srcHandle || !destHandle) return nullptr;
  return dll.cmsCreateTransform(srcHandle, run.InputType, destHandle, run.OutputType, INTENT_PERCEPTUAL,
                                IccTransformFlags(speed));
}

void RunRows(const TLcmsDll& dll, cmsHTRANSFORM transform, TSysBitmap* dest, TSysBitmap* src,
             const TIccRun& run) {
  const size_t srcSize = size_t(src->PixelSize()), destSize = size_t(dest->PixelSize());
  // One row of four floats per pixel, used again for each row; it stays empty when the source rows
  // go to the library directly.
  std::vector<float> buffer(run.Widen ? size_t(run.W) * 4 : 0);
  // Each row is a call of its own, since rows are reached through ScanLines and need not follow
  // one another in memory.
  for (int32_t i = 0; i < run.H; ++i) {
    const uint8_t* from = src->ScanLines[size_t(run.Y2 + i)] + size_t(run.X2) * srcSize;
    uint8_t* to = dest->ScanLines[size_t(run.Y1 + i)] + size_t(run.X1) * destSize;
    if (run.Widen) {
      // Blue, green, red of each source pixel, whatever its width; the fourth number is opaque.
      for (int32_t x = 0; x < run.W; ++x) {
        // The source advances by its own pixel size and the buffer by four floats: pixel 2 of a
        // 24-bit row is read at byte 6 and written at float 8. A channel value of 255 becomes 1.0.
        const uint8_t* p = from + size_t(x) * srcSize;
        float* q = buffer.data() + size_t(x) * 4;
        q[0] = float(p[0] * ByteToUnit);
        q[1] = float(p[1] * ByteToUnit);
        q[2] = float(p[2] * ByteToUnit);
        q[3] = 1.0f;
      }
      dll.cmsDoTransform(transform, buffer.data(), to, uint32_t(run.W));
    } else {
      dll.cmsDoTransform(transform, from, to, uint32_t(run.W));
    }
  }
}

}  // namespace

bool ApplyICC(TSysBitmap* dest, TSysBitmap* src, const TRect& destRect, const TPoint& srcPos,
              const TSharedBytes& destProfile, const TSharedBytes& srcProfile, TICCSpeed speed) {
  const TRef<TLcmsDll> dll = GetLcmsDll(false);
  if (!dll || !dll->GetIsInited()) return false;
  TIccRun run;
  if (!PrepareRun(dest, src, destRect, srcPos, run)) return false;
  // The library reads this setting when a transform is created, so it has to be set before
  // CreateRunTransform.
  dll->cmsSetAdaptationState(0.0);
  if (!destProfile || !srcProfile) return false;
  cmsHTRANSFORM transform = CreateRunTransform(*dll, destProfile.Bytes(), srcProfile.Bytes(), run, speed);
  if (!transform) return false;
  RunRows(*dll, transform, dest, src, run);
  dll->cmsDeleteTransform(transform);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TIccTransformSet

TIccTransformSet::TIccTransformSet(TSharedBytes destProfile, TSharedBytes srcProfile, TICCSpeed speed)
    : FDestProfile(std::move(destProfile)), FSrcProfile(std::move(srcProfile)), FSpeed(speed) {}

TIccTransformSet::~TIccTransformSet() {
  Clear();
}

void TIccTransformSet::Clear() {
  std::lock_guard<std::mutex> guard(FLock);
  DeleteTransforms();
  FDll = nullptr;
}

// Has to run before FDll is replaced or set to nil, because the transforms are deleted through the
// library that made them.
void TIccTransformSet::DeleteTransforms() {
  for (const TEntry& e : FEntries)
    if (e.Transform && FDll && FDll->cmsDeleteTransform) FDll->cmsDeleteTransform(e.Transform);
  FEntries.clear();
}

bool TIccTransformSet::Apply(TSysBitmap* dest, TSysBitmap* src, const TRect& destRect, const TPoint& srcPos) {
  TRef<TLcmsDll> dll = GetLcmsDll(false);
  if (!dll || !dll->GetIsInited()) return false;
  TIccRun run;
  if (!PrepareRun(dest, src, destRect, srcPos, run)) return false;
  // The lock is held until the rows are done, so Clear on another thread cannot delete the
  // transform in use. PrepareRun needs no lock, as it touches only the arguments and the local
  // run.
  std::lock_guard<std::mutex> guard(FLock);
  // Transforms of a library that was given up are deleted by it; the new one makes its own.
  if (dll.Get() != FDll.Get()) {
    DeleteTransforms();
    FDll = dll;
  }
  // The pair is compared after PrepareRun, so a widened run is stored under TYPE_BGRA_FLT. 24-bit
  // and 32-bit sources going to half floats therefore share one transform.
  auto it = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) {
    return e.InputType == run.InputType && e.OutputType == run.OutputType;
  });
  if (it == FEntries.end()) {
    // The entry starts with a nil transform and is stored even if it stays nil; the test after the
    // lookup then fails at once for this pair on later calls.
    TEntry entry{run.InputType, run.OutputType, nullptr};
    dll->cmsSetAdaptationState(0.0);
    if (FDestProfile && FSrcProfile)
      entry.Transform = CreateRunTransform(*dll, FDestProfile.Bytes(), FSrcProfile.Bytes(), run, FSpeed);
    // A pair the library refused stays refused: the same profiles would be refused again.
    it = FEntries.insert(FEntries.end(), entry);
  }
  if (!it->Transform) return false;
  RunRows(*dll, it->Transform, dest, src, run);
  return true;
}

std::u16string GetProfileName(const TSharedBytes& data) {
  const TRef<TLcmsDll> dll = GetLcmsDll(false);
  if (!dll || !dll->cmsGetProfileInfoASCII || !data) return {};
  char buffer[1000] = {};
  uint32_t length;
  {
    TProfileHandles profiles(*dll);
    cmsHPROFILE profile = profiles.Open(data.Bytes());
    if (!profile) return {};
    length = dll->cmsGetProfileInfoASCII(profile, cmsInfoDescription, "eng", "us", buffer, sizeof buffer);
  }
  // The library's count can include the closing zero. Trailing bytes below 32 are cut, so "sRGB"
  // reported with length 5 ends up with length 4.
  if (length > sizeof buffer) length = sizeof buffer;
  while (length > 0 && uint8_t(buffer[length - 1]) < 32) --length;
  std::u16string result;
  result.reserve(length);
  // Each byte becomes one UTF-16 unit. The step through uint8_t prevents sign extension: byte 0xE9
  // gives U+00E9, not 0xFFE9.
  for (uint32_t i = 0; i < length; ++i) result.push_back(char16_t(uint8_t(buffer[i])));
  return result;
}

TRef<TColorProfile> LoadProfileCheck(const std::u16string& fileName) {
  const TRef<TLcmsDll> dll = GetLcmsDll(false);
  if (!dll || !dll->GetIsInited()) return nullptr;
  TBytes bytes;
  try {
    TRef<TFileStream> stream = veVuvaZedada::ReadFile(fileName);
    if (!stream) return nullptr;
    const int64_t size = stream->GetSize();
    // The size is checked before the buffer is allocated, so a huge file costs no memory.
    if (size < 0 || size > MaxIccProfileFileSize) return nullptr;
    bytes.resize(size_t(size));
    stream->ReadBuffer(bytes);
  } catch (const Exception&) {
    // A file that cannot be read whole is no profile.
    return nullptr;
  }

  bool accepted = false;
  dll->cmsSetAdaptationState(0.0);
  {
    TProfileHandles profiles(*dll);
    cmsHPROFILE fileProfile = profiles.Open(bytes);
    // Without a loaded sRGB profile there is nothing to test against, and the file is refused.
    cmsHPROFILE srgbProfile = sRGB && sRGB->Data ? profiles.Open(sRGB->Data.Bytes()) : nullptr;
    if (fileProfile && srgbProfile) {
      // Only success counts; no pixel is converted. The 8-bit BGR layouts also make the library
      // refuse profiles whose colour space is not RGB, such as CMYK ones.
      cmsHTRANSFORM trial =
          dll->cmsCreateTransform(fileProfile, TYPE_BGR_8, srgbProfile, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
      if (trial) {
        dll->cmsDeleteTransform(trial);
        accepted = true;
      }
    }
  }
  if (!accepted) return nullptr;
  // The block above has already closed its handles, so no profile is open on the bytes when they
  // are moved away.
  return ColorProfileData2ColorProfile(std::move(bytes), fileName);
}

bool IsIccActive() {
  return GetLcmsDll(false)->GetIsInited();
}

std::u16string GetIccDllPath() {
  return GetLcmsDll(false)->GetDllPath();
}

std::u16string GetSystemIccProfile() {
  return GetSystemICC ? GetSystemICC(nullptr) : std::u16string();
}

void Float4ToHalf4(const float source[4], THalfFloat_ dest[4]) {
  for (int32_t i = 0; i < 4; ++i) dest[i] = FloatToHalf(source[i]);
}

}  // namespace orv
