// The font services over the installed fonts: UI line metrics, measurement and rendering. Lines are
// laid out by HarfBuzz in the chosen face and filled by the player's own raster helper.

#include <algorithm>
#include <cmath>

#include "foundation/qxUnits.h"
#include "imaging/FastDIB.h"
#include "imaging/qxDisplayScale.h"
#include "text/ft/ftFontLibrary.h"
#include "text/qxRasterizerUtils.h"
#include "text/qxTextServices.h"

namespace orv {

namespace {

struct TBuiltFont {
  TRef<TFtFont> Face;
  float Size = 12;
};

TBuiltFont BuildFont(const TFontParams& font) {
  TBuiltFont r;
  r.Size = font.Size == 0 ? 12.0f : font.Size;
  r.Size = static_cast<float>(r.Size * GetScreenPPI().cy / double(DEFAULTPPI.cy));
  std::u16string name = font.Name;
  const bool bold = font.Style.Contains(fs_Bold), italic = font.Style.Contains(fs_Italic);
  if (name == u"default" || name.empty()) name = font.Style.IsEmpty() ? FtSystemUIFontName() : u"Helvetica";
  r.Face = FtFindFont(name, bold, italic, false, false);
  return r;
}

// Copy(Text, Start, Count) with the run time's clamping.
std::u16string CopyText(const std::u16string& text, int32_t start, int32_t count) {
  if (start < 1) start = 1;
  if (count <= 0 || start > static_cast<int32_t>(text.size())) return u"";
  return text.substr(start - 1, std::min<size_t>(count, text.size() - (start - 1)));
}

int32_t RoundInt(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0));
}

// Control characters are drawn as "?"; they are measured the same way, so that widths and caret
// positions agree with the picture.
std::u16string DrawnText(std::u16string s) {
  for (char16_t& c : s)
    if (c < 32 || c == 127) c = u'?';
  return s;
}

// Width of the laid-out line and the ink overhangs beyond the advance box at either side.
double MeasureLine(const TBuiltFont& f, const std::u16string& text, int32_t& leftPad, int32_t& rightPad) {
  leftPad = 0;
  rightPad = 0;
  if (!f.Face || text.empty()) return 0;
  const std::u16string s = DrawnText(text);
  std::vector<double> unitX;
  double w = 0;
  f.Face->Layout(s, f.Size, unitX, w);
  std::vector<uint32_t> glyphs;
  double maxAdvance = 0;
  for (char16_t c : s) {
    const uint32_t g = f.Face->GlyphIndex(c);
    if (g == 0) return w;  // a glyph missing: no bearings
    glyphs.push_back(g);
    maxAdvance = std::max(maxAdvance, f.Face->Advance(g, f.Size));
  }
  // Optical bounds do not exist here: the advance box stands in for them.
  const TFloatRect ink = f.Face->GlyphsBox(glyphs, f.Size);
  if (ink.Left <= ink.Right) {
    leftPad = std::max(RoundInt(0 - ink.Left), 0);
    rightPad = std::max(RoundInt(ink.Right - maxAdvance), 0);
  }
  return w;
}

class TFtFontUtils : public TFontUtils {
 public:
  void GetDefFont(TFontParams& font) override {
    TFontUtils::GetDefFont(font);
    font.Name = u"default";
    font.Size = 12;
  }

  TFontSize GetFontSize(const TFontParams& font) override {
    const TBuiltFont f = BuildFont(font);
    TFontSize r = NULLFONTSIZE;
    if (!f.Face) return r;
    const int32_t a = RoundInt(f.Face->Ascent(f.Size)), d = RoundInt(f.Face->Descent(f.Size));
    r.Ascent = a + d;
    r.Descent = d;
    r.Height = a + 2 * d;
    return r;
  }

  void GetUnderlineInfo(const TFontParams& font, int32_t& pos, int32_t& width) override {
    const TBuiltFont f = BuildFont(font);
    pos = f.Face ? RoundInt(f.Face->UnderlinePos(f.Size)) : 0;
    width = f.Face ? RoundInt(f.Face->UnderlineThickness(f.Size)) : 0;
  }

  int32_t GetTextWidthEx(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                         int32_t& leftPad, int32_t& rightPad) override {
    return RoundInt(MeasureLine(BuildFont(font), CopyText(text, start, count), leftPad, rightPad));
  }

  void GetCaretOffsets(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                       std::vector<int32_t>& offsets) override {
    const std::u16string s = DrawnText(CopyText(text, start, count));
    offsets.assign(s.size() + 1, 0);
    const TBuiltFont f = BuildFont(font);
    if (!f.Face || s.empty()) return;
    std::vector<double> unitX;
    double w = 0;
    f.Face->Layout(s, f.Size, unitX, w);
    for (size_t d = 1; d < s.size(); ++d) offsets[d] = RoundInt(unitX[d]);
    offsets[s.size()] = RoundInt(w);
  }

  bool GetPieceWidths(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                      const std::vector<int32_t>& ends, std::vector<int32_t>& widths) override {
    widths.clear();
    const std::u16string s = DrawnText(CopyText(text, start, count));
    const TBuiltFont f = BuildFont(font);
    std::vector<double> w;
    if (!f.Face || s.empty() || !f.Face->LayoutPieces(s, f.Size, ends, w)) return false;
    widths.reserve(w.size());
    for (double v : w) widths.push_back(v < 0 ? -1 : RoundInt(v));
    return true;
  }

  TRef<TImage> RenderText(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                          TPoint& offset) override {
    const std::u16string s = DrawnText(CopyText(text, start, count));
    const TBuiltFont f = BuildFont(font);
    int32_t leftPad = 0, rightPad = 0;
    const int32_t w = std::max(RoundInt(MeasureLine(f, s, leftPad, rightPad)), 1);
    const double ascent = f.Face ? f.Face->Ascent(f.Size) : 0, descent = f.Face ? f.Face->Descent(f.Size) : 0;
    const int32_t h = std::max(RoundInt(ascent + 2 * descent), 1);
    const TFColorA bg{font.Colors.Back.B, font.Colors.Back.G, font.Colors.Back.R, 255};
    const TFColorA fg{font.Colors.Text.B, font.Colors.Text.G, font.Colors.Text.R, 255};

    // The line is filled by the raster helper glyph by glyph at the pen positions of the layout, its
    // baseline one descent above the bottom edge: on the opaque background, or, for a text without
    // one, on nothing, so each pixel is the ink with its coverage as alpha and the edges of the
    // letters blend into whatever the picture is drawn on as they would into the background.
    const bool inkOnly = font.Colors.Transparent;
    const TFColorA canvasBack = inkOnly ? TFColorA{fg.B, fg.G, fg.R, 0} : bg;
    TRef<TRasterHelper> raster = New<TRasterHelper>();
    raster->Color = fg;
    raster->BeginPaintEx(w, h, canvasBack);
    if (f.Face && !s.empty()) {
      std::vector<double> unitX;
      std::vector<uint32_t> glyphs;
      std::vector<TFloatPoint> pos;
      double lineWidth = 0;
      f.Face->Layout(s, f.Size, unitX, lineWidth, &glyphs, &pos);
      const double baseline = h - descent;
      for (size_t i = 0; i < glyphs.size(); ++i) {
        TPath p;
        f.Face->AppendOutline(glyphs[i], f.Size, p);
        if (p.Count == 0) continue;
        raster->SetMatrixTransform(Matrix(1, 0, 0, -1, static_cast<float>(leftPad + pos[i].X),
                                          static_cast<float>(baseline - pos[i].Y)));
        raster->AddPath(p, false);
      }
    }
    TRef<TDirectBitmap> canvas = raster->EndPaint();
    TRef<TDibBitmap> dib = AllocDIBBitmap(w, h, 32);
    if (!dib || !canvas) {
      offset = TPoint{0, 0};
      return nullptr;
    }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        TFColorA px = canvas->Rows32[y][x];
        if (!inkOnly) px.A = 255;
        dib->Pixels32[y][x] = px;
      }
    if (font.Style.Contains(fs_Underline)) {
      int32_t upos = 0, th = 0;
      GetUnderlineInfo(font, upos, th);
      // The underline metrics are already in device pixels: the size was scaled to the display.
      const int32_t top = h - static_cast<int32_t>(std::trunc(descent)) - upos;
      dib->FillRect(TRect{0, top, w - 1, top + th}, fg);
    }
    offset = TPoint{0, 0};
    if (!AllocImageFromBitmap) return nullptr;
    return AllocImageFromBitmap(TRef<TBitmap>(std::move(dib)), u"");
  }
};

void StartFtTextServices() {
  FONTUTILS = New<TFtFontUtils>();
}

TUnitRegistration FtTextServicesUnit(uo_ftTextServices, "ftTextServices", StartFtTextServices, nullptr);

}  // namespace

}  // namespace orv
