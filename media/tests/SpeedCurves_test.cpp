// Speed curves: parsing, integration, the two time conversions and the speed-wrapped frame source.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "foundation/qxUTF8.h"
#include "media/SpeedVideoSource.h"
#include "media/VideoSpeedHelper.h"
#include "media/tests/MediaTestSupport.h"
#include "storage/qxIni.h"

namespace orv {
namespace {

TRef<TIniList> Clip(const std::u16string& speeds) {
  TRef<TIniList> ini = New<TIniList>();
  if (!speeds.empty()) ini->SetString(u"Speeds", speeds);
  return ini;
}

TEST(SpeedCurve, ConversionsOfTexts) {
  struct TCase {
    const char16_t* Text;
    double Play, Source;  // play time and the source time it reaches
  };
  const TCase cases[] = {
      {u"0,2", 0, 0},
      {u"0,2", 500, 1000},
      {u"0,2", 1234, 2468},
      {u"0,1,1000,1,1000,2", 500, 500},
      {u"0,1,1000,1,1000,2", 1000, 1000},
      {u"0,1,1000,1,1000,2", 1500, 2000},
      {u"0,1,2000,0", 2000, 1000},
      {u"0,1,2000,0", 1000, 750},  // speed 0.5 there: 1000 x (1 + 0.5) / 2
      {u"0,1,2000,0.5", 2000, 1500},
      {u"0,1,1000", 700, 700},  // three items: the identity
      {u"", 700, 700},
      {u"500,1,1500,3", 1000, 1250},  // before the first point at its speed, then rising to 2 at 1000
  };
  for (const TCase& c : cases) {
    TRef<TIniList> ini = Clip(c.Text);
    TRef<TSpeedHelper> h = New<TSpeedHelper>(ini.Get());
    SCOPED_TRACE(WideStringToUTF8(c.Text) + " at " + std::to_string(c.Play));
    EXPECT_NEAR(h->Time2ModTime(c.Play), c.Source, 1e-9);
    EXPECT_NEAR(h->ModTime2Time(c.Source), c.Play, 1e-6);
  }
}

TEST(SpeedCurve, AStopHoldsTheSourceTime) {
  TRef<TIniList> ini = Clip(u"0,1,2000,0");
  TRef<TSpeedHelper> h = New<TSpeedHelper>(ini.Get());
  EXPECT_DOUBLE_EQ(h->ModTime2Time(1000), 2000);
  // Every source time from the stop on maps to the stop, and play time after it stays there.
  for (double m : {1000.5, 1200.0, 5000.0}) EXPECT_DOUBLE_EQ(h->ModTime2Time(m), 2000) << m;
  EXPECT_DOUBLE_EQ(h->Time2ModTime(3000), 1000);
  EXPECT_TRUE(IsZeroSpeed(2500, h->Speeds.Items.data(), 2) == false);  // after the last point
  EXPECT_DOUBLE_EQ(GetSpeedAtTime(1000, h->Speeds.Items.data(), 2), 0.5);
  EXPECT_DOUBLE_EQ(GetSpeedAtTime(-5, h->Speeds.Items.data(), 2), 1);
  EXPECT_DOUBLE_EQ(GetSpeedAtTime(9000, h->Speeds.Items.data(), 2), 0);
}

TEST(SpeedCurve, BadCurvesGiveFiniteTimes) {
  for (const char16_t* text : {u"0,1,1000,-3", u"0,-1,1000,-1", u"2000,1,0,2,1000,1", u"0,0,1000,0",
                               u"0,1,0,1,0,5", u"0,1e308,10,-1e308"}) {
    TRef<TIniList> ini = Clip(text);
    TRef<TSpeedHelper> h = New<TSpeedHelper>(ini.Get());
    for (double t : {-100.0, 0.0, 1.0, 500.0, 999.0, 1500.0, 1e6}) {
      EXPECT_TRUE(std::isfinite(h->Time2ModTime(t))) << WideStringToUTF8(text) << " " << t;
      EXPECT_TRUE(std::isfinite(h->ModTime2Time(t))) << WideStringToUTF8(text) << " " << t;
    }
  }
}

TEST(SpeedCurve, TextFormRoundTrips) {
  TSpeeds s;
  s.Items[size_t(s.AllocItem())] = {0, 0, 1};
  s.Items[size_t(s.AllocItem())] = {2000, 0, 0.5};
  EXPECT_EQ(s.Items.size(), 8u);
  EXPECT_EQ(s.ToString(u','), u"0,1,2000,0.5");
  TSpeeds back;
  ASSERT_TRUE(back.ParseStr(s.ToString(u','), u','));
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.Items[1].Time, 2000);
  EXPECT_EQ(back.Items[1].Speed, 0.5);
  EXPECT_FALSE(back.ParseStr(u"1,2,3", u','));
  EXPECT_EQ(back.GetCount(), 0);
  // The array doubles when full.
  for (int32_t i = 0; i < 9; ++i) back.AllocItem();
  EXPECT_EQ(back.Items.size(), 16u);
  EXPECT_EQ(back.GetCount(), 9);
}

TEST(SpeedCurve, HelperWritesItsClip) {
  TRef<TIniList> ini = Clip(u"");
  TRef<TSpeedHelper> h = New<TSpeedHelper>(ini.Get());
  h->SetSpeedStr(u"0,2");
  EXPECT_EQ(ini->GetString(u"Speeds", u""), u"0,2");
  EXPECT_EQ(h->GetSpeedStr(), u"0,2");
  EXPECT_DOUBLE_EQ(h->Time2ModTime(100), 200);
  h->SetDur(3000);  // play time 3000 is source time 6000
  EXPECT_EQ(ini->GetString(u"Duration", u""), u"6000");
  EXPECT_DOUBLE_EQ(h->GetDur(), 3000);
}

TEST(SpeedSource, FrameTimesInPlayTimeAndBlendingInSourceTime) {
  TRef<test::TTestFrameSource> inner = New<test::TTestFrameSource>(100);
  TRef<TSpeedVideoSource> s = New<TSpeedVideoSource>(inner);
  EXPECT_EQ(s->Params.FrameRate, 25);
  EXPECT_EQ(s->Params.FrameCount, 100);  // not scaled for speed
  TFrameInfo info;
  EXPECT_FALSE(s->Seek(0, info));  // no curve yet
  TRef<TIniList> ini = Clip(u"0,2");
  s->SetIni(ini.Get());
  // Play time 20 is source time 40: frame 1, which spans 40..80 ms of source.
  ASSERT_TRUE(s->Seek(20, info));
  EXPECT_EQ(inner->Current, 1);
  EXPECT_DOUBLE_EQ(info.StartTime, 20);
  EXPECT_DOUBLE_EQ(info.EndTime, 40);
  ASSERT_TRUE(s->Decode(info));
  EXPECT_EQ(inner->Current, 2);
  EXPECT_DOUBLE_EQ(info.StartTime, 40);
  EXPECT_DOUBLE_EQ(info.EndTime, 60);
  EXPECT_DOUBLE_EQ(s->GetFrameTimeLerp(20, 40, 25), 0.25);
  EXPECT_DOUBLE_EQ(s->GetFrameTimeLerp(20, 40, 20), 0);
  EXPECT_DOUBLE_EQ(s->GetFrameTimeLerp(20, 40, 41), 0);
  EXPECT_DOUBLE_EQ(s->GetFrameTimeLerp(40, 20, 30), 0);
  // Frames by index and pictures go to the inner source.
  ASSERT_TRUE(s->DecodeFrame(7));
  EXPECT_EQ(inner->Current, 7);
  TRef<TSysBitmap> b = AllocSysBitmap(4, 4, PF_BGR8);
  ASSERT_TRUE(s->GetFrameRGB(b.Get()));
  const TFColor c = b->Pixels24[1][1];
  EXPECT_EQ(test::TTestFrameSource::NumberOf(TFColorA{c.B, c.G, c.R, 255}), 7);
}

}  // namespace
}  // namespace orv
