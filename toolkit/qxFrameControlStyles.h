#pragma once
// What controls ask of the style sheet while they paint, condensed: the states of the common looks
// (default, text, selected text, tool tip) with their fonts, fills and inks, the sheet's 3D colours,
// the shades of dialog panels and splitters, and, for one window's frame device, the scale of its
// pixel density and a focus brush. Each window's root control hands one shared TControlStyles per
// theme to every control of the window.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "imaging/qxImage.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/qxDrawFrames.h"

namespace orv {

class TColorStyles : public TRefObject {
 public:
  // The store is shared, not owned.
  TColorStyles(TStylesStore* store, float scale);
  // Takes the states at Scale and everything derived from them.
  void Update(float scale);

  TStylesStore* Store;
  TStyleState* DefState = nullptr;   // "default" "def"
  TStyleState* TxtState = nullptr;   // "txt" "def"
  TStyleState* SelState = nullptr;   // "txt" "sel"
  TStyleState* InfoState = nullptr;  // "default" "info"
  TFontParams DefFont;
  TFontParams TxtFont;
  TFontParams SelFont;
  TFontParams DlgTintFont;  // DefFont in the tint ink on the dialog fill
  TFontParams TintFont;     // DefFont in the tint ink
  TFColorA DefFone{};
  TFColorA TxtFone{};
  TFColorA SelFone{};
  TFColorA DefColor{};
  TFColorA TxtColor{};
  TFColorA SelColor{};
  TFColorA Light3D{};
  TFColorA HiLight3D{};
  TFColorA Shadow3D{};
  TFColorA DkShadow3D{};
  TFColorA InfoFone{};
  TFColorA DlgFone{};  // the background of dialogs
  TFColorA Shade1{};   // a panel inside a pop-up list
  TFColorA Shade2{};   // splitter bars
};

class TControlStyles : public TColorStyles {
 public:
  // The device's pixels per inch over 96 give the scale; the states are made once, at that scale.
  TControlStyles(TStylesStore* store, TFrameDevice* device);
  void Dispose() override;

  TStyleItem* GetItem(const std::u16string& name) { return Store->GetStyle(name); }
  TStyleState* GetState(const std::u16string& section, const std::u16string& state) {
    return Store->GetState(section, state, float(ScaleX));
  }
  TRef<TImage> LoadIcon(const std::u16string& name, int32_t w, int32_t h, const TFColorA& color,
                        int32_t angle) {
    return Store->LoadIcon(name, w, h, color, angle);
  }
  // The store's palette (its background colour), whatever DarkMode says now.
  bool GetDark() const { return Store->Dark; }
  // A 32 x 32 checkerboard of one-pixel dots in the ink, made on first use.
  TImage* FocusBrush();

  double ScaleX = 1;
  double ScaleY = 1;
  TRef<TImage> FFocusBrush;
};

// A 32 x 32 checkerboard of one-pixel dots in the store's ink (pixels whose column and row have the
// same parity), transparent elsewhere: tiled by focus rectangles and carets. Nil without a store.
TRef<TImage> MakeFocusBrush(TStylesStore* store);

// The selection fill moved three eighths of the way toward the default ink: links and option
// captions.
TFColor TintInk(const TColorStyles* styles);

}  // namespace orv
