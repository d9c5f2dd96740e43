/*
 * Builds, edits and stores curves that map a byte to a byte through a table of 256 entries, either
 * drawn through a start point, inner points and an end point (cdtACV) or kept as a bare table
 * (cdtAMP). The point loaders check their input and hand it to TakePoints, which replaces the
 * points, drops the preset mark and has GetData redraw the table through PlotSegment. A preset is
 * a name in front of the same point format, so SetSpreadIndex goes through LoadACV and sets name
 * and index afterwards. The functions at the end call the single-curve methods in turn on one
 * stream, each starting where the last one stopped.
 */
#include "generators/CurvesUnit.h"

#include <algorithm>
#include <cmath>

#include "foundation/SysObj.h"
#include "generators/qxShadowSpreadsRes.h"
#include "storage/qxIni.h"

namespace orv {

namespace {

// A preset's name length must lie below this.
constexpr int64_t MaxPresetNameLength = 1000000;

bool InByteRange(int32_t v) {
  return v >= 0 && v <= 255;
}

uint8_t ClampByte(int32_t v) {
  return uint8_t(std::clamp(v, 0, 255));
}

// The clamp comes before the cast because converting a double that int32_t cannot hold is
// undefined.
int32_t RoundInt(double v) {
  // Ties to even, like every rounding of the curve maths; the values stay near 0..255.
  return int32_t(std::nearbyint(std::clamp(v, -1.0e9, 1.0e9)));
}

bool ReadWordBE(TStream* stream, int32_t& value) {
  uint8_t b[2];
  if (stream->ReadFully(b, 0, 2) != 2) return false;
  value = (int32_t(b[0]) << 8) | b[1];
  return true;
}

void WriteWordBE(TStream* stream, int32_t value) {
  const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
  stream->WriteBuffer(b);
}

// Words run from 0 to 65535, so the range check matters: 0x01 0x00 reads as 256 and fails the
// point.
bool ReadCurvePoint(TStream* stream, TPoint& p) {
  return ReadWordBE(stream, p.X) && ReadWordBE(stream, p.Y) && InByteRange(p.X) && InByteRange(p.Y);
}

std::u16string PointKey(int32_t index, char16_t axis) {
  return u"cd" + IntToStr(index) + axis;
}

}  // namespace

TCurvesData::TCurvesData() {
  SetDefault();
}

// Writes the identity table directly; the straight line from (0, 0) to (255, 255) needs no
// drawing.
void TCurvesData::SetDefault() {
  DataType = cdtACV;
  StartPoint = TPoint{0, 0};
  EndPoint = TPoint{255, 255};
  ClearPoints();
  for (int32_t x = 0; x < 256; ++x) Data[size_t(x)] = uint8_t(x);
}

void TCurvesData::ClearPoints() {
  Points.clear();
}

void TCurvesData::Unpreset() {
  SpreadIndex = -1;
  Name.clear();
}

void TCurvesData::TakePoints(const TPoint& start, std::vector<TPoint> points, const TPoint& end) {
  StartPoint = start;
  EndPoint = end;
  Points = std::move(points);
  DataType = cdtACV;
  Unpreset();
  GetData();
}

// Draws the piece from p1 to p2; p0 and p3 only shape the slopes at its ends.
void TCurvesData::PlotSegment(const TPoint& p0, const TPoint& p1, const TPoint& p2, const TPoint& p3) {
  // Catmull-Rom basis times the geometry gives the cubic's coefficients a t^3 + b t^2 + c t + d for X
  // and for Y; forward differences then walk it in 1000 steps of d.
  static constexpr double Basis[4][4] = {
      {-0.5, 1.5, -1.5, 0.5}, {1, -2.5, 2, -0.5}, {-0.5, 0, 0.5, 0}, {0, 1, 0, 0}};
  const TPoint g[4] = {p0, p1, p2, p3};
  double tx[4] = {}, ty[4] = {};
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t k = 0; k < 4; ++k) {
      tx[r] += Basis[r][k] * g[k].X;
      ty[r] += Basis[r][k] * g[k].Y;
    }
  // The step is the single-precision 0.001, slightly more than the double 0.001; another value
  // could move a rounding and change a table byte.
  const double d = double(0.001f), d2 = d * d, d3 = d2 * d;
  double x = tx[3], dx = tx[0] * d3 + tx[1] * d2 + tx[2] * d, ddx = 6 * tx[0] * d3 + 2 * tx[1] * d2,
         dddx = 6 * tx[0] * d3;
  double y = ty[3], dy = ty[0] * d3 + ty[1] * d2 + ty[2] * d, ddy = 6 * ty[0] * d3 + 2 * ty[1] * d2,
         dddy = 6 * ty[0] * d3;
  int32_t lastX = std::clamp(RoundInt(x), 0, 255), lastY = std::clamp(RoundInt(y), 0, 255);
  Data[size_t(lastX)] = uint8_t(lastY);
  // Each value takes the old difference of the next order, so x must be advanced before dx, and dx
  // before ddx.
  for (int32_t i = 0; i < 1000; ++i) {
    x += dx;
    dx += ddx;
    ddx += dddx;
    y += dy;
    dy += ddy;
    ddy += dddy;
    const int32_t rx = std::clamp(RoundInt(x), 0, 255), ry = std::clamp(RoundInt(y), 0, 255);
    // Where the curve is steep, several y fall on one x and the last one drawn stays in the table.
    if (rx != lastX || ry != lastY) {
      Data[size_t(rx)] = uint8_t(ry);
      lastX = rx;
      lastY = ry;
    }
  }
}

void TCurvesData::GetData() {
  // Of several points on one X only the first counts; the end always does.
  std::vector<TPoint> c{StartPoint};
  for (const TPoint& p : Points)
    if (p.X != c.back().X) c.push_back(p);
  c.push_back(EndPoint);
  const size_t n = c.size();
  // The first and last segments have no outer neighbour and repeat their own end point. With only
  // (0, 0) and (255, 255), p0 = p1 and p2 = p3, x and y follow the same cubic, and the table comes
  // out as the identity.
  for (size_t i = 0; i + 1 < n; ++i)
    PlotSegment(c[i == 0 ? 0 : i - 1], c[i], c[i + 1], i + 2 < n ? c[i + 2] : c[i + 1]);
  // Outside the end points the table is flat: a start of (10, 20) gives 20 to entries 0 to 9. This
  // runs after the drawing, so it also replaces what the curve wrote there by overshooting.
  for (int32_t x = 0; x < std::min(StartPoint.X, 256); ++x) Data[size_t(x)] = ClampByte(StartPoint.Y);
  for (int32_t x = std::max(EndPoint.X, 0); x < 256; ++x) Data[size_t(x)] = ClampByte(EndPoint.Y);
  // Comes last so that the kept points have their exact values whatever the drawing or the flat
  // parts wrote. The end is last in the list and wins if it shares an X with another point.
  for (const TPoint& p : c)
    if (InByteRange(p.X)) Data[size_t(p.X)] = ClampByte(p.Y);
}

void TCurvesData::SetSpreadIndex(int32_t index) {
  const std::span<const uint8_t> preset = qxShadowSpreadsRes::SpreadPreset(index);
  // An index without a preset only removes the preset mark; points and table stay as they are.
  if (preset.empty()) {
    Unpreset();
    return;
  }
  // The index is set after loading because TakePoints resets it to -1 on the way.
  SpreadIndex = LoadPresetData(preset) ? index : -1;
}

// Layout: a four-byte length, low byte first, the name at one byte per character, then a curve as
// LoadACV reads it. With a length of 3 the curve starts at byte 7. A length with the top bit set
// turns negative and is refused.
bool TCurvesData::LoadPresetData(std::span<const uint8_t> data) {
  if (data.size() >= 4) {
    const int64_t n = int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                              uint32_t(data[3]) << 24);
    if (n >= 0 && n < MaxPresetNameLength && uint64_t(4 + n) <= data.size()) {
      std::u16string name;
      for (int64_t i = 0; i < n; ++i) name += char16_t(data[size_t(4 + i)]);
      const std::span<const uint8_t> curve = data.subspan(size_t(4 + n));
      TRef<TStringStream> stream = New<TStringStream>(std::string(curve.begin(), curve.end()));
      if (LoadACV(stream.Get())) {
        // Must follow LoadACV, which clears Name through TakePoints.
        Name = std::move(name);
        return true;
      }
    }
  }
  SetDefault();
  Name.clear();
  return false;
}

bool TCurvesData::LoadACV(TStream* stream) {
  int32_t count = 0;
  TPoint start{}, end{};
  std::vector<TPoint> points;
  bool ok =
      stream && ReadWordBE(stream, count) && count >= 2 && count <= 255 && ReadCurvePoint(stream, start);
  // The count includes start and end, so a count of 2 means no inner points. A point that fails is
  // still appended, but the list is then dropped.
  for (int32_t i = 0; ok && i < count - 2; ++i) {
    TPoint p{};
    ok = ReadCurvePoint(stream, p);
    points.push_back(p);
  }
  ok = ok && ReadCurvePoint(stream, end);
  if (!ok) {
    SetDefault();
    return false;
  }
  TakePoints(start, std::move(points), end);
  return true;
}

// Writes only the points, since LoadACV redraws the table from them.
bool TCurvesData::SaveACV(TStream* stream) {
  if (!stream) return false;
  WriteWordBE(stream, int32_t(Points.size()) + 2);
  WriteWordBE(stream, StartPoint.X);
  WriteWordBE(stream, StartPoint.Y);
  for (const TPoint& p : Points) {
    WriteWordBE(stream, p.X);
    WriteWordBE(stream, p.Y);
  }
  WriteWordBE(stream, EndPoint.X);
  WriteWordBE(stream, EndPoint.Y);
  return true;
}

bool TCurvesData::LoadAMP(TStream* stream) {
  if (!stream || stream->ReadFully(Data, 0, 256) != 256) return false;
  DataType = cdtAMP;
  // The old inner points do not describe the loaded table, so they go.
  ClearPoints();
  Unpreset();
  return true;
}

bool TCurvesData::SaveAMP(TStream* stream) {
  if (!stream) return false;
  stream->WriteBuffer(Data);
  return true;
}

bool TCurvesData::LoadIni(TIniFile* ini, std::u16string_view section) {
  const int32_t count = ReadInteger(ini, section, u"cdCount", 0);
  // A count of -1 marks a preset, which SaveIni stores by its index alone.
  if (count == -1) {
    SetSpreadIndex(ReadInteger(ini, section, u"cdIndex", 0));
    return true;
  }
  if (count >= 2 && count <= 255) {
    const TPoint start{ReadInteger(ini, section, PointKey(0, u'X'), 0),
                       ReadInteger(ini, section, PointKey(0, u'Y'), 0)};
    std::vector<TPoint> points;
    for (int32_t i = 1; i < count - 1; ++i) {
      // A missing key reads as outside the range, so it ends the list like a bad point.
      const TPoint p{ReadInteger(ini, section, PointKey(i, u'X'), -1),
                     ReadInteger(ini, section, PointKey(i, u'Y'), -1)};
      if (!InByteRange(p.X) || !InByteRange(p.Y)) break;
      points.push_back(p);
    }
    // The end is read under its own number, count - 1, even if a bad inner point stopped the list
    // early; the inner points before the bad one are kept.
    const TPoint end{ReadInteger(ini, section, PointKey(count - 1, u'X'), 0),
                     ReadInteger(ini, section, PointKey(count - 1, u'Y'), 0)};
    if (InByteRange(start.X) && InByteRange(start.Y) && InByteRange(end.X) && InByteRange(end.Y)) {
      TakePoints(start, std::move(points), end);
      return true;
    }
  }
  SetDefault();
  return false;
}

void TCurvesData::SaveIni(TIniFile* ini, std::u16string_view section) {
  if (SpreadIndex != -1) {
    WriteInteger(ini, section, u"cdCount", -1);
    WriteInteger(ini, section, u"cdIndex", SpreadIndex);
    return;
  }
  // One inner point gives a count of 3 and the keys cd0X, cd0Y, cd1X up to cd2Y.
  const int32_t count = int32_t(Points.size()) + 2;
  WriteInteger(ini, section, u"cdCount", count);
  WriteInteger(ini, section, PointKey(0, u'X'), StartPoint.X);
  WriteInteger(ini, section, PointKey(0, u'Y'), StartPoint.Y);
  for (int32_t i = 0; i < int32_t(Points.size()); ++i) {
    WriteInteger(ini, section, PointKey(i + 1, u'X'), Points[size_t(i)].X);
    WriteInteger(ini, section, PointKey(i + 1, u'Y'), Points[size_t(i)].Y);
  }
  WriteInteger(ini, section, PointKey(count - 1, u'X'), EndPoint.X);
  WriteInteger(ini, section, PointKey(count - 1, u'Y'), EndPoint.Y);
}

bool TCurvesData::IsNilData() const {
  for (int32_t x = 0; x < 256; ++x)
    if (Data[size_t(x)] != x) return false;
  return true;
}

void TCurvesData::Assign(const TCurvesData& source) {
  if (&source == this) return;
  DataType = source.DataType;
  if (DataType == cdtACV) {
    Points = source.Points;
    StartPoint = source.StartPoint;
    EndPoint = source.EndPoint;
  }
  // The table is copied and not redrawn, so entries changed by SetDataItem or GetLine carry over.
  Data = source.Data;
  SelectedPoint = source.SelectedPoint;
  SpreadIndex = source.SpreadIndex;
  Name = source.Name;
}

uint8_t TCurvesData::GetDataItem(int32_t x) const {
  return InByteRange(x) ? Data[size_t(x)] : 0;
}

void TCurvesData::SetDataItem(int32_t x, uint8_t value) {
  if (InByteRange(x)) Data[size_t(x)] = value;
}

void TCurvesData::RemoveOddPoints() {
  std::vector<TPoint> kept;
  bool removed = false;
  for (size_t i = 0; i < Points.size(); ++i) {
    const TPoint& p = Points[i];
    const auto same = [&p](const TPoint& q) { return p.X == q.X && p.Y == q.Y; };
    // Compares with the previous point of the unchanged list, so of a run of equal points the
    // first is kept. Equal points that are not neighbours both stay.
    if (same(StartPoint) || same(EndPoint) || (i > 0 && same(Points[i - 1]))) {
      removed = true;
      continue;
    }
    kept.push_back(p);
  }
  Points = std::move(kept);
  // Removal shifts the indices, so the selection is dropped; DeletePoint ignores a negative one.
  if (removed) SelectedPoint = -4;
}

// Writes into the table only, and a later GetData draws over it. From (10, 0) to (20, 5), x = 15
// gives 2.5, which rounds to 2.
void TCurvesData::GetLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x0 == x1) {
    if (InByteRange(x0)) Data[size_t(x0)] = ClampByte(y0);
    return;
  }
  // Measured from (X0, Y0) whichever end lies left, so that both ends keep their own values.
  const int32_t from = std::max(std::min(x0, x1), 0), to = std::min(std::max(x0, x1), 255);
  for (int32_t x = from; x <= to; ++x)
    Data[size_t(x)] = ClampByte(RoundInt(y0 + double(y1 - y0) * double(x - x0) / double(x1 - x0)));
}

void TCurvesData::SetDataType(TCurvesDataType dataType) {
  DataType = dataType;
  // Going to cdtACV redraws the table from the points, so direct edits to it are lost.
  if (DataType == cdtACV) GetData();
}

void TCurvesData::DeletePoint() {
  if (DataType != cdtACV || SelectedPoint < 0 || SelectedPoint >= int32_t(Points.size())) return;
  Points.erase(Points.begin() + SelectedPoint);
  SelectedPoint = -4;
  GetData();
}

// Leaves the table as it was until GetData runs.
void TCurvesData::SetPoint() {
  ClearPoints();
  DataType = cdtACV;
}

// ---------------------------------------------------------------------------------------------
// Files of four curves

namespace {

constexpr uint8_t CurvesFileTag[4] = {0x00, 0x04, 0x00, 0x05};

bool AllAssigned(const TCurvesSet& curves) {
  for (TCurvesData* c : curves)
    if (!c) {
      ORV_ASSERT_FAIL("Curves not Assigned");
      return false;
    }
  return true;
}

}  // namespace

bool LoadCurvesACV(TStream* stream, const TCurvesSet& curves) {
  if (!stream || !AllAssigned(curves)) return false;
  uint8_t tag[4];
  if (stream->ReadFully(tag, 0, 4) != 4 || !std::equal(tag, tag + 4, CurvesFileTag)) return false;
  // If a curve fails, those before it keep what they loaded, the failing one is back at its
  // default and the later ones are untouched.
  for (TCurvesData* c : curves)
    if (!c->LoadACV(stream)) return false;
  return true;
}

bool SaveCurvesACV(TStream* stream, const TCurvesSet& curves) {
  if (!stream || !AllAssigned(curves)) return false;
  stream->WriteBuffer(CurvesFileTag);
  for (TCurvesData* c : curves) c->SaveACV(stream);
  return true;
}

bool LoadCurvesAMP(TStream* stream, const TCurvesSet& curves) {
  if (!stream || !AllAssigned(curves)) return false;
  // 768 bytes are three tables of 256, so reading starts at the second curve and the first keeps
  // its content.
  const size_t first = stream->GetCount() == 768 ? 1 : 0;
  for (size_t i = first; i < curves.size(); ++i)
    if (!curves[i]->LoadAMP(stream)) return false;
  return true;
}

bool SaveCurvesAMP(TStream* stream, const TCurvesSet& curves) {
  if (!stream || !AllAssigned(curves)) return false;
  if (!curves[0]->IsNilData()) curves[0]->SaveAMP(stream);
  for (size_t i = 1; i < curves.size(); ++i) curves[i]->SaveAMP(stream);
  TCurvesData identity;
  identity.SaveAMP(stream);
  return true;
}

}  // namespace orv
