#pragma once
// The border and crop settings of image and video objects, and the rectangle of the picture an
// object shows: the picture fitted to an aspect, sized in percent and moved by an offset, cropped by
// insets, with the width of a border. Whatever the settings, the rectangle is at least one pixel
// inside the picture, or the whole picture. Pure functions; any thread.

#include <string>

#include "foundation/qxColorTypes.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/ziZevod.h"

namespace orv {

struct TBorderParams {
  bool EnableBorder = false;
  bool EnableCrop = false;
  // Fit the picture to Aspect, then apply SizePercent and Offset.
  bool EnableAspect = false;
  std::u16string Text;       // carried with the record; neither operation reads it
  float BorderWidth = 1.5f;  // percent of the fitted rectangle's height
  TFColorA BorderColor = CLA_WHITE;
  // Percent of the fitted rectangle's width (left, right) and height (top, bottom).
  float CropLeft = 0;
  float CropTop = 0;
  float CropRight = 0;
  float CropBottom = 0;
  // Width to height; 0.001 or less means the picture's own.
  float Aspect = 0;
  // Below 0.001 or above 100 counts as 100.
  float SizePercent = 100;
  // Percent of the free room, each part limited to -100 .. 100.
  TFloatPoint Offset{0, 0};
};

// All switches off, width 1.5, opaque white, no crop, the picture's own aspect, 100 %, no offset.
extern const TBorderParams DEF_BORDERPARAMS;

// Every field but Text equal; singles compared exactly, colours byte by byte (two transparent
// colours of different RGB differ).
bool IsEqualBorderParams(const TBorderParams& a, const TBorderParams& b);
// The rectangle, in pixels of a picture of Size, in which the picture is shown, and the border width
// in pixels (0 without a border). Scale is the horizontal scale of the picture's pixels (0.001 or
// less counts as 1).
TFloatRect GetFoolproofRect(const TBorderParams& params, const TSize& size, float scale, float& borderWidth);

}  // namespace orv
