#pragma once
// Still pictures that the player's own codecs do not read (TIFF, WebP): the first picture of an
// FFmpeg decode, offered to the image-loader registry.

#include <string>
#include <vector>

#include "foundation/qxStream.h"
#include "imaging/qxImage.h"

namespace orv {

// Registers LoadFFMpegImage for Extensions with the image-loader registry. The unit start passes
// "tif", "tiff" and "webp".
void RegisterFFMpegImageLoader(const std::vector<std::u16string>& extensions);
// The TImageLoadFunc contract: a wrapper store around the first picture FFmpeg decodes from Src, in
// PF_BGRA8 when its pixel format carries alpha, else PF_BGR8; nil, with Src where it was, without
// FFmpeg, for data FFmpeg cannot decode and for a picture above the pixel budget. Any thread; the
// decoder is made and freed on the calling thread.
TRef<TBitmapStore> LoadFFMpegImage(const TRef<TStream>& src, const std::u16string& fileName,
                                   bool takeOwnership, const TLoadFilter& filter);

}  // namespace orv
