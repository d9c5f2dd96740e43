#pragma once
// A slide shown as a modal dialog above the show: built by the slide producer from a "dialog_"
// section, faded in and out by the overlay through its own opacity, drawn without a background.

#include <string>

#include "objects/qxZylSlide.h"

namespace orv {

class TZylDialog : public TZylSlide {
 public:
  using TZylSlide::TZylSlide;

  // Every child with the drawer's current screen state, no background and no slide transform.
  void DrawTo(T3DDrawer* drawer) override;
  // DialogOpacity.
  float SlideOpacity() override;

  std::u16string DialogName;
  float DialogOpacity = 0;  // percent
  bool DialogPause = true;
  bool DialogDrawn = false;
};

}  // namespace orv
