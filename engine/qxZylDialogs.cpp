/*
 * Draws a dialog's children directly and reports its own opacity.
 */
#include "engine/qxZylDialogs.h"

#include "drawing/DrawManager3D3.h"
#include "foundation/qxLists.h"

namespace orv {

void TZylDialog::DrawTo(T3DDrawer* drawer) {
  if (Items) {
    // Copied before the loop, so each child starts from the same state.
    const TScreenState state = drawer->CurState;
    for (int32_t i = 0; i < Items->Count(); ++i)
      if (auto* child = dynamic_cast<TDrawItem*>(Items->GetItems(i))) drawer->DrawItem(child, state);
  }
  ResetModifiedFlags(false);
}

float TZylDialog::SlideOpacity() {
  return DialogOpacity;
}

}  // namespace orv
