/*
 * Computes the layout of a tab control and paints its parts as bitmaps in colours taken from
 * ControlStyles. The bar geometry starts from GetTabHeight: the bar adds the selected tab's
 * overhang, and the arrow squares are sized from the bar. For painting, state is passed as tag
 * letters, and the letter "s" switches tabs and arrows to their selected or pressed look. Pictures
 * are drawn on a transparent bitmap and then converted to an image, or come back nil when there is
 * no area to draw. Registering the unit supplies the start routine that installs the theme.
 */
#include "toolkit/qxSimpleTabControlTheme.h"

#include "foundation/qxUnits.h"
#include "imaging/qxPixelFormat.h"
#include "text/qxTextElement.h"
#include "toolkit/qxDrawFrames.h"
#include "toolkit/qxThemedControlUtils.h"

namespace orv {

namespace {

void StartSimpleTabControlTheme() {
  TABCONTROLTHEME = ThemeClassOf<TSimpleTabControlTheme>();
}

TUnitRegistration SimpleTabControlThemeUnit(uo_qxSimpleTabControlTheme, "qxSimpleTabControlTheme",
                                            StartSimpleTabControlTheme, nullptr);

// A transparent picture to draw on; nil below one pixel either way.
TRef<TDirectBitmap> NewPicture(int32_t w, int32_t h) {
  if (w < 1 || h < 1) return nullptr;
  return New<TDirectBitmap>(w, h, PF_BGRA8);
}

TRef<TImage> ToImage(const TRef<TDirectBitmap>& bitmap) {
  return bitmap ? AllocImageFromBitmap(TRef<TBitmap>(bitmap.Get()), u"") : nullptr;
}

bool HasLetter(const std::u16string& tag, char16_t letter) {
  return tag.find(letter) != std::u16string::npos;
}

// The six colours every picture uses.
struct TColors {
  TFColorA Face{}, Outline{}, Light{}, HiLight{}, Shadow{}, DkShadow{};
};

TColors ColorsOf(TControlStyles* cs) {
  TColors c;
  // Without styles the six colours keep their value-initialised state, and drawing goes on with
  // them.
  if (!cs) return c;
  c.Face = cs->DefFone;
  c.Outline = cs->DefColor;
  c.Light = cs->Light3D;
  c.HiLight = cs->HiLight3D;
  c.Shadow = cs->Shadow3D;
  c.DkShadow = cs->DkShadow3D;
  return c;
}

}  // namespace

void TSimpleTabControlTheme::GetTabFont(TFontParams& font, bool /*selected*/) {
  if (ControlStyles) font = ControlStyles->DefFont;
}

int32_t TSimpleTabControlTheme::GetTabHeight(TDrawFrame* frame) {
  if (!frame || !ControlStyles) return TABDEFAULTHEIGHT;
  TRef<TTextElement> text = frame->AllocText(u"Wg", 1, 2, ControlStyles->DefFont, rdoNone);
  // A frame outside a window has no device to measure with.
  if (!text) return TABDEFAULTHEIGHT;
  // The margin counts above and below: a font height of 13 gives 13 + 2 * 2 = 17.
  return text->GetFontSize().Height + 2 * TABBUTTONFRAMESIZE.cy;
}

TRect TSimpleTabControlTheme::GetTabClientRect(TSize size) {
  // There is no margin at the bottom: a tab of 80 by 20 gives 7, 2, 73, 20.
  return TRect{TABBUTTONFRAMESIZE.cx, TABBUTTONFRAMESIZE.cy, size.cx - TABBUTTONFRAMESIZE.cx, size.cy};
}

void TSimpleTabControlTheme::GetTabClientRectOffset(TTabPartState flags, int32_t& x, int32_t& y) {
  x = 0;
  y = flags.Contains(tbs_Selected) ? -TABSELECTFRAMESIZE : 0;
}

TRect TSimpleTabControlTheme::GetClientRect(TSize size, TTabsLocation location) {
  if (location == tbl_Bottom) return TRect{6, 4, size.cx - 6, size.cy - 28};
  return TRect{6, 26, size.cx - 6, size.cy - 6};
}

TRect TSimpleTabControlTheme::GetTabBarRect(TDrawFrame* frame, TSize size, bool withArrows,
                                            TTabsLocation location) {
  const int32_t f = GetTabHeight(frame) + TABSELECTFRAMESIZE;
  TRect r = location == tbl_Bottom ? TRect{0, size.cy - f, size.cx, size.cy} : TRect{0, 0, size.cx, f};
  // Leaves room for the two arrow squares and must agree with GetArrowBounds. With a tab height of
  // 17 the bar is 19 high and a square 17 wide, so a control 200 wide has its tabs end at 166.
  if (withArrows) r.Right = size.cx - 2 * (f - TABARROWVOFFSET);
  return r;
}

TRect TSimpleTabControlTheme::GetArrowBounds(TDrawFrame* frame, TSize size, TTabArrow arrow,
                                             TTabsLocation location) {
  // Asks for the bar without arrows because only its top and height matter here; the squares are
  // placed from the control's full width. In a 200 wide control with squares of 17, the previous
  // arrow spans 166 to 183 and the next one 183 to 200.
  const TRect r = GetTabBarRect(frame, size, false, location);
  const int32_t g = (r.Bottom - r.Top) - TABARROWVOFFSET;
  if (arrow == tbr_PrevArrow) return TRect{size.cx - 2 * g, r.Top, size.cx - g, r.Top + g};
  return TRect{size.cx - g, r.Top, size.cx, r.Top + g};
}

int32_t TSimpleTabControlTheme::GetTabWidth(int32_t textWidth) {
  return textWidth + 2 * TABBUTTONFRAMESIZE.cx;
}

std::u16string TSimpleTabControlTheme::GetDrawImageTag(TTabPartState flags, TTabsLocation location) {
  std::u16string tag;
  if (location == tbl_Bottom) tag += u'b';
  if (flags.Contains(tbs_Selected)) tag += u's';
  if (flags.Contains(tbs_Hot)) tag += u'h';
  return tag;
}

TRef<TImage> TSimpleTabControlTheme::GetDrawImage(const std::u16string& /*tag*/, int32_t barHeight,
                                                  TSize size, TPoint& /*origin*/) {
  TRef<TDirectBitmap> b = NewPicture(size.cx, size.cy);
  if (!b) return nullptr;
  const TColors c = ColorsOf(ControlStyles.Get());
  TRect r{0, barHeight, size.cx, size.cy};
  // The one-pixel frames of the bitmap utilities, kept inside R as they are.
  StrokeFrame(b.Get(), r, c.HiLight, c.Outline);
  // Each ring is one pixel thick, so the rectangle shrinks by one before the next. For 100 by 60
  // with a bar of 20, the rings start at 0, 20 and 1, 21, and the face fills 2, 22 to 98, 58.
  r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  StrokeFrame(b.Get(), r, c.Light, c.Shadow);
  r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  b->FillRect(r, c.Face);
  return ToImage(b);
}

TRef<TImage> TSimpleTabControlTheme::GetArrowImage(const std::u16string& tag, TTabArrow arrow, TSize size,
                                                   TPoint& /*origin*/) {
  const int32_t w = size.cx, h = size.cy;
  TRef<TDirectBitmap> b = NewPicture(w, h);
  if (!b) return nullptr;
  const TColors c = ColorsOf(ControlStyles.Get());
  // The arrow scales with the button: 16 by 16 gives x 6, y 4 and an arrow size of 8.
  int32_t x = w / 2 - w / 8, y = w / 4;
  if (!HasLetter(tag, u's')) {
    DrawArrowButton(b.Get(), c.Face, c.HiLight, c.DkShadow, c.Shadow, c.Face);
  } else {
    // Light and dark change places to make the button look sunken, and the arrow moves one pixel
    // right and down with it.
    DrawArrowButton(b.Get(), c.Shadow, c.DkShadow, c.HiLight, c.Face, c.Face);
    ++x;
    ++y;
  }
  if (arrow == tbr_PrevArrow) --x;
  DrawHorzArrow(b.Get(), x, y, h / 2, CLA_BLACK, arrow == tbr_NextArrow);
  return ToImage(b);
}

TRef<TImage> TSimpleTabControlTheme::GetDrawTabImage(const std::u16string& tag, TTabPosition position,
                                                     TTabCutOff cut, TSize size, TPoint& origin) {
  int32_t w = size.cx, h = size.cy, bottom = h;
  if (HasLetter(tag, u's')) {
    // The picture grows by the overhang on both sides and the origin moves back by as much, so a
    // tab of 60 by 20 away from the left edge gets 64 by 24 at -2, -2.
    origin = TPoint{-TABSELECTFRAMESIZE, -TABSELECTFRAMESIZE};
    w = size.cx + 2 * TABSELECTFRAMESIZE;
    h = size.cy + 2 * TABSELECTFRAMESIZE;
    if (position == tbp_LeftEdge) {
      origin.X = 0;
      w = size.cx;
    }
    // The side columns stop one row short of the picture's end: at a height of 24 they end with
    // row 22, and row 23 has face colour only between them.
    bottom = h - 2;
  } else {
    origin = TPoint{0, 0};
  }
  // A tab below one pixel either way has no picture.
  if (size.cx < 1 || size.cy < 1) return nullptr;
  TRef<TDirectBitmap> b = NewPicture(w, h);
  if (!b) return nullptr;
  const TColors c = ColorsOf(ControlStyles.Get());
  constexpr int32_t t = 0;
  int32_t left = 0, width = w;
  // Side columns run from row T + 2 to row Bottom inclusive, below a one-pixel rounded corner.
  if (!cut.Contains(tbc_CutPrev)) {
    // Pixels 0, 0 and 1, 0 and 0, 1 stay transparent, which rounds the corner; the top line starts
    // at column 2 for the same reason.
    b->FillRect(TRect{0, t + 2, 1, bottom + 1}, c.HiLight);
    b->FillRect(TRect{1, t + 1, 2, t + 2}, c.HiLight);
    b->FillRect(TRect{1, t + 2, 2, bottom + 1}, c.Face);
    left = 2;
    width = w - 2;
  }
  if (!cut.Contains(tbc_CutNext)) {
    b->FillRect(TRect{w - 1, t + 2, w, bottom + 1}, c.Outline);
    b->FillRect(TRect{w - 2, t + 1, w - 1, t + 2}, c.Outline);
    b->FillRect(TRect{w - 2, t + 2, w - 1, bottom + 1}, c.DkShadow);
    // Subtracts from what the left side has left over, as either side may be cut independently.
    width -= 2;
  }
  // On a cut side the fill runs to the picture's edge, with no border there. For a width of 60,
  // two borders leave 56 columns from column 2, one leaves 58, and none leaves all 60.
  b->FillRect(TRect{left, t, left + width, t + 1}, c.HiLight);
  b->FillRect(TRect{left, t + 1, left + width, h}, c.Face);
  return ToImage(b);
}

TRef<TImage> TSimpleTabControlTheme::GetHitTestTabImage(const std::u16string& /*tag*/,
                                                        TTabPosition /*position*/, TTabCutOff /*cut*/,
                                                        TSize /*size*/, TPoint& /*origin*/) {
  return nullptr;
}

}  // namespace orv
