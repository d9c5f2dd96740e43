#pragma once
// HEIC files as image stores: the primary image is decoded at once (through imaging/heif) and served by
// a wrapper store, with the file's ICC profile on the store. Registered for ".heic", before every other
// loader.

#include <string>

#include "foundation/qxStream.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxImage.h"

namespace orv {

// The image from the stream's position to its end as a system bitmap: "A8B8G8R8" with alpha,
// "A8b8g8r8" when the alpha is premultiplied, "X8B8G8R8" without. Nil for data that is not HEIF (the
// position is put back) or cannot be decoded. Icc, when given, receives the embedded profile.
TRef<TSysBitmap> HeicToBitmap(TStream* stream, TBytes* icc = nullptr);

// A store for a HEIC stream, else nil with the position unchanged.
TRef<TBitmapStore> LoadHeicImage(const TRef<TStream>& src, const std::u16string& fileName, bool takeOwnership,
                                 const TLoadFilter& filter);

}  // namespace orv
