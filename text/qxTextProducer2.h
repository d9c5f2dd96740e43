#pragma once
// The text producer: multi-line text rendered into anti-aliased bitmaps without the system's text
// renderer. A vector text holds the lines as glyphs (box, metrics and outline in font units); the
// producer lays the lines out at a scale, with a line spacing and an alignment, fills every outline
// through the raster helper, and returns one bitmap of the whole text or one small bitmap per
// visible glyph for per-letter animation.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/qxRectUtils.h"
#include "foundation/qxStrings.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "text/qxRasterizerUtils.h"
#include "text/qxTextVectorizer.h"

namespace orv {

enum TTextAlign : uint8_t { ta_Left, ta_Center, ta_Right };

struct TTextParams {
  std::u16string FontName;
  TFontStyleSet Style;
  TTextAlign Align = ta_Center;
  int32_t LineSpacing = 0;  // the extra gap between lines is font height x LineSpacing / 200
  TFColorA Color{255, 255, 255, 255};
  double Scale = 1.0;  // pixels per font unit
  double Zoom = 1.0;   // kept with the object and written in its ident
  TFloatPoint Shift{0, 0};
};

struct TTextItemSize {
  TTextSize TextSize{};
  TFontSize FontSize{};
};

// A glyph's box and metrics and its pen start within its line, in font units.
struct TSmallGlyphInfo {
  TTextSize TextSize{};
  TFontSize FontSize{};
  int32_t X = 0;
};

class TGlyphInfoEx : public TRefObject {
 public:
  TSmallGlyphInfo Info;
  TPath Path;  // y down from the baseline
};

using TGlyphInfoLine = std::vector<TRef<TGlyphInfoEx>>;

extern const TTextParams DEFTEXTPARAMS;
extern const std::u16string DEF_TEXT;
// When set, every glyph bitmap of the list rendering gets a one-pixel red frame.
extern bool DEBUG_RED_LINE;

class TVectorText : public TRefObject {
 public:
  void Dispose() override;

  virtual TSmallGlyphInfo GetGlyphInfo(int32_t line, int32_t index) = 0;
  virtual TPath GetGlyphData(int32_t line, int32_t index) = 0;
  virtual int32_t GetGlyphsCount(int32_t line) = 0;

  // The glyph with its box corrected from the outline, made once; nil out of range.
  TGlyphInfoEx* GetGlyphInfoEx(int32_t line, int32_t index);
  TTextItemSize GetItemSize(int32_t line);
  // Lays the lines out at Scale; LineRects and LineOrigins get one entry per line.
  void GetRasterData(double scale, float lineSpacing, float& ascent, float& descent, float& leftOverhang,
                     float& rightOverhang, std::vector<TRect>& lineRects,
                     std::vector<TFlatVector>& lineOrigins, TFloatSize& size);
  TFloatSize GetBmpSize(double scale, float lineSpacing);
  TFloatRect GetBlackBox(double scale, float lineSpacing);
  TFloatRect GetAroundRect(double scale, float lineSpacing);
  double GetFontHeight(double scale) const;
  void ClearGlyphInfo();

  std::vector<TGlyphInfoLine> GlyphCache;
  int32_t LineCount = 0;
  TFontMetrics Metrics;
};

// A vector text straight from the vectorizer: one element per line.
class TSimpleVectorText : public TVectorText {
 public:
  TSimpleVectorText(const TFontParams& font, TStringList* lines);
  void Dispose() override;
  TSmallGlyphInfo GetGlyphInfo(int32_t line, int32_t index) override;
  TPath GetGlyphData(int32_t line, int32_t index) override;
  int32_t GetGlyphsCount(int32_t line) override;

  TRef<TVectorizer> Vectorizer;
  std::vector<TRef<TTextElementEx>> Elements;
};

TRef<TVectorText> AllocVectorText(const TFontParams& font, TStringList* lines);

// One glyph bitmap of the list rendering.
class TTxtBmpItem : public TRefObject {
 public:
  explicit TTxtBmpItem(TRef<TDirectBitmap> bitmap);
  void Dispose() override;
  // Where the image lies in the text bitmap; EMPTYRECT without an image.
  TRect GetAroundBox();

  TRef<TDirectBitmap> Bitmap;
  TRef<TImage> Image;
  TPoint Pos{0, 0};
  TFloatPoint TopLeft{0, 0};  // the glyph's advance cell in text-bitmap coordinates
  TFloatPoint BottomRight{0, 0};
  int32_t Line = 0;
  int32_t Word = 0;  // counted over the whole text
  int32_t Glyph = 0;
};

// The list holds a reference on each item; Clear and FreeItems both give them up (an item lives on
// while another holder keeps it).
struct TTxtBmpList {
  std::vector<TRef<TTxtBmpItem>> Items;
  int32_t Count = 0;

  TTxtBmpItem* GetItem(int32_t i) const;
  int32_t GetCount() const;
  int32_t Add(TRef<TTxtBmpItem> item);
  void FreeItems();
  void Clear();
};

using TCheckAbortEvent = TMethod<void(TRefObject* sender, bool& stop)>;

class TTextProducer : public TRefObject {
 public:
  void Dispose() override;
  // Holds the text. The reference passed decides the ownership: Owns, the design's flag, adds
  // nothing to it.
  void SetText(TRef<TVectorText> text, bool owns);
  TRef<TImage> GetBitmap(const TFColorA& textColor, const TFColorA& backColor, bool underline, bool strikeOut,
                         const std::u16string& name, double scale, const TFloatPoint& shift);
  TRef<TImage> GetBitmap(const TFColorA& textColor, const TFColorA& backColor, double scale);
  void GetBitmapList(const TFColorA& textColor, const TFColorA& backColor, bool underline, bool strikeOut,
                     TTxtBmpList& list, double scale, const TFloatPoint& shift);
  TFloatPoint ModifyPoint(TRefObject* sender, const TFloatPoint& p);
  TFloatPoint ModifyPoint2(TRefObject* sender, const TFloatPoint& p);
  // False, and the bitmap untouched, when BackColor is the text colour at alpha 0; else every
  // pixel is put over BackColor.
  bool CorrectFone(TDirectBitmap* bitmap, const TFColorA& textColor, const TFColorA& backColor);

  TRef<TVectorText> Text;
  TRef<TRasterHelper> Raster;
  TFloatPoint Offset{0, 0};
  float Scale = 0;
  TRect Bounds{0, 0, 0, 0};
  TRectList Rects;
  float LineSpacing = 0;
  TTextAlign Align = ta_Left;
  TCheckAbortEvent OnCheckAbort;

 private:
  struct TLayout {
    float Ascent = 0, Descent = 0, LeftOverhang = 0, RightOverhang = 0;
    std::vector<TRect> LineRects;
    std::vector<TFlatVector> LineOrigins;
    TFloatSize Size{0, 0};
    int32_t W = 0, H = 0;
  };
  TLayout Layout(double scale);
  TFlatVector LineOrigin(const TLayout& l, int32_t line, const TFloatPoint& shift);
  bool CheckAbort();
};

}  // namespace orv
