/*
 * Cuts frames, fills with a hole and text placement into rectangles and intersects them with the
 * caller's clip before they reach the surface. Colour fills go through FillRectClip, while the
 * brush frame and the text do their own intersection. Shapes are laid out from the unclipped
 * rectangle, so a clip hides part of a frame but never moves its edges. No state is kept between
 * calls.
 */
#include "editorkit/qxDrawSurfaceUtils.h"

#include <algorithm>

#include "imaging/qxImage.h"
#include "text/qxTextElement.h"
#include "toolkit/qxDrawSurface.h"

namespace orv {

namespace {

void Strip(TDrawSurface* surface, int32_t l, int32_t t, int32_t r, int32_t b, const TRect& clip,
           const TFColorA& color) {
  if (color.A == 0) return;
  FillRectClip(surface, TRect{l, t, r, b}, clip, color);
}

}  // namespace

// A nil surface draws nothing but still returns the clipped area. Alpha is not tested here, unlike
// in Strip.
TRect FillRectClip(TDrawSurface* surface, const TRect& rect, const TRect& clip, const TFColorA& color) {
  TRect r;
  if (!IntersectRect(r, rect, clip)) return EMPTYRECT;
  if (surface) surface->FillRect(r, color);
  return r;
}

void DrawFrame(TDrawSurface* surface, const TRect& rect, const TRect& clip, const TFColorA& color) {
  if (!surface || color.A == 0) return;
  const int32_t l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
  Strip(surface, l, t, r, t + 1, clip, color);
  // The sides leave out the first and last row, so a translucent colour is not laid twice on the
  // corners: for Top 0 and Bottom 5 they cover rows 1 to 3.
  Strip(surface, l, t + 1, l + 1, b - 1, clip, color);
  Strip(surface, r - 1, t + 1, r, b - 1, clip, color);
  Strip(surface, l, b - 1, r, b, clip, color);
}

void DrawFrame3D(TDrawSurface* surface, const TRect& rect, const TRect& clip, const TFColorA& topLeft,
                 const TFColorA& topRight, const TFColorA& bottomLeft, const TFColorA& bottomRight) {
  if (!surface) return;
  const TFColorA &a = topLeft, &tr = topRight, &c = bottomLeft, &d = bottomRight;
  const int32_t l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
  const int32_t w = r - l, h = b - t;
  int32_t rightStart = t + 1;
  if (a == tr) {
    Strip(surface, l, t, l + w, t + 1, clip, a);
  } else {
    // The top row stops one pixel short, because the corner is drawn either as its own pixel or as
    // the start of the right column.
    Strip(surface, l, t, l + w - 1, t + 1, clip, a);
    if (tr != d)
      Strip(surface, r - 1, t, r, t + 1, clip, tr);
    else
      rightStart = t;  // the right column takes the corner in its own colour
  }
  const int32_t leftHeight = (c == a && c != d) ? h - 1 : h - 2;
  Strip(surface, l, t + 1, l + 1, t + 1 + leftHeight, clip, a);
  Strip(surface, r - 1, rightStart, r, b - 1, clip, d);
  if (c == d) {
    Strip(surface, l, b - 1, l + w, b, clip, d);
  } else {
    Strip(surface, l, b - 1, l + 1, b, clip, c);
    Strip(surface, l + 1, b - 1, l + w, b, clip, d);
  }
}

void DrawFrameBrush(TDrawSurface* surface, const TRect& rect, const TRect& clip, TImage* image) {
  if (!surface || !image) return;
  const int32_t l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
  // One origin for the four strips keeps the pattern continuous around the frame, whatever the
  // clip cuts off.
  const TPoint origin{l, t};
  for (const TRect& strip : {TRect{l, t, r, t + 1}, TRect{l, t + 1, l + 1, b - 1},
                             TRect{r - 1, t + 1, r, b - 1}, TRect{l, b - 1, r, b}}) {
    TRect part;
    if (IntersectRect(part, strip, clip)) surface->FillBrush(part, image, origin);
  }
}

void FillRectExlude(TDrawSurface* surface, const TRect& rect, const TRect& exclude, const TRect& clip,
                    const TFColorA& color) {
  TRect o;
  if (!IntersectRect(o, rect, exclude)) {
    FillRectClip(surface, rect, clip, color);
    return;
  }
  // Four bands surround the overlap without touching each other. For Rect 0,0,10,10 and Exclude
  // 4,3,20,6 the overlap is 4,3,10,6: rows 0 to 2, columns 0 to 3 beside the hole, an empty right
  // band, then rows 6 to 9.
  FillRectClip(surface, TRect{rect.Left, rect.Top, rect.Right, o.Top}, clip, color);
  FillRectClip(surface, TRect{rect.Left, o.Top, o.Left, o.Bottom}, clip, color);
  FillRectClip(surface, TRect{o.Right, o.Top, rect.Right, o.Bottom}, clip, color);
  FillRectClip(surface, TRect{rect.Left, o.Bottom, rect.Right, rect.Bottom}, clip, color);
}

void DrawTextElementRect(TDrawSurface* surface, TTextElement* element, const TRect& rect, const TRect& clip,
                         TTextHAlign hAlign, int32_t indent) {
  if (!surface || !element || RectWidth(rect) < 1 || RectHeight(rect) < 1) return;
  const int32_t textWidth = element->GetTextWidth();
  int32_t x;
  switch (hAlign) {
    case tha_Left:
      x = rect.Left + indent;
      break;
    case tha_Right:
      x = rect.Right - textWidth - indent;
      break;
    default:
      x = rect.Left + (RectWidth(rect) - textWidth) / 2;
      break;
  }
  // Text too wide for its place loses its end, not its start: centring a width of 80 in 50 gives
  // -15, which becomes Indent.
  x = std::max(x, rect.Left + indent);
  const int32_t y = rect.Top + (RectHeight(rect) - element->GetFontSize().Height) / 2;
  // The text stays inside its rectangle and inside the caller's clip.
  TRect textClip;
  if (!IntersectRect(textClip, rect, clip)) return;
  surface->TextElementOut(element, TPoint{x, y}, textClip);
}

}  // namespace orv
