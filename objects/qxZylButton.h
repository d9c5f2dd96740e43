#pragma once
// The button object: a themed push button whose picture the button producers make from a skin (a
// folder with a "btn.ini" under the show's button path, or a description given inline after
// "CustomBtn:"), in the state the mouse puts it in (normal, hover, click). Its first child text is
// its caption, which the button widens its picture to fit. Preloading keeps one picture per state,
// so later state changes swap pictures without asking the producer again.
//
// Threads: skin, first picture and preload on the slide loader thread; state changes and drawing
// on the main thread.

#include <cstdint>
#include <string>

#include "objects/qxZylText.h"

namespace orv {

class TZylButton : public TZylImage, public TZylCaptionOwner {
 public:
  using TZylImage::TZylImage;
  void Dispose() override;

  void UpdateCoord(bool recursive) override;
  // A button's states and caption draw more than its picture: what it covers is not told.
  bool GetOwnDrawnCorners(TDrawnCorners& corners) override;
  void ReadParams(TZylObjectProps* props, bool reload) override;
  void InternalSetTime(double t, bool flag, bool recursive) override;
  void InitParams() override;
  void Preload(T3DDrawer* drawer) override;
  void NeedBitmap() override;
  float GetImageOpacity() override;

  void SetCaption(TZylText* caption) override { Caption = caption; }
  std::u16string GetDirectory() override { return Directory; }

  // Compared without regard to case; a new skin is loaded at once.
  void SetDirectory(const std::u16string& name);
  // Loads the skin; falls back to "Aqua", then keeps what it had.
  void Initialize();
  void SetBtnOpacity(float value);
  void SetTxtOpacity(float value);
  void SetBtnOffsetX(float value);
  void SetBtnMinWidth(float value);
  void SetHue(int32_t value);
  void SetSaturation(int32_t value);
  void SetLightness(int32_t value);
  int32_t GetHue() const { return Hue; }
  int32_t GetSaturation() const { return Saturation; }
  int32_t GetLightness() const { return Lightness; }
  void SetState(TButtonState state);
  void Update();
  // The caption's vertical margin, percent of the button height, kept as its key frame's scale.
  float GetBtnOffsetY();
  void SetBtnOffsetY(float y);
  // Widens the picture for a caption of the aspect (width / height at scale 1); the new width.
  float FitButton(float aspect);
  // Adds a caption description and its text object.
  void CreateText();
  // The caption's position when it has exactly one key frame.
  float GetXPos();
  float GetYPos();
  void SetXPos(float x);
  void SetYPos(float y);

  std::u16string Directory;
  TSize BtnSize{0, 0};
  TButtonState State = bs_Normal;
  bool NeedRebuild = false;
  TRef<TImage> NormalImage, HoverImage, ClickImage;
  float BtnOpacity = 100;
  float TxtOpacity = 100;
  float BtnOffsetX = 100;
  float BtnMinWidth = 0;
  int32_t Hue = 0, Saturation = 0, Lightness = 0;
  double LastTime = 0;
  TZylText* Caption = nullptr;  // a child; not owned

 private:
  // The caption's only key frame; nil when it has none or several.
  TZylKeyFrame* CaptionFrame();
};

// The skin a button falls back to.
extern const std::u16string DEF_BTNSKIN;

}  // namespace orv
