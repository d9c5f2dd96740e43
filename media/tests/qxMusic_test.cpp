#include "media/qxMusic.h"

#include <atomic>
#include <map>

#include <gtest/gtest.h>

#include "media/daZeded3.h"
#include "media/qxCompositeClasses.h"
#include "media/tests/AudioTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using namespace orv::test;
using qxMusic::TAudioChannel;

// Sounds the player opens by name through its stream opener.
class TStreams {
 public:
  TRef<TStream> Open(TRefObject*, const std::u16string& name) {
    ++Opens;
    const auto it = Files.find(name);
    if (it == Files.end()) return nullptr;
    return MemoryStream(it->second);
  }
  std::map<std::u16string, TBytes> Files;
  std::atomic<int32_t> Opens{0};
};

const TBytes& MinuteWav() {
  static const TBytes wav = MakeWav(Counting(60 * 44100));
  return wav;
}

class AudioPlayer : public testing::Test {
 protected:
  void SetUp() override {
    Device = New<TTestWaveOut>();
    Device->PullBudget = int64_t(1) << 40;
    FScope.emplace(Device.Get());
    FStreams.Files[u"minute.wav"] = MinuteWav();
    FStreams.Files[u"short.wav"] = MakeWav(Counting(66150));
  }
  void TearDown() override {
    Device->Release();
    FPlayers.clear();
    FScope.reset();
  }

  TAudioPlayer* Player() {
    TRef<TMusicPlayer> player = MUSICALLOC();
    player->OnGetStream = TOnGetStreamEvent::Of<&TStreams::Open>(&FStreams);
    FPlayers.push_back(player);
    return static_cast<TAudioPlayer*>(player.Get());
  }
  int32_t Count(int32_t TTestDeviceLog::*field) {
    return Device->Log.With([&] { return Device->Log.*field; });
  }
  std::vector<int16_t> PulledBy(int32_t stream) {
    return Samples(Device->Log.With([&] { return Device->Log.PulledBy[size_t(stream)]; }));
  }
  // The clock channel's feeder has reported the device's position as it is now and then stands still
  // (so that the test's clock never moves under one of its reports).
  void Settle() {
    Device->Release();
    const int32_t at = Count(&TTestDeviceLog::Updates) + 2;
    Device->Arm(at);
    ASSERT_TRUE(WaitUntil([&] {
      return Count(&TTestDeviceLog::Updates) >= at && Device->Blocked.load() > 0;
    })) << Count(&TTestDeviceLog::Updates)
        << " " << at << " " << Device->Blocked.load();
  }
  // The next feeder updates have happened (each reads the play position once).
  void WaitForUpdates(int32_t count = 2) {
    const int32_t reads = Count(&TTestDeviceLog::PlayPosReads);
    ASSERT_TRUE(WaitUntil([&] { return Count(&TTestDeviceLog::PlayPosReads) >= reads + count; }));
  }

  TTestClock FClock;
  TRef<TTestWaveOut> Device;
  std::optional<TDeviceScope> FScope;
  TStreams FStreams;
  std::vector<TRef<TMusicPlayer>> FPlayers;
};

TEST_F(AudioPlayer, MadeThroughMUSICALLOC) {
  TAudioPlayer* player = Player();
  ASSERT_NE(dynamic_cast<TAudioPlayer*>(player), nullptr);
  EXPECT_TRUE(player->GetIsOpen());
  EXPECT_EQ(player->GetVolume(), 1.0f);
  EXPECT_TRUE(IsEqualAudioFormats(player->GetFormat(), DEFAUDIOFORMAT));
  EXPECT_EQ(player->GetDevice(), Device.Get());
  TRef<TAudioPlayer> own = New<TAudioPlayer>(22050);
  EXPECT_EQ(own->GetFormat().SampleRate, 22050);
}

TEST_F(AudioPlayer, ClockFollowsTheTickThenLocks) {
  Device->Clocked = true;
  Device->Rate = 48000;
  Device->ClockStart = TTestClock::Now.load();
  TAudioPlayer* player = Player();
  EXPECT_EQ(player->GetTime(), 0);
  EXPECT_EQ(player->GetClockState(), 1);
  Settle();
  Device->Lag = 300;  // the audio is far behind, and the clock ignores it while it warms up
  Settle();
  FClock.Advance(1234);
  Settle();
  EXPECT_EQ(player->GetTime(), 1234);
  FClock.Advance(766);
  EXPECT_EQ(player->GetTime(), 2000);
  EXPECT_EQ(player->GetClockState(), 1);
  FClock.Advance(1);
  EXPECT_EQ(player->GetTime(), 2001);  // locks here: the difference as it is now is the reference
  EXPECT_EQ(player->GetClockState(), 2);
  FClock.Advance(5);
  EXPECT_EQ(player->GetTime(), 2006);
}

TEST_F(AudioPlayer, ClockSlewsTowardTheAudio) {
  Device->Clocked = true;
  Device->Rate = 48000;
  Device->ClockStart = TTestClock::Now.load();
  TAudioPlayer* player = Player();
  player->GetTime();
  Settle();
  FClock.Advance(2001);
  Settle();
  double last = player->GetTime();
  auto gains = [&](int count) {
    std::vector<double> result;
    for (int i = 0; i < count; ++i) {
      FClock.Advance(5);
      const double t = player->GetTime();
      result.push_back(t - last);
      last = t;
    }
    return result;
  };
  // 9 ms behind: left alone.
  Device->Lag = 9;
  Settle();
  EXPECT_EQ(gains(5), (std::vector<double>(5, 5)));
  // 15 ms behind: every reading gains 1 ms less than the tick until it is less than 10 ms behind.
  Device->Lag = 15;
  Settle();
  EXPECT_EQ(gains(10), (std::vector<double>{5, 4, 4, 4, 4, 4, 4, 5, 5, 5}));
}

TEST_F(AudioPlayer, ClockRemeasuresAfterAPauseAndNeverGoesBack) {
  Device->Clocked = true;
  Device->Rate = 48000;
  Device->ClockStart = TTestClock::Now.load();
  TAudioPlayer* player = Player();
  player->GetTime();
  Settle();
  FClock.Advance(2001);
  Settle();
  double last = player->GetTime();
  Device->Lag = 15;
  Settle();
  // 1500 ms later, the output still 15 ms behind: measured afresh, no correction then or after.
  FClock.Advance(1500);
  Settle();
  EXPECT_EQ(player->GetTime(), last + 1500);
  last += 1500;
  for (int i = 0; i < 3; ++i) {
    FClock.Advance(5);
    EXPECT_EQ(player->GetTime(), last + 5);
    last += 5;
  }
  // The audio falls behind while the tick stands: the corrections would go back, the readings hold.
  Device->Lag = 55;
  Settle();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(player->GetTime(), last);
  Device->Lag = -40;
  Settle();
  for (int i = 0; i < 20; ++i) {
    const double t = player->GetTime();
    EXPECT_GE(t, last);
    last = t;
  }
}

TEST_F(AudioPlayer, ClockRunsOnPastTheRebaseAndTheTickWrap) {
  Device->Clocked = true;
  Device->Rate = 48000;
  TTestClock::Now = 0xFFFFF000u;  // the 32-bit tick wraps four seconds from now
  Device->ClockStart = TTestClock::Now.load();
  TAudioPlayer* player = Player();
  EXPECT_EQ(player->GetTime(), 0);
  Settle();
  FClock.Advance(3000);
  Settle();
  EXPECT_EQ(player->GetTime(), 3000);
  FClock.Advance(3000);  // across the wrap
  Settle();
  EXPECT_EQ(player->GetTime(), 6000);
  Settle();
  FClock.Advance(1000000000);
  Settle();
  EXPECT_EQ(player->GetTime(), 1000006000.0);
  FClock.Advance(5);
  EXPECT_EQ(player->GetTime(), 1000006005.0);
  FClock.Advance(5);
  EXPECT_EQ(player->GetTime(), 1000006010.0);
}

// The process stands (Ctrl+Z, a machine asleep): the tick runs on, the output plays nothing and
// nobody reads the clock. The first reading afterwards, before the output's feeder has reported
// again, and every one after it go on from the sound that was played, in the warm-up as after it.
TEST_F(AudioPlayer, ClockGoesOnFromWhereTheSoundStoodAfterTheProcessStood) {
  Device->Clocked = true;
  Device->Rate = 48000;
  Device->ClockStart = TTestClock::Now.load();
  TAudioPlayer* player = Player();
  EXPECT_EQ(player->GetTime(), 0);
  Settle();
  // Stops of 3 s and 10 s: the device stands with the process (its position moves on with the tick no
  // more), then plays on.
  const auto stand = [&](uint32_t ms) {
    FClock.Advance(ms);
    Device->ClockStart += ms;
  };
  FClock.Advance(500);
  Settle();
  EXPECT_EQ(player->GetTime(), 500);
  stand(3000);
  EXPECT_EQ(player->GetTime(), 500);  // warming up
  FClock.Advance(1600);
  Settle();
  EXPECT_EQ(player->GetTime(), 2100);
  EXPECT_EQ(player->GetClockState(), 2);
  for (const uint32_t ms : {3000u, 10000u}) {
    FClock.Advance(300);
    Settle();
    const double before = player->GetTime();
    stand(ms);
    EXPECT_EQ(player->GetTime(), before) << "after a stop of " << ms << " ms";
    FClock.Advance(40);
    Settle();
    EXPECT_EQ(player->GetTime(), before + 40) << "after a stop of " << ms << " ms";
    for (int i = 0; i < 4; ++i) {
      FClock.Advance(5);
      EXPECT_EQ(player->GetTime(), before + 45 + 5 * i) << "after a stop of " << ms << " ms";
    }
  }
}

// The output stalls while the clock is read: the feeder goes on reporting a device that does not move.
// The clock stops within 150 ms of where the sound stood, and goes on with the sound when it plays
// again, never going back.
TEST_F(AudioPlayer, ClockStandsWithAStalledOutputAndGoesOnWithIt) {
  Device->Clocked = true;
  Device->Rate = 48000;
  Device->ClockStart = TTestClock::Now.load();
  TAudioPlayer* player = Player();
  player->GetTime();
  Settle();
  FClock.Advance(2001);
  Settle();
  const double stalled = player->GetTime();
  double last = stalled;
  for (int i = 0; i < 20; ++i) {
    FClock.Advance(50);
    Device->ClockStart += 50;
    Settle();
    const double t = player->GetTime();
    EXPECT_GE(t, last);
    EXPECT_LT(t, stalled + 150) << "a second into the stall, reading " << i;
    last = t;
  }
  // Playing again: the clock waits for the sound and then keeps with it.
  for (int i = 0; i < 40; ++i) {
    FClock.Advance(50);
    Settle();
    const double t = player->GetTime();
    EXPECT_GE(t, last);
    last = t;
  }
  const double sound = double(TTestClock::Now.load() - Device->ClockStart.load());
  EXPECT_NEAR(last - stalled, sound - 2001, 10);
}

// An output that plays nowhere and takes its data at a pace of its own is no clock: the tick alone
// is, however far behind the output falls and whatever it does, and no clock channel plays on it.
TEST_F(AudioPlayer, ClockIsTheTickOnAnOutputThatKeepsNoRealTime) {
  Device->Clocked = true;
  Device->Rate = 48000;
  Device->ClockStart = TTestClock::Now.load();
  Device->RealTime = false;
  TAudioPlayer* player = Player();
  const double start = player->GetTime();
  EXPECT_EQ(player->GetClockState(), 3);
  Device->Lag = 300;
  for (int i = 1; i <= 40; ++i) {
    FClock.Advance(100);
    Device->Lag = Device->Lag.load() + 10;  // a tenth behind, as a device slowed by its own work
    EXPECT_EQ(player->GetTime(), start + 100 * i) << "reading " << i;
  }
  EXPECT_EQ(Device->Log.With([&] { return int32_t(Device->Log.PulledBy.size()); }), 0)
      << "a clock channel was opened";
}

TEST_F(AudioPlayer, WithoutOutput) {
  FScope.reset();
  FScope.emplace(nullptr);
  TAudioPlayer* player = Player();
  EXPECT_FALSE(player->GetIsOpen());
  EXPECT_EQ(player->CreateChannel(u"minute.wav", 0), nullptr);
  EXPECT_EQ(player->GetTime(), double(TTestClock::Now.load()));
  EXPECT_EQ(player->GetClockState(), -1);

  // A device that opens no stream: the clock channel never runs, the tick is the clock.
  FScope.reset();
  Device->NoStreams = true;
  FScope.emplace(Device.Get());
  TAudioPlayer* silent = Player();
  EXPECT_TRUE(silent->GetIsOpen());
  FClock.Advance(7);
  EXPECT_EQ(silent->GetTime(), double(TTestClock::Now.load()));
  TRef<TChannel> channel = silent->CreateChannel(u"minute.wav", 0);  // returns at once
  ASSERT_NE(channel, nullptr);
  EXPECT_FALSE(channel->Play(10));
  EXPECT_FALSE(channel->IsPlayed());
  EXPECT_EQ(channel->GetPosition(), 0);
}

TEST_F(AudioPlayer, StopPreparesTheSamePlace) {
  TAudioPlayer* player = Player();
  TRef<TChannel> channel = player->CreateChannel(u"minute.wav", 0);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->GetDuration(), 60000);
  EXPECT_EQ(channel->GetOwner(), player);
  EXPECT_EQ(channel->GetFileName(), u"minute.wav");
  EXPECT_EQ(player->GetChannelCount(), 1);
  Device->PlayPos = 882000;  // the device has played 5 s
  EXPECT_TRUE(channel->Play(10));
  EXPECT_FALSE(channel->Play(10));  // plays already
  EXPECT_TRUE(channel->IsPlayed());
  WaitForUpdates();
  EXPECT_EQ(channel->GetPosition(), 5000);
  EXPECT_TRUE(channel->Stop(10));
  EXPECT_FALSE(channel->IsPlayed());
  EXPECT_FALSE(channel->Stop(10));
  EXPECT_EQ(channel->GetPosition(), 5000);
  auto* audio = static_cast<TAudioChannel*>(channel.Get());
  ASSERT_NE(audio->GetOutput(), nullptr);  // a prepared output at the same place
  audio->GetOutput()->WaitReady();
  EXPECT_EQ(PulledBy(1)[0], CountValue(220500));  // the second stream starts at 5000 ms
  const int32_t starts = Count(&TTestDeviceLog::Starts);
  EXPECT_TRUE(channel->Play(10));
  ASSERT_TRUE(WaitUntil([&] { return Count(&TTestDeviceLog::Starts) == starts + 1; }));
  channel = nullptr;
  EXPECT_EQ(player->GetChannelCount(), 0);
}

// A channel let go of stops where it is and opens its sound no more (the end of a show, a sound whose
// time is over): a decoder opened for nothing, or after the decoders were gone.
TEST_F(AudioPlayer, CloseStopsForGoodWithoutPreparingAgain) {
  TAudioPlayer* player = Player();
  TRef<TChannel> channel = player->CreateChannel(u"minute.wav", 0);
  Device->PlayPos = 882000;  // the device has played 5 s
  ASSERT_TRUE(channel->Play(10));
  WaitForUpdates();
  const int32_t opens = FStreams.Opens;
  EXPECT_TRUE(channel->Close(10));
  EXPECT_FALSE(channel->IsPlayed());
  EXPECT_EQ(static_cast<TAudioChannel*>(channel.Get())->GetOutput(), nullptr);
  EXPECT_EQ(channel->GetPosition(), 5000);
  EXPECT_EQ(FStreams.Opens, opens);
  EXPECT_FALSE(channel->Close(10));  // not playing any more
  EXPECT_FALSE(channel->Play(10));
}

TEST_F(AudioPlayer, StopAfterTheEndDoesNotReopen) {
  TAudioPlayer* player = Player();
  TRef<TChannel> channel = player->CreateChannel(u"short.wav", 0);
  EXPECT_EQ(channel->GetDuration(), 1500);
  Device->PlayPos = 352800;  // 2000 ms played: the sound is over
  ASSERT_TRUE(channel->Play(10));
  WaitForUpdates();
  EXPECT_TRUE(channel->Stop(10));
  EXPECT_EQ(static_cast<TAudioChannel*>(channel.Get())->GetOutput(), nullptr);
  EXPECT_EQ(channel->GetPosition(), 2000);
  EXPECT_FALSE(channel->Play(10));
}

TEST_F(AudioPlayer, SetPositionPreparesOrPlays) {
  TAudioPlayer* player = Player();
  TRef<TChannel> channel = player->CreateChannel(u"minute.wav", 1000);
  EXPECT_EQ(PulledBy(0)[0], CountValue(44100));
  channel->SetPosition(3000);
  EXPECT_FALSE(channel->IsPlayed());
  EXPECT_EQ(channel->GetPosition(), 3000);
  static_cast<TAudioChannel*>(channel.Get())->GetOutput()->WaitReady();
  EXPECT_EQ(PulledBy(1)[0], CountValue(3 * 44100));
  EXPECT_EQ(Count(&TTestDeviceLog::Starts), 0);
  ASSERT_TRUE(channel->Play(10));
  ASSERT_TRUE(WaitUntil([&] { return Count(&TTestDeviceLog::Starts) == 1; }));
  channel->SetPosition(10000);
  EXPECT_TRUE(channel->IsPlayed());
  ASSERT_TRUE(WaitUntil([&] { return Count(&TTestDeviceLog::Starts) == 2; }));
  EXPECT_EQ(PulledBy(2)[0], CountValue(10 * 44100));
}

TEST_F(AudioPlayer, VolumesMultiply) {
  TAudioPlayer* player = Player();
  TRef<TChannel> channel = player->CreateChannel(u"minute.wav", 0);
  ASSERT_TRUE(channel->Play(10));
  channel->SetVolume(0.5f);
  EXPECT_EQ(channel->GetVolume(), 0.5f);
  player->SetVolume(0.5f);
  ASSERT_TRUE(WaitUntil([&] {
    return Device->Log.With(
        [&] { return !Device->Log.Volumes.empty() && Device->Log.Volumes.back() == 0.25f; });
  }));
  player->SetVolume(0.5f);  // the same value: nothing to pass on
  EXPECT_EQ(static_cast<TAudioChannel*>(channel.Get())->GetOutput()->GetVolume(), 0.25f);
}

TEST_F(AudioPlayer, UnknownSoundsGiveAClosedChannel) {
  TAudioPlayer* player = Player();
  TRef<TChannel> channel = player->CreateChannel(u"missing.wav", 700);
  ASSERT_NE(channel, nullptr);
  EXPECT_FALSE(channel->Play(10));
  EXPECT_FALSE(channel->IsPlayed());
  EXPECT_FALSE(channel->Stop(10));
  EXPECT_EQ(channel->GetPosition(), 700);
  EXPECT_EQ(channel->GetDuration(), 0);
  EXPECT_EQ(player->DoGetSource(u"missing.wav", 0), nullptr);
}

TEST_F(AudioPlayer, CompositesNest) {
  TAudioPlayer* player = Player();
  TRef<TCompositeParams> inner = New<TCompositeParams>();
  inner->Duration = 2000;
  inner->Add(u"short.wav", 500)->Duration = 1500;
  TRef<TCompositeParams> outer = New<TCompositeParams>();
  outer->Duration = 5000;
  outer->Add(inner->GetParamStr(), 1000)->Duration = 2000;
  TRef<TAudioSource> source = player->DoGetSource(outer->GetParamStr(), 0);
  ASSERT_NE(source, nullptr);
  const std::vector<int16_t> out = Samples(ReadAll(source.Get(), 65536, 5 * 176400));
  // The inner track's item at 500 ms, inside the outer item at 1000 ms.
  const size_t at = 1500 * 441 / 10;
  EXPECT_EQ(out[2 * (at - 1)], 0);
  EXPECT_EQ(out[2 * at], CountValue(0));
  EXPECT_EQ(out[2 * (at + 30000)], CountValue(30000));
  // Started in the middle: the nested mix opens there too.
  TRef<TAudioSource> late = player->DoGetSource(outer->GetParamStr(), 2000);
  ASSERT_NE(late, nullptr);
  const std::vector<int16_t> tail = Samples(ReadAll(late.Get(), 65536, 65536));
  EXPECT_EQ(tail[2 * 1000], CountValue(22050 + 1000));
}

TEST_F(AudioPlayer, StreamsAndDurations) {
  TTempDir dir;
  const TBytes wav = MakeWav(Counting(66150));
  MakeFile(dir.File("a.wav"), std::string(wav.begin(), wav.end()));
  EXPECT_EQ(GetMusicFileDuration(U(dir.File("a.wav"))), 1500);
  EXPECT_EQ(GetMusicFileDuration(U(dir.File("missing.wav"))), 0);
  TRef<TMemoryStream> stream = MemoryStream(wav);
  EXPECT_EQ(GetMusicFileDuration(stream.Get(), u"a.wav"), 1500);
  // Without a stream opener the player reads files itself.
  TRef<TAudioPlayer> player = New<TAudioPlayer>(0);
  EXPECT_NE(player->DoGetStream(nullptr, U(dir.File("a.wav"))), nullptr);
  EXPECT_EQ(player->DoGetStream(nullptr, u"minute.wav"), nullptr);
  player->OnGetStream = TOnGetStreamEvent::Of<&TStreams::Open>(&FStreams);
  EXPECT_NE(player->DoGetStream(nullptr, u"minute.wav"), nullptr);
}

TEST(AudioPlayerOnDisk, StopAndPlayContinueTheSound) {
  // The player's own reader resumes on the very sample of the stopped position; a decoder's source
  // resumes on its first block at or after it, which for PCM may be a sample later.
  TNoAudioHooks noHooks;
  TTempDir dir;
  const std::string path = dir.File("out.raw");
  TSdlDriverScope scope("disk", path);
  TStreams streams;
  streams.Files[u"minute.wav"] = MinuteWav();
  TRef<TMusicPlayer> player = MUSICALLOC();
  player->OnGetStream = TOnGetStreamEvent::Of<&TStreams::Open>(&streams);
  TRef<TChannel> channel = player->CreateChannel(u"minute.wav", 0);
  ASSERT_NE(channel, nullptr);
  channel->SetPosition(5000);  // paused: prepared at 5000 ms
  ASSERT_TRUE(channel->Play(10));
  const size_t playedAt = FileContent(path).size();
  ASSERT_TRUE(WaitUntil([&] { return FileContent(path).size() > playedAt + 100000; }, 20000));
  ASSERT_TRUE(channel->Stop(10));
  const int32_t stoppedAt = channel->GetPosition();
  EXPECT_GT(stoppedAt, 5000);
  ASSERT_TRUE(WaitUntil([&] { return scope.Device()->GetStartedCount() == 0; }));
  // A few periods of silence between the two runs.
  const size_t paused = FileContent(path).size();
  ASSERT_TRUE(WaitUntil([&] { return FileContent(path).size() > paused + 4 * 1764; }, 20000));
  ASSERT_TRUE(channel->Play(10));
  const size_t resumedAt = FileContent(path).size();
  ASSERT_TRUE(WaitUntil([&] { return FileContent(path).size() > resumedAt + 100000; }, 20000));
  channel = nullptr;
  player = nullptr;
  scope.Close();

  const std::string bytes = FileContent(path);
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  // The runs of sound, apart by at least a period of silence (a fade's last frames may round to 0):
  // the first from 5000 ms, the second from where the first stopped.
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t f = 0; f < out.size() / 2; ++f) {
    if (out[2 * f] == 0) continue;
    if (runs.empty() || f - runs.back().second >= 441) runs.push_back({f, f});
    runs.back().second = f + 1;
  }
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(out[2 * runs[0].first], CountValue(220500));
  const int64_t from = DEFAUDIOFORMAT.Position2BytePos(stoppedAt) / 4;
  const size_t resumed = runs[1].first;
  for (size_t f = resumed; f < resumed + 10000; ++f) {
    ASSERT_EQ(out[2 * f], CountValue(from + int64_t(f - resumed))) << f;
  }
}

}  // namespace
}  // namespace orv
