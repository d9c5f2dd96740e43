/*
 * Parses an icon block into a pool of path layers and renders those layers as an image at a
 * requested pixel size, colour and quarter turn. Parsing must succeed first, since rendering reads
 * the layers, design size and colour it left behind. During rendering, the scale and offset
 * members are rewritten for each layer and read back by the point hooks that the raster helper
 * calls, so one icon object can't serve two renderings at once.
 */
#include "toolkit/qxVectorIcons.h"

#include <algorithm>

#include "foundation/qxByteString.h"
#include "foundation/qxByteStringLists.h"
#include "text/qxSvgUtils.h"

namespace orv {

namespace {

TFloatPoint ReadPair(TIniList* obj, std::u16string_view name, float def) {
  const TCommaList list = GetCommaList(FindIdent(obj, name), ',');
  return TFloatPoint{float(list.ToFloat(0, def)), float(list.ToFloat(1, def))};
}

}  // namespace

TVectorIcon::TVectorIcon() {
  Raster = New<TRasterHelper>();
}

void TVectorIcon::Dispose() {
  Layers.clear();
  Raster = nullptr;
  TRefObject::Dispose();
}

// Only the first Count pool entries are in use, so only their paths need emptying.
void TVectorIcon::Clear() {
  for (int32_t i = 0; i < Count; ++i) Layers[size_t(i)]->Path = TPath{};
  Count = 0;
}

TIconLayer* TVectorIcon::AllocItem() {
  if (Count >= int32_t(Layers.size())) {
    TRef<TIconLayer> layer = New<TIconLayer>();
    layer->Index = Count;
    Layers.push_back(std::move(layer));
  }
  TIconLayer* layer = Layers[size_t(Count)].Get();
  layer->Path = TPath{};
  ++Count;
  return layer;
}

// On false, Size and Color already hold the new block's values and the former layers are gone.
bool TVectorIcon::ParseIconObj(TIniObject* obj) {
  Clear();
  Size = ReadPair(obj, u"size", 1);
  Color = GetString(obj, u"color", u"");
  if (!obj || !(Size.X > 0 && Size.Y > 0)) return false;
  const TObjectList* children = obj->Objects();
  for (int32_t i = 0; i < GetCount(children); ++i) {
    TIniList* child = GetItem(children, i);
    if (!child || !child->IsInstance(ic_Object) || child->Data.Compare(TByteString("vl")) != 0) continue;
    const std::u16string pathText = child->GetString(u"path", u"");
    if (pathText.empty()) continue;
    TIconLayer* layer = AllocItem();
    // Icon paths chain their relative pairs: each one is relative to the point read before it.
    // A path that stops before its end, or yields nothing to fill, leaves the layer out.
    if (ParseSvgPath(pathText, layer->Path, 1) != 0 || layer->Path.Count == 0) {
      // Gives the pool slot back, so the next accepted block reuses the same layer object and
      // Count covers drawable layers only.
      layer->Path = TPath{};
      --Count;
      continue;
    }
    layer->Pen = float(ToFloat(child->FindIdent(u"pen"), 1));
    layer->Color = child->GetString(u"color", u"");
    layer->Pos = ReadPair(child, u"pos", 0);
    layer->Scale = ReadPair(child, u"scale", 1);
  }
  return Count > 0;
}

TFColorA TVectorIcon::GetColor(const std::u16string& name, const TFColorA& def) {
  if (OnGetColor) return OnGetColor(name, def);
  return ByteStrToFColorA(StringToByteString(name), def);
}

TFloatPoint TVectorIcon::Transform(TRefObject*, const TFloatPoint& p) {
  return TFloatPoint{p.X * ScaleX + OffX, p.Y * ScaleY + OffY};
}

TFloatPoint TVectorIcon::TransformSwap(TRefObject*, const TFloatPoint& p) {
  return TFloatPoint{p.Y * ScaleY + OffY, p.X * ScaleX + OffX};
}

TRef<TImage> TVectorIcon::GetImage(int32_t w, int32_t h, const TFColorA& color, int32_t angle) {
  if (Count <= 0 || !(Size.X > 0 && Size.Y > 0)) return nullptr;
  // The smaller ratio makes both sides fit: a 24 x 12 design asked for at 48 x 48 gets s = 2 and a
  // 48 x 24 picture.
  const float s = std::min(float(w) / Size.X, float(h) / Size.Y);
  const int64_t pw = RoundEven(double(Size.X) * s), ph = RoundEven(double(Size.Y) * s);
  if (pw < 1 || ph < 1 || pw > 65536 || ph > 65536) return nullptr;
  // The icon's own colour stands for the caller's in every layer that names none.
  const TFColorA base = GetColor(Color, color);
  // Quarter turns clockwise; angles below -360 are brought into range as well.
  int32_t q = ((angle + 360) / 90) % 4;
  // The remainder keeps the sign of a negative dividend: -450 gives -1, which becomes 3, the same
  // turn as -90.
  if (q < 0) q += 4;
  const bool swap = q == 1 || q == 3;
  Raster->BeginPaintEx(int32_t(swap ? ph : pw), int32_t(swap ? pw : ph), Transparent(base));
  float sx = s, sy = s, ox = 0, oy = 0;
  if (q == 2 || q == 3) {
    sx = -s;
    ox = float(pw);
  }
  // A mirrored axis needs its offset to bring points back into the picture. At q = 1 with ph = 24,
  // the design's top left corner lands at x = 24, y = 0, the top right.
  if (q == 1 || q == 2) {
    sy = -s;
    oy = float(ph);
  }
  Raster->Transform = swap ? TTransformFunc::Of<&TVectorIcon::TransformSwap>(this)
                           : TTransformFunc::Of<&TVectorIcon::Transform>(this);
  for (int32_t i = 0; i < Count; ++i) {
    const TIconLayer* layer = Layers[size_t(i)].Get();
    // A point is scaled by its layer, moved by Pos, then fitted: with scale 0.5, pos 2 and s = 2,
    // an unmirrored 4 becomes 8.
    ScaleX = layer->Scale.X * sx;
    ScaleY = layer->Scale.Y * sy;
    OffX = layer->Pos.X * sx + ox;
    OffY = layer->Pos.Y * sy + oy;
    Raster->Color = GetColor(layer->Color, base);
    Raster->AddPath(layer->Path, false);
  }
  Raster->ResetTransform();
  TRef<TDirectBitmap> bitmap = Raster->EndPaint();
  if (!bitmap) return nullptr;
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
}

}  // namespace orv
