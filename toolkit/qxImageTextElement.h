#pragma once
// Text of the user interface drawn as pictures. A TImageTextElement is one run of one font: the
// platform's font services measure it (each measurement made once) and render the whole text into
// an image per colour combination. Up to three renderings stay cached, most recently used first, so
// a control that switches between its normal, hot and disabled look does not render again. The
// window's draw surface draws the images like any other picture.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxSets.h"
#include "imaging/qxImage.h"
#include "text/qxTextElement.h"

namespace orv {

enum TImageTextCacheFlag : uint8_t {
  itc_FontSize,  // FontSizeCache holds the measured font
  itc_TextSize,  // TextSize holds the measured text
};
using TImageTextCacheFlags = TSet<TImageTextCacheFlag, 8>;

class TImageTextElement : public TTextElement {
 public:
  // Count characters of Text from the 1-based Start.
  TImageTextElement(const std::u16string& text, int32_t start, int32_t count, const TFontParams& font,
                    TRunDirectionOverride direction);
  // Releases the cached renderings.
  void Dispose() override;

  TFontSize GetFontSize() override;
  // The index is clamped to 0 .. length.
  TCaretPos GetCaretPos(int32_t index) override;
  bool GetLigature(int32_t index) override;
  int32_t GetUnderlineWidth() override;
  int32_t GetUnderlinePos() override;
  int32_t GetWidthEx(int32_t start, int32_t count) override;
  // From one layout of the text by the font services.
  void GetCaretOffsets(std::vector<int32_t>& offsets) override;
  // From one layout by the font services, where they can promise it.
  bool GetPieceWidths(const std::vector<int32_t>& ends, std::vector<int32_t>& widths) override;
  // (left overhang, width between the overhangs, right overhang, total width).
  TTextSize GetTextSize() override;
  TRef<TTextElement> Copy(int32_t start, int32_t count) override;

  // 1 for a text, 0 for an empty one.
  int32_t GetRunsCount() const { return Text.empty() ? 0 : 1; }
  // The rendering of the text in the font's current colours, made on first use; the element keeps
  // it. Nil for an empty text. Origin receives where the picture goes relative to the pen.
  TImage* GetRunImage(int32_t index, TPoint& origin);

  struct TColorGroup {
    TRef<TImage> Image;
    TFontColors Colors{};
  };

  std::u16string Text;
  std::array<TColorGroup, 3> Groups;
  int32_t GroupCount = 0;
  TPoint RunOrigin{0, 0};
  int32_t UnderlinePos = 0;
  int32_t UnderlineWidth = 0x7FFFFFFF;  // not measured yet
  TFontSize FontSizeCache = NULLFONTSIZE;
  TTextSize TextSize{0, 0, 0, 0};
  TImageTextCacheFlags CacheFlags;

 private:
  // The cache slot for Colors, always at the front: a found slot moves there; otherwise the least
  // recently used slot is emptied and moved there.
  int32_t SelectColorGroup(const TFontColors& colors);
  void MeasureUnderline();
};

// The unit's own routines (the name GetFontSize belongs to several classes).
namespace qxImageTextElement {

// Nil without font services.
TRef<TTextElement> AllocImageTextElement(const std::u16string& text, int32_t start, int32_t count,
                                         const TFontParams& font, TRunDirectionOverride direction);
// NULLFONTSIZE without font services.
TFontSize GetFontSize(const TFontParams& font);

}  // namespace qxImageTextElement

}  // namespace orv
