#pragma once
// Transition filters whose meshes come from generators: the clock (a hand sweeping round the
// rectangle's centre), the broom (an edge turning about a pivot beside a side or corner) and the roll
// (the sheet unrolling from a cylinder, flat or in depth). Each makes its generator on the first
// frame and keeps it, so the geometry seen then (pivot, soft width, roll interval) stays for the
// transition; every frame regenerates the whole mesh. An exception raised while a mesh is generated
// is dropped: the tiles are still ended and the frame shows what reached them.
//
// Main (drawing) thread only.

#include <cstdint>
#include <vector>

#include "drawing/ArrowGenerator.h"
#include "drawing/BroomGenerator.h"
#include "drawing/RollTriangles3.h"
#include "drawing/qxDrawFilter.h"
#include "drawing/qxTriangler2.h"
#include "foundation/qxColorTypes.h"

namespace orv {

class TClockEffect : public TDrawFilter {
 public:
  // The centre as fractions of the rectangle; Mirror sweeps counter-clockwise.
  TClockEffect(float centerX, float centerY, bool mirror)
      : CenterX(centerX), CenterY(centerY), Mirror(mirror) {}
  void Dispose() override;
  void GenPhase(TEffController* controller) override;
  // The arrow over FilterRect, its pivot truncated to a whole pixel, made once.
  void NeedArrow();
  // The arrow's callback: alpha 255 - V, mirrored when asked, mapped from FilterRect to TargetRect.
  void AddTransTriangle(const TFloatPointV& p1, const TFloatPointV& p2, const TFloatPointV& p3);

  TRef<TArrow> Arrow;
  float CenterX;
  float CenterY;
  bool Mirror;
  TEffTile* CurTile = nullptr;  // only while GenPhase runs
};

class TBroomEffect : public TDrawFilter {
 public:
  // Direction 1 top, 2 right, 3 bottom, 4 left, 5 top right, 6 bottom right, 7 bottom left, 8 top
  // left: where the pivot lies. Above 8 the sweep runs backwards (Reverse) from Direction - 8.
  // Distance: how far outside the rectangle the pivot lies, in pixels.
  TBroomEffect(int32_t direction, float distance);
  void Dispose() override;
  void GenPhase(TEffController* controller) override;
  // The broom of the direction over FilterRect, made once; none (an assertion) for a direction
  // outside 1..8.
  void NeedBroom();
  // The broom's callback: alpha 255 - V, mapped from FilterRect to TargetRect.
  void AddTransTriangle(const TFloatPointV& p1, const TFloatPointV& p2, const TFloatPointV& p3);

  TRef<TBroom> Broom;
  float Distance;
  int32_t Direction;
  float StartPos = 0;
  float PosRange = 0;
  TEffTile* CurTile = nullptr;  // only while GenPhase runs

 private:
  bool FBroomFailed = false;
};

class TRollEffect2 : public TDrawFilter {
 public:
  // Mode 14 rolls along an axis, 15 along a diagonal. Direction 1..8; 5..8 roll the other way (the
  // outgoing slide rolls up: Reverse).
  TRollEffect2(int32_t mode, int32_t direction);
  void Dispose() override;
  void GenPhase(TEffController* controller) override;
  // The roller over Viewport, made once; none (an assertion) for a mode or direction outside the
  // table, and then no mesh is ever generated.
  void NeedRoller(const TRect& viewport);
  // The two separators over the controller's tiles within its viewport, made once.
  void InitBlocks(TEffController* controller);
  // The roller's callback: back faces to the back separator (P1, P3, P2), front faces to the front.
  void AddTrans(const TFloatPointV& p1, const TFloatPointV& p2, const TFloatPointV& p3, bool back);
  // One cell of the front, and of the back, separator into its tile.
  void EnumBlocks(int32_t col, int32_t row);
  void EnumBlocks2(int32_t col, int32_t row);
  // The points placed on the roll: the slide mapped there (V the brightness), or the colour shaded by
  // V.
  void DrawTriangle1(TEffTile* tile, const TPointInfo (&points)[3]);
  void DrawTriangle2(TEffTile* tile, const TPointInfo (&points)[3]);

  int32_t Mode;
  int32_t Direction;
  TRef<TRoller3> Roller;
  TRef<T2DSeparator> BackSeparator;
  TRef<T2DSeparator> FrontSeparator;
  // RollAngle 2 pi (used as 1.5 pi) instead of pi.
  bool Pipe = false;
  int32_t Radius = 0;
  bool UseColor = false;
  TFColor Color{0, 0, 0};
  bool UseVolume = false;
  float Volume = 0;
  float StartPos = 0;
  float EndPos = 0;
  std::vector<int32_t> ColumnTiles;
  std::vector<int32_t> RowTiles;
  TEffController* Controller = nullptr;  // not owned: the last GenPhase's

 private:
  void DrawCell(T2DSeparator* separator, int32_t col, int32_t row, bool back);
  bool FRollerFailed = false;
};

}  // namespace orv
