#include "engine/ZylTextTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orv {

void AlignOffsetToPosition(TTextCommentAlign align, float offset, TFloatPoint& position,
                           TFloatPoint& anchor) {
  const float a = offset - 100, b = 100 - offset;
  switch (align) {
    case tca_LeftTop:
      position = {a, a};
      anchor = {-100, -100};
      break;
    case tca_Top:
      position = {0, a};
      anchor = {0, -100};
      break;
    case tca_RightTop:
      position = {b, a};
      anchor = {100, -100};
      break;
    case tca_Right:
      position = {b, 0};
      anchor = {100, 0};
      break;
    case tca_RightBottom:
      position = {b, b};
      anchor = {100, 100};
      break;
    case tca_Bottom:
      position = {0, b};
      anchor = {0, 100};
      break;
    case tca_LeftBottom:
      position = {a, b};
      anchor = {-100, 100};
      break;
    case tca_Left:
      position = {a, 0};
      anchor = {-100, 0};
      break;
    default:
      position = {0, 0};
      anchor = {0, 0};
      break;
  }
}

namespace {

// Rounded to the nearest integer, halves to even; the products stay in single precision as the
// placement is reckoned in it. Offsets come from the show, so a NaN counts as 0 and sums beyond the
// 32-bit range are held at its ends.
int64_t RoundSingle(float v) {
  if (std::isnan(v)) return 0;
  return int64_t(std::clamp(double(std::nearbyint(v)), -4e18, 4e18));
}

int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

TRect PositionToScreenRect(const TFloatPoint& position, const TFloatPoint& anchor, const TRect& rect,
                           int32_t width, int32_t height) {
  const int64_t left = rect.Left +
                       RoundSingle(float(int64_t(rect.Right) - rect.Left) * (position.X / 100 + 1) * 0.5f) -
                       RoundSingle((anchor.X + 100) * float(width) / 200);
  const int64_t top = rect.Top +
                      RoundSingle(float(int64_t(rect.Bottom) - rect.Top) * (position.Y / 100 + 1) * 0.5f) -
                      RoundSingle((anchor.Y + 100) * float(height) / 200);
  return TRect{Clamp32(left), Clamp32(top), Clamp32(left + width), Clamp32(top + height)};
}

}  // namespace orv
