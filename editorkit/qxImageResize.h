#pragma once
// Resized copies of images. ResizeImage goes through the shared bilinear engine from the mip level
// nearest above the target; ResizeImageBilinear(Ex) has a sampler of its own in 16.16 fixed point
// that maps the first and last destination pixels exactly onto the first and last source pixels and
// can leave a transparent one-pixel border; GetPreviewImage fits an image into a box from the mip
// level just larger than the box.
//
// Any thread: the routines touch only the images handed to them (their stores lock themselves).
// Bad targets (a side below 1) and sources whose store has no bitmap answer nil.

#include <cstdint>

#include "imaging/qxImage.h"

namespace orv {

// Replace hands the caller's reference on Image over: it is given up whatever the result, unless
// the result is Image itself.
// With Replace and |Scale| <= 0.0001, Image itself; else ResizeImage to the size times Scale
// (single precision, rounded half to even).
TRef<TImage> ScaleImage(TImage* image, float scale, bool replace);
// With Replace and (W, H) equal to the image's size, Image itself; else a W x H image in the
// image's pixel format, resized from the nearest mip level above the target. Nil for a nil image,
// a side below 1, a level the store cannot make or a pixel format the bilinear engine has no
// form for.
TRef<TImage> ResizeImage(TImage* image, int32_t w, int32_t h, bool replace);
// ResizeImageBilinearEx from level 0.
TRef<TImage> ResizeImageBilinear(TImage* image, int32_t w, int32_t h, bool clearEdges);
// W x H from mip level Level, in PF_BGRA8 when the image has alpha or ClearEdges is set, else in
// PF_BGR8; with ClearEdges the outermost pixels are fully transparent. The new image carries the
// source's file name. Nil for a nil image, a side below 1 or a level the store cannot make.
TRef<TImage> ResizeImageBilinearEx(TImage* image, int32_t level, int32_t w, int32_t h, bool clearEdges);
// The image fitted into MaxW x MaxH keeping its aspect, resized from the deepest level still larger
// than the box in both directions; an image lower than the fitted size (or, with NoEnlarge,
// narrower) keeps its own size. Nil for a nil image or a box side below 1.
TRef<TImage> GetPreviewImage(TImage* image, int32_t maxW, int32_t maxH, bool noEnlarge, bool clearEdges);

}  // namespace orv
