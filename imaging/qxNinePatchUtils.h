#pragma once
// Nine-patch pictures: a small picture cut into 3 x 3 zones by four insets is drawn at any size with
// its corners copied, its edges stretched along one axis and its centre along both. Several patches
// drawn one over another into one image make layered control backgrounds.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"

namespace orv {

// pf_monocenter: every pixel of the centre zone has one colour, so the centre is drawn as a fill.
enum T9PatchFlag : uint8_t { pf_monocenter };
using T9PatchFlags = TSet<T9PatchFlag, pf_monocenter + 1>;

struct T9Patch {
  // The picture, always PF_BGRA8, private to the patch; nil for an empty patch.
  TRef<TDirectBitmap> Bitmap;
  // (0, 0, picture width, picture height); all 0 for an empty patch.
  TRect Bounds{0, 0, 0, 0};
  // Widths of the left and right border columns and heights of the top and bottom border rows.
  TRect Insets{0, 0, 0, 0};
  T9PatchFlags Flags;
};

using T9PatchArray = std::vector<T9Patch>;

// Items is the capacity, Count the items in use.
struct T9PatchList {
  T9PatchArray Items;
  int32_t Count = 0;
};

// Copies SrcRect of Bmp (converted to PF_BGRA8) into the patch, freeing its previous picture. A nil
// Bmp empties the patch; a SrcRect with nothing inside Bmp is reported and empties it too. SrcRect
// is kept inside Bmp and negative insets count as 0.
void Init9PatchEx(T9Patch& patch, TBitmap* bmp, const TRect& srcRect, int32_t left, int32_t top,
                  int32_t right, int32_t bottom);
// The whole of Bmp.
void Init9Patch(T9Patch& patch, TBitmap* bmp, int32_t left, int32_t top, int32_t right, int32_t bottom);
void Free9Patch(T9Patch& patch);

// Pixels whose blue, green and red equal FromColors[k] (the first such k) take ToColors[k]'s; alpha
// is kept. Uses the shorter array's length, limited to Count when Count is above 0.
void Replace9PatchColors(T9Patch& patch, std::span<const TFColor> fromColors,
                         std::span<const TFColor> toColors, int32_t count);

// Draws the patch stretched to Rect, composited over Dst (PF_BGRA8).
void Draw9PatchBitmap(TDirectBitmap* dst, const TRect& rect, const T9Patch& patch);
// The same limited to ClipRect.
void Draw9PatchBitmapEx(TDirectBitmap* dst, const TRect& rect, const TRect& clipRect, const T9Patch& patch);

// A W x H transparent PF_BGRA8 image with the first Count patches (0 or more than there are: all)
// drawn over one another; nil below 1 x 1.
TRef<TImage> Get9PatchImage(int32_t w, int32_t h, std::span<const T9Patch> patches, int32_t count,
                            const std::u16string& name);
TRef<TImage> Get9PatchListImage(int32_t w, int32_t h, const T9PatchList& list);

// The index of a new empty item; the capacity grows to 4, then doubles.
int32_t Alloc9PatchListItem(T9PatchList& list);
// Empties the items in use, last first; the capacity stays.
void Free9PatchList(T9PatchList& list);

}  // namespace orv
