#pragma once
// Filtered resampling of one-channel 8-bit bitmaps (PF_ALPHA8, PF_GRAY8): a picture scaled by one
// factor in both directions through a reconstruction kernel, in two separable passes over weight
// lists made once per destination column and row. A 16-bit intermediate keeps the second pass exact
// enough for an optional 4096-entry table on the way out. The shadows' blur runs through it (down by
// the blur radius and up again with the cubic B-spline).
//
// The passes run on vectors of floats (compiled a second time for AVX2 with fused multiply-adds,
// chosen at run time): enlarging filters the rows first and then mixes them, runs of destination rows
// that weigh the same source rows together; reducing mixes the rows first, so that its wide weight
// runs always work along whole rows, each source row widened to floats once and bands of destination
// rows mixed a strip of columns at a time while the source rows they share are in the cache.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "generators/qxGeneratorTypes.h"
#include "imaging/SysBitmap.h"

namespace orv::Resample {

// A reconstruction kernel at a distance measured in source pixels.
using TFilterProc = float (*)(float value);

struct TResampleFilter {
  std::u16string_view Name;
  TFilterProc Filter;
  float Width;  // the kernel's support radius
};

float BoxFilter(float value);
float TriangleFilter(float value);
float HermiteFilter(float value);
float BellFilter(float value);
float SplineFilter(float value);  // the cubic B-spline
float Lanczos3Filter(float value);
float MitchellFilter(float value);  // Mitchell-Netravali, B = C = 1/3

// "Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell".
extern const std::array<TResampleFilter, 7> ResampleFilters;

// Fills Dst (sized by the caller) from Src scaled by Scale, through Filter with the support radius
// Width. LUT is empty or holds 4096 entries indexed by the 12-bit result. Progress (may be empty) is
// called with Sender after every weight list and every line of both passes (destination rows in the
// second); a cancel stops at once, leaving Dst untouched or its first rows written. A source below
// 2 x 2 pixels, a bitmap that is not 8-bit, a table of another length or a scale that is not a
// positive number is reported and nothing is written. Source indexes beyond an edge are mirrored
// back into the picture (and held inside it however far out they lie).
void Stretch(TSysBitmap* src, TSysBitmap* dst, TFilterProc filter, TRefObject* sender,
             std::span<const uint8_t> lut, float width, float scale, const TProgressCallBack& progress);

}  // namespace orv::Resample
