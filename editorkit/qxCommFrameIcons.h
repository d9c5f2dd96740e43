#pragma once
// The toolkit's small drawn pictures: icons filled from vector outlines at a display scale and in a
// colour (an options gear, direction arrows, tree arrows, a drop-down arrow), a ring with a dot, a
// bar and a rounded rectangle, most of them kept in caches for the life of the program, and two
// small containers of images.
//
// Sizes are design pixels times the scale, rounded to the nearest whole number with halves to
// even. A cached image belongs to its cache: a caller that keeps one asks for a reference of its own
// (AddRef) and gives it up with Free; an uncached one belongs to the caller. Scales that are not
// positive give nil; scales above kMaxIconScale are drawn at kMaxIconScale, so no request makes an
// unbounded picture. Main thread only: the caches take no locks.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"

namespace orv {

class TImage;
class TControlStyles;

enum TDirection : uint8_t { dirLeft, dirRight };

constexpr double kMaxIconScale = 16;

// round(16 x Scale) x round(10 x Scale), cached per scale and colour.
TImage* GetOptionsIcon(double scale, const TFColorA& color, bool addRef);
// b x (2b - 1), b = round(5 x Scale), black at alpha 0xC0; one per direction, made at the first
// call's scale.
TImage* GetDirectionArrow(double scale, TDirection direction, bool addRef);
// A chevron pointing right (collapsed, c x s) or down (expanded, s x c), s = 2 round(5 x Scale) - 1,
// c = round(13 s / 20); one per combination of the two flags, made at the first call's scale and
// styles (plain arrows adapted to the style sheet).
TImage* GetTreeArrowModern(TControlStyles* styles, double scale, bool expanded, bool highlighted,
                           bool addRef);
TImage* GetTreeArrow(TControlStyles* styles, double scale, bool expanded, bool highlighted, bool addRef);
// The collapsed chevron in a colour; not cached.
TRef<TImage> GetTreeArrowSubMenu(double scale, const TFColorA& color);
// d x round(4d / 7), d = 2 round(3 x Scale) + 1, a triangle pointing down; cached per scale and
// colour, always with a reference added for the caller. Styles is not used.
TImage* GetDropDownArrow(TControlStyles* styles, double scale, const TFColorA& color);
// A ring 1.5 x Scale thick with a dot in its middle, n x n with n = round(40 x Scale); the first
// call's picture for the life of the program, no reference added.
TImage* GetCircleIcon(double scale, const TFColorA& color);
// A bar in a one-pixel transparent border, round(20 x Scale) x (round(1.5 x Scale) + 2); Angle is
// not used. Not cached.
TRef<TImage> GetAngleLine(double angle, double scale, const TFColorA& color);
// A filled box with rounded corners; nil when a side is below 1. Not cached.
TRef<TImage> GetRoundedRect(int32_t width, int32_t height, float radius, const TFColorA& color);

// Frees every cached icon (the unit's end does it too).
void FreeFrameIconCaches();

// Images in slots; Items' length is the capacity.
struct TImageList {
  std::vector<TRef<TImage>> Items;
  int32_t Count = 0;
  int32_t Factor = 0;  // as an element of a collection

  // Nil at or beyond the capacity.
  TImage* GetImage(int32_t index) const;
  // Frees the images from From to Count - 1; the count stays.
  void Clear(int32_t from);
  // Below 0 counts as 0; grows the capacity to N or frees the images from N on.
  void SetCount(int32_t n);
  // The index of a new slot: an empty list takes Capacity, a full one doubles.
  int32_t AllocItem(int32_t capacity);
};

struct TImageCollection {
  std::vector<TImageList> Lists;
  int32_t Count = 0;

  // Nil when List is at or beyond the capacity.
  TImage* GetImage(int32_t list, int32_t index) const;
  // Clears every list from slot 0; the lists and capacities stay.
  void Clear();
  int32_t AllocItem();
  // The first list with that factor, or -1.
  int32_t FindFactorList(int32_t factor) const;
  // That list, or a new one with that factor.
  int32_t GetFactorList(int32_t factor);
};

}  // namespace orv
