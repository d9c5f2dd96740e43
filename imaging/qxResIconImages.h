#pragma once
// Pictures out of the icon groups of resource containers. The containers and their groups belong to
// storage/; turning an icon image into a TImage needs the image decoders, so it lives here.

#include <cstdint>
#include <string_view>

#include "imaging/qxImage.h"
#include "storage/qxResUtils.h"

namespace orv {

// The image of entry Index: PNG data (recognised by its signature alone, whatever the entry says)
// through the ".png" loaders, else the bitmap form of an icon image, which the image then owns. Nil
// for a nil group, an index outside the entries, missing data or anything that does not decode.
TRef<TImage> GetImage(TResIconGroup* group, int32_t index);

// The image of the entry GetNearestIndex chooses for the wanted size; nil for a nil or empty group.
TRef<TImage> GetNearestImage(TResIconGroup* group, int32_t wantWidth, int32_t wantHeight);

// The image of an icon location "file,index" nearest to the wanted size (OpenIconGroup names the
// group); nil when the file, the group or the image is missing.
TRef<TImage> OpenIcon(std::u16string_view iconID, int32_t width, int32_t height);

}  // namespace orv
