#pragma once
// Modal message boxes in the toolkit's own windows: a caption, lines of text wrapped to a maximum
// width, an optional dialog icon, optional extra controls such as a check box, and a right-aligned
// row of buttons. The caller gets the index of the button chosen. Return clicks the default button
// and Escape the Cancel button through the toolkit's button handling.
//
// A box lives in its own dialog window and keeps that window: FreeMessageBox frees both. The player
// keeps its About box for the whole run and shows it again; its ModalResult is reset before each
// showing.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "imaging/qxIconUtils.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFormServices.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

// The wrap width of text lines before scaling; 2147483647 means no scaling and is used as it is.
extern int32_t MAXTEXTWIDTH;

class TFrameMessageBox : public TFormComponent {
 public:
  using TFormComponent::TFormComponent;

  // The host's size event (8) lays the box out again; a click (13) of one of the box's buttons sets
  // ModalResult to its index and closes the window with true.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  // The text panel in the dialog background, the buttons panel in the default background, the icon.
  void OnCreate() override;

  // A button sized to its caption (every "&" removed) at the end of the row.
  TFrameButton* AddBtn(const std::u16string& caption);
  // Nil out of range.
  TFrameButton* GetBtn(int32_t index) const;
  int32_t GetBtnCount() const { return static_cast<int32_t>(FButtons.size()); }
  // Text (every "&" removed) as lines no wider than MaxWidth, cut before words; a single word wider
  // than that stays one unbroken line. The last line's caption.
  TFrameCaption* AddCaption(const std::u16string& text, int32_t maxWidth);
  // Each piece of Text between Separators through AddCaption (an empty piece is an empty line); the
  // number of text lines of the box.
  int32_t AddCaptionEx(const std::u16string& text, char16_t separator, int32_t maxWidth);
  // A control the caller made on a new frame of the text panel, placed under the text; its index.
  int32_t AddExtraControl(TFrameControl* control);
  // Lays out icon, text, extra controls and buttons and sizes the window's client area to them.
  void Realign();

  TFramePanel* GetTextPanel() const { return FTextPanel; }
  TFramePanel* GetButtonsPanel() const { return FButtonsPanel; }
  TFrameImage* GetIcon() const { return FIcon; }
  const std::vector<TFrameCaption*>& GetLines() const { return FLines; }

  // The index of the button clicked, -1 while none.
  int32_t ModalResult = -1;
  // The box's window; FreeMessageBox lets it go.
  TRef<TFormServices> Window;

 private:
  // The controls are children of the panels and go with them.
  TFramePanel* FTextPanel = nullptr;
  TFramePanel* FButtonsPanel = nullptr;
  TFrameImage* FIcon = nullptr;
  std::vector<TFrameButton*> FButtons;
  std::vector<TFrameCaption*> FLines;
  std::vector<TFrameControl*> FExtra;
};

// The standard dialog icon of the kind from the icon service.
TIconImage GetDlgIcon(TDlgIconType iconType);
// Shows the icon in the control (an absent image clears it), scaled to the icon's size when that is
// set and differs from the image's. The control holds its own reference to the image; Flag has no
// further effect.
void SetIconImageToFrameImage(TFrameImage* imageCtrl, const TIconImage& icon, bool flag);
// A box in a new dialog window made with hardware acceleration off (HWAccelerated comes back to its
// value, also when making the window raises); the window's id is "MessageBox". Nil without a window.
TRef<TFrameMessageBox> AllocFrameMessageBox();
// Frees the box's window and with it the box; Box becomes nil.
void FreeMessageBox(TRef<TFrameMessageBox>& box);

// ShowFrameMessageBoxChecked without a check box.
int32_t ShowFrameMessageBox(TFormServices* owner, const std::u16string& text, const std::u16string& caption,
                            const std::vector<std::u16string>& buttons, int32_t defaultBtn,
                            const TIconImage& icon, int32_t cancelBtn);
// Shows Text under Caption with the buttons (no buttons: one "Ok"), centred on a visible Owner or
// on the screen, modally over Owner; the index of the button clicked, or CancelBtn when the window
// was closed another way. With CheckText a check box starts as Checked and Checked gets its final
// state.
int32_t ShowFrameMessageBoxChecked(TFormServices* owner, const std::u16string& text,
                                   const std::u16string& caption, const std::u16string& checkText,
                                   const std::vector<std::u16string>& buttons, bool& checked,
                                   const TIconImage& icon, int32_t defaultBtn, int32_t cancelBtn);

}  // namespace orv
