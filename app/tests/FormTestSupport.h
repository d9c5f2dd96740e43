/*
 * Gives form tests a controller with no native side. TJournalForm hands AllocPlainController to
 * its base constructor, and the controller made that way reads position and size back from the
 * form instead of keeping its own. There are two separate journals: words for requests to the
 * controller, numbers for notifications to the form.
 */
#pragma once
// A form controller without a native window: setters leave the storing to the form, geometry is a
// plain rectangle, and every call is journalled. Forms that record their notifications.

#include <string>
#include <vector>

#include "app/qxForms.h"
#include "testsupport/TestSupport.h"

namespace orv::test {

class TPlainController : public TFormController {
 public:
  using TFormController::TFormController;
  TRect GetDefaultBoundsRect() override { return DefaultBounds; }
  bool GetCaptured() override { return false; }
  // Only the form's corner is added, no border or caption: with the form at (10, 20), client point
  // (5, 5) is (15, 25) on screen. ScreenToClient is the exact inverse.
  TPoint ClientToScreen(TPoint p) override {
    return TPoint{p.X + FForm->GetBoundsRect().Left, p.Y + FForm->GetBoundsRect().Top};
  }
  TPoint ScreenToClient(TPoint p) override {
    return TPoint{p.X - FForm->GetBoundsRect().Left, p.Y - FForm->GetBoundsRect().Top};
  }
  bool SetBoundsRect(const TRect&) override { return false; }
  bool SetCaption(const std::u16string&) override { return false; }
  bool SetCursor(int32_t) override { return false; }
  bool SetVisible(bool) override { return false; }
  bool SetTaskBarVisible(bool) override { return false; }
  bool SetStayOnTop(bool) override { return false; }
  bool SetFormState(TQxFormState) override { return false; }
  bool SetFormStyle(TQxFormStyle) override { return false; }
  bool SetBorderIcons(TQxBorderIcons) override { return false; }
  void SetFullScreen(bool) override {}
  void Activate() override { Journal.push_back("activate"); }
  void Close() override {
    Journal.push_back("close");
    // Only caHide has an effect here; after any other answer the journal entry is the sole trace
    // of the call.
    TQxCloseAction a = GetCloseAction();
    if (a == caHide) FForm->SetVisible(false);
  }
  void FlashForm() override { Journal.push_back("flash"); }
  void Capture() override {}
  void ReleaseCapture() override {}
  void Invalidate() override {}
  void InvalidateRect(const TRect&) override {}
  TRect GetClientRect() override { return TRect{0, 0, FForm->GetWidth(), FForm->GetHeight()}; }
  TPoint GetClientOffs() override { return TPoint{FForm->GetBoundsRect().Left, FForm->GetBoundsRect().Top}; }
  uint64_t GetHandle() override { return Handle; }
  bool GetFullScreen() override { return false; }
  void SetModalChild(TFormController* c) { FModalChild = c; }

  static inline TRect DefaultBounds{10, 20, 110, 70};
  // Shared by all controllers of the process, so each gets a handle of its own, but its number
  // depends on how many were made before.
  static inline uint64_t NextHandle = 1000;
  uint64_t Handle = NextHandle++;
  std::vector<std::string> Journal;
};

inline TRef<TFormController> AllocPlainController(TQxForm* form) {
  return New<TPlainController>(form);
}

// Journals notifications (ids) and Resize calls.
class TJournalForm : public TQxForm {
 public:
  TJournalForm() : TQxForm(&AllocPlainController) {}
  void Notify(TFormNotifyEvent e) override {
    // The enum value plus one, so value 0 is journalled as 1 and cannot be taken for Resize's -1.
    Journal.push_back(static_cast<int32_t>(e) + 1);
    TQxForm::Notify(e);
  }
  void Resize() override { Journal.push_back(-1); }
  // The unchecked cast holds because the constructor above chose the controller's allocator.
  TPlainController* Plain() const { return static_cast<TPlainController*>(GetController()); }
  std::vector<int32_t> Journal;
};

// How many assertion lines the capture holds.
inline int AssertionLines(const TStdOutCapture& out) {
  int n = 0;
  // A reverse search from position 0 can match only at the line's start, so the text inside a line
  // does not count.
  for (const std::string& line : out.Lines())
    if (line.rfind("Assertion: ", 0) == 0) ++n;
  return n;
}

}  // namespace orv::test
