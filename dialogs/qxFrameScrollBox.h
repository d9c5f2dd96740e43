#pragma once
// The scroll box: a content area larger than its view, shown through a clipping viewport, with a
// horizontal and a vertical scroll bar that appear while the content needs them and an optional
// fixed panel above the viewport. Children made on the box land in the content area; the content's
// origin (0 or negative) is the scroll position, so moving the content from outside scrolls too and
// is clamped and shown on the bars at once.
//
// Main thread only.

#include <cstdint>

#include "foundation/qxSets.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFrameControls.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

// The small and the large scroll step in pixels.
struct TScrollParams {
  int32_t Small = 8;
  int32_t Large = 64;
  bool operator==(const TScrollParams&) const = default;
};
inline TScrollParams ScrollParams(int32_t small, int32_t large) {
  return TScrollParams{small, large};
}
constexpr TScrollParams DefScrollParams{8, 64};

enum TScrollBarKind : uint8_t { sbk_Horizontal, sbk_Vertical };
// Bit 0 the horizontal bar, bit 1 the vertical bar.
using TScrollBars = TSet<TScrollBarKind, 32>;

class TFrameScrollBox;

// The fixed panel above the viewport; its width follows the viewport's.
class TTopPanel : public TFramePanel {
 public:
  TTopPanel(TDrawFrame* frame, TFrameScrollBox* owner) : TFramePanel(frame), Owner(owner) {}
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;

  TFrameScrollBox* Owner;  // not owned
};

class TFrameScrollBox : public TFrameControl {
 public:
  explicit TFrameScrollBox(TDrawFrame* frame);
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;
  // A frame inside the content: children made on the box are the content's.
  TDrawFrame* AddFrame() override;
  // The box itself never takes the mouse; its bars and children do.
  int32_t HitTest(int32_t x, int32_t y) override;
  // Lays the bars, the viewport and the top panel out for the box and the content.
  virtual void UpdateScrollBars();

  void SetAutoBars(bool value);
  // Ignored while AutoBars is on.
  void SetScrollBars(TScrollBars value);
  void SetHParams(const TScrollParams& value);
  void SetVParams(const TScrollParams& value);
  // Made on the first call.
  TTopPanel* GetTopPanel();

  TScrollBars ScrollBars;
  TRef<TFrameScrollBar> HScrollBar;
  TRef<TFrameScrollBar> VScrollBar;
  bool AutoBars = true;
  TRef<TFramePanel> Viewport;
  TRef<TFramePanel> Content;
  TRef<TTopPanel> TopPanel;
  TScrollParams HParams = DefScrollParams;
  TScrollParams VParams = DefScrollParams;
  TAllocFrameScrollBarFunc AllocScrollBar = nullptr;

 private:
  TFrameScrollBar* MakeBar(TSide side);
  void FreeBar(TRef<TFrameScrollBar>& bar);
  static void ApplyParams(TFrameScrollBar* bar, const TScrollParams& params, int32_t range);
  void ScrollByBar(TFrameScrollBar* bar);
  int32_t FUpdating = 0;
};

TRef<TFrameScrollBox> AllocFrameScrollBox(TDrawFrame* frame, const std::u16string& name);

}  // namespace orv
