#pragma once
// The system-bitmap stores: TSysBitmapStore asks its producer for decoded levels and halves the
// level above for the others (on premultiplied pixels when the image has alpha); TWrapperBitmapStore
// serves one ready bitmap. Also the rotation filters that turn each delivered level, the wrapping of
// a ready bitmap into an image, and level 0 of an image as the system bitmap drawing code wants.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxImage.h"

namespace orv {

class TSysBitmapStore : public TBitmapStore {
 public:
  // Params := (FileName, Size, Format); with a load filter, BitmapFilter := AFilter(Params), and
  // Params keeps what the filter changed in it.
  TSysBitmapStore(const std::u16string& fileName, TSize size, TPixelFormat* format,
                  const TLoadFilter& filter);

  TMipLevelResult GetMipLevel(int32_t level, TPixelFormat* format, TBitmapClass cls) override;
  // A halved level of an image with alpha may first have been made premultiplied for a request that
  // asked so; a request without a format still gets straight pixels there.
  TPixelFormat* GetLevelFormat(int32_t level) override;
  // A wrapper answers a request for a direct bitmap with the bitmap it wraps.
  TBitmap* GetContainBitmapIfAvailable(TBitmap* bitmap, TBitmapClass cls, TPixelFormat* format) override;
  // The decoded bitmap of a level, or none when the level is to be halved from the one above.
  virtual TMipLevelResult GetOriginal(int32_t level) = 0;

  TBitmapFilter BitmapFilter = nullptr;

 private:
  // Levels made by halving, guarded by CacheLock.
  std::vector<uint8_t> FHalved;
};

// A store around one ready level-0 bitmap, which it holds.
class TWrapperBitmapStore : public TSysBitmapStore {
 public:
  TWrapperBitmapStore(const std::u16string& fileName, TRef<TSysBitmap> bitmap, const TLoadFilter& filter);
  void Dispose() override;
  TMipLevelResult GetOriginal(int32_t level) override;

  TRef<TSysBitmap> Bitmap;
};

// Replaces the result's bitmap by its conversion into Format and Cls, owned by the result.
void ConvertBitmapInMipLevel(TMipLevelResult& res, TPixelFormat* format, TBitmapClass cls,
                             const TOnBitmapProgress& onProgress);
void ReplaceBitmapInMipLevel(TMipLevelResult& res, TRef<TBitmap> bitmap, bool owned,
                             const TOnBitmapProgress& onProgress);

// Level 0 in PF_PREMULBGRA8 (when Premultiply is set, or AllowPremultiplied is set and the image is
// premultiplied) or PF_BGRA8 when UseAlpha is set and the image has alpha; else PF_BGR8.
TSysBitmap* GetImageSysBitmap(TImage* image, bool useAlpha, bool allowPremultiplied, bool premultiply);
// The AllocImageFromBitmap hook: an image on a wrapper store around the bitmap, made a system bitmap
// first (a direct bitmap is wrapped, another class copied); nil for nil.
TRef<TImage> AllocImageWrapper(TRef<TBitmap> bitmap, const std::u16string& fileName);

}  // namespace orv
