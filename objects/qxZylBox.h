#pragma once
// The box object: a rectangle filled with one colour or a two-colour gradient, with an optional drop
// shadow made from the box shape. Frames (boxes that group children), boxes and splitters (never
// drawn themselves) are all boxes.

#include <cstdint>

#include "objects/qxZylObjects.h"

namespace orv {

enum TColorFillMode : uint8_t {
  cfm_Solid,
  cfm_HGradient,
  cfm_VGradient,
  cfm_TL_BR_Gradient,
  cfm_TR_BL_Gradient
};

// The opacity (percent) at or below which a box counts as transparent.
inline constexpr float BOXTRANSPARENTOPACITY = 0.00196f;

class TZylBox : public TZylObject {
 public:
  using TZylObject::TZylObject;
  void Dispose() override;

  void InternalDraw(T3DDrawer* drawer) override;
  // The box's rectangle and its shadow.
  bool GetOwnDrawnCorners(TDrawnCorners& corners) override;
  void ReadParams(TZylObjectProps* props, bool reload) override;
  TFloatSize GetPixelSize() override;
  void Preload(T3DDrawer* drawer) override;
  void InitParams() override;

  bool IsTransparent();
  // The size measure the shadow's distance is a percentage of.
  float ShadowDistanceScale();
  TBoxExtParams GetBoxParams(T3DDrawer* drawer);
  // Makes the shadow, or asks the text and shadow worker for a new one while the old one stays.
  void NeedShadow();
  void ReceiveShadow(const std::u16string& key, TRef<TImage> image, TRef<TShadow> shadow);

  void SetAntialiase(bool value);
  void SetColor1(const TFColorA& value);
  void SetColor2(const TFColorA& value);
  void SetFillMode(TColorFillMode value);

  TFloatSize PixelSize{0, 0};
  TRef<TShadow> Shadow;
  TColorFillMode FillMode = cfm_Solid;
  TFColorA Color1{0, 0, 0, 255};
  TFColorA Color2{0, 0, 0, 255};
  TFColorA ProfiledColor1{0, 0, 0, 255};
  TFColorA ProfiledColor2{0, 0, 0, 255};
  bool Antialiase = false;
  TBoxExtParams BoxParams;
  // The description is a splitter: the box itself is never drawn.
  bool Splitter = false;
};

}  // namespace orv
