#pragma once
// The blurred shadow mask of a bitmap's alpha. The alpha is laid on a cleared mask larger by a margin
// of 2.5 blur radii on every side, reduced by the radius and enlarged back with the cubic B-spline
// (so the blur grows with the radius at a fixed cost per source pixel), and the spread curve shapes
// the result through a 4096-entry table on the way up. TDropShadowWrapper bundles a drop shadow with
// a colour and two placement values for whoever edits them.
//
// One thread at a time; the mask is valid until the next Draw.

#include <array>
#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "generators/CurvesUnit.h"
#include "generators/qxGeneratorTypes.h"
#include "imaging/SysBitmap.h"

namespace orv {

using TSpreadTable = std::array<uint8_t, 4096>;

// The curve's table linearly interpolated at 1/16 steps: entry i reads the curve at i * 255 / 4095.
// Entry 0 is Data[0] and entry 4095 is Data[255].
void BuildSpreadTable(const TCurvesData& curve, TSpreadTable& table);

class TDropShadow : public TRefObject {
 public:
  // Progress (may be empty) is called with this drop shadow after every row and every weight list.
  explicit TDropShadow(TProgressCallBack progress);
  void Dispose() override;

  // The blur size; the radius is the size plus 1.
  double GetSize() const { return Radius - 1; }
  void SetSize(double value) { Radius = value + 1; }
  // Makes Mask (PF_ALPHA8, the source's size plus the margin on each side) from the alpha of Source
  // (one byte per pixel, or the fourth byte of four). Another pixel size is reported and gives an
  // all-zero mask of the padded size; a mask beyond the canvas limits is reported and not made (nil).
  // A cancel through Progress leaves the mask partly made.
  void Draw(TSysBitmap* source);

  TRef<TSysBitmap> Small;  // the reduced mask of the last Draw
  double Radius = 3;
  TCurvesData Spread;
  TRef<TSysBitmap> Mask;
  TProgressCallBack Progress;
};

class TDropShadowWrapper : public TRefObject {
 public:
  explicit TDropShadowWrapper(TProgressCallBack progress);
  void Dispose() override;

  // Black at alpha 191, angle 45, distance 5, size 2, the default curve.
  void SetDefault();
  // The colour, the placement values, the size and the curve of Source; SetDefault for nil.
  void Assign(TDropShadowWrapper* source);

  TRef<TDropShadow> DropShadow;
  TFColorA Color{0, 0, 0, 0};
  // Stored and copied for the shadow's editor; the mask does not use them.
  double Angle = 0;
  double Distance = 0;
};

}  // namespace orv
