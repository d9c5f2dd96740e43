#pragma once
// The multi-line text editor's paragraph: TFrameMultiline holds one paragraph (a UTF-16 string
// without paragraph breaks), splits it into bidirectional runs with one measured text element each,
// breaks the runs into visual lines at its width (with or without word wrap), and keeps a selection
// of its own that InDel replaces. Visual lines are stacked from the top, one line height each;
// inside a line the runs stand in their visual order, right-to-left ones reversed, and every line
// is offset by the alignment: the rectangle of a character, the character under a point and the
// painting with the selection all agree on where a character is. The editor stacks one paragraph per line of
// its text; the text property editor uses a single one directly.
//
// Indices of characters in the selection, the runs and the line table count from 1; caret offsets
// exchanged with the editor count from 0 (the number of characters before the caret).
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/qxColorTypes.h"
#include "foundation/qxSets.h"
#include "foundation/ziZevod.h"
#include "text/qxTextElement.h"
#include "toolkit/qxBiDiTypes.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

// The character class of a run's first character that marks a space run (see WideCharsInfo).
constexpr uint8_t MEMO_SPACE_CLASS = 4;

// The character classes of WideCharsInfo as set members, for looking runs up by class.
enum TCharClass : uint8_t {
  chc_NotListed,
  chc_Letter,
  chc_Mark,
  chc_Number,
  chc_Separator,
  chc_Other,
  chc_Punctuation,
  chc_Symbol
};
using TCharClasses = TSet<TCharClass, 8>;

struct TRunInfo {
  TRun Run;            // resolved in place
  int32_t Width = 0;   // of the run's whole element
  int32_t Start = 0;   // first character
  int32_t Length = 0;  // characters
  uint8_t CharClass = 0;
};

struct TLineInfo {
  int32_t StartChar = 0;         // first character of the visual line
  TPoint RunPos{0, 0};           // X: the run the line starts in; Y: the offset of its first character there
  int32_t Width = 0;             // of the line's content, for alignment
  std::vector<int32_t> Offsets;  // width of each run piece on the line, in logical order
};

class TFrameMultiline : public TFrameControl {
 public:
  explicit TFrameMultiline(TDrawFrame* frame);
  void Dispose() override;
  void DoPaint(TDrawSurface* surface) override;
  void DoAfterSetSize() override;
  TFontParams GetControlFont() override;
  // The paragraph never takes the mouse: its editor does.
  int32_t HitTest(int32_t x, int32_t y) override;
  // The unwrapped width: all elements side by side.
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;

  void SetFont(const TFontParams& font);
  void SetWordWrap(bool value);
  // The runs take the direction at the next rebuild.
  void SetIsRightToLeft(bool value);
  void SetHAlign(THAlign value);
  // A Start past the end becomes length + 1, and at least 1; Count characters from there, cut at
  // the end.
  void SetSelected(int32_t start, int32_t count);
  void SetSelStart(int32_t value);
  void SetSelLast(int32_t value);
  std::u16string GetSelected() const;
  // Replaces the selection with NewText (line breaks stay ordinary characters) and answers what it
  // replaced.
  std::u16string InDel(const std::u16string& newText);
  int32_t GetCount() const { return int32_t(Text.size()); }
  int32_t GetLineHeight();

  // The rectangle of the character at Index in the control's coordinates; Index length + 1 gives
  // the zero-width rectangle at the end of the last line, any other index outside the text an empty
  // one. Clamped to the width with word wrap.
  TRect CharRect(int32_t index);
  // The caret offset nearest to a screen point; AtLineEnd when it is the end of a wrapped line that
  // is not the paragraph's last (the caller keeps the caret on that line by one character back).
  bool GetCharAtMouseEx(const TPoint& p, int32_t& offset, bool& atLineEnd);
  bool GetCharAtMouse(const TPoint& p, int32_t& offset);
  // Whether the caret goes on the right edge of the characters of the run: a right-to-left letter
  // run resolved right to left.
  bool IsArabic(int32_t run) const;
  // Draws an element whose first character is FirstIndex at P, clipped to Clip; the selected part
  // in the selection colours.
  void DrawElement(TDrawSurface* surface, TTextElement* element, const TPoint& p, const TRect& clip,
                   int32_t firstIndex);

  // Run and line lookups.
  bool FindRun(int32_t index, int32_t& run) const;
  bool FindLine(int32_t offset, int32_t& line) const;
  bool GetNextRun(int32_t run, int32_t& next) const;
  bool GetPrevRun(int32_t run, int32_t& prev) const;
  bool GetNextRunEx(int32_t index, int32_t& run) const;
  bool GetPrevRunEx(int32_t index, int32_t& run) const;
  // The nearest run from Run in steps of Step (+1 or -1) whose class is in Classes; 0 going back
  // and the last run going forward when there is none.
  int32_t FindRunOfClass(int32_t run, int32_t step, TCharClasses classes) const;
  // How many characters from Index make one visual line at Width.
  bool GetNextLine(int32_t index, int32_t width, int32_t& count);
  // Breaks one visual line that starts at character Offset of Run and may be Width wide.
  bool GetNextLineEx(int32_t run, int32_t offset, int32_t width, int32_t& nextRun, int32_t& nextOffset,
                     int32_t& lineWidth);

  // The rebuild after a text change, in this order.
  void DoUpdateRuns();
  void DoAddRun(int32_t start, int32_t length, const TRun& run);
  void DoElementsInsert(int32_t first, int32_t last);
  void DoElementsDelete(int32_t first, int32_t last);
  void DoAlignText();

  std::u16string Text;
  TFontParams Font;
  int32_t LastWidth = 0;
  int32_t SelStart = 0;
  int32_t SelLast = 0;
  std::vector<TRunInfo> Runs;  // may be longer than RunCount
  std::vector<TRef<TTextElement>> Elements;
  int32_t RunCount = 0;
  std::vector<TLineInfo> Lines;  // may be longer than LineCount
  int32_t LineCount = 0;
  bool WordWrap = false;
  bool IsRightToLeft = false;
  THAlign HAlign = ha_Left;

 private:
  // The width of Run's characters from Offset to its end.
  int32_t RestWidth(int32_t run, int32_t offset);
  bool IsRunR2L(int32_t run) const;
  // The runs of visual line Line, first and last in logical order, and in visual order.
  void GetLineRuns(int32_t line, int32_t& first, int32_t& last, std::vector<int32_t>& order) const;
  // The offsets in Run of the piece on Line: From up to To.
  void GetPiece(int32_t line, int32_t run, int32_t& from, int32_t& to) const;
  // The x where Line starts by the alignment.
  int32_t LineOrigin(int32_t line) const;
  // The piece of Run from From to To as an element: the run's own when the piece is whole.
  TRef<TTextElement> PieceElement(int32_t run, int32_t from, int32_t to);
};

}  // namespace orv
