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

#include "app/qxForms.h"
#include "app/qxMenuServices.h"
#include "app/qxTextInputClient.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxSets.h"
#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"
#include "text/qxTextElement.h"
#include "toolkit/qxBiDiTypes.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

class TFrameScrollBox;
class TFrameBorder;
class TFrameMemo;
class TTextMemoInputClient;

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
  // For a long left-to-right run: the widths of all its prefixes from one measurement, so that
  // breaking a very long word into many lines measures it once, not once per line.
  bool UsePrefixes(int32_t run);
  // Gives the runs First .. Last their widths from one measurement of their joined text, when they
  // all run left to right: the widths each would have alone, where the text layer promises them,
  // and -1 elsewhere. False when they must all be measured apart.
  bool MeasureRunsTogether(int32_t first, int32_t last);
  int32_t FPrefixRun = -1;
  std::vector<int32_t> FPieceEnds;
  std::vector<int32_t> FPieceWidths;
  std::vector<int32_t> FPrefixes;
  int32_t FLineHeight = -1;  // -1: not measured for Font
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

// A control that paints nothing and lets the mouse through: the paragraphs' container.
class TTrasparent : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void DoRefresh(TPaintRgn& rgn) override;
  int32_t HitTest(int32_t x, int32_t y) override;
};

// What the last recorded edit of the history was.
enum TUndoState : uint8_t { usCaret, usText, usUndo, usBackSel, usDelSel };

struct TUndoItem {
  TPoint SelStart{0, 0};  // where the step's change starts
  TPoint SelEnd{0, 0};    // the selection end when the step began
  TPoint Caret{0, 0};     // the caret after the change
  std::u16string Text;    // what the change removed
};

// The editor's undo and redo history. Every edit of the editor passes InDel first; typing and
// single-character deletions in one direction extend the last step until the selection is set.
// Applying a step swaps the texts, so one item serves undo and redo.
class TMemoUndo : public TRefObject {
 public:
  explicit TMemoUndo(TFrameMemo* memo);
  void Clear();
  // Room for Count new steps after Pos; what could be redone is dropped.
  bool AllocItem(int32_t count);
  // Records the coming replacement of the editor's selection by NewText.
  void InDel(const std::u16string& newText);
  void AfterInDel();
  void SetSelected(const TPoint& a, const TPoint& b);
  // One step back, or forward with Redo; true when a step was applied.
  bool Undo(bool redo);

  std::vector<TUndoItem> Items;  // item 0 is the starting state
  int32_t Pos = 1;
  int32_t RedoCount = 0;
  TUndoState State = usCaret;
  bool Locked = false;
  TFrameMemo* Memo;  // not owned; the editor owns its history
};

// The editor's text as the input method and the editor's own handlers see it: one string in which
// every paragraph break is one position.
class TTextMemoInputClient : public TTextInputClient {
 public:
  // Becomes the editor's client and takes its selection.
  explicit TTextMemoInputClient(TFrameMemo* memo);
  void SetSelection(const TTextSelection& sel) override;
  bool ReplaceTextRange(const std::u16string& text, int32_t start, int32_t len) override;
  // A paragraph break comes back as CR LF: two characters for one position.
  std::u16string GetSubString(int32_t start, int32_t len) override;
  // A single paragraph answers its length + 1; several the sum of their lengths and breaks.
  int32_t GetTextLength() override;

  TFrameMemo* Memo;  // not owned; the editor's tag list owns the client
};

// The width of the caret bar in unscaled pixels.
constexpr int32_t CursorW = 1;

// The editor's blinking caret: a thin control over the paragraphs at the selection end. It holds
// the caret moves the key handlers use, turns clicks, double and triple clicks, drags and the wheel
// into selections and scrolling, and tells the window where the caret is for input methods.
class TFrameMemoCaret : public TFrameControl {
 public:
  explicit TFrameMemoCaret(TFrameMemo* memo);
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetOrigin() override;
  void DoPaint(TDrawSurface* surface) override;
  void DoVisibleChange() override;
  void DoAnimate() override;
  // The caret never takes the mouse.
  int32_t HitTest(int32_t x, int32_t y) override;

  TPoint GetCaret() const;
  void SetCaret(const TPoint& p);
  void DoAfterFontChange();
  void DoAfterCaretChange();
  // Shows the bar at once and restarts the blinking.
  void ForceRefresh();
  void ChangeState(bool state);
  void DoUpdateCareTime();
  bool CaretAtAbsPoint(const TPoint& p, TPoint& pos);

  // Caret moves: the target in P, false when the caret cannot go that way.
  bool MoveLeft(const TPoint& from, TPoint& p);
  bool MoveRight(TPoint& p);
  bool MoveUp(TPoint& p);
  bool MoveDown(TPoint& p);
  bool MovePageUp(TPoint& p);
  bool MovePageDown(TPoint& p);
  bool MoveHome(TPoint& p);
  bool MoveEnd(TPoint& p);
  bool MoveBegining(TPoint& p);
  bool MoveEnding(TPoint& p);
  bool MoveBlockLeft(TPoint& p, TPoint& other);
  bool MoveBlockRight(TPoint& p, TPoint& other);

  // Keys of the editor: caret moves, deletion, Tab, Enter and the shortcuts; the older handler
  // without an input client only moves the caret.
  void OnMemoKeyboard(TKeyboardData* key);
  void OnMemoKeyboard_OLD(TKeyboardData* key);

  // Mouse.
  void OnMemoMouse(qxDrawFrameUtils::TMouseData* data);
  bool DoMouseDown(qxDrawFrameUtils::TMouseData* data);
  bool DoDoubleClick(qxDrawFrameUtils::TMouseData* data);
  bool DoMouseMove(qxDrawFrameUtils::TMouseData* data);
  bool DoMouseUp(qxDrawFrameUtils::TMouseData* data);
  bool DoWheel(int32_t delta, bool vertical);
  bool DoPopupMenu() { return false; }
  bool DoStopScroll() { return true; }

  TFrameMemo* Memo;  // not owned: the editor owns its caret
  TPoint RememberedPos{0, 0};
  uint32_t LastClickTime = 0;
  TPoint LastClickPos{0, 0};
  int32_t ClickCount = 0;
  bool KeepColumn = false;
  uint32_t BlinkStart = 0;
  bool Shown = false;
  TInputParams InputParams;

 private:
  // The absolute point of a mouse event of the editor.
  TPoint EventPoint(qxDrawFrameUtils::TMouseData* data) const;
  bool MoveVert(TPoint& p, int32_t step);
};

// Whether an editor makes a text-input client for itself.
constexpr bool UseInputClient = true;

// Events an editor raises besides the control's own: its font changed, the selection end moved,
// an item of its context menu was chosen (data: the menu).
constexpr int32_t MEMO_FONT_EVENT = 101;
constexpr int32_t MEMO_SELLAST_EVENT = 102;
constexpr int32_t MEMO_MENU_EVENT = 116;

// The editors' default context menu ("EditContextMenu"), made at the unit's start: Undo 1, Redo 2,
// Cut 3, Copy 4, Paste 5, Delete 6, Select All 7.
extern TMenuDesc* DefMemoPopupMenu;

// The multi-line editor: paragraphs stacked in a scroll box inside a border. A position is a point
// (X the caret offset in a paragraph, Y the paragraph); a string position counts the whole text with
// one position per paragraph break. Every change goes through InDel or the paragraph operations and
// ends in DoChange, which lays the paragraphs out and notifies listeners unless an update is open.
class TFrameMemo : public TFrameControl {
 public:
  explicit TFrameMemo(TDrawFrame* frame);
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  // A wheel over an editor without the focus scrolls what lies beneath.
  int32_t DoMouseHitTest(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoAfterSetSize() override;
  void DoFocusChange() override;
  void DoChange(TRefObject* data) override;
  // Types characters.
  void DoKeyboard(TKeyboardData* key) override;
  // The context-menu key, and without an input client the older editing keys.
  void DoKeyboardAfter(TKeyboardData* key) override;
  TFontParams GetControlFont() override;
  int32_t GetRequiredHeight(int32_t width) override;

  // Structure.
  int32_t GetCount() const { return int32_t(Lines.size()); }
  // Nil outside the list; an empty editor first gets its paragraph 0.
  TFrameMultiline* GetMemoLine(int32_t index);
  TFrameMultiline* InsertNewLine(int32_t index);

  // Text.
  std::u16string GetText() const;
  std::u16string GetLines(int32_t index) const;
  // Replaces a paragraph's text (appends one past the end) without undo, splitting or notification.
  void SetLines(int32_t index, const std::u16string& text);
  std::u16string GetSelectedText() const;
  bool InsertString(int32_t index, const std::u16string& text);
  bool AddText(const std::u16string& text);
  bool AddNewLine(const std::u16string& text);
  void Clear();
  void SelectAll();
  bool GotoBegining();
  // Replaces the selection by NewText (split at line breaks); the removed text, paragraphs joined
  // by CR.
  std::u16string InDel(const std::u16string& newText);

  // Selection.
  void SetSelStart(const TPoint& p);
  void SetSelLast(const TPoint& p);
  void SetSelected(const TPoint& a, const TPoint& b);
  void SetCaretPos(const TPoint& p);
  void AfterSelectionChanged();
  void MoveCaretTo(int32_t stringPos, bool extend);
  // The string position one caret move right or left from the client's selection end, by character
  // or word; the selection stays.
  int32_t ShiftCaret(bool forward, bool byWord);
  int32_t CaretPosToStringPos(const TPoint& p) const;
  TPoint StringPosToCaretPos(int32_t s) const;
  // A lies one position after B / B one position after A.
  bool IsBackSel(const TPoint& a, const TPoint& b) const;
  bool IsDelSel(const TPoint& a, const TPoint& b) const;
  // The paragraph under a screen point; false above the text (Index 0) and below it (the last).
  bool LineAtMouse(const TPoint& p, int32_t& index);

  // Appearance.
  void SetFont(const TFontParams& font);
  void SetWordWrap(bool value);
  void SetHAlign(THAlign value);
  void SetColor(const TFColorA& color);
  TFColorA GetColor() const;
  void SetBorder(int32_t width);
  int32_t GetBorder() const;
  void SetSpaces(const TPoint& p);
  bool GetUndoLock() const;
  void SetUndoLock(bool value);
  // Makes the editor's client the window's (or withdraws it when it is the editor's).
  void SetInputClientActive(bool active);

  // Commands.
  TMenuDesc* GetPopupMenu() const;
  // A copy of the context menu with its items enabled for the editor's state, reporting the choice
  // to the editor as MEMO_MENU_EVENT.
  TRef<TMenuDesc> MakePopupMenu();
  // Shows the context menu at a screen point; false outside a window.
  bool DoPopupMenu(const TPoint& p);
  // Performs a context-menu command by its value.
  void DoMenuCommand(int32_t value);
  bool ShortCut_InputClient(uint16_t key, TShiftState shift);
  bool ShortCut_OLD(uint16_t key, TShiftState shift);
  void DoKeyboardAfter_OLD(TKeyboardData* key);
  // For an owner that lets the client's events drive the editor; nothing installs it.
  void OnInputTextEvent(TTextInputClient* client, TTextInputClientEventID eventID, TRefObject* data);
  // The caret's lower left corner on the screen, where the keyboard opens the context menu.
  TPoint CaretMenuPoint();

  // Batching: the change inside waits for the last EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  void DoAlignText();
  // Scrolls the rectangle of the character at P into view.
  void CaretPosToScreen(const TPoint& p);

  // Files. The code page is accepted and has no effect: the byte-order mark decides.
  bool LoadFromFile(const std::u16string& fileName, uint32_t codePage = 0);
  bool LoadFromStream(TStream* stream, uint32_t codePage = 0);
  // Replaces the file only when every byte was written; false otherwise, the old file untouched.
  bool SaveToFile(const std::u16string& fileName, bool withBOM);
  bool SaveToStream(TStream* stream, bool withBOM);

  // The removal and insertion behind InDel.
  std::u16string DoDeleteText(const TPoint& a, const TPoint& b);
  int32_t DoInsertText(TPoint p, const std::u16string& text);
  // The characters from First before the next line break in Length; 0 none, 1 one break character,
  // 2 a CR LF or LF CR pair.
  static int32_t DoScanLine(const std::u16string& text, int32_t first, int32_t count, int32_t& length);

  std::vector<TRef<TFrameMultiline>> Lines;
  TRef<TTrasparent> TextPanel;
  TRef<TFrameScrollBox> ScrollBox;
  TPoint Spaces{5, 5};
  TRef<TFrameBorder> Border;
  TRef<TFrameMemoCaret> Caret;
  bool WordWrap = false;
  TPoint SelStart{0, 0};
  TPoint SelLast{0, 0};
  TFontParams Font;
  TRef<TMemoUndo> Undo;
  TRef<TMenuDesc> PopupMenu;  // replaces the default context menu when set
  THAlign HAlign = ha_Left;
  int32_t UpdateCount = 0;
  bool ScrollToCaret = false;
  TTextMemoInputClient* InputClient = nullptr;  // owned by the tag list
  bool ReadOnly = false;
  bool WantTabs = false;
  bool AutoHeight = false;

 private:
  void SetParagraphText(TFrameMultiline* line, const std::u16string& text);
  void FreeLines(int32_t first, int32_t last);
  bool FAligning = false;
};

TRef<TFrameMemo> AllocFrameMemo(TDrawFrame* frame, const std::u16string& name);

}  // namespace orv
