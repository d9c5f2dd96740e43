#pragma once
// BMP files as image stores: decoded at once and served by a wrapper store. Registered for ".bmp" and
// ".dib" after the container-image loader, which takes container images stored under those names.

#include <string>

#include "foundation/qxStream.h"
#include "imaging/qxImage.h"

namespace orv {

// A store for a BMP stream (32-bit images without any alpha made opaque), else nil with the position
// unchanged; a stream error while reading also gives nil.
TRef<TBitmapStore> LoadBmpImage(const TRef<TStream>& src, const std::u16string& fileName, bool takeOwnership,
                                const TLoadFilter& filter);

}  // namespace orv
