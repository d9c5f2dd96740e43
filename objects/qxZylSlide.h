#pragma once
// One slide: the root of its object tree. It loads the slide's section of the project (times, time
// scaling, background, the description tree and the live objects), knows its place on the show's
// time line, measures the visual sizes of its objects, preloads textures and its own slide-made
// transition, and draws its background and then its objects.
//
// Threads: LoadNew, LoadFoneParamsNew, Preload (with the first visual-size pass) run on the slide
// loader thread before the slide is handed over; SetTime, DrawTo and the background setters run on
// the main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "app/qxInputTypes.h"
#include "objects/qxZylObjects.h"
#include "show/loading/ZylActionTypes.h"
#include "show/loading/qxZylTypes2.h"

namespace orv {

enum TFillMode : uint8_t { fm_Solid, fm_HGradient, fm_VGradient, fm_Texture };

struct TBackgroundParams {
  TFillMode FillMode = fm_Solid;
  std::u16string TextureName;
  float TextureSize = 100;  // percent
  TFColor Color1{0, 0, 0};
  TFColor Color2{0, 0, 0};
  TFColor ProfileColor1{0, 0, 0};
  TFColor ProfileColor2{0, 0, 0};
};

// The start time of the blank slide before the first one.
inline constexpr double BLANKSLIDESTART = -1073741823;

class TZylSlide : public TZylObject {
 public:
  // Host must be given; Owner (the creating producer) is not owned.
  TZylSlide(TZylSlideHost* host, int32_t cycle, TRefObject* owner);
  void Dispose() override;

  void DrawTo(T3DDrawer* drawer) override;
  void UpdateCoord(bool recursive) override;
  double GetTimes(TKeyFrameOrigin origin) override;
  TFloatSize GetParentSize() override;
  T3DBasis GetParentCoord() override;
  bool SelfHitTest(const TFloatPoint& p, float& x, float& y) override;
  void InternalSetTime(double t, bool flag, bool recursive) override;
  TZylSlideHost* GetHost() override;
  TZylSlide* GetSlide() override;
  TZylSlide* AsSlide() override;
  void Preload(T3DDrawer* drawer) override;
  void SetTime(double t, bool flag, bool recursive) override;
  // 100; dialog slides fade through it.
  virtual float SlideOpacity();

  // Loads the slide from the main options section, its own section and the synchronisation points.
  void LoadNew(TIniList* main, TIniList* slide, TIniList* times, bool copyInis, int32_t slideIndex,
               double inLength, double outLength, bool keepTimes);
  // Reads Background from Slide ("bstyle" not 0) or from Main with the prefix "opt_".
  void LoadFoneParamsNew(TIniList* main, TIniList* slide);
  double GetFullTime() const;
  T3DPoint GetCamera() const;
  void VisSizeUpdate(const TFloatSize& size);
  void CalcVisSize(bool check);
  // Objects marked to let clicks through are passed over.
  bool ExtHitTest(TZylObject* obj);
  // Every button and text of the tree back to bs_Normal.
  void ResetButtonStates();
  // The slide's mouse handling: hover and press states of buttons and texts with an action, and
  // the action of a completed click in ActionInfo; the object hit, or nil. Slide may be nil.
  static TZylObject* MouseProc(TZylSlide* slide, TShiftState shift, int32_t x, int32_t y, int32_t button,
                               TMouseAction action, TZylActionInfo& actionInfo, bool allowActions);

  void SetColor1(const TFColor& c);
  void SetColor2(const TFColor& c);
  void SetFillMode(TFillMode m);
  void SetTextureName(const std::u16string& name);
  void SetTextureSize(float s);
  void SetAlphaFone2(float alpha, TFillMode mode, const TFColor& c1, const TFColor& c2,
                     const std::u16string& textureName, float textureSize);
  void SetAdditionalBgItems(TZylObject* centered, TZylObject* bg);

  // The background picture (cached under "SlideBg: " + size + ":" + name) and its tile size in
  // slide units; nil when there is none.
  TRef<TImage> NeedTexture(const TBackgroundParams& params, float& tileW, float& tileH);
  // One background over the slide's four projected corners (top-left, top-right, bottom-right,
  // bottom-left) with Alpha.
  void Draw1Fone(T3DDrawer* drawer, const TFloatPoint* corners, const TBackgroundParams& params,
                 uint8_t alpha);

  TZylSlideHost* Host = nullptr;  // not owned
  TRefObject* Owner = nullptr;    // not owned
  int32_t Cycle = 0;
  TRef<TIniList> MainCopy;
  TRef<TIniList> SlideCopy;
  TRef<TIniList> TimesCopy;
  int32_t SlideIndex = 0;
  double StartTime = 0;
  double NextEffectBegin = 0;
  double InLength = 0;
  double OutLength = 0;
  double LocalTime = 0;
  double LastTime = -1e300;
  TRef<TZylFilter> Filter;
  TBackgroundParams Background;
  TBackgroundParams Background2;
  float Background2Alpha = 0;
  std::vector<TZylObject*> BgItems;        // not owned
  std::vector<TZylObject*> CenteredItems;  // not owned
  std::vector<TRef<TImage>> TextureCache;  // at most two, oldest first
  TRef<TSysBitmap> BgLut;
  TFloatSize VisBase{0, 0};
  bool VisSizeValid = false;
  bool InVisSizeCalc = false;
  double SavedTime = 0;
  std::vector<double> KeyFrameTimes;
  T3DDrawer* PreloadedOn = nullptr;  // not owned; compared only
  bool InEditor = false;
  // The slide is a slide-made transition: its buffer pictures are the transition's own buffers.
  bool IsSlideEffect = false;

 private:
  // Sets the background colours and their profile colours as LoadFoneParamsNew does.
  void ProfileColors(TBackgroundParams& params);
  TRef<TZylObjectProps> FOwnProps;
  // The walk of ResetButtonStates, kept between calls: the mouse is handled on every frame and
  // the walk then allocates nothing.
  std::vector<TZylObject*> FResetWalk;
};

}  // namespace orv
