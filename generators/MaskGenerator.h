#pragma once
// Procedural mask pictures of show objects: grey masks (a soft rounded rectangle, a soft ellipse, a
// plasma cloud) and normal maps whose colour channels hold surface normals (a lens bulge, straight
// waves, circular waves). A show names a mask by the text "PresetedMask:" followed by its size, type
// and shape parameters; the picture made for it is named by the canonical text of its parameters.
//
// Pictures are PF_BGR8. Grey masks hold one value in all three channels (255 inside, 0 outside); a
// normal (nx, ny, nz) is written red 128 + round(127 nx), green 128 + round(127 ny), blue
// round(255 nz), so a flat surface is (128, 128, 255).

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxSets.h"
#include "foundation/ziZevod.h"
#include "generators/qxGeneratorTypes.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxImage.h"

namespace orv {

enum TMaskType : uint8_t { mt_Rect, mt_Circle, mt_NormalLense, mt_Wave, mt_CircleWaves, mt_PlasmaWaves };
using TMaskTypeSet = TSet<TMaskType, 8>;

// The types whose pictures are normal maps.
constexpr TMaskTypeSet NormalMasksSet{mt_NormalLense, mt_Wave, mt_CircleWaves};
// The types that use Phase.
constexpr TMaskTypeSet WaveMaskSet{mt_Wave, mt_CircleWaves, mt_PlasmaWaves};

struct TMaskParams {
  TMaskType MaskType = mt_Rect;
  float Softness = 0;
  float Amount = 0;
  float Phase = 0;            // phase of waves in percent of a period; seed of the plasma
  bool ZeroAtOrigin = false;  // waves: the wave's value at pixel (0, 0) is taken off
  float TiltAngle = 0;        // waves: direction of the normals' tilt in degrees
  TSize Size{0, 0};
  int32_t Direction = 0;  // waves: 0 right, 1 down, 2 left, 3 up
};

// "PresetedMask:" width:height:type:Softness:Amount:Phase:TiltAngle:ZeroAtOrigin:Direction.
std::u16string MaskParamsToString(const TMaskParams& params);
// Fills Params field by field from a mask name (the 13 characters of the prefix are skipped
// unchecked); fields the text does not reach keep the values Params had.
void StringToMaskParams(const std::u16string& text, TMaskParams& params);
// The same on a record whose unreached fields read as the parse's invalid values: 512 x 512, mt_Rect,
// zero numbers, false, direction 0.
TMaskParams StringToMaskParams(const std::u16string& text);
// Type and size equal, and every parameter the type uses (singles compared exactly).
bool IsEqualMaskParams(const TMaskParams& a, const TMaskParams& b);
std::u16string MaskType2Name(TMaskType maskType);

class TMaskGenerator : public TRefObject {
 public:
  // The mask picture, named by MaskParamsToString; nil when the size lies outside the canvas limits.
  // An unknown type is reported and leaves the picture as allocated; a cancel leaves the rows not
  // yet written as allocated. Runs on the caller's thread.
  TRef<TImage> CreateMask(const TMaskParams& params);

  // Fill a PF_BGR8 bitmap of their type; false when cancelled (or, reported, for another bitmap).
  bool GetNormalCircle(TSysBitmap* bitmap, const TMaskParams& params);
  bool GetWave(TSysBitmap* bitmap, const TMaskParams& params);
  bool GetCircleWaves(TSysBitmap* bitmap, const TMaskParams& params);
  bool GetPlasmaWaves(TSysBitmap* bitmap, const TMaskParams& params);

  // Called after every finished row with the generator as Sender.
  TProgressCallBack OnProgress;

 private:
  bool GetRect(TSysBitmap* bitmap, const TMaskParams& params);
  bool GetCircle(TSysBitmap* bitmap, const TMaskParams& params);
  // The progress report after a row; false when it asks to stop.
  bool RowDone();
};

}  // namespace orv
