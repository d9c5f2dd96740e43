#pragma once
// The overlay of a playing show: the draw item the engine keeps above the slides. It shows the
// show's logo and the pictures of the on-screen navigation bar (faded out while the mouse rests and
// in when it moves), and dialog slides (the help page, custom dialogs) that open above everything,
// fade in and out over 200 ms and may hold the show while they are open. It places the navigation
// panel's pictures in the viewer's or the show's rectangle and draws the hider bars above the slides
// and dialogs, below the panel.
//
// Fades run on the application's millisecond tick (AppTimeGetTime, which tests replace), not on the
// show clock, so they go on while the show stands still. Main thread only: made when the engine
// opens a show, stepped, given the mouse and drawn inside its frame step, resized from the viewer's
// layout.

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/DrawManager3D3.h"
#include "engine/MouseMoveDetection.h"
#include "engine/ZylNavigationPanel3.h"
#include "engine/qxZylDialogs.h"
#include "foundation/qxFloatTypes.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxColorProfile.h"
#include "imaging/qxImage.h"
#include "show/loading/ZylActionTypes.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "storage/qxIni.h"

namespace orv {

class TRootItem;
class TColorGradeWrapper;
class TZylObject;
class TZylSlide;

// The mouse on a slide (a dialog slide of the overlay, or a show slide the engine hands on), in the
// slide's pixels: the object that took the event (its action in ActionInfo), or nil. Nil until the
// slide objects' mouse handling is connected; slides and dialogs then take no mouse. Main thread.
using TDialogMouseProc = TZylObject* (*)(TZylSlide* slide, TShiftState shift, int32_t x, int32_t y,
                                         int32_t button, TMouseAction action, TZylActionInfo& actionInfo,
                                         bool allowActions);
extern TDialogMouseProc DialogMouseProc;
// The topmost object of a slide under (X, Y) in the slide's pixels for which Filter answers true,
// with the point hit in it; nil when none. Nil until the slide objects' hit testing is connected.
// Main thread.
using TDialogHitFilter = TMethod<bool(TZylObject* obj)>;
using TDialogHitTestProc = TZylObject* (*)(TZylSlide* slide, float x, float y, TFloatPoint& p,
                                           const TDialogHitFilter& filter);
extern TDialogHitTestProc DialogHitTestProc;

enum TNavPanelStatus : uint8_t { nps_Hiden, nps_Visible, nps_UnderMouse };

// One picture of the overlay, stretched from its top-left corner at Pos over the rectangle it was
// placed on. A nil Image keeps the slot (and every other index) but draws nothing.
struct TBmpData {
  TRef<TImage> Image;
  TBitmapExtParams Params{};
  TFloatPoint Pos{0, 0};
  TFloatPoint Pivot{0, 0};
  TFloatPoint AxisX{0, 0};
  TFloatPoint AxisY{0, 0};
};

class TThirdSlide : public TDrawItem {
 public:
  TThirdSlide();
  void Dispose() override;
  void DrawTo(T3DDrawer* drawer) override;
  // The fades (on the tick clock) and a panel picture drawn anew raise the flags; nothing of the
  // overlay follows the show time by itself.
  bool TellsTimedChanges() override { return true; }

  // Pictures.
  // Loads the logo (reduced by halving while at least twice its shown size) and places it; its index
  // in Images, or -1 when the logo would be less than a pixel high.
  int32_t AddLogo(const std::u16string& fileName, const TFloatPoint& position, const TFloatPoint& anchor,
                  float size, TColorProfile* profile, const TBitmapExtParams& params);
  // The logo's rectangle: Size percent of the show's height, its aspect kept.
  TRect GetScreenRect(TImage* image, const TFloatPoint& position, const TFloatPoint& anchor,
                      float size) const;
  static TBmpData GetBmpData(TImage* image, const TBitmapExtParams& params, const TRect& rect);
  int32_t AddImage(TImage* image, const TBitmapExtParams& params, const TRect& rect);
  // Indexes outside Images change nothing.
  void ReplaceImage(TImage* image, const TBitmapExtParams& params, const TRect& rect, int32_t index);
  void DelImage(int32_t index);
  // The panel's picture hooks: Index -1 appends, else the picture replaces the one there keeping its
  // parameters (its current opacity).
  void DrawNavPanel(TImage* image, const TBitmapExtParams& params, const TRect& rect, int32_t& index);
  void DrawExitBtn(TImage* image, const TBitmapExtParams& params, const TRect& rect, int32_t& index);

  // Navigation panel.
  void AddNavPanel(const std::u16string& iniFileName, TRef<TStringList> buttons, bool useVideoScale,
                   int32_t hue, bool showBg, float viewScale, const TFloatPoint& position,
                   const TFloatPoint& anchor, double totalTime, double volume, bool videoExit);
  // The viewer's new size: the panel's pictures vanish until its bar, built anew, draws again.
  void SetSize(const TSize& size, bool cover, bool fullScreen);
  TNavPanelStatus GetNavPanelStatus();

  // Time, input, state.
  // One step of the dialog and panel fades.
  void Timer(double time);
  // A mouse event in viewer pixels: the dialogs from the top, then the panel. Handled when an object
  // or the panel took it.
  void MouseProc(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action,
                 TZylActionInfo& actionInfo, TZylObject*& obj, bool& handled);
  // An open dialog holds the show.
  bool GetPaused() const;
  // Whether the overlay still changes as time goes by, with the mouse left alone: a panel that hides
  // itself while it is shown or fading, a dialog fading in or out. Otherwise its steps change nothing.
  bool ChangesWithTime();

  // Dialogs, bottom to top; the overlay owns them.
  // Opens a dialog; asking again for an open one closes it; refused (and freed) while one closes.
  void AddDialog(TRef<TZylDialog> dialog);
  // Starts closing the dialog at Index (the topmost for an index outside the list); one at a time.
  void DeleteDialog(int32_t index);
  // Removes the dialog at Index (-1: the topmost) at once.
  void FinishDeleteDialog(int32_t index);
  TZylDialog* FindDialog(const std::u16string& name, int32_t& index) const;
  TZylDialog* GetLastDialog() const;
  // Before the show moves on: every dialog that holds the show goes, the topmost of them fading.
  void CloseAllModalDialogs();
  // The action of the object under (X, Y) in the topmost dialog's pixels.
  TZylActionInfo GetDialogAction(int32_t x, int32_t y, TZylObject*& obj);
  bool DialogHitTest(TZylObject* obj);

  bool WindowBottom = true;
  TRect ShowRect{0, 0, 0, 0};
  TSize WindowSize{0, 0};
  TRootItem* RootItem = nullptr;  // the engine's, not owned
  TRef<TIniFile> Ini;
  TSize RefSize{0, 0};
  TRef<TNavPanel> NavPanel;
  double TotalTime = 0;
  double Volume = 0;
  TRef<TMouseMoveDetector> MoveDetector;
  // The engine's handlers, handed to the panel.
  TOnIsPlaying OnIsPlaying;
  TOnValueChange OnPosChange;
  TOnValueChange OnSetVolume;
  TNotifyEvent OnPauseChange;
  std::vector<TBmpData> Images;
  bool HideNavBar = false;
  int32_t HideFadeOut = 1000;
  int32_t FadeIn = 500;
  float NavOpacity = 100;
  int32_t NavImageIndex = 999;
  int32_t ExitImageIndex = 999;
  // -1 without a logo.
  int32_t LogoIndex = -1;
  TRef<TFileAccessor> FileAccessor;
  TRef<TImage> LogoImage;
  TRef<TSysBitmap> LogoLUT;
  TRef<TColorGradeWrapper> LogoGrade;
  std::vector<TRef<TZylDialog>> Dialogs;
  uint32_t FadeStart = 0;
  uint32_t FadeEnd = 0;
  bool FadePending = false;
  bool Closing = false;
  int32_t FadeIndex = 0;
  float DialogOpacity = 0;
  bool Cover = false;
  bool NavHidden = false;
  uint32_t NavFadeStart = 0;
  uint32_t NavFadeEnd = 0;
  // Set by the engine while it renders a snapshot: the panel's pictures are left out.
  bool HideNavPanel = false;
  bool HideLogo = false;

  // The panel's placement keys of the show: its height in percent and its anchor points.
  void NavPlacement(float& viewScale, TFloatPoint& position, TFloatPoint& anchor) const;

 private:
  // Appends the picture (Index -1) or replaces the one at Index keeping its parameters.
  void StorePanelPicture(TImage* image, const TBitmapExtParams& params, const TRect& rect, int32_t& index);
  void DialogFade();
  void PanelFade(double time);
};

// The overlay of an opened show from its [Main] keys. The engine passes false for both flags.
TRef<TThirdSlide> LoadThirdSlide(TFileAccessor* fileAccessor, TIniFile* ini, const TSize& windowSize,
                                 const TOnIsPlaying& onIsPlaying, bool noNavPanel, double totalTime,
                                 double volume, const TOnValueChange& onPosChange,
                                 const TOnValueChange& onSetVolume, const TNotifyEvent& onPauseChange,
                                 bool noControls, TRootItem* rootItem, TColorProfile* displayProfile);

}  // namespace orv
