#pragma once
// A border of a chosen width on chosen sides, drawn over its parent (it is made on one of the
// parent's frames) and sized like the parent when AutoSize is on. It never takes the mouse. The
// multi-line editor and the colour lists frame themselves with it. Main thread only.

#include <cstdint>

#include "foundation/qxColorTypes.h"
#include "foundation/qxSets.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

enum TBorderStyle : uint8_t { bs_None, bs_Lowered, bs_Raised, bs_Frame };

// Bits 1, 2, 4 and 8 in a stored set.
enum TBorderSide : uint8_t { bsdLeft, bsdTop, bsdRight, bsdBottom };
using TBorderSides = TSet<TBorderSide, bsdBottom + 1>;

extern const TBorderSides CallSides;

class TFrameBorder : public TFrameControl {
 public:
  // Takes the parent's size and listens to its size changes; BorderWidth 1, FrameColor from the
  // style sheet's default colour.
  explicit TFrameBorder(TDrawFrame* frame);
  void AfterConstruction() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoRefresh(TPaintRgn& rgn) override;
  int32_t HitTest(int32_t x, int32_t y) override;

  void SetAutoSize(bool value);
  void SetBorderSides(TBorderSides value);
  void SetBorderStyle(TBorderStyle value);
  // Negative widths count as 0.
  void SetBorderWidth(int32_t value);

  bool AutoSize = false;
  TBorderStyle BorderStyle = bs_None;
  TBorderSides BorderSides;
  int32_t BorderWidth = 1;
  TFColorA FrameColor{};

 private:
  void TakeParentSize();
};

TRef<TFrameBorder> AllocFrameBorder(TDrawFrame* frame);

}  // namespace orv
