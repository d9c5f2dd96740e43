#pragma once
// Rectangles as the native window layer takes them: an origin and a size in floating point, beside
// the program's integer TRect (Left, Top, Right, Bottom).

#include "foundation/ziZevod.h"

namespace orv {

struct TNativeRect {
  double X;
  double Y;
  double Width;
  double Height;
};

// Origin (Left, Top), size (Right - Left, Bottom - Top).
TNativeRect RectToNativeRect(const TRect& r);
// Left and Top are the origin truncated toward zero; Right and Bottom are origin + size rounded to
// the nearest integer, ties to even. Values beyond the 32-bit range stop at its ends; NaN gives 0.
TRect NativeRectToRect(const TNativeRect& r);

}  // namespace orv
