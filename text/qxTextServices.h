#pragma once
// Font services for plain lines of UI text: font size, underline metrics, text width with side
// bearings and a rendered line as an image, reached through the hook FONTUTILS of text/TextPorting.h
// that the back end fills at start-up. The unit also holds TTextShadow, a blurred text-shadow image builder.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "imaging/qxImage.h"
#include "text/TextPorting.h"

namespace orv {

class TFontUtils : public TRefObject {
 public:
  // "Arial", 9, no style, black on white, transparent.
  virtual void GetDefFont(TFontParams& font);
  virtual TFontSize GetFontSize(const TFontParams& font) = 0;
  virtual void GetUnderlineInfo(const TFontParams& font, int32_t& pos, int32_t& width) = 0;
  // GetTextWidthEx without the bearings.
  virtual int32_t GetTextWidth(const TFontParams& font, const std::u16string& text, int32_t start,
                               int32_t count);
  virtual int32_t GetTextWidthEx(const TFontParams& font, const std::u16string& text, int32_t start,
                                 int32_t count, int32_t& leftPad, int32_t& rightPad) = 0;
  // The caret x before each of the Count units from the 1-based Start and after the last (Count + 1
  // values, the last the line's width), all from one layout of the line. The base measures every
  // prefix apart; a back end that lays lines out answers from one layout.
  virtual void GetCaretOffsets(const TFontParams& font, const std::u16string& text, int32_t start,
                               int32_t count, std::vector<int32_t>& offsets);
  // The widths GetTextWidth gives each piece of the Count units from the 1-based Start measured on
  // its own, taken from one layout of the whole; piece k ends before the unit Ends[k] counted from
  // Start (increasing, the last Count). -1 for a piece whose width one layout cannot promise, false
  // for all of them (the base never lays out): such pieces are measured apart.
  virtual bool GetPieceWidths(const TFontParams& font, const std::u16string& text, int32_t start,
                              int32_t count, const std::vector<int32_t>& ends, std::vector<int32_t>& widths);
  virtual TRef<TImage> RenderText(const TFontParams& font, const std::u16string& text, int32_t start,
                                  int32_t count, TPoint& offset) = 0;
};

// The services are the hook FONTUTILS of text/TextPorting.h: nil until the back end installs them.

// FONTUTILS->RenderText, or nil with Offset (0, 0) when no services are installed.
TRef<TImage> RenderText(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                        TPoint& offset);

// A pixel of text drawn opaquely over the background Bg turned into text colour with alpha: the
// background gives alpha 0, the text colour alpha 255, a mix the largest channel ratio.
void ColorToAlphaOver(TFColorA& px, const TFColor& bg, const TFColor& fg);

// A blurred shadow image of a text, rebuilt whenever an input changes.
struct TTextShadow {
  std::u16string Text;
  TFontParams Font;
  TFColor Color{0, 0, 0};
  bool Double = false;  // a wider blur
  TFontSize FontSize = NULLFONTSIZE;
  int32_t TextWidth = 0;
  TRef<TImage> Image;
  TPoint Offset{0, 0};  // where the image is drawn relative to the text's pen position

  void SetText(const std::u16string& text);
  void SetFont(const TFontParams& font);
  void SetColor(const TFColor& color);
  void SetDouble(bool value);
  TPoint GetCenterOffs(const TRect& r) const;
  void Free();

 private:
  void Rebuild();
};

}  // namespace orv
