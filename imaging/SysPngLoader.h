#pragma once
// PNG files as image stores. The store keeps the parsed file until its first full decode and then only
// the decoded level in its cache; deeper levels are halved. Registered for ".png".

#include <memory>
#include <string>

#include "foundation/qxStream.h"
#include "imaging/SysImage.h"
#include "imaging/SysPng.h"

namespace orv {

class TPngBitmapStore : public TSysBitmapStore {
 public:
  // Size and format from the parsed file (GetDstPixelFormat without forcing 32 bits); takes Png.
  TPngBitmapStore(const std::u16string& name, std::unique_ptr<TPNGObject> png, const TLoadFilter& filter);
  void Dispose() override;
  // Level 0 once: decoded into a system bitmap handed over to the caller, after which the parsed file
  // is released. A failed copy gives a bitmap of the right size and format without the picture.
  TMipLevelResult GetOriginal(int32_t level) override;

  // Nil after the first level-0 decode.
  std::unique_ptr<TPNGObject> Png;
};

// The profile of the PNG's iCCP chunk (the shared sRGB for sRGB data); nil when there is none. The
// colour-profile loader for ".png".
TRef<TColorProfile> LoadPngColorProfile(TStream* stream, const std::u16string& fileName);

// A store for a PNG stream, else nil with the position unchanged.
TRef<TBitmapStore> LoadPngImage(const TRef<TStream>& src, const std::u16string& fileName, bool takeOwnership,
                                const TLoadFilter& filter);

}  // namespace orv
