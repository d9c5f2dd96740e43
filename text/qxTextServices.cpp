/*
 * Measures and renders lines of text through the installed TFontUtils and builds blurred shadow
 * images from the result. The base class derives plain widths and caret offsets from the back
 * end's GetTextWidthEx. Each TTextShadow setter that accepts a change calls Rebuild, which renders
 * the text, recolours it, blurs it and corrects Offset for the margin and the drift of the blur.
 * Everything hangs on the global FONTUTILS: a shadow built while it is nil has no image until a
 * later setter call rebuilds it.
 */
#include "text/qxTextServices.h"

#include <algorithm>
#include <cmath>

#include "foundation/qxUnits.h"
#include "imaging/qxBitmap.h"

namespace orv {

TRef<TFontUtils> FONTUTILS;

namespace {

const TPortingHook FontUtilsFilled("FONTUTILS", [] { return FONTUTILS != nullptr; });

}  // namespace

void TFontUtils::GetDefFont(TFontParams& font) {
  font = FontParams(u"Arial", 9, {}, CL_BLACK, CL_WHITE, true);
}

int32_t TFontUtils::GetTextWidth(const TFontParams& font, const std::u16string& text, int32_t start,
                                 int32_t count) {
  int32_t l = 0, r = 0;
  return GetTextWidthEx(font, text, start, count, l, r);
}

void TFontUtils::GetCaretOffsets(const TFontParams& font, const std::u16string& text, int32_t start,
                                 int32_t count, std::vector<int32_t>& offsets) {
  const int64_t from = std::max<int64_t>(start, 1) - 1;
  // Cut to the text in 64 bits, so a large count cannot overflow: 5 units, start 4 and count 10
  // give from 3, n 2 and three offsets.
  const int64_t n = std::clamp<int64_t>(count, 0, std::max<int64_t>(int64_t(text.size()) - from, 0));
  offsets.assign(size_t(n + 1), 0);
  for (int64_t k = 1; k <= n; ++k)
    offsets[size_t(k)] = GetTextWidth(font, text, int32_t(from + 1), int32_t(k));
}

bool TFontUtils::GetPieceWidths(const TFontParams&, const std::u16string&, int32_t, int32_t,
                                const std::vector<int32_t>&, std::vector<int32_t>& widths) {
  widths.clear();
  return false;
}

TRef<TImage> RenderText(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                        TPoint& offset) {
  if (FONTUTILS) return FONTUTILS->RenderText(font, text, start, count, offset);
  offset = TPoint{0, 0};
  return nullptr;
}

namespace {

int32_t RoundToInt(double v) {
  // The clamp comes before the cast because converting a double outside the int range is
  // undefined. In the default rounding mode halves go to the even neighbour, so 2.5 gives 2.
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0));
}

uint8_t ClampByte(double v) {
  return static_cast<uint8_t>(std::clamp<double>(std::nearbyint(v), 0, 255));
}

}  // namespace

void ColorToAlphaOver(TFColorA& px, const TFColor& bg, const TFColor& fg) {
  const TFColor c{px.B, px.G, px.R};
  // Tested before the text colour, so when both colours are equal the pixel becomes transparent.
  if (c == bg) {
    px = TFColorA{0, 0, 0, 0};
    return;
  }
  int32_t alpha = 0;
  if (c == fg) {
    alpha = 255;
  } else {
    for (int k = 0; k < 3; ++k) {
      int32_t a = 0;
      // Each ratio is the smallest alpha at which that channel can get from bg to c with a colour
      // in 0..255. Neither divisor can be 0: c above bg means bg is below 255, c below bg means bg
      // is above 0.
      if (c[k] > bg[k])
        a = RoundToInt((c[k] - bg[k]) * 255.0 / (255 - bg[k]));
      else if (c[k] < bg[k])
        a = RoundToInt((bg[k] - c[k]) * 255.0 / bg[k]);
      alpha = std::max(alpha, std::max(a, 0));
    }
  }
  alpha = std::min(alpha, 255);
  // Undoes the blend: grey 64 on white gives alpha 191 and colour (64 - 255) * 255 / 191 + 255 =
  // 0, black. With alpha 255 it returns c itself.
  for (int k = 0; k < 3; ++k) px[k] = alpha == 0 ? 0 : ClampByte((c[k] - bg[k]) * 255.0 / alpha + bg[k]);
  px.A = static_cast<uint8_t>(alpha);
}

// ---------------------------------------------------------------------------------------------
// TTextShadow

namespace {

// Integer halving in place: rows left to right, then each row into the one below, bottom up.
void BoxBlur(TDirectBitmap* b) {
  // The order matters: each value is averaged with a neighbour that this pass has not yet changed,
  // so one pass spreads a pixel by just one column left and one row on. Halving rounds down, 255
  // and 0 giving 127.
  const int32_t w = b->Width, h = b->Height;
  for (TFColorALine& row : b->Rows32)
    for (int32_t x = 0; x + 1 < w; ++x)
      for (int k = 0; k < 4; ++k) row[x][k] = static_cast<uint8_t>((row[x][k] + row[x + 1][k]) / 2);
  for (int32_t y = h - 2; y >= 0; --y)
    for (int32_t x = 0; x < w; ++x)
      for (int k = 0; k < 4; ++k)
        b->Rows32[y + 1][x][k] = static_cast<uint8_t>((b->Rows32[y + 1][x][k] + b->Rows32[y][x][k]) / 2);
}

}  // namespace

void TTextShadow::SetText(const std::u16string& text) {
  if (text == Text) return;
  Text = text;
  Rebuild();
}

void TTextShadow::Rebuild() {
  // Cleared first, so that an early return leaves no image or width of the former text.
  TextWidth = 0;
  Image = nullptr;
  if (!FONTUTILS || Text.empty()) return;
  // A copy, so the black and white used for rendering do not replace the colours in Font.
  TFontParams p = Font;
  p.Colors.Text = CL_BLACK;
  p.Colors.Back = CL_WHITE;
  const auto len = static_cast<int32_t>(Text.size());
  TRef<TImage> img = FONTUTILS->RenderText(p, Text, 1, len, Offset);
  if (!img) return;
  TextWidth = FONTUTILS->GetTextWidth(p, Text, 1, len);
  TBitmap* src = img->GetOriginalBitmap();
  if (!src || src->PixelFormat == nullptr || src->PixelFormat->BytesPerPixel != 4) return;
  // Adds a margin of 4 pixels on each side, enough for the four blur passes of Double at one pixel
  // each.
  TRef<TDirectBitmap> b = New<TDirectBitmap>(src->Width + 8, src->Height + 8, src->PixelFormat);
  b->AssignPixels(TRect{4, 4, 4 + src->Width, 4 + src->Height}, src, TPoint{0, 0});
  img = nullptr;
  for (TFColorALine& row : b->Rows32)
    for (TFColorA& px : row) px.SetColor(Color);
  BoxBlur(b.Get());
  BoxBlur(b.Get());
  if (Double) {
    BoxBlur(b.Get());
    BoxBlur(b.Get());
    Offset.X += 1;
    Offset.Y -= 1;
  }
  if (AllocImageFromBitmap) Image = AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), u"");
  // Two passes shift the picture half a pixel each to the left and down the rows, so the 4-pixel
  // margin counts as 3 across and 5 down. Double has two more passes, giving 2 and 6.
  Offset.X -= 3;
  Offset.Y -= 5;
}

// Has no equality check, so setting the same font again forces a rebuild, for instance after
// FONTUTILS has been filled.
void TTextShadow::SetFont(const TFontParams& font) {
  Font = font;
  FontSize = FONTUTILS ? FONTUTILS->GetFontSize(font) : NULLFONTSIZE;
  Rebuild();
}

void TTextShadow::SetColor(const TFColor& color) {
  if (color == Color) return;
  Color = color;
  Rebuild();
}

void TTextShadow::SetDouble(bool value) {
  if (value == Double) return;
  Double = value;
  Rebuild();
}

// With Left 10, width 100, TextWidth 40 and Offset.X -3 the X is -3 + 10 + 30 = 37. A text wider
// than the rectangle sticks out on both sides.
TPoint TTextShadow::GetCenterOffs(const TRect& r) const {
  return TPoint{Offset.X + r.Left + ((r.Right - r.Left) - TextWidth) / 2,
                Offset.Y + r.Top + ((r.Bottom - r.Top) - FontSize.Height) / 2};
}

// Font, Color and Double are kept, but FontSize is filled again only by SetFont, which
// GetCenterOffs depends on.
void TTextShadow::Free() {
  Text.clear();
  Image = nullptr;
  TextWidth = 0;
  FontSize = NULLFONTSIZE;
}

namespace {

void EndTextServices() {
  FONTUTILS = nullptr;
}

TUnitRegistration TextServicesUnit(uo_qxTextServices, "qxTextServices", nullptr, EndTextServices);

}  // namespace

}  // namespace orv
