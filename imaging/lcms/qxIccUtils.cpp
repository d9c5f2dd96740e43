#include "imaging/lcms/qxIccUtils.h"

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
    for (cmsHPROFILE p : FProfiles)
      if (p && FDll.cmsCloseProfile) FDll.cmsCloseProfile(p);
  }
  TProfileHandles(const TProfileHandles&) = delete;
  TProfileHandles& operator=(const TProfileHandles&) = delete;

  cmsHPROFILE Open(const TBytes& data) {
    cmsHPROFILE p = FDll.OpenPropFile(data, 0, int64_t(data.size()));
    if (p) FProfiles.push_back(p);
    return p;
  }

 private:
  const TLcmsDll& FDll;
  std::vector<cmsHPROFILE> FProfiles;
};

}  // namespace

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

bool ApplyICC(TSysBitmap* dest, TSysBitmap* src, const TRect& destRect, const TPoint& srcPos,
              const TBytes* destProfile, const TBytes* srcProfile, TICCSpeed speed) {
  const TRef<TLcmsDll> dll = GetLcmsDll(false);
  if (!dll || !dll->GetIsInited() || !dest || !src) return false;
  uint32_t inputType = IccPixelType(src);
  const uint32_t outputType = IccPixelType(dest);
  if (inputType == 0 || outputType == 0) return false;
  if (dest->ScanLines.size() < size_t(dest->Height) || src->ScanLines.size() < size_t(src->Height))
    return false;

  int32_t x1 = destRect.Left, y1 = destRect.Top;
  int32_t w = destRect.Right - destRect.Left, h = destRect.Bottom - destRect.Top;
  int32_t x2 = srcPos.X, y2 = srcPos.Y;
  if (!GetCommonRect(x1, y1, w, h, x2, y2, TSize{dest->Width, dest->Height}, TSize{src->Width, src->Height}))
    return false;

  dll->cmsSetAdaptationState(0.0);
  if (!destProfile || !srcProfile) return false;
  TProfileHandles profiles(*dll);
  cmsHPROFILE srcHandle = profiles.Open(*srcProfile);
  cmsHPROFILE destHandle = profiles.Open(*destProfile);
  if (!srcHandle || !destHandle) return false;

  // Half floats are written from floats widened from 8-bit channels. A half-float source goes to
  // the library as it is.
  const bool widen = outputType == TYPE_BGRA_HALF_FLT && inputType != TYPE_BGRA_HALF_FLT;
  if (widen) inputType = TYPE_BGRA_FLT;
  cmsHTRANSFORM transform = dll->cmsCreateTransform(srcHandle, inputType, destHandle, outputType,
                                                    INTENT_PERCEPTUAL, IccTransformFlags(speed));
  if (!transform) return false;

  const size_t srcSize = size_t(src->PixelSize()), destSize = size_t(dest->PixelSize());
  std::vector<float> buffer(widen ? size_t(w) * 4 : 0);
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* from = src->ScanLines[size_t(y2 + i)] + size_t(x2) * srcSize;
    uint8_t* to = dest->ScanLines[size_t(y1 + i)] + size_t(x1) * destSize;
    if (widen) {
      // Blue, green, red of each source pixel, whatever its width; the fourth number is opaque.
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = from + size_t(x) * srcSize;
        float* q = buffer.data() + size_t(x) * 4;
        q[0] = float(p[0] * ByteToUnit);
        q[1] = float(p[1] * ByteToUnit);
        q[2] = float(p[2] * ByteToUnit);
        q[3] = 1.0f;
      }
      dll->cmsDoTransform(transform, buffer.data(), to, uint32_t(w));
    } else {
      dll->cmsDoTransform(transform, from, to, uint32_t(w));
    }
  }
  dll->cmsDeleteTransform(transform);
  return true;
}

std::u16string GetProfileName(const TBytes* data) {
  const TRef<TLcmsDll> dll = GetLcmsDll(false);
  if (!dll || !dll->cmsGetProfileInfoASCII || !data) return {};
  char buffer[1000] = {};
  uint32_t length;
  {
    TProfileHandles profiles(*dll);
    cmsHPROFILE profile = profiles.Open(*data);
    if (!profile) return {};
    length = dll->cmsGetProfileInfoASCII(profile, cmsInfoDescription, "eng", "us", buffer, sizeof buffer);
  }
  if (length > sizeof buffer) length = sizeof buffer;
  while (length > 0 && uint8_t(buffer[length - 1]) < 32) --length;
  std::u16string result;
  result.reserve(length);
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
    cmsHPROFILE srgbProfile = sRGB && sRGB->Data ? profiles.Open(*sRGB->Data) : nullptr;
    if (fileProfile && srgbProfile) {
      cmsHTRANSFORM trial =
          dll->cmsCreateTransform(fileProfile, TYPE_BGR_8, srgbProfile, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
      if (trial) {
        dll->cmsDeleteTransform(trial);
        accepted = true;
      }
    }
  }
  if (!accepted) return nullptr;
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
