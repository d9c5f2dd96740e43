#pragma once
// The one-line text editor of the toolkit: every text field is one, alone or inside an edit box.
// TTextStore holds the text with its measured form (one text element and the caret x of every
// position from one layout of the line, both made on first use and dropped on every edit, so that
// caret queries between two edits measure nothing again); TFrameEditText
// adds the caret and selection, horizontal scrolling in fixed steps, the blinking caret, keys,
// mouse, clipboard, a password mask, the edit context menu and the window's text-input client, so
// that input methods compose into it. TEditTextUndo is what the editor reports its edits to;
// TStdUndo is the history every editor makes for itself, merging typing and Backspace runs into
// single entries.
//
// Positions of the selection and the input client are 0-based character (UTF-16 unit) positions.
// The store's caret query counts from 1 (GetCaretPos(1) is the x before the first character).
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "app/qxForms.h"
#include "app/qxMenuServices.h"
#include "app/qxTextInputClient.h"
#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "text/qxTextElement.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

class TFrameEditText;

// Milliseconds of each caret blink phase; 0 or less: no blinking.
extern int32_t CARETBLINKTIME;
// The pixel step of horizontal scrolling.
extern int32_t DELTASCROLLEDIT;
// The delay before a held edit-box button repeats, and the interval of its repeats.
extern int32_t REPEATDELAY;
extern int32_t REPEATSPEED;

// The event an editor receives when an item of its context menu was chosen (data: the menu).
constexpr int32_t EDIT_MENU_EVENT = 100;

enum THTextAlign : uint8_t { hta_Left, hta_Right, hta_Center };

// The context menu of every one-line editor ("EditContextMenu"), made at the unit's start: Undo 1,
// Redo 2, Cut 3, Copy 4, Paste 5, Delete 6, Select All 7.
extern TMenuDesc* EDITCONTEXTMENU;

// A word character: every unit above U+00FF and the digits, ASCII letters and U+0080 .. U+00FF.
bool IsEditWordChar(char16_t c);

class TTextStore : public TRefObject {
 public:
  // Frame is required (nil is an assertion).
  TTextStore(TDrawFrame* frame, const TFontParams& font);
  void Dispose() override;

  // The element of the shown text (the text or its mask), made on first use; nil without a frame or
  // for an empty text.
  TTextElement* GetTextElem();
  int32_t GetWidth();
  // The x of the caret before the Pos-th character counting from 1; 0 for Pos < 1 or an empty
  // text; Pos is clamped to the length + 1.
  int32_t GetCaretPos(int32_t pos);
  // The caret x before every character and after the last (length + 1 values), measured on first
  // use.
  const std::vector<int32_t>& GetCaretTable();
  // Whether the caret table never decreases (a left-to-right line), so that it can be searched.
  bool IsCaretTableSorted();
  void Draw(TDrawSurface* surface, const TPoint& origin, const TRect& clip);
  void SetText(const std::u16string& text);
  // A font of unchanged metrics only takes the new colours.
  void SetFont(const TFontParams& font);
  void SetColors(const TFontColors& colors);
  void SetPassChar(char16_t c);
  // Drops the element and the caret table.
  void Reset();
  // Deletes Count characters at the 0-based Pos (a negative Count deletes the ones before Pos),
  // inserts NewText where the deletion began; the position just after the inserted text.
  int32_t InDel(int32_t pos, int32_t count, const std::u16string& newText);
  // The text as shown: the mask repeated per character when a password character is set.
  std::u16string GetShownText() const;
  TFontSize GetFontSize() const { return fFontSize; }

  TDrawFrame* fFrame;  // not owned
  TFontParams fFont;
  std::u16string fText;
  TRef<TTextElement> fElement;
  std::vector<int32_t> fCaretTable;  // empty: not measured
  bool fCaretTableSorted = true;
  TFontSize fFontSize = NULLFONTSIZE;
  char16_t fPassChar = 0;
};

// What an editor reports its edits and selection changes to.
class TEditTextUndo : public TRefObject {
 public:
  explicit TEditTextUndo(TFrameEditText* editor) : fEditor(editor) {}
  // Before the editor replaces its selection by NewText; false vetoes the edit.
  virtual bool InDel(const std::u16string& newText) = 0;
  // Before the editor changes its selection to these positions.
  virtual void SetSel(int32_t caret, int32_t anchor) = 0;
  // One step back (forward with Redo); true when a step was applied.
  virtual bool Undo(bool redo) = 0;
  virtual bool CanUndo(bool redo) = 0;

  TFrameEditText* fEditor;  // not owned; the editor owns its history
};

// An unbounded history of replacements. An entry says: at Pos there are now Len characters, and
// Text is what they replaced; Forward records a selection that ran forwards (anchor before caret),
// so that undo selects the text back the same way. The direction is a flag of its own rather than
// the sign of Pos, which a run of Backspaces reaching the text's start would lose at position 0.
// Applying an entry swaps the two texts, so one entry serves undo and redo.
class TStdUndo : public TEditTextUndo {
 public:
  struct TItem {
    int32_t Pos = 0;
    int32_t Len = 0;
    std::u16string Text;
    bool Forward = false;
  };
  // Installs itself as the editor's history, freeing the one before (nil editor: an assertion).
  explicit TStdUndo(TFrameEditText* editor);
  void AfterConstruction() override;

  bool InDel(const std::u16string& newText) override;
  void SetSel(int32_t caret, int32_t anchor) override;
  bool Undo(bool redo) override;
  bool CanUndo(bool redo) override;
  // The entry index of the Index-th newest entry counting from 0; -1 when there is none.
  int32_t GetItem(int32_t index) const;
  int32_t AllocItem();

  std::vector<TItem> fItems;
  int32_t fCount = 0;
  int32_t fRedoCount = 0;
  int32_t fMergeState = 0;  // 0 none, 1 the newest entry takes more, 2 a Backspace comes
  int32_t fBusy = 0;

 private:
  void DropRedo();
};

class TEditInputClient : public TTextInputClient {
 public:
  explicit TEditInputClient(TFrameEditText* editor) : fEditor(editor) {}
  void SetSelection(const TTextSelection& sel) override;
  bool ReplaceTextRange(const std::u16string& text, int32_t start, int32_t len) override;
  std::u16string GetSubString(int32_t start, int32_t len) override;
  int32_t GetTextLength() override;

  TFrameEditText* fEditor;  // not owned; the editor owns its client
};

class TFrameEditText : public TFrameControl {
 public:
  explicit TFrameEditText(TDrawFrame* frame);
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  int32_t DoMouseHitTest(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  void DoFocusChange() override;
  void DoAnimate() override;
  void DoKeyboard(TKeyboardData* key) override;
  void DoParentFontChange(bool& goOn) override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;

  const std::u16string& GetText() const { return fStore->fText; }
  void SetText(const std::u16string& text);
  // Below U+0020: no mask.
  void SetPassChar(char16_t c);
  void SelectAll();
  void SetSel(int32_t caret, int32_t anchor);
  // From Start to Start + Length, the caret at Start.
  void SetSelLen(int32_t start, int32_t length);
  // With ssShift the caret moves and the anchor stays; otherwise both go to Pos.
  void MoveSel(TShiftState shift, int32_t pos);
  // Clamps both; false when neither changed.
  bool SetSelInt(int32_t caret, int32_t anchor);
  std::u16string GetSelText() const;
  // The selection, or nothing when a password character is set.
  std::u16string GetClipboardText() const;
  // Replaces the selection.
  void InDel(const std::u16string& text);
  // Selects Start .. Start + Length, replaces it and answers what stood there.
  std::u16string InDelEx(int32_t start, int32_t length, const std::u16string& text);
  void SetReadOnly(bool value) { fReadOnly = value; }
  void SetBkColor(const TFColorA& color);
  void SetClipInflate(const TRect& r);
  void SetAlignment(THTextAlign align);
  void SetUndoOff(bool value) { fUndoOff = value; }
  void SetReportEverySel(bool value) { fReportEverySel = value; }
  int32_t GetAlignOffs();
  // The caret position nearest to X (control coordinates); may lie past the end.
  int32_t GetCharAtPos(int32_t x, int32_t y);
  void UpdateCaret();
  TEditTextUndo* GetUndo();
  // Frees the old history.
  void SetUndo(TRef<TEditTextUndo> undo);
  // Answers the old history.
  TRef<TEditTextUndo> ReplaceUndo(TRef<TEditTextUndo> undo);
  void StartAnimate();
  void StopAnimate();
  // A copy of the context menu with its items enabled for the editor's state; its choice comes back
  // to the editor as event 100.
  TRef<TMenuDesc> MakeContextMenu();
  // At Point (screen coordinates, as the menu services take them); whether the menu was handed to
  // the window.
  bool ShowContextMenu(const TPoint& point);
  void SetInputClientActive(bool active);
  // The caret x of the 0-based position, in text coordinates.
  int32_t CaretX(int32_t pos) { return fStore->GetCaretPos(pos + 1); }
  // Word starts around Pos.
  int32_t PrevWordStart(int32_t pos) const;
  int32_t NextWordStart(int32_t pos) const;
  // The paint rectangle: the control less the caret's half width and the inflation.
  TRect GetPaintRect();
  // Runs the menu action of that value; whether it did anything.
  bool DoMenuAction(int32_t value);

  TRef<TTextStore> fStore;
  int32_t fAnchor = 0;
  int32_t fCaret = 0;
  TRef<TEditInputClient> fInputClient;
  bool fCaretShown = false;
  bool fFocusSeen = false;
  uint32_t fBlinkStart = 0;
  int32_t fScroll = 0;
  int32_t fCaretX = 0;
  TFColorA fBkColor{};
  TRef<TEditTextUndo> fUndo;
  TRect fClipInflate{0, 0, 0, 0};
  bool fReadOnly = false;
  bool fDragBlocked = false;
  char16_t fPassChar = 0;
  TInputParams fInputParams;
  int32_t fAnimCount = 0;
  int32_t fAnimSteps = 0;
  THTextAlign fAlign = hta_Left;
  bool fUndoOff = false;
  bool fReportEverySel = false;
};

TRef<TFrameEditText> AllocFrameEditText(TDrawFrame* frame, const std::u16string& name);

}  // namespace orv
