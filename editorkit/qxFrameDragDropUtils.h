#pragma once
// The picture that travels with the mouse during a drag: a small borderless window that shows an
// image centred on a screen point and follows it. The window is made when first shown (or taken
// from the pool of spare drag windows) and given up with its object. The unit also carries the
// picture of a removal sign that a drag shows over a place where dropping removes.
//
// Main thread only.

#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/qxLists.h"
#include "foundation/ziZevod.h"
#include "imaging/qxImage.h"
#include "toolkit/qxFormServices.h"

namespace orv {

class TDragForm : public TRefObject {
 public:
  // Image waits until the window is made; nothing is shown yet.
  explicit TDragForm(TRef<TImage> image);
  // The window is closed and given up, a pending image released.
  void Dispose() override;

  // The window, made on first use: the last spare one of the pool or a new drag-object window that
  // takes no wheel events; it then takes the pending image.
  TFormServices* NeedForm();
  // Replaces the pending image (a still pending one is released) and hands it to the window.
  void SetImage(TRef<TImage> image);
  // With a pending image: its size is kept, and a window takes it over (placed again when visible).
  // Without: no size, and the window is hidden.
  void UpdateImage();
  // The window's bounds become the image's size centred on Position, unless they already are or
  // both rectangles are empty.
  void UpdatePosition();
  // Position is kept. Visible: the window is made, placed and, with an image of a positive size,
  // shown as a pop-up; otherwise hidden.
  void SetParams(const TPoint& position, bool visible);
  void SetPosition(int32_t x, int32_t y);
  void Show();
  void Hide();
  bool GetVisible();

  TRef<TFormServices> Form;
  TRef<TImage> PendingImage;
  TPoint Position{0, 0};
  TSize Size{0, 0};
};

// A new image of the removal sign.
TRef<TImage> GetRemoveImage();
// Releases the object and clears the variable; true when there was one.
bool FreeDragForm(TRef<TDragForm>& dragForm);
// Spare drag windows, each entry holding one reference; made on first use, its windows released at
// the end of the program.
TList* DragFormPool();

}  // namespace orv
