#pragma once
// Tone curves: a 256-entry table that maps an 8-bit value to another, given either by control points
// (a Catmull-Rom cubic is drawn through them) or directly as the table. The shadows use a curve as
// their spread: the blurred alpha of a shape goes through it, which turns a soft edge into a cone, a
// ring, a tooth. The ten built-in spreads are selected by index; curves also travel as point lists
// and raw tables (binary files of one curve or of four: master, red, green, blue) and as INI keys.
//
// A curve belongs to its owner (no reference count) and to one thread at a time.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"

namespace orv {

class TIniFile;

// cdtACV: the table is made from the points; cdtAMP: the table was given as it is.
enum TCurvesDataType : uint8_t { cdtACV, cdtAMP };

class TCurvesData {
 public:
  // The default curve, no point selected, the "Linear" spread.
  TCurvesData();

  // Straight line (0, 0) to (255, 255), no points, made from points.
  void SetDefault();
  void ClearPoints();
  // Recomputes Data from StartPoint, Points and EndPoint.
  void GetData();
  // A spread preset for 0..9 (its name and curve); any other index only forgets the preset:
  // SpreadIndex -1, no name, the curve kept.
  void SetSpreadIndex(int32_t index);
  // A preset blob: 32-bit little-endian name length (below 1000000), the name's bytes, one curve in
  // the point form. False, with the default curve and no name, for a blob that does not read.
  bool LoadPresetData(std::span<const uint8_t> data);

  // One curve as 16-bit big-endian values: count N (2..255, both ends included), start X Y, N - 2
  // points, end X Y; each coordinate 0..255. A load that fails answers false with the default curve.
  bool LoadACV(TStream* stream);
  bool SaveACV(TStream* stream);
  // The 256 bytes of the table. A short read answers false, with the bytes that came already in Data.
  bool LoadAMP(TStream* stream);
  bool SaveAMP(TStream* stream);
  // One section: "cdCount" (points with both ends, or -1 for a preset) with "cdIndex", or the points
  // as "cd0X", "cd0Y", "cd1X", ... A section that does not read leaves the default curve and false.
  bool LoadIni(TIniFile* ini, std::u16string_view section);
  void SaveIni(TIniFile* ini, std::u16string_view section);

  bool IsNilData() const;
  void Assign(const TCurvesData& source);
  uint8_t GetDataItem(int32_t x) const;
  void SetDataItem(int32_t x, uint8_t value);
  // Drops every point equal to an end or to the point before it.
  void RemoveOddPoints();
  // A straight line into Data from (X0, Y0) to (X1, Y1), values clamped to 0..255.
  void GetLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void SetDataType(TCurvesDataType dataType);
  // Removes the selected point of a point curve.
  void DeletePoint();
  // Starts a point curve afresh: no points, made from points.
  void SetPoint();

  std::u16string Name;
  int32_t SelectedPoint = -4;  // -4: none
  int32_t SpreadIndex = 0;     // the preset in use, or -1 for a curve of its own
  TCurvesDataType DataType = cdtACV;
  std::array<uint8_t, 256> Data{};
  TPoint StartPoint{0, 0};
  TPoint EndPoint{255, 255};
  std::vector<TPoint> Points;  // between the ends, in ascending X

 private:
  // Writes one cubic segment through P1 and P2 (P0 and P3 shape its ends) into Data.
  void PlotSegment(const TPoint& p0, const TPoint& p1, const TPoint& p2, const TPoint& p3);
  // The curve is now its own: no preset behind it.
  void Unpreset();
  // A curve read from outside: these points, the table drawn through them.
  void TakePoints(const TPoint& start, std::vector<TPoint> points, const TPoint& end);
};

// The four curves of a curve file: master, red, green, blue.
using TCurvesSet = std::array<TCurvesData*, 4>;

// Point file: the bytes 00 04 00 05, then four curves in the point form. Reading stops at the first
// curve that fails; true when all four were read.
bool LoadCurvesACV(TStream* stream, const TCurvesSet& curves);
bool SaveCurvesACV(TStream* stream, const TCurvesSet& curves);
// Table file: exactly 768 bytes hold red, green and blue (the master is left as it is); otherwise the
// master comes first. Written: the master only when it is not the identity, then red, green, blue,
// then one identity table. False on a short read.
bool LoadCurvesAMP(TStream* stream, const TCurvesSet& curves);
bool SaveCurvesAMP(TStream* stream, const TCurvesSet& curves);

}  // namespace orv
