#pragma once
// The toolkit's standard dialog layout: a form component that fills a dialog window with a content
// container above a right-aligned row of buttons. The OK and Cancel buttons of the row carry two
// fixed control names; a click on either closes the window with the matching modal result.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFormServices.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

// The control names of the standard buttons.
extern const std::u16string DLG_OK_BTN_NAME;      // "{BCE04BDD-5BD4-4F17-84A8-57933FAF6C5A}"
extern const std::u16string DLG_CANCEL_BTN_NAME;  // "{11B26CFF-2F32-4603-BE9D-78D2CAFB49BB}"

using TButtonsArray = std::vector<TFrameButton*>;

// A row of buttons, right-aligned in the panel, the first added leftmost, each centred vertically.
class TButtonsPanel : public TFramePanel {
 public:
  explicit TButtonsPanel(TDrawFrame* frame);

  void DoAfterSetSize() override;
  // Tells OnChange (with the panel as sender), then the inherited handling.
  void DoChange(TRefObject* data) override;
  // 0 without buttons; else the margins, the spacings and the buttons' widths.
  int32_t GetRequiredWidth() override;
  // 0 without buttons; else the tallest button and the top and bottom margins.
  int32_t GetRequiredHeight(int32_t width) override;

  // Nil when Index is not below the count.
  TFrameButton* GetItem(int32_t index) const;
  int32_t GetCount() const { return FCount; }
  // The next index; the capacity starts at 4 and doubles whenever the count reaches it.
  int32_t AllocIndex();
  // A button named Name showing Caption, its clicks (13) told to Handler when one is given.
  TFrameButton* AddButton(const std::u16string& caption, const std::u16string& name, TEventHandler* handler);
  // The default button; an empty caption shows Lang("Common", "BtnOk", "Ok").
  TFrameButton* AddOkBtn(const std::u16string& name, TEventHandler* handler, const std::u16string& caption);
  // The Cancel button; an empty caption shows Lang("Common", "BtnCancel", "Cancel").
  TFrameButton* AddCancelBtn(const std::u16string& name, TEventHandler* handler,
                             const std::u16string& caption);
  void Realign();
  void ForceRealign() { Realign(); }

  TNotifyEvent OnChange;
  TMargins Margins;
  int32_t Spacing;

 private:
  TButtonsArray FButtons;  // its size is the capacity; the panel's children own the buttons
  int32_t FCount = 0;
};

// A dialog's content container above its buttons row; both are made on first use.
class TFrameDialogForm : public TFormComponent {
 public:
  using TFormComponent::TFormComponent;

  // A click on a button with a standard name closes the window (true for OK, false for Cancel);
  // then the inherited handling.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;
  // Makes the container in the dialog background.
  void OnCreate() override;

  TFramePanel* GetContainer();
  TButtonsPanel* GetButtons();
  TFrameButton* AddOkBtn(const std::u16string& caption);
  TFrameButton* AddCancelBtn(const std::u16string& caption);
  void DoButtonsChange(TRefObject* sender);
  // The form's size: Width by Height plus the buttons row's required height (0 without a row).
  void SetContainerSize(int32_t width, int32_t height);
  // The row at the bottom at its required height, the container above it.
  void Realign();

 private:
  TFramePanel* FContainer = nullptr;  // children of the form
  TButtonsPanel* FButtons = nullptr;
};

}  // namespace orv
