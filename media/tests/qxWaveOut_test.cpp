#include "media/qxWaveOut.h"

#include <gtest/gtest.h>

#include "foundation/qxStringUtils.h"
#include "media/qxMusic.h"
#include "media/tests/AudioTestSupport.h"

namespace orv {
namespace {

using namespace orv::test;

// The feeder thread has ended (bounded: the test fails instead of hanging).
bool Ended(TWaveOutChannel* channel) {
  return WaitUntil([&] { return channel->GetState() != as_Working; });
}

class FeederChannel : public testing::Test {
 protected:
  void SetUp() override {
    Device = New<TTestWaveOut>();
    Device->PullBudget = 1 << 30;
  }
  // Every channel ends with the test, whatever happened in it, so no feeder outlives it.
  void TearDown() override {
    Device->Release();
    for (const TRef<TWaveOutChannel>& channel : Channels) {
      channel->Stop(0);
      EXPECT_TRUE(Ended(channel.Get()));
    }
  }

  TRef<TWaveOutChannel> Channel(TRef<TAudioSource> source = nullptr) {
    if (!source) source = New<TSamplesSource>(Counting(44100), 44100, 2);
    Channels.push_back(New<TWaveOutChannel>(Device.Get(), DEFAUDIOFORMAT, std::move(source)));
    return Channels.back();
  }
  int32_t Count(int32_t TTestDeviceLog::*field) {
    return Device->Log.With([&] { return Device->Log.*field; });
  }
  std::vector<float> Volumes() {
    return Device->Log.With([&] { return Device->Log.Volumes; });
  }

  TTestClock FClock;
  TRef<TTestWaveOut> Device;
  std::vector<TRef<TWaveOutChannel>> Channels;
};

TEST_F(FeederChannel, PositionFollowsTheDeviceAndTheTick) {
  // The feeder reports once while playing, then stands still in its next update.
  Device->HoldAtUpdate = 3;
  Device->PlayPos = 176400;
  TRef<TWaveOutChannel> channel = Channel();
  channel->WaitReady();
  EXPECT_EQ(channel->GetPosition(), 0);
  channel->SetPlay(true);
  ASSERT_TRUE(WaitUntil([&] { return Count(&TTestDeviceLog::Updates) >= 3; }));
  EXPECT_EQ(channel->GetPosition(), 1000);
  FClock.Advance(30);
  EXPECT_EQ(channel->GetPosition(), 1030);  // reported 30 ms ago while running
  channel->SetPlay(false);
  Device->Release();
  ASSERT_TRUE(WaitUntil([&] { return Count(&TTestDeviceLog::Stops) == 1; }));
  EXPECT_EQ(channel->GetPosition(), 1000);  // paused: the device's position alone
  FClock.Advance(500);
  EXPECT_EQ(channel->GetPosition(), 1000);
  channel->Stop(0);
}

// The tick since the feeder's last report counts only while that report is news of a stream that
// plays: not past twice the feeder's period (the process or the feeder stood meanwhile, and the device
// with them), and not when the report found the device where the one before it had.
TEST_F(FeederChannel, PositionRunsOnWithTheTickOnlyFromAFreshReportOfAPlayingStream) {
  // A report while playing, the device then a second further and a second report, then the feeder
  // stands still in its next update.
  Device->HoldAtUpdate = 3;
  Device->PlayPos = 88200;
  TRef<TWaveOutChannel> channel = Channel();
  channel->WaitReady();
  channel->SetPlay(true);
  ASSERT_TRUE(WaitUntil([&] { return Device->Blocked.load() > 0; }));
  Device->PlayPos = 176400;
  Device->Arm(4);
  ASSERT_TRUE(
      WaitUntil([&] { return Count(&TTestDeviceLog::PlayPosReads) >= 2 && Device->Blocked.load() > 0; }));
  EXPECT_EQ(channel->GetPosition(), 1000);
  FClock.Advance(30);
  EXPECT_EQ(channel->GetPosition(), 1030);  // the device moved between the two reports
  FClock.Advance(10000);
  EXPECT_EQ(channel->GetPosition(), 1000);  // ten seconds without a report: nothing more is known

  // A report that finds the device where the previous one did: the stream stands, whatever the tick.
  Device->Arm(5);
  ASSERT_TRUE(
      WaitUntil([&] { return Count(&TTestDeviceLog::PlayPosReads) >= 3 && Device->Blocked.load() > 0; }));
  FClock.Advance(30);
  EXPECT_EQ(channel->GetPosition(), 1000);
  Device->Release();
  channel->Stop(0);
}

TEST_F(FeederChannel, VolumeReachesTheStream) {
  TRef<TWaveOutChannel> channel = Channel();
  channel->WaitReady();
  channel->SetPlay(true);
  channel->SetVolume(0);
  ASSERT_TRUE(WaitUntil([&] { return Volumes().size() == 1; }));
  EXPECT_EQ(Volumes()[0], 0.00001f);  // never quite silent
  channel->SetVolume(0.5f);
  channel->SetVolume(0.5f);
  ASSERT_TRUE(WaitUntil([&] { return Volumes().size() == 2; }));
  channel->SetVolume(0.25f);
  ASSERT_TRUE(WaitUntil([&] { return Volumes().size() == 3; }));
  EXPECT_EQ(Volumes(), (std::vector<float>{0.00001f, 0.5f, 0.25f}));  // 0.5 was set once
  EXPECT_EQ(channel->GetVolume(), 0.25f);
  channel->Stop(0);
}

TEST_F(FeederChannel, VolumeSetBeforePlayingIsInPlaceAtTheStart) {
  Device->HoldAtUpdate = 2;  // the first update while playing stands still
  TRef<TWaveOutChannel> channel = Channel();
  channel->WaitReady();
  channel->SetVolume(0.3f);
  channel->SetPlay(true);
  ASSERT_TRUE(WaitUntil([&] { return Count(&TTestDeviceLog::Updates) >= 2; }));
  EXPECT_EQ(Count(&TTestDeviceLog::Starts), 1);
  EXPECT_EQ(Volumes(), (std::vector<float>{0.3f}));
  Device->Release();
  channel->Stop(0);
}

TEST_F(FeederChannel, PlayTwiceStartsOnceAndPauseResumes) {
  TRef<TWaveOutChannel> channel = Channel();
  channel->WaitReady();
  channel->SetPlay(true);
  channel->SetPlay(true);
  EXPECT_TRUE(channel->GetPlaying());
  ASSERT_TRUE(WaitUntil([&] { return Count(&TTestDeviceLog::PlayPosReads) >= 1; }));
  channel->SetPlay(false);
  ASSERT_TRUE(WaitUntil([&] { return Count(&TTestDeviceLog::Stops) == 1; }));
  EXPECT_EQ(Count(&TTestDeviceLog::Starts), 1);
  channel->SetPlay(true);
  ASSERT_TRUE(WaitUntil([&] { return Count(&TTestDeviceLog::Starts) == 2; }));
  channel->Stop(10);
  ASSERT_TRUE(Ended(channel.Get()));
  EXPECT_EQ(Count(&TTestDeviceLog::Stops), 2);
  EXPECT_EQ(Count(&TTestDeviceLog::Disposed), 1);
}

TEST_F(FeederChannel, StopBeforePlayingNeverStarts) {
  TRef<TWaveOutChannel> channel = Channel();
  channel->WaitReady();
  channel->Stop(0);
  ASSERT_TRUE(Ended(channel.Get()));
  EXPECT_EQ(Count(&TTestDeviceLog::Starts), 0);
  EXPECT_EQ(Count(&TTestDeviceLog::Disposed), 1);  // the thread released the stream
  EXPECT_FALSE(channel->GetPlaying());
  channel->WaitReady();  // an ended channel does not hold anybody up
  Stop(nullptr, 10);     // nothing on nil
}

TEST_F(FeederChannel, SilenceAfterTheSourceEnds) {
  Device->PullBudget = 3 * 176400;
  Device->PullPiece = 176400;
  TRef<TWaveOutChannel> channel = Channel();  // one second of counting frames
  channel->WaitReady();
  channel->SetPlay(true);
  ASSERT_TRUE(
      WaitUntil([&] { return Device->Log.With([&] { return Device->Log.Pulled.size(); }) == 3 * 176400u; }));
  const std::vector<int16_t> pulled = Samples(Device->Log.With([&] { return Device->Log.Pulled; }));
  for (int32_t i = 0; i < 44100; ++i) ASSERT_EQ(pulled[2 * size_t(i)], CountValue(i)) << i;
  EXPECT_EQ(std::count(pulled.begin() + 88200, pulled.end(), 0), 2 * 88200);
  channel->Stop(0);
}

TEST_F(FeederChannel, WithoutAStream) {
  Device->NoStreams = true;
  TRef<TAudioSource> source = New<TSamplesSource>(Counting(100), 44100, 2);
  TRef<TWaveOutChannel> channel = Channel(source);
  EXPECT_FALSE(channel->GetActive());
  channel->WaitReady();  // returns at once
  channel->SetPlay(true);
  FClock.Advance(1000);
  EXPECT_EQ(channel->GetPosition(), 0);
  EXPECT_EQ(source->RefCount(), 1);  // the channel gave its source up at once
  channel->Stop(0);

  TRef<TWaveOutChannel> deviceless = New<TWaveOutChannel>(nullptr, DEFAUDIOFORMAT, source);
  EXPECT_FALSE(deviceless->GetActive());
  deviceless->WaitReady();
  EXPECT_EQ(deviceless->GetPosition(), 0);
}

// A source whose third block fails.
class TBreakingSource : public TBlockAudioSource {
 public:
  TBreakingSource() : TBlockAudioSource(DEFAUDIOFORMAT, 10000, 0), FBlock(4000, 0x22) {}
  int32_t NextBlock(uint8_t*& block) override {
    if (++FCalls == 3) throw EStreamReadError();
    block = FBlock.data();
    return int32_t(FBlock.size());
  }

 private:
  int32_t FCalls = 0;
  TBytes FBlock;
};

TEST_F(FeederChannel, PullCallbackFillsWithZeros) {
  TRef<TWaveOutChannel> channel = New<TWaveOutChannel>(nullptr, DEFAUDIOFORMAT, nullptr);
  TBytes data(100, 0xAA);
  EXPECT_EQ(channel->GetData(data.data(), 100), 100);
  EXPECT_EQ(std::count(data.begin(), data.end(), 0), 100);

  // A source that fails part way goes quiet; the stream plays on.
  Device->PullBudget = 20000;
  Device->PullPiece = 5000;
  TRef<TWaveOutChannel> breaking = Channel(New<TBreakingSource>());
  breaking->WaitReady();
  breaking->SetPlay(true);
  ASSERT_TRUE(
      WaitUntil([&] { return Device->Log.With([&] { return Device->Log.Pulled.size(); }) == 20000u; }));
  const TBytes pulled = Device->Log.With([&] { return Device->Log.Pulled; });
  EXPECT_EQ(std::count(pulled.begin(), pulled.begin() + 5000, 0x22), 5000);
  EXPECT_EQ(std::count(pulled.begin() + 10000, pulled.end(), 0), 10000);
  breaking->Stop(0);
}

TEST_F(FeederChannel, NamesAndTheDeviceFactory) {
  TRef<TWaveOutChannel> a = New<TWaveOutChannel>(nullptr, DEFAUDIOFORMAT, nullptr);
  TRef<TWaveOutChannel> b = New<TWaveOutChannel>(nullptr, DEFAUDIOFORMAT, nullptr);
  EXPECT_EQ(StrToInt(b->GetName()), StrToInt(a->GetName()) + 1);
  TRef<TWaveOutChannel> c = Device->AllocChannel(New<TSamplesSource>(Counting(10), 44100, 2));
  Channels.push_back(c);
  EXPECT_TRUE(c->GetActive());
  EXPECT_EQ(c->GetFormat().SampleRate, DEFAUDIOFORMAT.SampleRate);
}

TEST_F(FeederChannel, MonoSourcesAreConverted) {
  // A mono source is converted to the channel's format before it reaches the stream.
  Device->PullBudget = 4 * 100;
  Device->PullPiece = 400;
  TRef<TWaveOutChannel> mono = Channel(New<TSamplesSource>(std::vector<int16_t>{7, 8, 9}, 44100, 1));
  mono->WaitReady();
  const std::vector<int16_t> pulled = Samples(Device->Log.With([&] { return Device->Log.Pulled; }));
  EXPECT_EQ(std::vector<int16_t>(pulled.begin(), pulled.begin() + 6),
            (std::vector<int16_t>{7, 7, 8, 8, 9, 9}));
  mono->Stop(0);
}

}  // namespace
}  // namespace orv
