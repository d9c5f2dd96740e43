#pragma once
// The editor of a generated button look: three state tabs (normal, hover, pressed) above a preview
// of the chosen state on the left, an options list on the right whose rows edit that state's fill
// type and colours, border radius, border width and border colour. The hover and pressed states
// take each value from the normal one unless their own-value check box for it is ticked.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "generators/qxBtnWizzard.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

class TFrameCaption;
class TFrameImage;
class TFrameOptionsList;
class TFramePanel;
class TFrameTabList;
class TOptionsLine;
class TOptionsProp;

constexpr TSize CSAMPLEPANEL_SIZE{240, 160};

// Lang("ButtonWizzardDialog", Key, Default).
std::u16string GetLocalValue(const std::u16string& key, const std::u16string& def);
// 8 hexadecimal digits: alpha, red, green, blue.
std::u16string ColorToARGBText(const TFColorA& color);

class TBtnWizardPanel : public TFrameControl {
 public:
  explicit TBtnWizardPanel(TDrawFrame* frame);
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;

  TBTNState GetBtnState();
  TButtonDescription BtnDataEx(TBTNState state) const;
  TButtonDescription BtnData() { return BtnDataEx(GetBtnState()); }
  TRef<TImage> GenerateButtonBitmap(const TButtonDescription& desc);
  void DoAllocProps(const TButtonDescription& desc);
  void DoAfterChangeSettings(TRefObject* sender);
  void DoAfterBorderEnable(bool enabled);
  void DoAllocColorLineProp(TBTNFillColorType fillType);
  void DoAfterChangeColorType();
  void DoAfterChangeCheckBoxProp(int32_t index, TFrameControl* checkBox);
  void DoInitPropFormats();

  TFrameImage* SampleImage = nullptr;
  TFrameCaption* SampleCaption = nullptr;
  TFrameTabList* StateTabs = nullptr;
  TFrameOptionsList* OptionsList = nullptr;
  TFramePanel* LeftPanel = nullptr;
  TFramePanel* RightPanel = nullptr;
  TFramePanel* PreviewPanel = nullptr;
  TFramePanel* BottomPanel = nullptr;
  TRef<TButtonGenerator> Generator;
  int32_t UpdateCount = 0;

 private:
  void InitControls();
  // The current state's description, written through.
  TButtonDescription& Current() { return Generator->Descriptions[GetBtnState()]; }
  void LayoutLeft();
  void LayoutPreview();
  void LayoutBottom();
  // Sizes a panel without hearing its own size event.
  void SizePanel(TFramePanel* panel, const TRect& bounds);
  TOptionsProp* AddColorProp(TOptionsLine* line, const std::u16string& name, const TFColorA& color);
  void Listen(TFrameControl* control);
  TOptionsLine* FindLine(const std::u16string& name);
};

}  // namespace orv
