#pragma once
// Drawing routines on a draw surface that clip every fill to a clip rectangle: one-pixel frames in
// one colour, in four colours (the 3D look) or with an image brush, fills that leave out another
// rectangle, and one text element placed in a rectangle. Rectangles are in the surface's
// coordinates. Main thread only.

#include <cstdint>

#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"

namespace orv {

class TDrawSurface;
class TImage;
class TTextElement;

enum TTextHAlign : uint8_t { tha_Center, tha_Left, tha_Right };

// The top row and the bottom row over the full width, the side columns between them; nothing for a
// colour of alpha 0.
void DrawFrame(TDrawSurface* surface, const TRect& rect, const TRect& clip, const TFColorA& color);
// A one-pixel frame whose corners take the colour that their two sides decide: the top and left
// sides in TopLeft, the right and bottom sides in BottomRight, with the top-right and bottom-left
// corner pixels in their own colours where those differ from their neighbours.
void DrawFrame3D(TDrawSurface* surface, const TRect& rect, const TRect& clip, const TFColorA& topLeft,
                 const TFColorA& topRight, const TFColorA& bottomLeft, const TFColorA& bottomRight);
// DrawFrame's four strips tiled with the image, whose origin is Rect's top-left.
void DrawFrameBrush(TDrawSurface* surface, const TRect& rect, const TRect& clip, TImage* image);
// Fills Rect within Clip; what was filled, or EMPTYRECT (and nothing filled) when they do not meet.
TRect FillRectClip(TDrawSurface* surface, const TRect& rect, const TRect& clip, const TFColorA& color);
// Fills Rect less its overlap with Exclude (all of it when they do not overlap), within Clip.
void FillRectExlude(TDrawSurface* surface, const TRect& rect, const TRect& exclude, const TRect& clip,
                    const TFColorA& color);
// The element aligned in Rect (never left of Rect.Left + Indent) and centred vertically on its font's
// line; it is clipped to Rect within Clip. Nothing for a nil element or an empty rectangle.
void DrawTextElementRect(TDrawSurface* surface, TTextElement* element, const TRect& rect, const TRect& clip,
                         TTextHAlign hAlign, int32_t indent);

}  // namespace orv
