#pragma once
// The shadow producer: the shadow image of an image, its alpha blurred by a drop shadow with the
// producer's size and spread curve and painted in one colour into a 32-bit picture larger than the
// source by the drop shadow's margin on every side. The shadow generator owns one and sets its size,
// colour and spread before each shadow.

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "generators/CurvesUnit.h"
#include "generators/DropShadow2.h"
#include "generators/qxGeneratorTypes.h"
#include "imaging/qxImage.h"

namespace orv {

class TShadowProducer : public TRefObject {
 public:
  // Progress (may be empty) is called after every row of the work.
  explicit TShadowProducer(TProgressCallBack progress);
  void Dispose() override;

  // The drop shadow's spread curve.
  TCurvesData& GetSpread() { return DropShadow->Spread; }
  // The shadow of Image's full-size picture, named like Image: Color with alpha Color.A x mask / 255.
  // Nil, reported, for an image without a 32-bit picture or when no mask could be made; a cancel
  // still answers the picture, its unwritten rows cleared.
  TRef<TImage> GenerateShadow(TImage* image);

  TRef<TDropShadow> DropShadow;
  TProgressCallBack Progress;
  TFColorA Color{0, 0, 0, 255};
  double Size = 0;
};

}  // namespace orv
