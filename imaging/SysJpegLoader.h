#pragma once
// JPEG files as image stores. The store keeps the compressed file and decodes each of the four largest
// mip levels straight at the matching library scale (full, half, quarter, eighth); deeper levels are
// halved from level 3 by the system store. Registered for ".jpg", ".jpeg", ".jpe" and ".jfif".

#include <string>

#include "foundation/qxStream.h"
#include "imaging/FastDIB.h"
#include "imaging/SysImage.h"
#include "imaging/qxJpegPas.h"

namespace orv {

// The libjpeg speed/quality choice of every JPEG store.
inline constexpr bool BestQuality = true;

class TJpegBitmapStore : public TSysBitmapStore {
 public:
  // Size from the loader; PF_BGR8 for jf_24Bit, PF_GRAY8 for jf_8Bit. Takes the loader and routes its
  // progress reports to the store's OnProgress.
  TJpegBitmapStore(const std::u16string& name, TRef<TJpegLoader> loader, const TLoadFilter& filter);
  void Dispose() override;
  // Levels 0 to 3 decoded at the scale of the same number and handed over; none below 0 or above 3.
  TMipLevelResult GetOriginal(int32_t level) override;
  // The decoded picture at Scale as a 24-bit DIB bitmap (8-bit output spread to three channels); an
  // unsupported colour space gives a black picture of the full size.
  TRef<TDibBitmap> JpegImage2Bmp(TJpegScale scale);
  void JpegProgress(TRefObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                    const TRect& r, const std::string& msg);

  TRef<TJpegLoader> Loader;
};

// The profile of the JPEG's first "ICC_PROFILE" segment (the shared sRGB for sRGB data); nil when the
// file carries none. Reads from the stream's position.
TRef<TColorProfile> LoadJpegColorProfile(TStream* stream, const std::u16string& fileName);

// A store for a stream starting with FF D8, else nil with the position unchanged.
TRef<TBitmapStore> LoadJpegImage(const TRef<TStream>& src, const std::u16string& fileName, bool takeOwnership,
                                 const TLoadFilter& filter);

}  // namespace orv
