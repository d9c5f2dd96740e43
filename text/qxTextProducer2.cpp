/*
 * Lays out lines of glyph outlines at a scale and fills them into bitmaps. Measurements build up
 * in steps: GetGlyphInfoEx fits a glyph's box to its outline, GetItemSize merges the boxes of a
 * line, and GetRasterData stacks the lines. GetBmpSize and Layout turn that into the same canvas
 * size. The producer needs SetText before a render; its loops then set Scale and Offset ahead of
 * each AddPath, because the raster helper maps points through ModifyPoint or ModifyPoint2, which
 * read those fields.
 */
#include "text/qxTextProducer2.h"

#include <algorithm>
#include <cmath>

#include "imaging/qxPixelFormat.h"

namespace orv {

const TTextParams DEFTEXTPARAMS{u"Arial", {}, ta_Center, 0, TFColorA{255, 255, 255, 255}, 1.0, 1.0, {0, 0}};
const std::u16string DEF_TEXT = u"Text";
bool DEBUG_RED_LINE = false;

namespace {

// Truncates toward zero (2.9 gives 2, -2.9 gives -2) after clamping, since casting a value outside
// the int32_t range is undefined. NaN and infinity give 0.
int32_t ToInt(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
}

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundI(double v) {
  return ToInt(std::nearbyint(v));
}

int32_t CeilI(double v) {
  return ToInt(std::ceil(v));
}

int32_t FloorI(double v) {
  return ToInt(std::floor(v));
}

// Line rectangles of empty lines count too (a caret needs them), so the list's own AddRect, which
// drops empty rectangles, is not used here.
void AddLineRect(TRectList& list, const TRect& r) {
  if (list.Count < 0 || list.Count > static_cast<int32_t>(list.Rects.size())) list.Count = 0;
  // Drops stored entries past Count, so that push_back lands exactly at index Count. With Count 2
  // and five stored rectangles, the new one goes to index 2 and Count becomes 3.
  list.Rects.resize(list.Count);
  list.Rects.push_back(r);
  ++list.Count;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TVectorText

void TVectorText::Dispose() {
  ClearGlyphInfo();
  TRefObject::Dispose();
}

// GetGlyphInfoEx hands out plain pointers to glyphs held here; after this call they are valid only
// if someone else holds a reference.
void TVectorText::ClearGlyphInfo() {
  GlyphCache.clear();
}

TGlyphInfoEx* TVectorText::GetGlyphInfoEx(int32_t line, int32_t index) {
  if (line < 0 || line >= LineCount) return nullptr;
  const int32_t n = GetGlyphsCount(line);
  if (index < 0 || index >= n) return nullptr;
  // Sized before the row reference is taken, because a later resize of the outer vector could
  // leave that reference dangling.
  if (static_cast<int32_t>(GlyphCache.size()) < LineCount) GlyphCache.resize(LineCount);
  TGlyphInfoLine& row = GlyphCache[line];
  if (static_cast<int32_t>(row.size()) < n) row.resize(n);
  if (!row[index]) {
    TRef<TGlyphInfoEx> g = New<TGlyphInfoEx>();
    g->Info = GetGlyphInfo(line, index);
    g->Path = GetGlyphData(line, index);
    // A glyph without outline points, such as a blank, keeps the box the source reported.
    if (g->Path.Count > 0) {
      float minX = g->Path.Items[0].Pt.X, maxX = minX, minY = g->Path.Items[0].Pt.Y, maxY = minY;
      for (int32_t i = 1; i < g->Path.Count; ++i) {
        const TFloatPoint p = g->Path.Items[i].Pt;
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
      }
      // The box is rebuilt so that Left + Width + Right still equals Advance. An outline from x
      // 1.4 to 8.2 with Advance 10 gives Left 1, Width 9 - 1 = 8 and Right 10 - 9 = 1. All points
      // of the path count, whatever their type.
      TTextSize& ts = g->Info.TextSize;
      TFontSize& fs = g->Info.FontSize;
      ts.Left = ToInt(std::trunc(minX));
      ts.Width = CeilI(maxX) - ts.Left;
      ts.Right = ts.Advance - CeilI(maxX);
      // y runs down, so the ascent comes from the negated minimum: minY -7.3 asks for at least 8.
      // Ascent and Descent can grow here but do not shrink below the reported values.
      fs.Ascent = std::max(fs.Ascent, CeilI(-minY));
      fs.Descent = std::max(fs.Descent, CeilI(maxY));
      fs.Height = fs.Ascent + fs.Descent;
    }
    row[index] = std::move(g);
  }
  return row[index].Get();
}

// Merges the glyph boxes of a line in font units. Take one glyph at X 0 with Left -1, Width 8,
// Right 1 and one at X 8 with Left 1, Width 8, Right -1: the extent is -1 to 17 and the advance 0
// to 16, so the line gets Left -1, Width 18, Right -1 and Advance 16.
TTextItemSize TVectorText::GetItemSize(int32_t line) {
  TTextItemSize r;
  const int32_t n = (line >= 0 && line < LineCount) ? GetGlyphsCount(line) : 0;
  int32_t lo = 0, hi = 0, first = 0, last = 0, asc = 0, desc = 0;
  bool any = false;
  for (int32_t j = 0; j < n; ++j) {
    const TGlyphInfoEx* g = GetGlyphInfoEx(line, j);
    if (!g) continue;
    const TSmallGlyphInfo& gi = g->Info;
    const int32_t x = gi.X, inkL = x + gi.TextSize.Left, inkR = inkL + gi.TextSize.Width,
                  adv = inkR + gi.TextSize.Right;
    // Pen start and advance end are counted along with the ink, so the line's Left and Right are
    // never positive. GetRasterData relies on this when it negates them into overhangs.
    const int32_t gLo = std::min({x, inkL, inkR, adv}), gHi = std::max({inkR, adv, inkL, x});
    if (!any) {
      lo = gLo;
      hi = gHi;
      first = x;
      last = adv;
      asc = gi.FontSize.Ascent;
      desc = gi.FontSize.Descent;
      any = true;
    } else {
      lo = std::min(lo, gLo);
      hi = std::max(hi, gHi);
      first = std::min(first, x);
      last = std::max(last, adv);
      asc = std::max(asc, gi.FontSize.Ascent);
      desc = std::max(desc, gi.FontSize.Descent);
    }
  }
  // A line without glyphs has zero width but takes the font's own metrics, so it still has a
  // height.
  if (!any) {
    r.FontSize.Ascent = Metrics.Ascent;
    r.FontSize.Descent = Metrics.Descent;
  } else {
    r.TextSize = TTextSize{lo - first, hi - lo, last - hi, last - first};
    r.FontSize.Ascent = asc;
    r.FontSize.Descent = desc;
  }
  r.FontSize.Height = r.FontSize.Ascent + r.FontSize.Descent;
  return r;
}

void TVectorText::GetRasterData(double scale, float lineSpacing, float& ascent, float& descent,
                                float& leftOverhang, float& rightOverhang, std::vector<TRect>& lineRects,
                                std::vector<TFlatVector>& lineOrigins, TFloatSize& size) {
  // Both vectors must already hold one entry per line when they are passed in.
  ORV_ASSERT(static_cast<int32_t>(lineRects.size()) == LineCount, "");
  ORV_ASSERT(static_cast<int32_t>(lineOrigins.size()) == LineCount, "");
  lineRects.resize(std::max(LineCount, 0));
  lineOrigins.resize(std::max(LineCount, 0));
  size = TFloatSize{0, 0};
  leftOverhang = 0;
  rightOverhang = 0;
  ascent = static_cast<float>(Metrics.Ascent * scale);
  descent = static_cast<float>(Metrics.Descent * scale);
  const double fh = (Metrics.Ascent + Metrics.Descent) * scale;
  for (int32_t i = 0; i < LineCount; ++i) {
    const TTextItemSize s = GetItemSize(i);
    // The rectangle is relative to the baseline at y 0 and rounded outwards. Ascent 800 and
    // Descent 200 at scale 0.05 give a top of -40 and a bottom of 10.
    lineRects[i] = TRect{0, FloorI(-Metrics.Ascent * scale), CeilI(s.TextSize.Advance * scale),
                         CeilI(Metrics.Descent * scale)};
    size.CX = std::max<float>(size.CX, static_cast<float>(lineRects[i].Right - lineRects[i].Left));
    // The gap goes in before every line but the first. With a font height of 50 and lineSpacing 20
    // it is 50 * 20 / 200 = 5, so the second line starts at 55 and two lines are 105 high.
    if (i > 0) size.CY += static_cast<float>(fh * lineSpacing / 200.0);
    lineOrigins[i] = TFlatVector{0, size.CY};
    size.CY += static_cast<float>(fh);
    // A negative Left or Right is ink beyond the advance box; the widest such overhang of any line
    // is kept for the whole text.
    leftOverhang = std::max(leftOverhang, static_cast<float>(-s.TextSize.Left * scale));
    rightOverhang = std::max(rightOverhang, static_cast<float>(-s.TextSize.Right * scale));
    ascent = std::max(ascent, static_cast<float>(s.FontSize.Ascent * scale));
    descent = std::max(descent, static_cast<float>(s.FontSize.Descent * scale));
  }
}

// The extra ascent and descent are differences of singles: the layout keeps its maxima as singles,
// and a difference with the double product would turn a rounding residue into a whole pixel.
TFloatSize TVectorText::GetBmpSize(double scale, float lineSpacing) {
  float a, d, lo, ro;
  std::vector<TRect> rects(std::max(LineCount, 0));
  std::vector<TFlatVector> origins(std::max(LineCount, 0));
  TFloatSize s;
  GetRasterData(scale, lineSpacing, a, d, lo, ro, rects, origins, s);
  // The 2 leaves a one-pixel border on both sides, matching the 1 that LineOrigin adds. Layout
  // repeats these sums for the real canvas, so the two have to change together.
  const int32_t w = RoundI(s.CX) + CeilI(lo) + CeilI(ro) + 2;
  const int32_t h =
      RoundI(s.CY) + CeilI(a - float(Metrics.Ascent * scale)) + CeilI(d - float(Metrics.Descent * scale)) + 2;
  return TFloatSize{float(std::max(w, 1)), float(std::max(h, 1))};
}

// The box covers the advances and line heights, not the overhanging ink. It is moved right by the
// left overhang and down by the extra ascent; the one-pixel border of the bitmap is not part of
// that offset.
TFloatRect TVectorText::GetBlackBox(double scale, float lineSpacing) {
  float a, d, lo, ro;
  std::vector<TRect> rects(std::max(LineCount, 0));
  std::vector<TFlatVector> origins(std::max(LineCount, 0));
  TFloatSize s;
  GetRasterData(scale, lineSpacing, a, d, lo, ro, rects, origins, s);
  s.CX = std::max(s.CX, 1.0f);
  s.CY = std::max(s.CY, 1.0f);
  const auto t = static_cast<float>(CeilI(a - float(Metrics.Ascent * scale)));
  return TFloatRect{lo, t, lo + s.CX, t + s.CY};
}

// The bitmap's rectangle as seen from the black box's corner: a black box at (3, 2) in a 120 x 60
// bitmap gives (-3, -2, 117, 58).
TFloatRect TVectorText::GetAroundRect(double scale, float lineSpacing) {
  const TFloatRect b = GetBlackBox(scale, lineSpacing);
  const TFloatSize z = GetBmpSize(scale, lineSpacing);
  return TFloatRect{-b.Left, -b.Top, z.CX - b.Left, z.CY - b.Top};
}

double TVectorText::GetFontHeight(double scale) const {
  return (Metrics.Ascent + Metrics.Descent) * scale;
}

// ---------------------------------------------------------------------------------------------
// TSimpleVectorText

TSimpleVectorText::TSimpleVectorText(const TFontParams& font, TStringList* lines) {
  LineCount = lines ? lines->GetCount() : 0;
  Vectorizer = ALLOCVECTORIZER ? ALLOCVECTORIZER() : nullptr;
  if (Vectorizer) Metrics = Vectorizer->GetFontMetrics(font);
  for (int32_t i = 0; i < LineCount; ++i) {
    const std::u16string line = lines->GetString(i);
    // Elements gets an entry for each line even without a vectorizer; a null entry then counts as
    // a line of zero glyphs.
    Elements.push_back(Vectorizer ? Vectorizer->AllocText(font, line, 1, static_cast<int32_t>(line.size()))
                                  : TRef<TTextElementEx>());
  }
}

void TSimpleVectorText::Dispose() {
  ClearGlyphInfo();
  Elements.clear();
  Vectorizer = nullptr;
  TVectorText::Dispose();
}

int32_t TSimpleVectorText::GetGlyphsCount(int32_t line) {
  if (line < 0 || line >= static_cast<int32_t>(Elements.size()) || !Elements[line]) return 0;
  return Elements[line]->GetGlyphCount();
}

// The line is checked through GetGlyphsCount but the index is not, so it has to be in range
// already. GetGlyphInfoEx checks it before calling this and GetGlyphData.
TSmallGlyphInfo TSimpleVectorText::GetGlyphInfo(int32_t line, int32_t index) {
  TSmallGlyphInfo r;
  if (GetGlyphsCount(line) == 0) return r;
  TGlyphInfo gi;
  Elements[line]->GetGlyphsInfo(index, gi);
  r.TextSize = gi.TextSize;
  r.FontSize = gi.FontSize;
  r.X = gi.Offset;
  return r;
}

TPath TSimpleVectorText::GetGlyphData(int32_t line, int32_t index) {
  TPath p;
  if (GetGlyphsCount(line) == 0 || !Vectorizer) return p;
  TGlyphInfo gi;
  Elements[line]->GetGlyphsInfo(index, gi);
  Vectorizer->GetGlyph(gi.GlyphID, p);
  return p;
}

TRef<TVectorText> AllocVectorText(const TFontParams& font, TStringList* lines) {
  return New<TSimpleVectorText>(font, lines);
}

// ---------------------------------------------------------------------------------------------
// TTxtBmpItem and TTxtBmpList

TTxtBmpItem::TTxtBmpItem(TRef<TDirectBitmap> bitmap) : Bitmap(std::move(bitmap)) {
  // Image and item share one bitmap. Without an installed AllocImageFromBitmap the Image stays
  // null.
  if (Bitmap && AllocImageFromBitmap) Image = AllocImageFromBitmap(TRef<TBitmap>(Bitmap), u"");
}

void TTxtBmpItem::Dispose() {
  Image = nullptr;
  Bitmap = nullptr;
  TRefObject::Dispose();
}

TRect TTxtBmpItem::GetAroundBox() {
  if (!Image) return EMPTYRECT;
  return TRect{Pos.X, Pos.Y, Pos.X + Image->Params.Size.cx, Pos.Y + Image->Params.Size.cy};
}

TTxtBmpItem* TTxtBmpList::GetItem(int32_t i) const {
  // The limit is Count, not Items.size(), because the vector also holds spare empty slots.
  if (Items.empty() || i < 0 || i >= Count) return nullptr;
  return Items[i].Get();
}

int32_t TTxtBmpList::GetCount() const {
  return Items.empty() ? 0 : Count;
}

// Answers the new item's index. Slots grow from 16 by doubling, so the 17th item makes 32 slots
// with Count 17. Count restarts at 0 when the vector was emptied directly.
int32_t TTxtBmpList::Add(TRef<TTxtBmpItem> item) {
  if (Items.empty()) Count = 0;
  if (Count >= static_cast<int32_t>(Items.size())) Items.resize(Items.empty() ? 16 : Items.size() * 2);
  Items[Count] = std::move(item);
  return Count++;
}

void TTxtBmpList::FreeItems() {
  Items.clear();
  Count = 0;
}

void TTxtBmpList::Clear() {
  Items.clear();
  Count = 0;
}

// ---------------------------------------------------------------------------------------------
// TTextProducer

void TTextProducer::Dispose() {
  Text = nullptr;
  Raster = nullptr;
  TRefObject::Dispose();
}

void TTextProducer::SetText(TRef<TVectorText> text, bool /*owns*/) {
  Text = std::move(text);
}

// Maps font units to canvas pixels: x 700 at Scale 0.05 and Offset 4 gives 39.
TFloatPoint TTextProducer::ModifyPoint(TRefObject*, const TFloatPoint& p) {
  return TFloatPoint{p.X * Scale + Offset.X, p.Y * Scale + Offset.Y};
}

// Also widens Bounds outwards to whole pixels, so 3.2 to 7.1 becomes 3 to 8. Points that are not
// finite are left out, because FloorI and CeilI would turn them into 0 and drag Bounds to the
// canvas edge.
TFloatPoint TTextProducer::ModifyPoint2(TRefObject* sender, const TFloatPoint& p) {
  const TFloatPoint r = ModifyPoint(sender, p);
  if (std::isfinite(r.X) && std::isfinite(r.Y)) {
    Bounds.Left = std::min(Bounds.Left, FloorI(r.X));
    Bounds.Top = std::min(Bounds.Top, FloorI(r.Y));
    Bounds.Right = std::max(Bounds.Right, CeilI(r.X));
    Bounds.Bottom = std::max(Bounds.Bottom, CeilI(r.Y));
  }
  return r;
}

bool TTextProducer::CheckAbort() {
  bool stop = false;
  if (OnCheckAbort) OnCheckAbort(this, stop);
  return stop;
}

bool TTextProducer::CorrectFone(TDirectBitmap* bitmap, const TFColorA& textColor, const TFColorA& backColor) {
  TFColorA clear = textColor;
  clear.A = 0;
  if (backColor == clear || !bitmap) return false;
  for (TFColorALine& row : bitmap->Rows32) {
    for (TFColorA& px : row) {
      // The background cannot show through an opaque pixel.
      if (px.A == 255) continue;
      TFColorA c = backColor;
      if (px.A != 0) DrawFColorAToFColorA(c, px);
      px = c;
    }
    // An abort leaves the remaining rows without the background; the answer is still true.
    if (CheckAbort()) break;
  }
  return true;
}

TTextProducer::TLayout TTextProducer::Layout(double scale) {
  TLayout l;
  const int32_t n = Text ? std::max(Text->LineCount, 0) : 0;
  // GetRasterData asserts one entry per line, so the vectors are sized first.
  l.LineRects.resize(n);
  l.LineOrigins.resize(n);
  if (!Text) return l;
  Text->GetRasterData(scale, LineSpacing, l.Ascent, l.Descent, l.LeftOverhang, l.RightOverhang, l.LineRects,
                      l.LineOrigins, l.Size);
  l.W = RoundI(l.Size.CX) + CeilI(l.LeftOverhang) + CeilI(l.RightOverhang) + 2;
  l.H = RoundI(l.Size.CY) + CeilI(l.Ascent - float(Text->Metrics.Ascent * scale)) +
        CeilI(l.Descent - float(Text->Metrics.Descent * scale)) + 2;
  return l;
}

TFlatVector TTextProducer::LineOrigin(const TLayout& l, int32_t i, const TFloatPoint& shift) {
  TFlatVector o{l.LineOrigins[i].X + shift.X + 1, l.LineOrigins[i].Y + shift.Y + 1};
  const TRect& r = l.LineRects[i];
  const float cx = static_cast<float>(RoundI(l.Size.CX));
  if (Align == ta_Center)
    o.X += cx * 0.5f - (r.Left + r.Right) * 0.5f;
  else if (Align == ta_Right)
    o.X += cx - r.Right;
  return o;
}

TRef<TImage> TTextProducer::GetBitmap(const TFColorA& textColor, const TFColorA& backColor, double scale) {
  return GetBitmap(textColor, backColor, false, false, u"", scale, TFloatPoint{0, 0});
}

TRef<TImage> TTextProducer::GetBitmap(const TFColorA& textColor, const TFColorA& backColor, bool underline,
                                      bool strikeOut, const std::u16string& name, double scale,
                                      const TFloatPoint& shift) {
  if (!Text) return nullptr;
  const TLayout l = Layout(scale);
  // Made on the first render and used again by later ones.
  if (!Raster) Raster = New<TRasterHelper>();
  ClearRects(Rects);
  Raster->Color = textColor;
  Raster->Transform = TTransformFunc::Of<&TTextProducer::ModifyPoint>(this);
  Raster->BeginPaint(l.W, l.H);
  const TFontMetrics& m = Text->Metrics;
  for (int32_t i = 0; i < Text->LineCount; ++i) {
    const TFlatVector o = LineOrigin(l, i, shift);
    TRect r = l.LineRects[i];
    const int32_t dx = RoundI(o.X), dy = RoundI(m.Ascent * scale + o.Y);
    // Recorded before the glyph loop, so a line without glyphs gets its rectangle too.
    AddLineRect(Rects, TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy});
    Scale = static_cast<float>(scale);
    const int32_t n = Text->GetGlyphsCount(i);
    for (int32_t j = 0; j < n; ++j) {
      TGlyphInfoEx* g = Text->GetGlyphInfoEx(i, j);
      if (!g) continue;
      // Has to be set before AddPath, whose points pass through ModifyPoint. It puts the outline's
      // origin at the glyph's pen position on the baseline.
      Offset = TFloatPoint{static_cast<float>(o.X + l.LeftOverhang + g->Info.X * scale), o.Y + l.Ascent};
      Raster->AddPath(g->Path, false);
    }
    // Adds a horizontal bar as a path in font units. Positions count upwards from the baseline and
    // are negated for y down: pos -100 with width 50 gives a bar from y 100 to 150. Its length,
    // Width + Right, equals the line's Advance when Left is 0.
    const auto band = [&](float pos, float width) {
      Offset = TFloatPoint{o.X + l.LeftOverhang, o.Y + l.Ascent};
      const TTextItemSize s = Text->GetItemSize(i);
      const float x2 = static_cast<float>(s.TextSize.Width + s.TextSize.Right);
      const float y1 = static_cast<float>(RoundI(-pos)), y2 = static_cast<float>(RoundI(-pos + width));
      TPath p;
      AddPathItem(p, 0, y1, pc_MoveTo);
      AddPathItem(p, x2, y1, pc_LineTo);
      AddPathItem(p, x2, y2, pc_LineTo);
      AddPathItem(p, 0, y2, pc_LineTo);
      Raster->AddPath(p, false);
    };
    if (underline) band(m.UnderlinePos, m.UnderlineWidth);
    if (strikeOut) band(m.StrikeOutPos, m.StrikeOutWidth);
    // Checked after a line is painted, so an abort still yields an image with the lines done so
    // far.
    if (CheckAbort()) break;
  }
  TRef<TDirectBitmap> bmp = Raster->EndPaint();
  Raster->ResetTransform();
  if (!bmp) return nullptr;
  CorrectFone(bmp.Get(), textColor, backColor);
  if (!AllocImageFromBitmap) return nullptr;
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bmp)), name);
}

// Paints one glyph at a time on a shared canvas, cuts its cell out as a tile, and wipes the cell
// before the next glyph. The two style flags are not used here, so tiles carry no underline or
// strike-out.
void TTextProducer::GetBitmapList(const TFColorA& textColor, const TFColorA& backColor, bool, bool,
                                  TTxtBmpList& list, double scale, const TFloatPoint& shift) {
  if (!Text) return;
  const TLayout l = Layout(scale);
  if (!Raster) Raster = New<TRasterHelper>();
  ClearRects(Rects);
  Raster->Color = textColor;
  Raster->Transform = TTransformFunc::Of<&TTextProducer::ModifyPoint2>(this);
  Raster->BeginPaint(l.W, l.H);
  TRef<TDirectBitmap> canvas = Raster->Bitmap;
  const TFontMetrics& m = Text->Metrics;
  int32_t word = 0;
  for (int32_t i = 0; i < Text->LineCount && canvas; ++i) {
    const TFlatVector o = LineOrigin(l, i, shift);
    TRect r = l.LineRects[i];
    const int32_t dx = RoundI(o.X), dy = RoundI(m.Ascent * scale + o.Y);
    AddLineRect(Rects, TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy});
    Scale = static_cast<float>(scale);
    bool prevInked = false;
    const int32_t n = Text->GetGlyphsCount(i);
    for (int32_t j = 0; j < n; ++j) {
      // Restarted for each glyph so that ModifyPoint2 collects the extent of this one alone.
      Bounds = EMPTYRECT;
      TGlyphInfoEx* g = Text->GetGlyphInfoEx(i, j);
      if (!g) continue;
      Offset = TFloatPoint{static_cast<float>(o.X + l.LeftOverhang + g->Info.X * scale), o.Y + l.Ascent};
      // Two points or fewer enclose no area; such a glyph leaves Bounds untouched and is treated
      // as a blank.
      if (g->Path.Count > 2) Raster->AddPath(g->Path, false);
      if (Bounds.Left > Bounds.Right || Bounds.Top > Bounds.Bottom) {
        // Only the first blank after ink ends a word. In "ab  c" the letters a and b get word 0
        // and c gets word 1, as the second blank adds nothing.
        if (prevInked) ++word;
        prevInked = false;
        continue;
      }
      const TSmallGlyphInfo& gi = g->Info;
      // These calls also widen Bounds to the whole advance cell, so the tile covers both ink and
      // cell. They must follow the blank test, since they would give a blank some bounds, and
      // precede the tile size taken from Bounds.
      const TFloatPoint p1 = ModifyPoint2(this, TFloatPoint{0, float(-gi.FontSize.Ascent)});
      const TFloatPoint p2 = ModifyPoint2(
          this, TFloatPoint{float(gi.TextSize.Advance), float(gi.FontSize.Height - gi.FontSize.Ascent)});
      const int32_t bw = std::max(Bounds.Right - Bounds.Left, 1),
                    bh = std::max(Bounds.Bottom - Bounds.Top, 1);
      TRef<TDirectBitmap> cut = New<TDirectBitmap>(bw, bh, PF_BGRA8);
      // Painting is closed before the pixels are read, and BeginPaintTo below resumes it on the
      // same canvas.
      canvas = Raster->EndPaint();
      cut->AssignPixels(TRect{0, 0, bw, bh}, canvas.Get(), TPoint{Bounds.Left, Bounds.Top});
      // Pixels of the cell outside the canvas stay transparent in the text colour.
      for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x) {
          // A shift can push the cell off the canvas: with Bounds.Left -3, columns 0 to 2 of the
          // tile map to -3 to -1 and are cleared.
          const int32_t cx = Bounds.Left + x, cy = Bounds.Top + y;
          if (cx < 0 || cy < 0 || cx >= canvas->Width || cy >= canvas->Height)
            cut->Rows32[y][x] = TFColorA{textColor.B, textColor.G, textColor.R, 0};
        }
      CorrectFone(cut.Get(), textColor, backColor);
      if (DEBUG_RED_LINE) {
        for (int32_t x = 0; x < bw; ++x) cut->Rows32[0][x] = cut->Rows32[bh - 1][x] = CLA_RED;
        for (int32_t y = 0; y < bh; ++y) cut->Rows32[y][0] = cut->Rows32[y][bw - 1] = CLA_RED;
      }
      TFColorA clear = textColor;
      clear.A = 0;
      // Neighbouring cells can overlap; without this wipe the next tile would also contain this
      // glyph's pixels.
      canvas->FillRect(TRect{Bounds.Left, Bounds.Top, Bounds.Left + bw, Bounds.Top + bh}, clear);
      Raster->BeginPaintTo(canvas.Get());
      TRef<TTxtBmpItem> item = New<TTxtBmpItem>(std::move(cut));
      item->Pos = TPoint{Bounds.Left, Bounds.Top};
      item->TopLeft = p1;
      item->BottomRight = p2;
      item->Line = i;
      item->Word = word;
      // The index within the line counts blanks, although they produce no item.
      item->Glyph = j;
      list.Add(std::move(item));
      prevInked = true;
    }
    // A line end also ends the word, even after a trailing blank, so word numbers can skip: if a
    // line is "a " with word 0, the next line starts at 2.
    ++word;
    if (CheckAbort()) break;
  }
  // Closes the painting that BeginPaint or the last BeginPaintTo left open; the result is already
  // in the list.
  Raster->EndPaint();
  Raster->ResetTransform();
}

}  // namespace orv
