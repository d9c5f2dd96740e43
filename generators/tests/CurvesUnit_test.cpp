#include "generators/CurvesUnit.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "generators/qxShadowSpreadsRes.h"
#include "storage/qxIni.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using TPoints = std::vector<TPoint>;

TRef<TMemoryStream> StreamOf(const std::vector<uint8_t>& bytes) {
  TRef<TMemoryStream> m = New<TMemoryStream>();
  m->WriteBuffer(bytes);
  m->SetPosition(0);
  return m;
}

std::vector<uint8_t> BytesOf(TMemoryStream* m) {
  const auto b = m->Bytes();
  return std::vector<uint8_t>(b.begin(), b.end());
}

// A point curve of the given ends and inner points.
TCurvesData Curve(TPoint start, const TPoints& points, TPoint end) {
  TCurvesData c;
  c.StartPoint = start;
  c.Points = points;
  c.EndPoint = end;
  c.GetData();
  return c;
}

bool IsDefault(const TCurvesData& c) {
  return c.DataType == cdtACV && c.IsNilData() && c.Points.empty() && c.StartPoint.X == 0 &&
         c.StartPoint.Y == 0 && c.EndPoint.X == 255 && c.EndPoint.Y == 255;
}

// ---------------------------------------------------------------------------------------------

TEST(ToneCurve, TheDefaultCurveIsTheIdentity) {
  TCurvesData c;
  EXPECT_TRUE(IsDefault(c));
  EXPECT_EQ(c.SpreadIndex, 0);
  EXPECT_EQ(c.SelectedPoint, -4);
  EXPECT_TRUE(c.Name.empty());
  // Drawn from its two ends alone, the curve is the straight line again.
  c.Data.fill(7);
  c.GetData();
  EXPECT_TRUE(c.IsNilData());
}

TEST(ToneCurve, PassesThroughItsPointsAndSmoothlyBetweenThem) {
  TCurvesData c = Curve({0, 0}, {{64, 100}, {128, 60}, {192, 220}}, {255, 255});
  EXPECT_EQ(c.Data[64], 100);
  EXPECT_EQ(c.Data[128], 60);
  EXPECT_EQ(c.Data[192], 220);
  EXPECT_EQ(c.Data[0], 0);
  EXPECT_EQ(c.Data[255], 255);
  // A cubic: no jumps between neighbours, and it rises and falls as the points do.
  for (int32_t x = 1; x < 256; ++x) EXPECT_LE(std::abs(int32_t(c.Data[x]) - int32_t(c.Data[x - 1])), 6) << x;
  EXPECT_GT(c.Data[96], 60);
  EXPECT_LT(c.Data[160], 220);
  EXPECT_GT(c.Data[160], 60);
}

TEST(ToneCurve, OfPointsSharingOneXOnlyTheFirstCounts) {
  const TCurvesData both = Curve({0, 0}, {{100, 50}, {100, 200}}, {255, 255});
  const TCurvesData first = Curve({0, 0}, {{100, 50}}, {255, 255});
  EXPECT_EQ(both.Data[100], 50);
  EXPECT_EQ(both.Data, first.Data);
  // A point on the start's X is dropped the same way.
  const TCurvesData onStart = Curve({0, 0}, {{0, 200}}, {255, 255});
  EXPECT_TRUE(onStart.IsNilData());
}

TEST(ToneCurve, OutsideItsEndsTheCurveHoldsTheEndValues) {
  const TCurvesData c = Curve({40, 30}, {}, {200, 220});
  for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(c.Data[size_t(x)], 30) << x;
  for (int32_t x = 200; x < 256; ++x) EXPECT_EQ(c.Data[size_t(x)], 220) << x;
  EXPECT_NEAR(c.Data[120], 125, 1);
}

struct TPresetCase {
  int32_t Index;
  const char16_t* Name;
  TPoints Points;  // ends included
};

const std::vector<TPresetCase> kPresets = {
    {0, u"Linear", {{0, 0}, {255, 255}}},
    {1, u"Cone", {{0, 0}, {128, 255}, {255, 0}}},
    {2, u"Cone - Inverted", {{0, 255}, {128, 0}, {255, 255}}},
    {3, u"Cove - Deep", {{1, 63}, {148, 110}, {192, 255}}},
    {4, u"Cove - Shallow", {{0, 127}, {83, 174}, {128, 255}}},
    {5, u"Gaussian", {{0, 0}, {63, 11}, {113, 63}, {146, 194}, {191, 241}, {255, 255}}},
    {6, u"Half Round", {{0, 0}, {27, 84}, {81, 178}, {173, 236}, {255, 255}}},
    {7, u"Ring", {{0, 0}, {86, 255}, {172, 0}, {255, 255}}},
    {8, u"Ring - Double", {{0, 0}, {48, 255}, {105, 0}, {158, 253}, {214, 1}, {255, 255}}},
    {9, u"Tooth", {{0, 0}, {64, 127}, {128, 1}, {193, 127}, {255, 0}}},
};

TEST(SpreadPresets, EachPresetHasItsNameAndPointsAndPassesThroughThem) {
  for (const TPresetCase& p : kPresets) {
    TCurvesData c;
    c.SetSpreadIndex(p.Index);
    EXPECT_EQ(c.SpreadIndex, p.Index);
    EXPECT_EQ(test::Utf8(c.Name), test::Utf8(p.Name));
    EXPECT_EQ(c.DataType, cdtACV);
    ASSERT_EQ(c.Points.size() + 2, p.Points.size()) << p.Index;
    EXPECT_EQ(c.StartPoint.X, p.Points.front().X);
    EXPECT_EQ(c.StartPoint.Y, p.Points.front().Y);
    EXPECT_EQ(c.EndPoint.X, p.Points.back().X);
    EXPECT_EQ(c.EndPoint.Y, p.Points.back().Y);
    for (size_t i = 0; i < c.Points.size(); ++i) {
      EXPECT_EQ(c.Points[i].X, p.Points[i + 1].X);
      EXPECT_EQ(c.Points[i].Y, p.Points[i + 1].Y);
    }
    for (const TPoint& q : p.Points) EXPECT_EQ(c.Data[size_t(q.X)], q.Y) << p.Index << " at " << q.X;
    EXPECT_EQ(c.IsNilData(), p.Index == 0);
  }
}

TEST(SpreadPresets, CoveDeepStartsAtOneAndSaturatesFrom192) {
  TCurvesData c;
  c.SetSpreadIndex(3);
  EXPECT_EQ(c.Data[0], 63);
  EXPECT_EQ(c.Data[1], 63);
  for (int32_t x = 192; x < 256; ++x) EXPECT_EQ(c.Data[size_t(x)], 255) << x;
}

TEST(SpreadPresets, AnIndexOutsideTheTableForgetsThePresetButKeepsTheCurve) {
  for (const int32_t index : {10, -1, -7, 1000}) {
    TCurvesData c;
    c.SetSpreadIndex(7);
    const auto ring = c.Data;
    c.SetSpreadIndex(index);
    EXPECT_EQ(c.SpreadIndex, -1);
    EXPECT_TRUE(c.Name.empty());
    EXPECT_EQ(c.Data, ring);
    EXPECT_EQ(c.Points.size(), 2u);
  }
}

TEST(SpreadPresets, BlobsWithAnOversizedOrMissingNameGiveTheDefaultCurve) {
  const auto cone = qxShadowSpreadsRes::Cone;
  std::vector<uint8_t> huge(cone.begin(), cone.end());
  huge[0] = 0x40, huge[1] = 0x42, huge[2] = 0x0F, huge[3] = 0;  // 1000000
  std::vector<uint8_t> negative(cone.begin(), cone.end());
  negative[3] = 0x80;
  std::vector<uint8_t> longer(cone.begin(), cone.end());
  longer[0] = 200;  // beyond the blob
  const std::vector<uint8_t> shortBlob(cone.begin(), cone.begin() + 3);
  for (const auto& blob : {huge, negative, longer, shortBlob}) {
    TCurvesData c;
    c.SetSpreadIndex(1);
    EXPECT_FALSE(c.LoadPresetData(blob));
    EXPECT_TRUE(IsDefault(c));
    EXPECT_TRUE(c.Name.empty());
  }
  // Just below the bound the length itself is accepted; this blob is then too short for it.
  std::vector<uint8_t> below(cone.begin(), cone.end());
  below[0] = 0x3F, below[1] = 0x42, below[2] = 0x0F;
  TCurvesData c;
  EXPECT_FALSE(c.LoadPresetData(below));
  TCurvesData good;
  EXPECT_TRUE(good.LoadPresetData(cone));
  EXPECT_EQ(test::Utf8(good.Name), "Cone");
}

// ---------------------------------------------------------------------------------------------

TEST(CurvePointForm, IsBigEndianCountStartPointsEndAndRoundTrips) {
  TCurvesData c = Curve({0, 0}, {{128, 255}}, {255, 0});
  TRef<TMemoryStream> m = New<TMemoryStream>();
  EXPECT_TRUE(c.SaveACV(m.Get()));
  EXPECT_EQ(BytesOf(m.Get()), (std::vector<uint8_t>{0, 3, 0, 0, 0, 0, 0, 128, 0, 255, 0, 255, 0, 0}));
  TCurvesData back;
  m->SetPosition(0);
  EXPECT_TRUE(back.LoadACV(m.Get()));
  EXPECT_EQ(back.Data, c.Data);
  ASSERT_EQ(back.Points.size(), 1u);
  EXPECT_EQ(back.Points[0].X, 128);
  EXPECT_EQ(back.EndPoint.Y, 0);
  EXPECT_EQ(back.DataType, cdtACV);
  // A curve read from outside is a curve of its own, not a preset.
  EXPECT_EQ(back.SpreadIndex, -1);
}

TEST(CurvePointForm, BadCountsCoordinatesAndShortReadsGiveTheDefaultCurve) {
  const std::vector<std::vector<uint8_t>> bad = {
      {0, 1, 0, 0, 0, 0},                                    // one point
      {0, 0},                                                // none
      {1, 0},                                                // 256 points
      {0, 2, 0, 0, 1, 0, 0, 255, 0, 255},                    // start Y 256
      {0, 3, 0, 0, 0, 0, 0, 128, 255, 255, 0, 255, 0, 255},  // inner Y 65535
      {0, 3, 0, 0, 0, 0, 0, 128},                            // ends early
      {0},
  };
  for (const auto& bytes : bad) {
    TCurvesData c;
    c.SetSpreadIndex(9);
    TRef<TMemoryStream> m = StreamOf(bytes);
    EXPECT_FALSE(c.LoadACV(m.Get()));
    EXPECT_TRUE(IsDefault(c)) << bytes.size();
  }
}

TEST(CurveTableForm, ReadsAndWritesTheWholeTable) {
  std::vector<uint8_t> table(256);
  for (int32_t i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(255 - i);
  TCurvesData c = Curve({0, 0}, {{100, 30}}, {255, 255});
  TRef<TMemoryStream> m = StreamOf(table);
  EXPECT_TRUE(c.LoadAMP(m.Get()));
  EXPECT_EQ(c.DataType, cdtAMP);
  EXPECT_TRUE(c.Points.empty());
  EXPECT_EQ(c.Data[0], 255);
  EXPECT_EQ(c.Data[255], 0);
  TRef<TMemoryStream> out = New<TMemoryStream>();
  EXPECT_TRUE(c.SaveAMP(out.Get()));
  EXPECT_EQ(BytesOf(out.Get()), table);
}

TEST(CurveTableForm, AShortReadAnswersFalseWithWhatCameInData) {
  TCurvesData c;
  TRef<TMemoryStream> m = StreamOf(std::vector<uint8_t>(100, 9));
  EXPECT_FALSE(c.LoadAMP(m.Get()));
  EXPECT_EQ(c.Data[99], 9);
  EXPECT_EQ(c.Data[100], 100);
  EXPECT_EQ(c.DataType, cdtACV);
}

// ---------------------------------------------------------------------------------------------

struct TFourCurves {
  TCurvesData Master, Red, Green, Blue;
  TCurvesSet Set() { return {&Master, &Red, &Green, &Blue}; }
};

TEST(CurveFiles, APointFileHoldsItsTagAndFourCurves) {
  TFourCurves in;
  in.Master = Curve({0, 10}, {}, {255, 245});
  in.Red = Curve({0, 0}, {{128, 200}}, {255, 255});
  in.Green.SetSpreadIndex(7);
  in.Blue = Curve({20, 0}, {}, {230, 255});
  TRef<TMemoryStream> m = New<TMemoryStream>();
  EXPECT_TRUE(SaveCurvesACV(m.Get(), in.Set()));
  const std::vector<uint8_t> bytes = BytesOf(m.Get());
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0, 4, 0, 5}));
  TFourCurves out;
  m->SetPosition(0);
  EXPECT_TRUE(LoadCurvesACV(m.Get(), out.Set()));
  EXPECT_EQ(out.Master.Data, in.Master.Data);
  EXPECT_EQ(out.Red.Data, in.Red.Data);
  EXPECT_EQ(out.Green.Data, in.Green.Data);
  EXPECT_EQ(out.Blue.Data, in.Blue.Data);

  // Another tag reads nothing; a broken second curve stops the reading there.
  std::vector<uint8_t> wrongTag = bytes;
  wrongTag[3] = 4;
  TFourCurves none;
  none.Red.SetSpreadIndex(1);
  TRef<TMemoryStream> w = StreamOf(wrongTag);
  EXPECT_FALSE(LoadCurvesACV(w.Get(), none.Set()));
  EXPECT_EQ(none.Red.SpreadIndex, 1);
  std::vector<uint8_t> brokenRed(bytes.begin(), bytes.begin() + 4 + 10);  // tag, master
  brokenRed.insert(brokenRed.end(), {0, 1});                              // a red curve of one point
  TFourCurves partial;
  partial.Green.SetSpreadIndex(1);
  TRef<TMemoryStream> p = StreamOf(brokenRed);
  EXPECT_FALSE(LoadCurvesACV(p.Get(), partial.Set()));
  EXPECT_EQ(partial.Master.Data, in.Master.Data);
  EXPECT_TRUE(IsDefault(partial.Red));
  EXPECT_EQ(partial.Green.SpreadIndex, 1);
}

std::vector<uint8_t> Table(uint8_t shift) {
  std::vector<uint8_t> t(256);
  for (int32_t i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(i + shift);
  return t;
}

TEST(CurveFiles, A768ByteTableFileHoldsRedGreenAndBlueOnly) {
  std::vector<uint8_t> bytes;
  for (const uint8_t s : {1, 2, 3}) {
    const auto t = Table(s);
    bytes.insert(bytes.end(), t.begin(), t.end());
  }
  TFourCurves c;
  c.Master.SetSpreadIndex(1);
  const auto master = c.Master.Data;
  TRef<TMemoryStream> m = StreamOf(bytes);
  EXPECT_TRUE(LoadCurvesAMP(m.Get(), c.Set()));
  EXPECT_EQ(c.Master.Data, master);
  EXPECT_EQ(c.Red.Data[0], 1);
  EXPECT_EQ(c.Green.Data[0], 2);
  EXPECT_EQ(c.Blue.Data[0], 3);

  // Any other length puts the master first; a file that ends early answers false.
  bytes.insert(bytes.begin(), 256, 9);
  TRef<TMemoryStream> four = StreamOf(bytes);
  EXPECT_TRUE(LoadCurvesAMP(four.Get(), c.Set()));
  EXPECT_EQ(c.Master.Data[0], 9);
  EXPECT_EQ(c.Blue.Data[0], 3);
  bytes.resize(900);
  TRef<TMemoryStream> cut = StreamOf(bytes);
  EXPECT_FALSE(LoadCurvesAMP(cut.Get(), c.Set()));
}

TEST(CurveFiles, ATableFileWritesTheMasterOnlyWhenItIsNotTheIdentity) {
  TFourCurves c;
  TRef<TMemoryStream> m = StreamOf(Table(5));
  c.Red.LoadAMP(m.Get());
  TRef<TMemoryStream> plain = New<TMemoryStream>();
  EXPECT_TRUE(SaveCurvesAMP(plain.Get(), c.Set()));
  std::vector<uint8_t> expected = Table(5);
  for (int32_t i = 0; i < 3; ++i) {
    const auto t = Table(0);
    expected.insert(expected.end(), t.begin(), t.end());
  }
  EXPECT_EQ(BytesOf(plain.Get()), expected);

  c.Master.SetSpreadIndex(2);
  TRef<TMemoryStream> full = New<TMemoryStream>();
  EXPECT_TRUE(SaveCurvesAMP(full.Get(), c.Set()));
  const std::vector<uint8_t> bytes = BytesOf(full.Get());
  ASSERT_EQ(bytes.size(), 5u * 256);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 256),
            std::vector<uint8_t>(c.Master.Data.begin(), c.Master.Data.end()));
  EXPECT_EQ(bytes[256], 5);
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 256, bytes.end()), Table(0));
}

// ---------------------------------------------------------------------------------------------

TEST(CurveIni, APresetIsWrittenAsItsIndexAndReadThroughIt) {
  TRef<TIniFile> ini = New<TIniFile>();
  TCurvesData c;
  c.SetSpreadIndex(8);
  c.SaveIni(ini.Get(), u"Spread");
  EXPECT_EQ(ini->ReadInteger(u"Spread", u"cdCount", 0), -1);
  EXPECT_EQ(ini->ReadInteger(u"Spread", u"cdIndex", 0), 8);
  TCurvesData back;
  EXPECT_TRUE(back.LoadIni(ini.Get(), u"Spread"));
  EXPECT_EQ(back.SpreadIndex, 8);
  EXPECT_EQ(test::Utf8(back.Name), "Ring - Double");
  EXPECT_EQ(back.Data, c.Data);
}

TEST(CurveIni, OwnPointsAreWrittenAsKeysAndReadUpToTheFirstBadPoint) {
  TRef<TIniFile> ini = New<TIniFile>();
  TCurvesData c = Curve({0, 20}, {{60, 90}, {120, 80}, {200, 240}}, {255, 250});
  c.SpreadIndex = -1;
  c.SaveIni(ini.Get(), u"S");
  EXPECT_EQ(ini->ReadInteger(u"S", u"cdCount", 0), 5);
  EXPECT_EQ(ini->ReadInteger(u"S", u"cd0Y", 0), 20);
  EXPECT_EQ(ini->ReadInteger(u"S", u"cd2X", 0), 120);
  EXPECT_EQ(ini->ReadInteger(u"S", u"cd4X", 0), 255);
  TCurvesData back;
  EXPECT_TRUE(back.LoadIni(ini.Get(), u"S"));
  EXPECT_EQ(back.Data, c.Data);
  EXPECT_EQ(back.SpreadIndex, -1);

  ini->WriteInteger(u"S", u"cd2Y", 300);
  TCurvesData cut;
  EXPECT_TRUE(cut.LoadIni(ini.Get(), u"S"));
  ASSERT_EQ(cut.Points.size(), 1u);
  EXPECT_EQ(cut.Points[0].X, 60);
  EXPECT_EQ(cut.EndPoint.X, 255);
  EXPECT_EQ(cut.EndPoint.Y, 250);
}

TEST(CurveIni, AnythingElseResetsTheCurveAndAnswersFalse) {
  const std::vector<std::vector<std::pair<std::u16string, int32_t>>> sections = {
      {},
      {{u"cdCount", 1}},
      {{u"cdCount", 256}},
      {{u"cdCount", -2}},
      {{u"cdCount", 2}, {u"cd1X", 256}, {u"cd1Y", 0}},
      {{u"cdCount", 3}, {u"cd0X", -1}},
  };
  for (const auto& keys : sections) {
    TRef<TIniFile> ini = New<TIniFile>();
    for (const auto& [key, value] : keys) ini->WriteInteger(u"S", key, value);
    TCurvesData c;
    c.SetSpreadIndex(4);
    EXPECT_FALSE(c.LoadIni(ini.Get(), u"S")) << keys.size();
    EXPECT_TRUE(IsDefault(c));
  }
}

// ---------------------------------------------------------------------------------------------

TEST(CurveEditing, LinesPointsAndCopies) {
  TCurvesData c;
  c.GetLine(10, 0, 20, 100);
  EXPECT_EQ(c.Data[10], 0);
  EXPECT_EQ(c.Data[15], 50);
  EXPECT_EQ(c.Data[20], 100);
  // Drawn right to left, each end keeps its own value.
  c.GetLine(100, 200, 50, 0);
  EXPECT_EQ(c.Data[100], 200);
  EXPECT_EQ(c.Data[50], 0);
  EXPECT_EQ(c.Data[75], 100);
  c.GetLine(30, 400, 30, 0);
  EXPECT_EQ(c.Data[30], 255);

  TCurvesData p = Curve({0, 0}, {{0, 0}, {50, 60}, {50, 60}, {90, 90}, {255, 255}}, {255, 255});
  p.SelectedPoint = 1;
  p.RemoveOddPoints();
  ASSERT_EQ(p.Points.size(), 2u);
  EXPECT_EQ(p.Points[0].X, 50);
  EXPECT_EQ(p.Points[1].X, 90);
  EXPECT_EQ(p.SelectedPoint, -4);

  p.SelectedPoint = 0;
  p.DeletePoint();
  ASSERT_EQ(p.Points.size(), 1u);
  EXPECT_EQ(p.Points[0].X, 90);
  EXPECT_EQ(p.SelectedPoint, -4);
  EXPECT_EQ(p.Data[90], 90);
  p.DeletePoint();  // nothing selected
  EXPECT_EQ(p.Points.size(), 1u);

  TCurvesData copy;
  copy.Assign(p);
  EXPECT_EQ(copy.Data, p.Data);
  EXPECT_EQ(copy.Points.size(), 1u);
  TCurvesData table;
  TRef<TMemoryStream> m = StreamOf(Table(3));
  table.LoadAMP(m.Get());
  copy.Assign(table);
  EXPECT_EQ(copy.DataType, cdtAMP);
  EXPECT_EQ(copy.Data, table.Data);
  EXPECT_EQ(copy.Points.size(), 1u);  // a table brings no points

  // Back to the points: the table is drawn from them again.
  copy.SetDataType(cdtACV);
  EXPECT_EQ(copy.Data, p.Data);
  copy.SetPoint();
  EXPECT_TRUE(copy.Points.empty());
  EXPECT_EQ(copy.GetDataItem(300), 0);
  copy.SetDataItem(3, 77);
  EXPECT_EQ(copy.GetDataItem(3), 77);
}

}  // namespace
}  // namespace orv
