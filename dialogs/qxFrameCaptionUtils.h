#pragma once
// Caption helpers: a helper that makes a caption behave as a link (the link colour and an underline
// under the mouse), and captions that show a file name as a folder part, cut when space runs out,
// followed by the name part in a child caption "fn" that always stays whole.
//
// Main thread only.

#include <string>

#include "app/qxEvents.h"
#include "foundation/qxColorTypes.h"
#include "toolkit/qxFrameCaption.h"

namespace orv {

class THyperlinkHelper : public TEventHandler {
 public:
  // Makes the caption take the mouse, listens to it, stands in its tags and applies the font.
  explicit THyperlinkHelper(TFrameCaption* caption);
  void AfterConstruction() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  void SetAlwaysHotColor(bool on);
  void SetFont(const TFontParams& font);
  // Which != 0 sets the hot colour, 0 the normal text colour.
  void SetTextColor(int32_t which, const TFColor& color);
  void UpdateHot(bool hot);
  void SetDisableHyperlink(bool off);
  void SetTransparentInactive(bool on);
  // Gives the caption the helper's font for its state.
  void UpdateFont();

  TFrameCaption* fCaption;  // not owned; nil once it went
  bool fAlwaysHotColor = false;
  bool fDisabled = false;
  bool fTransparentInactive = false;
  bool fHot = false;
  TFontParams fFont;
  TFColor fHotColor{};
};

// The caption's helper, or a new one; nil for no caption.
THyperlinkHelper* GetHyperlinkHelper(TFrameCaption* caption);

// The name part of a file-name caption: keeps its parent caption's height.
class TCaption2 : public TFrameCaption {
 public:
  using TFrameCaption::TFrameCaption;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
};

// Shows the folder part in the caption and the name in its "fn" child (returned); a name without a
// folder goes whole into the caption, and nil is returned.
TFrameCaption* SetFileNameToCaption(TFrameCaption* caption, const std::u16string& fileName);
// The caption's text followed by its "fn" child's.
std::u16string GetFileNameFromCaption(TFrameCaption* caption);

}  // namespace orv
