#pragma once
// A text element: one measured run of text in one font. The base holds the font and the run's
// length and answers substring widths (cached per prefix and suffix), caret and character hit
// tests, line-break counts and the rectangles to invalidate or fill, on top of a few abstract
// measurements each platform element answers. The unit also holds IsFontEqual and the font-list
// worker TFontThread with its item class TFontInfo.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxMonitors.h"
#include "foundation/qxStrings.h"
#include "foundation/ziZevod.h"

namespace orv {

// The horizontal extent of a run: Left + Width + Right = Advance.
struct TTextSize {
  int32_t Left;     // ink start relative to the pen (negative when the ink reaches left of it)
  int32_t Width;    // ink width
  int32_t Right;    // advance end minus ink end
  int32_t Advance;  // the distance the pen moves
};

// Caret x before and after one character, relative to the run's start.
struct TCaretPos {
  int32_t Before;
  int32_t After;
};

enum TRunDirectionOverride : uint8_t { rdoNone, rdeL2R, rdeR2L, rdoL2R, rdoR2L };

class TTextElement;
// Given a character count, the next smaller count at which a line may break.
using TNextPos = TMethod<int32_t(TTextElement* sender, int32_t index, bool goForward)>;

class TTextElement : public TRefObject {
 public:
  TTextElement(const TFontParams& font, TRunDirectionOverride runDirection);
  void Dispose() override;

  virtual TFontSize GetFontSize() = 0;
  // The extent of the Index-th character counted from 1; index 0 gives (0, 0).
  virtual TCaretPos GetCaretPos(int32_t index) = 0;
  virtual bool GetLigature(int32_t index) = 0;
  virtual int32_t GetUnderlineWidth() = 0;
  virtual int32_t GetUnderlinePos() = 0;
  // Width of Count characters from the 1-based Start.
  virtual int32_t GetWidthEx(int32_t start, int32_t count) = 0;
  virtual TTextSize GetTextSize() = 0;
  // How many characters from Start fit in MaxWidth, breaking where NextPos allows; 0 when none.
  virtual int32_t GetLineBreakCount(int32_t start, int32_t maxWidth, const TNextPos& nextPos);
  // A new element of the same kind, font and direction over the sub-text.
  virtual TRef<TTextElement> Copy(int32_t start, int32_t count) = 0;
  virtual TRect GetInvalidateRect(const TPoint& p);
  virtual TRect GetBackgroundRect(const TPoint& p);

  int32_t GetTextWidth();
  int32_t GetSubStringWidth(int32_t start, int32_t count);
  // The caret x before each character and after the last (Length + 1 values). The base asks for the
  // width of every prefix; an element that measures with a layout answers from one.
  virtual void GetCaretOffsets(std::vector<int32_t>& offsets);
  // The width each piece of the text would have as an element of its own (piece k ends before the
  // character Ends[k], counted from 0), from one measurement of the whole; -1 for a piece whose
  // width cannot be promised so, false for all of them (the base never can): such pieces are
  // measured apart.
  virtual bool GetPieceWidths(const std::vector<int32_t>& ends, std::vector<int32_t>& widths);
  TCaretPos GetCaretAtPos(int32_t x);
  bool GetCharAtPos(int32_t x, int32_t& index);

  std::vector<int32_t> StartWidths;  // entry N-1: width of the first N characters; -1 unknown
  std::vector<int32_t> EndWidths;    // entry N-1: width of the last N characters; -1 unknown
  TRunDirectionOverride RunDirection;
  int32_t Length = 0;
  TFontParams Font;
};

// Same name (case-sensitive), size, style, text and background colour; the transparency flag is
// not compared and a NaN size is never equal.
bool IsFontEqual(const TFontParams& a, const TFontParams& b);

// An item of a font list; nothing in the player creates one.
class TFontInfo : public TRefObject {
 public:
  std::u16string Name;
  std::u16string Description;
  bool FlagA = false;
  bool FlagB = false;
};

// A monitor that holds a list of font names; readers wait until a list was set or the monitor was
// aborted. Nothing in the player starts its activity.
class TFontThread : public TActiveMonitor {
 public:
  void Dispose() override;
  virtual void Close();
  // Copies the names and objects of List (the objects gain a reference the list owns).
  void SetFontList(TStringList* list);
  // Nil when the monitor was aborted before a list was set.
  TStringList* GetFontList();
  // Adds the filtered names to Dest; the number added.
  int32_t GetFontListEx(TStringList* dest, bool onlyFlagA, bool withFlagB);

  TRef<TStringList> FontList;

 private:
  void WaitForList();
};

// Reserved allocation hook of the font-list worker; nothing sets or reads it.
extern void* ALLOCFONTTHREAD;

}  // namespace orv
