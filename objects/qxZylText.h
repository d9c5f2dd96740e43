#pragma once
// The text object: lines of text as written in the show, with macros expanded (slide number, slide
// count, file data and photo metadata of the slide's main picture), rendered by the text producer
// at the largest size the text reaches on screen and drawn like a picture, or glyph by glyph when
// it carries a per-letter animation. The rendered picture is white; the state colour (normal,
// hover, click) tints it when it is drawn. A rasterized text shows a prepared picture file instead.
// The first child of a button is that button's caption.
//
// Threads: loaded and first rendered on the slide loader thread; re-rendered on the main thread,
// at once or on the text and shadow worker, whose answers arrive on the main thread.

#include <array>
#include <string>

#include "foundation/qxStrings.h"
#include "imaging/BRXExifIPTC.h"
#include "imaging/JpegExif.h"
#include "objects/qxZylImage.h"
#include "text/Zyl_MacrosToTextParser.h"
#include "text/qxTextImage.h"
#include "text/qxTextTransformer.h"

namespace orv {

class TZylText;

// What a caption needs of the button it belongs to.
class TZylCaptionOwner {
 public:
  virtual ~TZylCaptionOwner() = default;
  virtual void SetCaption(TZylText* caption) = 0;
  // The button's skin name, for the skin's text colour.
  virtual std::u16string GetDirectory() = 0;
};

// The largest side and area a text is rendered at; the scale is halved until it fits.
inline constexpr double MAXTEXTSIDE = 30000;
inline constexpr double MAXTEXTAREA = 10000000;

class TZylText : public TZylImage {
 public:
  using TZylImage::TZylImage;
  void Dispose() override;

  void UpdateCoord(bool recursive) override;
  bool SelfHitTest(const TFloatPoint& p, float& x, float& y) override;
  void InternalDraw(T3DDrawer* drawer) override;
  // A text's glyphs and their shadows, and its letters that move on their own, reach past the
  // picture's rectangle: what it covers is not told.
  bool GetOwnDrawnCorners(TDrawnCorners& corners) override;
  TSysBitmap* GetEmbeddedProfile() override;
  void ReadParams(TZylObjectProps* props, bool reload) override;
  void LoadParams(TZylObjectProps* props, bool reload) override;
  void InternalSetTime(double t, bool flag, bool recursive) override;
  void InitParams() override;
  void Preload(T3DDrawer* drawer) override;
  void ResetModifiedFlags(bool recursive) override;
  void NeedBitmap() override;
  float GetImageOpacity() override;
  void VisSizeChanged() override;

  // Lines; an empty text counts none.
  int32_t GetLinesCount() const;
  std::u16string GetLine(int32_t i) const;
  void SetLinesCount(int32_t n);
  void SetLine(int32_t i, const std::u16string& s);

  void SetColorNormal(const TFColor& c);
  void SetColorHover(const TFColor& c);
  void SetColorClick(const TFColor& c);
  void SetFontName(const std::u16string& name);
  void SetFontStyleSet(TFontStyleSet style);
  void SetTextAlign(TTextAlign align);
  void SetLineSpacing(int32_t spacing);
  void SetState(TButtonState state);
  void SetRasterize(bool value);
  // Clears the flag on every other text of the tree first.
  void SetMainText(bool value);
  // Renders again at the next update.
  void Update();
  // The next synchronisation keeps the key-frame scales.
  void ClearAdjustScale() { SkipScaleAdjust = true; }

  TFColor TextColor() const;
  TFColor ProfiledColor() const;
  bool InButton() const;
  // The state colours converted into the show's profile.
  void ComputeProfiledColors();
  void PrecalcBtnTextSize();
  void InitButtonText();
  // The text and shadow worker's answer.
  void ReceiveImage(const std::u16string& key, TRef<TImage> image, TRef<TShadow> shadow);

  // The ink-box size of the text at scale 1.
  TFloatSize GetDefaultSize();
  void CopyParams();
  void CreateModifiedLines();
  std::u16string MacroConvert(const std::u16string& s);
  void MacroCallback(const std::u16string& macro, int32_t index, std::u16string& value);
  void CreateBitmap2();
  TFloatPoint CalcOriginShift();
  void SynchronizeParameters(TRef<TImage> image, const std::u16string& ident);
  void InternalUpdateCoord();
  bool GetTransAnimated();
  // The long ident of the current lines with RenderParams.
  std::u16string MakeIdent();

  TRef<TStringList> Lines;
  TRef<TStringList> ModifiedLines;
  TRef<TMTParser> MacroParser;
  TRef<TIPTCData> Iptc;
  TFColor ColorNormal = CL_WHITE, ColorHover = CL_WHITE, ColorClick = CL_WHITE;
  std::array<TFColor, 3> ProfiledColors{CL_WHITE, CL_WHITE, CL_WHITE};
  std::u16string FontName = u"Arial";
  TFontStyleSet FontStyleSet;
  TTextAlign TextAlign = ta_Center;
  int32_t LineSpacing = 0;
  TButtonState State = bs_Normal;
  bool Rasterize = false;
  std::u16string RasterizedGUID;
  bool MainText = false;
  bool ParamsChanged = false;
  bool EmptyText = true;
  bool SkipScaleAdjust = false;
  double LastTime = 0;
  TFloatSize DefaultSize{0, 0};
  TTextParams RenderParams;
  TVectorTextStore VectorText;
  double TextScale = 1;
  TFloatRect BlackBox{0, 0, 0, 0};
  TFloatPoint TextOrigin{0, 0};
  TFloatPoint GlyphOffset{0, 0};
  float TextSize = 0;
  TByteString LastText;
  TRef<TTextTransformer> TextTransformer;
  TFloatPoint GlyphDrawOffset{0, 0};
  bool TransAnimated = false;
  // A rendering was asked of the text and shadow worker and has not arrived.
  bool RequestPending = false;
  // Renderings asked for since the object was made, at once or of the worker.
  int64_t RenderCount = 0;

 protected:
  float ShadowSizeScale() override;
  bool ShadowMadeAtOnce() override;
  bool MultiShadow() override;
  TFColor GetTintColor() override;
  std::u16string ShadowSourceName() override;

 private:
  TZylObject* CaptionButton() const;
  void FreeTextImage();
  void SetStateColor(TFColor& slot, const TFColor& c);
  // The per-letter animation's time: 0 .. 1 across its range, -1 without a range.
  double TransformTime();
  void DrawGlyphOrShadow(T3DDrawer* drawer, TImage* image, const TGlyphDrawParams& glyph,
                         const TFloatPoint& offset, const T3DVector& shift, float scale,
                         const TBitmapExtParams& params);
};

}  // namespace orv
