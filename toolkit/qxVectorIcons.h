#pragma once
// Vector icons: the small glyphs of the controls (check marks, the check-box square, arrows, the
// drop-down arrow and separator of speed buttons), written in the "icons" section of the style sheet
// as "object Name:vi" blocks of filled path layers ("object ...:vl" with "path", "color", "pos",
// "scale", "pen"). TVectorIcon parses one such block and renders it at any pixel size, keeping the
// design's proportions, in a colour, turned by quarter turns. The style store keeps one icon object
// and reuses it for every icon it loads, so an icon is parsed and rendered in one go.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/ziZevod.h"
#include "imaging/qxImage.h"
#include "storage/qxIni.h"
#include "text/qxRasterizerTypes.h"
#include "text/qxRasterizerUtils.h"

namespace orv {

class TIconLayer : public TRefObject {
 public:
  int32_t Index = 0;  // place in the icon's pool
  TFloatPoint Pos{0, 0};
  TFloatPoint Scale{1, 1};
  TPath Path;
  float Pen = 1;  // kept; layers are always filled
  std::u16string Color;
};

// Resolves a colour text of an icon; the style store hands in its own resolver.
using TIconColorFunc = TMethod<TFColorA(const std::u16string& name, const TFColorA& def)>;

class TVectorIcon : public TRefObject {
 public:
  TVectorIcon();
  void Dispose() override;

  // Forgets the icon; the layer objects stay for reuse.
  void Clear();
  // The next layer of the pool, emptied.
  TIconLayer* AllocItem();
  // Reads an icon block; true when it has a layer to draw.
  bool ParseIconObj(TIniObject* obj);
  // OnGetColor when set, else the text read as a colour.
  TFColorA GetColor(const std::u16string& name, const TFColorA& def);
  // The icon fitted into W x H (its proportions kept, so the picture may be smaller), in Color
  // where the icon names none, turned clockwise by Angle in quarter turns; nil without a layer.
  TRef<TImage> GetImage(int32_t w, int32_t h, const TFColorA& color, int32_t angle);

  // The raster helper's point hooks while a layer is drawn: straight, and with the axes swapped
  // for the quarter turns.
  TFloatPoint Transform(TRefObject* sender, const TFloatPoint& p);
  TFloatPoint TransformSwap(TRefObject* sender, const TFloatPoint& p);

  TRef<TRasterHelper> Raster;
  std::vector<TRef<TIconLayer>> Layers;  // the pool
  int32_t Count = 0;                     // layers in use
  TFloatPoint Size{0, 0};                // design size
  float OffX = 0;
  float OffY = 0;
  float ScaleX = 1;
  float ScaleY = 1;
  std::u16string Color;
  TIconColorFunc OnGetColor;
};

}  // namespace orv
