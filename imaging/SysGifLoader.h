#pragma once
// The GIF load functions of the image-loader registry: ".gif" and ".gif_first_frame" give the first
// frame as a still image; ".gif|framesatlas" lays every frame of an animated GIF side by side into one
// wide bitmap, the frame atlas, and tags its store with a TTilesTag (tile size, frame count, delays,
// loop count) so that the drawing code can play it cell by cell.
//
// Cell i of the atlas is the logical screen as it looks while frame i shows: earlier frames show
// through where frame i is transparent, following the disposal methods. Each frame is clipped to its
// own cell, so a frame reaching past the logical screen never paints into a neighbour. An atlas holds
// at most 52428800 pixels; frames beyond that are dropped and the tag describes those kept, and a
// logical screen larger than that alone gives the first frame as a still without a tag.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxFPReadGIF.h"
#include "imaging/qxImage.h"

namespace orv {

// Pixels an atlas may have: frames are added while screen width x height x frames stays within it.
constexpr int64_t GifAtlasMaxPixels = 52428800;

// One collected frame; the atlas builder frees the bitmap once it is in the atlas.
class TImgStore : public TRefObject {
 public:
  TGifImageDescriptor Descriptor;
  TGifGraphicsControlExtension GraphicsCtrlExt;
  TRef<TDirectBitmap> Bitmap;
};

TRef<TBitmapStore> LoadGifImage(const TRef<TStream>& src, const std::u16string& fileName, bool takeOwnership,
                                const TLoadFilter& filter);
TRef<TBitmapStore> LoadGifFirstFrame(const TRef<TStream>& src, const std::u16string& fileName,
                                     bool takeOwnership, const TLoadFilter& filter);
TRef<TBitmapStore> LoadGifFramesAtlas(const TRef<TStream>& src, const std::u16string& fileName,
                                      bool takeOwnership, const TLoadFilter& filter);
// The first frame (AsAtlas false), or the atlas with its tag when the GIF is animated. Nil for data
// that is no GIF or gives no frame, with the stream position put back.
TRef<TBitmapStore> BuildGifFrames(const TRef<TStream>& src, const std::u16string& fileName,
                                  bool takeOwnership, const TLoadFilter& filter, bool asAtlas);
// The delay of the frame the reader read last, in milliseconds: 10 x its delay, 50 when that is 0.
int32_t GifFrameDelay(const TFPReaderGif* reader);

}  // namespace orv
