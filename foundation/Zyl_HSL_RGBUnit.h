#pragma once
// RGB and an integer HSL form, for tinting the images of the navigation bar and the button
// generator. H, S and L each run from 0 to 255; the hue circle has 255 units, so a sixth of it is
// 42.5 and a third 85. Results are rounded to the nearest integer, halves to even.
//
// The hue, saturation and lightness adjustment of a rectangle of a 32-bit bitmap belongs here too;
// it lives with the bitmaps of the imaging subsystem: AdjustColors32 in imaging/SysBitmapUtils.h.

#include <cstdint>

namespace orv {

// R, G, B (0 to 255) in, H, S, L out.
void RGBToHSLInt(int32_t& r, int32_t& g, int32_t& b);
// H, S, L in, R, G, B out.
void HSLToRGBInt(int32_t& h, int32_t& s, int32_t& l);
// The lightness alone.
int32_t RGBToLInt(int32_t r, int32_t g, int32_t b);

}  // namespace orv
