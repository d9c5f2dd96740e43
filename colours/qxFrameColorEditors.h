#pragma once
// Typing a colour or taking it from the screen: an editor of one colour component (a caption, a
// numeric spin box and a slider), the column of component editors for red, green, blue and hue,
// saturation, brightness with a hexadecimal and an alpha edit, and the pipette, a button that picks
// the colour under the mouse while it is pressed and dragged. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "colours/qxFrameColorPalette.h"
#include "dialogs/qxFrameEdit.h"
#include "editorkit/qxFloatEditHelper.h"
#include "editorkit/qxFrameMediaControls.h"
#include "editorkit/qxStdBevel.h"
#include "imaging/qxColorProfile.h"
#include "toolkit/qxFrameCaption.h"

namespace orv {

class TSpinEditHelper;
class TSysDirectWrapper;

// Raises its change when the user changed the edit or the slider.
class TColorComponentEdit : public TFrameControl {
 public:
  explicit TColorComponentEdit(TDrawFrame* frame);
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;
  // The edit box's height.
  int32_t GetRequiredHeight(int32_t width) override;

  // The smaller bound first, whatever the order.
  void SetRange(int32_t a, int32_t b);
  // Shows the value rounded in the edit and at its place on the slider.
  void SetValue(double value);
  double GetValue() const { return FValue; }
  // The slider's position within the range.
  double GetTrackValue();
  // 0 or less: the edit follows the caption.
  void SetEditOriginX(int32_t x);
  void SetEditSize(int32_t width, int32_t height);
  void UpdateEdit();
  void UpdateTrack();
  void DoRealign();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
  }
  bool IsUpdating() const { return FUpdateCount > 0; }

  TFrameCaption* GetCaption() const { return FCaption; }
  TFrameEdit* GetEdit() const { return FEdit; }
  TFrameMediaTracker* GetTrack() const { return FTrack; }
  TSpinEditHelper* GetSpinHelper() const;

 private:
  // Held by the child list.
  TFrameCaption* FCaption = nullptr;
  TFrameEdit* FEdit = nullptr;
  int32_t FEditOriginX = 0;
  TFrameMediaTracker* FTrack = nullptr;
  double FValue = 0;
  int32_t FUpdateCount = 0;
};

// Raises its change when the colour or the alpha changed.
class TFrameColorPanel_Edits : public TFrameControl {
 public:
  explicit TFrameColorPanel_Edits(TDrawFrame* frame);
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;
  int32_t GetRequiredWidth() override { return FRequiredWidth; }
  int32_t GetRequiredHeight(int32_t) override { return FRequiredHeight; }

  void DoInitRGB();
  void DoInitHSB();
  void DoInitHex();
  void DoInitAlpha();
  // Goes through the hexadecimal edit, so the other editors follow and the change is raised.
  void SetRGBColor(const TFColor& color);
  TFColor GetRGBColor() const { return FColor.Color(); }
  // Hue in degrees, saturation and brightness 0..1; the colour follows and the change is raised.
  void SetHSBColor(double h, double s, double b);
  void GetHSBColor(double& h, double& s, double& b);
  void SetAlpha(int32_t value);
  // 255 without an alpha edit.
  int32_t GetAlpha();
  void SetShowAlpha(bool value);
  bool GetShowAlpha() const;
  void SetCtrlSpace(int32_t value);
  // Lays the editors out; the required size.
  TSize DoRealign();
  void DoUpdateRGB();
  void DoUpdateHSB();
  void DoUpdateHex();
  void OnChangeColor(TRefObject* sender);
  // The texts are the system's own; nothing to translate.
  void DoLocalization() {}
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
  }
  bool IsUpdating() const { return FUpdateCount > 0; }

  TColorComponentEdit* GetEditor(int32_t index) const;  // 0..5: R, G, B, H, S, B
  TFrameEdit* GetHexEdit() const { return FHexEdit; }
  TFrameEdit* GetAlphaEdit() const { return FAlphaEdit; }
  int32_t GetCtrlSpace() const { return FCtrlSpace; }

 private:
  TColorComponentEdit* AllocEditor(int32_t minValue, int32_t maxValue, const std::u16string& caption,
                                   const std::u16string& name);
  void OnFocus(TRefObject* sender);

  int32_t FCtrlSpace = 0;
  TColorComponentEdit* FEditors[6] = {};
  TFrameEdit* FHexEdit = nullptr;
  TFrameCaption* FHexCaption = nullptr;
  TFrameEdit* FAlphaEdit = nullptr;
  TFrameCaption* FAlphaCaption = nullptr;
  TMouseHook* FAlphaHook = nullptr;
  TFColorA FColor{0, 0, 0, 255};
  int32_t FUpdateCount = 0;
  int32_t FRequiredWidth = 0;
  int32_t FRequiredHeight = 0;
};

// Raises its change whenever a colour was picked. Under a desktop whose screen cannot be read
// (the offscreen driver, Wayland) it picks black.
class TFramePipette : public TFrameControl {
 public:
  explicit TFramePipette(TDrawFrame* frame);
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void DoAfterSetSize() override;

  // Controls hidden between a press and its release (the picker's rings and arrows).
  void AddCaret(TFrameControl* control);
  void RemoveCaret(TFrameControl* control);
  void ShowCarets(bool value);
  // With Active, picks the colour under the event's screen position.
  void DoChangeMPos(qxDrawFrameUtils::TMouseData* mouse, bool active);
  void DoRealign();
  // Picked colours are taken from the display's profile into sRGB while on.
  void SetUseColorManagement(bool value) { FUseColorManagement = value; }
  bool GetUseColorManagement() const { return FUseColorManagement; }

  TFColor GetColor() const { return FColor; }
  TImage* GetImage() const { return FImage.Get(); }
  TFrameBevel* GetBevel() const { return FBevel; }
  const std::vector<TFrameControl*>& GetCarets() const { return FCarets; }

 private:
  TRef<TImage> FImage;
  TFrameBevel* FBevel = nullptr;  // held by the child list
  TFColor FColor{0, 0, 0};
  std::vector<TFrameControl*> FCarets;  // not owned; each leaves the list when it is freed
  TRef<TColorTransform> FTransform;
  TRef<TSysDirectWrapper> FPixel;
  bool FUseColorManagement = false;
};

}  // namespace orv
