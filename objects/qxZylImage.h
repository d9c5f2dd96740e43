#pragma once
// The picture object: one picture file of the show, still or animated as a grid of frames, with an
// optional frame (border and crop), a drop shadow, and a colour look-up volume that maps the picture's
// embedded profile to the show's. Texts and buttons derive from it and replace only the way the
// picture is made.
//
// Threads: read, loaded and shadowed on the slide loader thread while a slide is built, on the main
// thread afterwards; drawn, and given worker shadows, on the main thread.

#include <cstdint>
#include <string>

#include "imaging/ImageAnimation.h"
#include "objects/qxZylObjects.h"

namespace orv {

// "No main-picture index".
inline constexpr int32_t NOIMAGEINDEX = -2147483647;

class TZylSlideHost;

// The border and crop settings of a picture's description ("EnableBorder", "EnableCrop",
// "EnableAspect", "BorderWidth", "BorderColor", "CropRect", "Aspect"; zoom 100, no offset), and in
// ProfileColor the border colour converted into the host's profile while the border is on.
TBorderParams ReadBorderParams(TZylObjectProps* props, TZylSlideHost* host, TFColorA& profileColor);

class TZylImage : public TZylObject {
 public:
  using TZylObject::TZylObject;
  void Dispose() override;

  void UpdateCoord(bool recursive) override;
  void InternalDraw(T3DDrawer* drawer) override;
  // The picture's rectangle and its shadow; the kinds built on the picture draw more than that.
  bool GetOwnDrawnCorners(TDrawnCorners& corners) override;
  TSysBitmap* GetEmbeddedProfile() override;
  void ReadParams(TZylObjectProps* props, bool reload) override;
  void InitParams() override;
  TSize GetOrigSize() override;
  void Preload(T3DDrawer* drawer) override;
  void ResetModifiedFlags(bool recursive) override;
  bool IsReplacedWithEffectBuffer() override;
  bool IsAnimatedPicture() override;
  void UpdateCropSize() override;

  virtual TBitmapExtParams GetImageParams(T3DDrawer* drawer);
  // Takes the picture when none is held.
  virtual void NeedBitmap();
  // Percent; 100 when the children take the opacity.
  virtual float GetImageOpacity();

  // Makes the shadow, keeps it while nothing changed, or asks the text and shadow worker for a new
  // one while the old one stays on screen.
  void NeedShadow();
  void ReceiveShadow(const std::u16string& key, TRef<TImage> image, TRef<TShadow> shadow);
  void PreloadImage(T3DDrawer* drawer, TImage* image);
  bool IsAnimated() const { return AnimParams.Enabled; }
  // The frame to show at the description's current time.
  int32_t GetCurPartNumber();
  // The name asked of the file accessor for the picture.
  std::u16string GetPictureName();
  void UpdateParticleCropSize();

  void SetAntialiasedBorder(bool value);
  void SetFiltering(TFilteringMode value);
  void SetMipLodBias(float value);
  void SetImageName(const std::u16string& value);
  void SetMaskType(int32_t value);
  void SetBorderParams(const TBorderParams& value);
  void SetAnimParams(const TImageAnimationParams& value);

  TRef<TShadow> Shadow;
  // A picture was taken since the last shadow: the shadow is made again.
  bool BitmapChanged = false;
  // 0: the picture is a file; n > 0: it is the slide-effect buffer n.
  uint8_t ReplaceWithEffectBuffer = 0;
  // 1: the file is read as a mask.
  int32_t MaskType = 0;
  bool AntialiasedBorder = true;
  TFilteringMode Filtering = fm_Default;
  // The drawer's texture units have no bias of their own; the value is kept with the object.
  float MipLodBias = -0.5f;
  TSize OrigSize{0, 0};
  int32_t LastPartNumber = 0;
  int32_t ImageIndex = NOIMAGEINDEX;
  TFloatRect ParticleCropRect{0, 0, 0, 0};
  TRef<TSysBitmap> ColorLut;
  std::u16string ImageName;
  TRef<TImage> Image;
  TRef<TImage> OldImage;
  TImageAnimationParams AnimParams;
  // The border settings as read; the base's BorderParams is the copy the coordinate update crops by.
  TBorderParams ImageBorderParams;

 protected:
  // A new frame of an animated picture changes it too.
  bool OwnModified() override;
  // The size measure the shadow's distance is a percentage of.
  float ShadowDistanceScale();
  // What the kinds built on the picture change about its shadow and its colour: the scale from the
  // relative shadow size to pixels, whether the shadow is always made on the spot (never by the
  // worker), whether it is one shadow per glyph, and the colour the picture is tinted with.
  virtual float ShadowSizeScale();
  virtual bool ShadowMadeAtOnce();
  virtual bool MultiShadow();
  virtual TFColor GetTintColor();
  // The name the shadow generator reads the picture's shape under.
  virtual std::u16string ShadowSourceName();
  // For kinds that set their own scale factors: the basis from the parents' coordinates and depth,
  // the origin shift about the centre and hiding with the parent; the coordinates flag is raised
  // unless nothing moved and Still holds.
  void PlaceOnParent(bool still);
};

}  // namespace orv
