#pragma once
// Value types of the vector half of the text subsystem: the path (points tagged with a command),
// the 2D affine matrix with its constructors and product, and builders that append rectangles,
// frames, ellipses and rounded boxes to a path. Plain values; nothing here locks or owns objects.

#include <cstdint>
#include <vector>

#include "foundation/qxFloatTypes.h"

namespace orv {

// Path commands. The items a curve consumes after its first one are read as points only.
constexpr int32_t pc_MoveTo = 0;
constexpr int32_t pc_LineTo = 1;
constexpr int32_t pc_QuadTo = 2;   // Pt is the control point, the next item the end point
constexpr int32_t pc_CubicTo = 3;  // Pt and the next item are the controls, the one after the end
constexpr int32_t pc_Close = 9;    // ends the contour; the next item must be a move

struct TPathItem {
  TFloatPoint Pt;
  int32_t Cmd;
};

using TPathItemArray = std::vector<TPathItem>;

// Count items of Items are in use; a path whose Items is empty is empty whatever Count holds.
struct TPath {
  TPathItemArray Items;
  int32_t Count = 0;
};

// Row-major 3x3; points are row vectors (x, y, 1) multiplied from the left, so elements 6 and 7
// hold the translation.
struct TMatrix {
  float M[9];
};

constexpr TMatrix UNITMATRIX{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// Reserves one item at the end: 16 items for an empty array, back to 16 for a path emptied to Count
// 0, doubled when full.
int32_t AllocPathItem(TPath& path);
int32_t AddPathItem(TPath& path, float x, float y, int32_t cmd);
// The box of the first contour's points, controls included; NULLFLOATRECT for a path of closes.
TFloatRect GetPathAroundBox(const TPath& path);

TFloatPoint MatrixPt(const TMatrix& m, float x, float y);
TMatrix Matrix(float a, float b, float c, float d, float e, float f);
TMatrix Translate(float dx, float dy);
TMatrix Scale(float sx, float sy);
// A·B: applying the result equals applying A, then B.
TMatrix MulMatrix(const TMatrix& a, const TMatrix& b);

// Each builder appends closed contours that run clockwise on screen (y down) for positive sizes;
// a negative radius or width runs the other way, which cuts a hole under the non-zero rule.
void AddRectEx(TPath& path, const TFloatRect& r);
void AddRect(TPath& path, float x, float y, float w, float h);
void AddFrame(TPath& path, float x, float y, float w, float h, float t);
void AddCircle(TPath& path, float cx, float cy, float rx, float ry);
void AddRoundedBox(TPath& path, float x, float y, float w, float h, float r);
void AddRoundedBox2(TPath& path, float x, float y, float w, float h, float r);

}  // namespace orv
