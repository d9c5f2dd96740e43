#pragma once
// The options list: a vertically scrolling stack of lines, each a row of props placed at the column
// positions of the line's format. A prop pairs an editor control with an optional label and gives
// the editor's value as text, translated through an optional list of display texts. Group headers,
// spacers and plain captions are the built-in props; the editor props come from their factories
// (qxFrameOptionsSimpleProps, and editorprops/qxFrameOptionsEditorProps).
//
// Lines are children of the list's panel, which moves up and down to scroll; props are children of
// their line. The child lists hold the references; the arrays here keep display order.
//
// Main thread only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dialogs/qxParamList.h"
#include "foundation/SysObj.h"
#include "foundation/qxByteStringLists.h"
#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFormServices.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxFrameControls.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

class TOptionsLine;
class TOptionsProp;
class TFrameOptionsList;

// The margins every prop starts with, scaled when the prop is made.
extern TMargins DEFVALUEMARG;
// A label given to TOptionsProp::SetText loses its accelerator marks ("&&" leaves one "&").
extern bool REMOVETEXTAMP;
// The rule of a group header.
extern TFColorA HEADERLINEDEFCOLOR;

// Makes a prop on the frame it is given (a new frame of the line).
using TPropFactory = TRef<TOptionsProp> (*)(TDrawFrame* frame);
// Reads the editor's value as text; with DoSet it writes Value into the editor first.
using TPropGetSetFunc = std::u16string (*)(TFrameControl* ctrl, const std::u16string& value, bool doSet);
using TAllocOptionsScrollBarFunc = TRef<TFrameScrollBar> (*)(TDrawFrame* frame, TSide side,
                                                             const std::u16string& name);
// The callback of EnumProps; setting Stop ends the walk.
using TOnValue = TMethod<void(TOptionsProp* prop, bool& stop)>;
// The rectangle (panel coordinates) that brings a line into view.
using TLineRectFunc = TMethod<TRect(TOptionsLine* line)>;

// The column positions of one kind of line, in line coordinates (0 is the list's left margin).
class TOptionsLineFormat : public TRefObject {
 public:
  void Clear();
  void AddPos(int32_t x);
  // The first min(N, size) positions of the array.
  void AddList(std::span<const int32_t> positions, int32_t n);
  // The array written from Start on, the count extended as needed; nothing for a negative Start.
  void SetList(std::span<const int32_t> positions, int32_t start);
  // Positions, count and ClampToNext.
  void Assign(const TOptionsLineFormat* source);

  std::vector<int32_t> Positions;  // its size is PosCount
  int32_t PosCount = 0;
  // A position never lies right of any later one.
  bool ClampToNext = false;
};

class TFrameOptionsList : public TFormComponent {
 public:
  using TFormComponent::TFormComponent;
  void Dispose() override;
  // The panel's and the list's mouse (wheel, press), the panel's active-child change, the bar's
  // change.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;
  void DoFocusChange() override;
  // Frames of the panel, so every line is the panel's child (the list's own before the panel exists).
  TDrawFrame* AddFrame() override;
  // The panel, its listeners and format 0 (one position at 12 scaled pixels, clamped).
  void OnCreate() override;
  // AllocScrollBarFunc, else the toolkit's scroll-bar hook.
  virtual TRef<TFrameScrollBar> AllocScrollBar(TDrawFrame* frame);

  // A new line at the end.
  TOptionsLine* NewLine(int32_t formatIndex);
  TOptionsLine* NewLineEx(TDrawFrame* frame, int32_t formatIndex);
  // A new line before line Index (at the end for an index outside the lines).
  TOptionsLine* InsertNewLine(int32_t index, int32_t formatIndex);
  TOptionsLine* InsertNewLineEx(TDrawFrame* frame, int32_t index, int32_t formatIndex);
  int32_t NextGroup();
  // A new group with a header line carrying Caption.
  TOptionsLine* NewGroup(const std::u16string& caption, int32_t formatIndex);
  TOptionsLine* NewGroupEx(const std::u16string& caption, const TFColorA& color, int32_t formatIndex);
  // The last line; on an empty list a new line of format 0.
  TOptionsLine* CurLine();
  // Frees lines First to Last; the caller realigns.
  void ClearLines(int32_t first, int32_t last);
  // Made on first use; nil for a negative index.
  TOptionsLineFormat* GetFormat(int32_t index);
  // Lays the lines out from that line on; the content height.
  int32_t Realign(int32_t fromLine);
  void SetClip(bool value);
  void SetScrollVisible(bool value);
  bool GetScrollVisible() const;
  void GetClientSize(int32_t& width, int32_t& height);
  void SetLinesVisible(int32_t first, int32_t last, bool visible);
  // With a duration the lines change one after another within it: shown from the last up, hidden
  // from the first down.
  void SetLinesVisibleEx(int32_t first, int32_t last, bool visible, int32_t duration);
  // The first and last index of the run of lines around Line that share its group; -1 for a line of
  // another list.
  int32_t GetGroupBegin(TOptionsLine* line);
  int32_t GetGroupEnd(TOptionsLine* line);
  // Every prop in line order and left to right (only those with a value when asked); true when the
  // walk ran to the end, false when stopped or without a callback.
  bool EnumProps(const TOnValue& callback, bool onlyWithValue);
  // Scrolls so that the rectangle (panel coordinates) is in view.
  void ToScreen(const TRect& rect);
  void ControlToScreen(TFrameControl* control);
  TOptionsLine* GetActiveLine() const;
  // The descendant of that name (case-sensitive).
  TFrameControl* FindCtrl(const std::u16string& name);
  void UpdateScrollSize();
  int32_t GetLineCount() const { return LineCount; }
  // Nil out of range.
  TOptionsLine* GetLine(int32_t index) const;

  std::vector<TOptionsLine*> Lines;  // display order; the panel's child list holds the references
  int32_t LineCount = 0;
  int32_t GroupNo = 0;
  TFramePanel* Panel = nullptr;          // a child of the list
  TFrameScrollBar* ScrollBar = nullptr;  // a child of the list, nil until first needed
  std::vector<TRef<TOptionsLineFormat>> Formats;
  bool Clip = false;
  bool FocusOnClick = true;
  TAllocOptionsScrollBarFunc AllocScrollBarFunc = nullptr;
  bool NoScroll = false;
  TMargins Margins;
  TFColorA Color = CLA_TRANSPARENT;

 private:
  int32_t RealignInt(int32_t fromLine);
  void DoWheel(qxDrawFrameUtils::TMouseData* mouse);
  void ScrollToTop(int32_t top);
  int32_t FScrollDepth = 0;  // SetScrollVisible lays out again, which may ask for the bar once more
};

class TOptionsLine : public TFramePanel {
 public:
  explicit TOptionsLine(TDrawFrame* frame);
  // The animate event (2) runs the delayed visibility change.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAnimate() override;
  // The line never takes the mouse; its props' controls do.
  int32_t HitTest(int32_t /*x*/, int32_t /*y*/) override { return 0; }

  // A prop made by the factory at the end.
  TOptionsProp* Add(TPropFactory factory, const std::u16string& text, const std::u16string& value);
  // A prop made by the factory at Index (0..PropCount; nil outside, the factory not called).
  TOptionsProp* Insert(int32_t index, TPropFactory factory, const std::u16string& text,
                       const std::u16string& value);
  // Takes an existing prop into the line at Index; false outside 0..PropCount.
  bool InsertValue(int32_t index, TOptionsProp* prop);
  // Frees the prop at Index; false out of range.
  bool DeleteProp(int32_t index, bool realign);
  // Nil out of range.
  TFrameControl* GetCtrl(int32_t index) const;
  TOptionsProp* GetProp(int32_t index) const;
  // Where item Index starts; item I spans GetItemPos(I) .. GetItemPos(I + 1).
  int32_t GetItemPos(int32_t index);
  void Realign();
  void ToScreen();
  // Unchecks the radio buttons of Prop's group other than Prop's: through every line of the list,
  // or (Downward) in this line only.
  void UncheckGroup(TOptionsProp* prop, bool downward);

  TFrameOptionsList* Owner = nullptr;  // not owned
  int32_t Index = -1;
  std::vector<TOptionsProp*> Props;  // left to right; the line's child list holds the references
  int32_t PropCount = 0;
  uint32_t AnimStart = 0;
  int32_t AnimDelay = -1;  // -1: no change pending
  bool AnimVisible = false;
  TLineRectFunc OnGetRect;
  int32_t FormatIndex = 0;
  int32_t Group = 0;
};

class TOptionsProp : public TFrameControl {
 public:
  // The control with the scaled default margins.
  explicit TOptionsProp(TDrawFrame* frame);
  void Dispose() override;
  // A checked radio button of its own unchecks the rest of its group.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;
  int32_t HitTest(int32_t /*x*/, int32_t /*y*/) override { return 0; }
  // The editor's, else the prop's own.
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;

  // The editor to the prop's size, or beside the header rule.
  virtual void RealignCtrls();
  // The editor's value as text; with DoSet Value is written into it.
  virtual std::u16string GetSet(const std::u16string& value, bool doSet);
  // The label's text, empty without a label.
  virtual std::u16string GetText();
  // The label's text (accelerator marks removed while REMOVETEXTAMP is on).
  virtual void SetText(const std::u16string& text);
  virtual bool GetParamByName(std::u16string_view name, TByteString& value);
  virtual bool GetParam(int32_t /*index*/, TByteString& /*value*/) { return false; }
  virtual bool SetParam(int32_t /*index*/, const TByteString& /*value*/) { return false; }
  virtual bool HasValue() { return false; }

  TFrameControl* GetCtrl() const { return Ctrl; }
  void SetCtrl(TFrameControl* ctrl, TFrameCaption* label);
  // The value through ValueList: an index the editor reports reads as its display text, a display
  // text written reaches the editor as its index.
  std::u16string GetValue();
  void SetValue(const std::u16string& text);
  int32_t GetIntValue();
  void SetIntValue(int32_t value);
  bool GetBoolValue();
  void SetBoolValue(bool value);
  TOptionsProp* SetID(const std::u16string& name);
  // Nil without an editor.
  TFrameControl* SetCtrlID(const std::u16string& name);
  // ValueList from the text split at ",".
  TOptionsProp* SetValueReplaceList(const std::u16string& text);
  void UncheckGroup(TOptionsProp* prop, bool downward);

  TOptionsLine* Line = nullptr;      // not owned
  TFrameControl* Ctrl = nullptr;     // a descendant of the prop
  TFrameCaption* Caption = nullptr;  // a descendant of the prop
  TFramePanel* LinePanel = nullptr;  // a child of the prop
  TParamInfoList Params;
  int32_t MarginLeft = 0;
  int32_t MarginTop = 0;
  int32_t MarginRight = 0;
  int32_t MarginBottom = 0;
  int32_t Group = 0;
  TCommaList ValueList;
};

// A prop whose value a plain function reads and writes.
class TOptionsPropProxy : public TOptionsProp {
 public:
  using TOptionsProp::TOptionsProp;
  std::u16string GetSet(const std::u16string& value, bool doSet) override;
  bool HasValue() override { return GetSetFunc != nullptr; }

  TPropGetSetFunc GetSetFunc = nullptr;
};

// A list made as a form component of the parent and made its active child.
TRef<TFrameOptionsList> AllocFrameOptionsList(TFrameControl* parent);
// A group header: the caption in the header font with a rule to its right.
TRef<TOptionsProp> AllocPropHeader(TDrawFrame* frame);
// A spacer: no controls, 8 pixels high.
TRef<TOptionsProp> AllocPropDiv(TDrawFrame* frame);
// A plain caption in the text font.
TRef<TOptionsProp> AllocPropCaption(TDrawFrame* frame);
// Moves the control vertically to the middle of the rectangle (keeping its x); that y.
int32_t CenterCtrlVert(TFrameControl* control, const TRect& rect);
// Moves the control horizontally against the rectangle's right side (keeping its y); that x.
int32_t AlignCtrlRight(TFrameControl* control, const TRect& rect);

}  // namespace orv
