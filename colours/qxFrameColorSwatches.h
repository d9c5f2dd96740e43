#pragma once
// The controls of the colour dialog that show ready colours: a swatch with a checkerboard behind it
// (so translucent colours show as such) and the registry that re-colours swatches when colour
// management is switched; the grid of preset colours with keyboard navigation and its focus frame;
// the row of recently used colours; and the comparison of the new colour with the old one.
//
// Colours are kept as sRGB. With colour management on, a swatch shows its colour converted into
// the display's default profile; what it hands back is always the sRGB colour it was given.
//
// Lengths are design pixels times the horizontal scale of the control styles, used for vertical
// lengths too.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxLists.h"
#include "imaging/qxImage.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

class TFrameBevel;
class TFrameBorder;
class TFrameColorPanel;

// The preset colours of the grid, row by row (8 to a row), red in the low byte, then green, then
// blue (IntToFColor).
inline constexpr int32_t CCOLORLIST[48] = {
    0x8080FF, 0x80FFFF, 0x80FF80, 0x80FF00, 0xFFFF80, 0xFF8000, 0xC080FF, 0xFF80FF, 0x0000FF, 0x00FFFF,
    0x00FF80, 0x40FF00, 0xFFFF00, 0xC08000, 0xC08080, 0xFF00FF, 0x404080, 0x4080FF, 0x00FF00, 0x808000,
    0x804000, 0xFF8080, 0x400080, 0x8000FF, 0x000080, 0x0080FF, 0x008000, 0x408000, 0xFF0000, 0xA00000,
    0x800080, 0xFF0080, 0x000040, 0x004080, 0x004000, 0x404000, 0x800000, 0x400000, 0x400040, 0x800040,
    0x000000, 0x008080, 0x408080, 0x808080, 0x808040, 0xC0C0C0, 0x400040, 0xFFFFFF,
};
// The height of a row of recent colours, before scaling.
inline constexpr int32_t CCOLORLISTHEIGHT = 25;

// V design pixels at the horizontal scale of the control's styles, cut toward zero: the lengths of
// the colour controls, vertical ones included.
int32_t ColorLength(TFrameControl* control, double v);

// The swatches that follow one colour-management switch (not owned).
class TFrameColorPanelReg : public TList {
 public:
  // The listed swatches forget the registry first.
  void Dispose() override;
  // Every listed swatch shows its colour again, under the switch as it is now.
  void UpdateColors();
  TFrameColorPanel* GetPanel(int32_t i) const;

  bool UseColorManagement = false;
};

// A colour over a checkerboard: white cells and cells of the palette's default background.
class TFrameColorPanel : public TFrameControl {
 public:
  // Reg may be nil; the swatch lists itself there.
  TFrameColorPanel(TDrawFrame* frame, TFrameColorPanelReg* reg);
  void AfterConstruction() override;
  // Leaves the registry.
  void Dispose() override;
  // A click of the colour becomes the swatch's own click (13, same data).
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  // A new checkerboard of the new size, 4-pixel cells below 24 pixels in either direction, else 8.
  void DoAfterSetSize() override;

  const TFColorA& GetColor() const { return fColor; }
  void SetColor(const TFColorA& color);
  bool GetTransparentForClick() const;
  // True: presses pass through to what lies below; false: the swatch clicks.
  void SetTransparentForClick(bool value);

  TFrameColorPanelReg* fReg;        // not owned; nil once the registry went
  TFrameImage* fChecker = nullptr;  // in the swatch's tree
  TFramePanel* fPanel = nullptr;    // in the swatch's tree
  TFColorA fColor = CLA_TRANSPARENT;
};

// A PF_BGRA8 checkerboard of Width x Height in cells of Cell pixels: the cell (column div Cell,
// row div Cell) white when both indices have the same parity, else Dark. Nil for an empty size.
TRef<TImage> AllocCheckerImage(int32_t width, int32_t height, int32_t cell, const TFColorA& dark);

// One swatch of the preset grid.
class TColorPanel : public TFramePanel {
 public:
  using TFramePanel::TFramePanel;

  TFColor SwatchColor{};
};

// The focus frame drawn over the chosen swatch of the grid.
class TFrameColorSamplePanelCaret : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void DoPaint(TDrawSurface* surface) override;
  // A press on the chosen swatch reaches the swatch.
  int32_t HitTest(int32_t x, int32_t y) override;
};

// The grid of preset swatches (8 x 6 by default); arrows, Home and End move the choice, Space and a
// click choose. Change event 1 (no data) when a swatch is chosen.
class TFrameColorSamplePanel : public TFrameControl {
 public:
  explicit TFrameColorSamplePanel(TDrawFrame* frame);
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;
  void DoAfterActiveChildChange() override;
  void DoKeyboard(TKeyboardData* key) override;

  // The swatch at (Col, Row), made when missing; nothing outside the grid.
  void SetColors(int32_t col, int32_t row, const TFColor& color);
  // Black where there is no swatch.
  TFColor GetColors(int32_t col, int32_t row) const;
  // The chosen swatch's index (column + row x columns), -1 when none.
  int32_t GetItemIndex() const;
  void SetItemIndex(int32_t index);
  // False, and black, without a chosen swatch.
  bool GetSelectedColor(TFColor& color) const;
  void SetColCount(int32_t value);
  void SetRowCount(int32_t value);
  void Realign();
  void UpdateCaret();
  // True when the key moved the choice (or was a release, which the grid keeps to itself).
  bool DoNavigate(TKeyboardData* key);
  void SetUseColorManagement(bool value);
  TColorPanel* GetSwatch(int32_t index) const;

  int32_t fSwatchWidth;
  int32_t fSwatchHeight;
  int32_t fGap;
  int32_t fRowCount = 6;
  int32_t fColCount = 8;
  TFrameColorSamplePanelCaret* fCaret = nullptr;  // in the grid's tree
  std::vector<TColorPanel*> fList;                // by index; nil where no swatch is; in the tree
  bool fUseColorManagement = false;

 private:
  void ShowSwatchColor(TColorPanel* swatch);
};

// The row of recently used colours, newest first, at most MaxCount. Change event 1 (no data) when
// a colour is clicked.
class TFrameColorList : public TFrameControl {
 public:
  explicit TFrameColorList(TDrawFrame* frame);
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;

  // The new colour goes first and becomes the selected one; the oldest beyond MaxCount go.
  void AddColor(const TFColorA& color);
  void Clear();
  // CLA_TRANSPARENT when nothing is selected.
  TFColorA GetSelectedColor() const;
  void SetMaxCount(int32_t value);
  bool GetUseCM() const;
  void SetUseCM(bool value);
  void Realign();
  int32_t GetCount() const { return int32_t(fList.size()); }
  TFrameColorPanel* GetItem(int32_t index) const;

  std::vector<TFrameColorPanel*> fList;  // newest first; in the list's tree
  TFramePanel* fInner = nullptr;         // in the list's tree
  TFrameBorder* fBorder = nullptr;       // in the list's tree
  int32_t fMaxCount = 16;
  int32_t fSelected = -1;
  TRef<TFrameColorPanelReg> fReg;
};

// "New color:" over "Old color:", each beside its swatch; a click on the old colour makes it the
// new one and raises change event 1 (no data).
class TColorSamplePanel : public TFrameControl {
 public:
  // Both swatches start with Color and list themselves in Reg (may be nil).
  TColorSamplePanel(TDrawFrame* frame, const TFColorA& color, TFrameColorPanelReg* reg);
  void AfterConstruction() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;
  int32_t GetRequiredHeight(int32_t width) override;

  void SetColor(const TFColorA& color);
  TFColorA GetColor() const;
  void SetBaseColor(const TFColorA& color);
  TFColorA GetBaseColor() const;
  void DoLocalization();
  void DoRealign();

  TFrameCaption* fNewCaption = nullptr;  // in the panel's tree
  TFrameCaption* fOldCaption = nullptr;
  TFrameColorPanel* fNewColor = nullptr;
  TFrameColorPanel* fOldColor = nullptr;
  TFrameBevel* fBevel = nullptr;

 private:
  TFColorA FStartColor;
  TFrameColorPanelReg* FStartReg;
};

}  // namespace orv
