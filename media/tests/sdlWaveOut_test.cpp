#include "media/sdl/sdlWaveOut.h"

#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"
#include "media/qxWaveOut.h"
#include "media/tests/AudioTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using namespace orv::test;

TAudioFormat Format(int32_t rate, int32_t channels) {
  return TAudioFormat{rate,
                      {16, TAudioSampleFlags{asf_Signed}},
                      channels == 1 ? AUDIO_CHANNEL_LAYOUT_MONO : AUDIO_CHANNEL_LAYOUT_STEREO};
}

// A cosine: its first frame is loud, so where a stream starts shows in the output.
std::vector<int16_t> Tone(double frequency, int32_t frames, int32_t channels = 2, int32_t rate = 44100) {
  std::vector<int16_t> s(size_t(frames) * size_t(channels));
  for (int32_t i = 0; i < frames; ++i) {
    const auto v = int16_t(std::lrint(16000 * std::cos(2 * std::numbers::pi * frequency * i / rate)));
    for (int32_t c = 0; c < channels; ++c) s[size_t(i) * size_t(channels) + size_t(c)] = v;
  }
  return s;
}

// The frames the disk driver wrote.
std::vector<int16_t> DiskFrames(const std::string& path) {
  const std::string bytes = FileContent(path);
  std::vector<int16_t> s(bytes.size() / 4 * 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

size_t DiskSize(const std::string& path) {
  return FileContent(path).size();
}

// The feeder has ended: its stream is gone from the device.
bool Ended(TWaveOutChannel* channel) {
  return WaitUntil([&] { return channel->GetState() != as_Working; });
}

TEST(SdlWaveOut, SampleRateRule) {
  struct TCase {
    int32_t Reported, Chosen;
  };
  const TCase cases[] = {{96000, 48000}, {48000, 48000}, {192000, 48000}, {88200, 44100},
                         {44100, 44100}, {32000, 44100}, {0, 44100},      {-48000, 44100}};
  for (const TCase& c : cases) EXPECT_EQ(ChooseSampleRate(c.Reported), c.Chosen) << c.Reported;
}

TEST(SdlWaveOut, DummyDriverAnswersNoRate) {
  TSdlDriverScope scope("dummy");
  TStdOutCapture out;
  EXPECT_EQ(QueryDeviceSampleRate(12345), 12345);
  EXPECT_TRUE(out.Contains("CoreAudio Error: SDL_GetDefaultAudioInfo err:")) << out.Text();
  const TAudioFormat format = scope.Device()->DefBufferFormat();
  EXPECT_EQ(format.SampleRate, 44100);
  EXPECT_EQ(format.GetStep(), 4);
}

TEST(SdlWaveOut, StreamsFifoAndVolume) {
  TSdlDriverScope scope("dummy");
  TStdOutCapture out;
  TRef<TWaveOutBuf> stereo = scope.Device()->AllocBuffer(Format(44100, 2), 352800);
  ASSERT_NE(stereo, nullptr);
  EXPECT_EQ(static_cast<TSdlWaveOutBuf*>(stereo.Get())->GetFifoSize(), 352800);
  TRef<TWaveOutBuf> mono = scope.Device()->AllocBuffer(Format(8000, 1), 32000);
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(static_cast<TSdlWaveOutBuf*>(mono.Get())->GetFifoSize(), 65536);
  EXPECT_TRUE(out.Contains("Open AudioQueue Freq: 8000")) << out.Text();
  EXPECT_EQ(scope.Device()->GetDeviceRate(), 44100);

  struct TCase {
    float Set, Want;
  };
  const TCase cases[] = {{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {0.00001f, 0.00001f}};
  for (const TCase& c : cases) {
    stereo->SetVolume(c.Set);
    EXPECT_EQ(stereo->GetVolume(), c.Want) << c.Set;
  }
  // A format SDL has no converter for is refused.
  TAudioFormat odd = Format(44100, 2);
  odd.SampleType.Bits = 24;
  EXPECT_EQ(scope.Device()->AllocBuffer(odd, 1000), nullptr);
  EXPECT_TRUE(out.Contains("CoreAudio Error: SDL_NewAudioStream err:")) << out.Text();
}

TEST(SdlWaveOut, ReleasedStreamsWaitInThePool) {
  TSdlDriverScope scope("dummy");
  TTestClock clock;
  TSdlWaveOut* device = scope.Device();
  auto pausedFor = [&](uint32_t ms, bool start) {
    TRef<TWaveOutBuf> buffer = device->AllocBuffer(Format(44100, 2), 352800);
    if (start) {
      buffer->Start();
      buffer->Stop();
    }
    clock.Advance(ms);
  };
  pausedFor(50, true);
  EXPECT_EQ(device->GetPoolCount(), 1);  // paused 50 ms before its release
  pausedFor(200, true);
  EXPECT_EQ(device->GetPoolCount(), 1);  // released at once
  device->ClearPool(false);
  EXPECT_EQ(device->GetPoolCount(), 0);  // the first one's time is up
  pausedFor(0, false);
  EXPECT_EQ(device->GetPoolCount(), 0);  // never started: released at once
  pausedFor(0, true);
  EXPECT_EQ(device->GetPoolCount(), 1);
  device->ClearPool(true);
  EXPECT_EQ(device->GetPoolCount(), 0);
}

TEST(SdlWaveOut, TwoChannelsMixOnDisk) {
  TTempDir dir;
  const std::string path = dir.File("out.raw");
  TSdlDriverScope scope("disk", path);
  // Shorter than what is recorded: the end of each tone and the silence after it are checked too.
  const int32_t length = 66150;
  const std::vector<int16_t> a = Tone(440, length);
  const std::vector<int16_t> b = Tone(1000, length);
  const TAudioFormat format = scope.Device()->DefBufferFormat();
  TRef<TWaveOutChannel> ca = New<TWaveOutChannel>(scope.Device(), format, New<TSamplesSource>(a, 44100, 2));
  TRef<TWaveOutChannel> cb = New<TWaveOutChannel>(scope.Device(), format, New<TSamplesSource>(b, 44100, 2));
  ca->SetVolume(0.5f);
  cb->SetVolume(0.5f);
  ca->WaitReady();
  cb->WaitReady();
  ca->SetPlay(true);
  cb->SetPlay(true);
  ASSERT_TRUE(WaitUntil([&] { return DiskSize(path) > 3 * 176400; }, 20000));
  ca->Stop(0);
  cb->Stop(0);
  ASSERT_TRUE(Ended(ca.Get()) && Ended(cb.Get()));
  ca = nullptr;
  cb = nullptr;
  scope.Close();  // the device goes with its last stream: the file is complete
  const std::vector<int16_t> out = DiskFrames(path);
  const int32_t frames = int32_t(out.size() / 2);

  // Each stream starts on a period (441 frames); the first sound is the earlier start.
  int32_t first = 0;
  while (first < frames && out[2 * size_t(first)] == 0) ++first;
  ASSERT_LT(first, frames);
  ASSERT_EQ(first % 441, 0);
  auto expected = [&](int32_t f, int32_t oa, int32_t ob, int32_t c) {
    int32_t v = 0;
    if (f >= oa && f - oa < length) v += int32_t(std::lrintf(a[2 * size_t(f - oa) + size_t(c)] * 0.5f));
    if (f >= ob && f - ob < length) v += int32_t(std::lrintf(b[2 * size_t(f - ob) + size_t(c)] * 0.5f));
    return std::clamp(v, -32768, 32767);
  };
  auto matches = [&](int32_t oa, int32_t ob, int32_t upTo) {
    for (int32_t f = first; f < upTo; ++f) {
      for (int32_t c = 0; c < 2; ++c) {
        if (std::abs(out[2 * size_t(f) + size_t(c)] - expected(f, oa, ob, c)) > 1) return false;
      }
    }
    return true;
  };
  int32_t oa = -1;
  int32_t ob = -1;
  for (int32_t k = 0; k < 200 && oa < 0; ++k) {
    const int32_t later = first + 441 * k;
    if (matches(first, later, std::min(frames, later + 2000))) {
      oa = first;
      ob = later;
    } else if (matches(later, first, std::min(frames, later + 2000))) {
      oa = later;
      ob = first;
    }
  }
  ASSERT_GE(oa, 0) << "no start of the two tones matches the output";
  // Sample for sample over everything that was written.
  EXPECT_TRUE(matches(oa, ob, frames));
  EXPECT_GT(frames - std::max(oa, ob), length);
}

TEST(SdlWaveOut, PausedChannelResumesWhereItStopped) {
  TTempDir dir;
  const std::string path = dir.File("out.raw");
  TSdlDriverScope scope("disk", path);
  TRef<TWaveOutChannel> channel = New<TWaveOutChannel>(scope.Device(), scope.Device()->DefBufferFormat(),
                                                       New<TSamplesSource>(Counting(10 * 44100), 44100, 2));
  channel->WaitReady();
  channel->SetPlay(true);
  const size_t started = DiskSize(path);
  ASSERT_TRUE(WaitUntil([&] { return DiskSize(path) > started + 100000; }, 20000));
  channel->SetPlay(false);
  ASSERT_TRUE(WaitUntil([&] { return scope.Device()->GetStartedCount() == 0; }));
  const size_t paused = DiskSize(path);
  ASSERT_TRUE(WaitUntil([&] { return DiskSize(path) > paused + 44100; }, 20000));
  channel->SetPlay(true);
  const size_t resumed = DiskSize(path);
  ASSERT_TRUE(WaitUntil([&] { return DiskSize(path) > resumed + 100000; }, 20000));
  channel->Stop(0);
  ASSERT_TRUE(Ended(channel.Get()));
  channel = nullptr;
  scope.Close();

  const std::vector<int16_t> out = DiskFrames(path);
  // Every frame that sounds is the next frame of the source, and there is a silent gap between.
  int64_t next = 0;
  int32_t runs = 0;
  bool inRun = false;
  for (size_t f = 0; f < out.size() / 2; ++f) {
    const int16_t left = out[2 * f];
    if (left == 0) {
      inRun = false;
      continue;
    }
    if (!inRun) ++runs;
    inRun = true;
    ASSERT_EQ(left, CountValue(next)) << "frame " << f;
    ASSERT_EQ(out[2 * f + 1], -left) << "frame " << f;
    ++next;
  }
  EXPECT_EQ(runs, 2);
  EXPECT_GT(next, 2 * 20000);  // both runs are long
}

// Gives 250 frames of 257 once, then nothing: a feeder that has fallen behind.
struct TStarvedFeeder {
  int32_t Get(uint8_t* data, int32_t count) {
    if (Given) return 0;
    Given = true;
    const int32_t n = std::min(count, 1000);
    std::memset(data, 1, size_t(n));
    return n;
  }
  bool Given = false;
};

TEST(SdlWaveOut, AnEmptyFifoIsSilenceForItsStreamAlone) {
  TTempDir dir;
  const std::string path = dir.File("out.raw");
  TSdlDriverScope scope("disk", path);
  const TAudioFormat format = scope.Device()->DefBufferFormat();
  TStarvedFeeder feeder;
  TRef<TWaveOutBuf> starved = scope.Device()->AllocBuffer(format, 352800);
  ASSERT_NE(starved, nullptr);
  starved->OnGetData = TOnGetData::Of<&TStarvedFeeder::Get>(&feeder);
  EXPECT_TRUE(starved->UpdateData());
  EXPECT_FALSE(starved->UpdateData());
  starved->Start();
  // The frames it had no data for count as played.
  ASSERT_TRUE(WaitUntil([&] { return starved->GetPlayPos() >= 176400; }, 20000));
  TRef<TWaveOutChannel> channel =
      New<TWaveOutChannel>(scope.Device(), format, New<TSamplesSource>(Counting(10 * 44100), 44100, 2));
  channel->WaitReady();
  channel->SetPlay(true);
  const size_t started = DiskSize(path);
  ASSERT_TRUE(WaitUntil([&] { return DiskSize(path) > started + 200000; }, 20000));
  channel->Stop(0);
  ASSERT_TRUE(Ended(channel.Get()));
  channel = nullptr;
  starved->Stop();
  starved = nullptr;
  scope.Close();

  const std::vector<int16_t> out = DiskFrames(path);
  size_t f = 0;
  while (f < out.size() / 2 && out[2 * f] == 0) ++f;
  for (size_t i = 0; i < 250; ++i, ++f) ASSERT_EQ(out[2 * f], 257) << f;  // what was ready
  while (f < out.size() / 2 && out[2 * f] == 0) ++f;                      // then silence
  // The other stream plays on, frame after frame, while this one has nothing.
  for (int64_t i = 0; i < 40000; ++i, ++f) {
    ASSERT_LT(f, out.size() / 2);
    ASSERT_EQ(out[2 * f], CountValue(i)) << f;
  }
}

TEST(SdlWaveOut, ConvertedStreamKeepsItsPitch) {
  TTempDir dir;
  const std::string path = dir.File("out.raw");
  TSdlDriverScope scope("disk", path);
  // A mono stream at 22050 Hz: SDL converts it on the device's side.
  TRef<TWaveOutChannel> channel = New<TWaveOutChannel>(
      scope.Device(), Format(22050, 1), New<TSamplesSource>(Tone(1000, 3 * 22050, 1, 22050), 22050, 1));
  channel->WaitReady();
  channel->SetPlay(true);
  ASSERT_TRUE(WaitUntil([&] { return DiskSize(path) > 2 * 176400; }, 20000));
  // The position counts the stream's own time.
  const int32_t position = channel->GetPosition();
  channel->Stop(0);
  ASSERT_TRUE(Ended(channel.Get()));
  channel = nullptr;
  scope.Close();
  const std::vector<int16_t> out = DiskFrames(path);
  size_t first = 0;
  while (first < out.size() / 2 && out[2 * first] == 0) ++first;
  ASSERT_LT(first + 44100, out.size() / 2);
  int32_t crossings = 0;
  int16_t peak = 0;
  for (size_t f = first + 1000; f < first + 1000 + 44100; ++f) {
    ASSERT_EQ(out[2 * f], out[2 * f + 1]) << f;
    peak = std::max(peak, out[2 * f]);
    if ((out[2 * (f - 1)] < 0) != (out[2 * f] < 0)) ++crossings;
  }
  EXPECT_NEAR(crossings, 2000, 20);
  EXPECT_NEAR(peak, 16000, 500);
  EXPECT_GT(position, 1000);
}

// SDL's dummy driver paces its callbacks with plain sleeps of one period and falls behind the tick
// when the machine is busy, so the position is held against what the device rendered in that time.
TEST(SdlWaveOut, DummyDriverKeepsTime) {
  TSdlDriverScope scope("dummy");
  TStdOutCapture out;
  TRef<TWaveOutChannel> channel = New<TWaveOutChannel>(scope.Device(), scope.Device()->DefBufferFormat(),
                                                       New<TSamplesSource>(Counting(44100), 44100, 2));
  channel->WaitReady();
  channel->SetPlay(true);
  ASSERT_TRUE(WaitUntil([&] { return channel->GetPosition() > 0; }));
  const int32_t p0 = channel->GetPosition();
  const int64_t r0 = scope.Device()->GetRenderedFrames();
  const uint32_t t0 = TimeGetTime();
  ASSERT_TRUE(WaitUntil([&] { return TimeGetTime() - t0 >= 1000; }));
  const int32_t p1 = channel->GetPosition();
  const double rendered = double(scope.Device()->GetRenderedFrames() - r0) / 44.1;
  EXPECT_NEAR(p1 - p0, rendered, 50);
  // The device plays on; how far it got in that second depends on the machine's load, not on us.
  EXPECT_GT(rendered, 100);
  EXPECT_LE(rendered, 1050);
  channel->Stop(10);
  ASSERT_TRUE(Ended(channel.Get()));
  EXPECT_TRUE(out.Contains("Open AudioQueue Freq: 44100")) << out.Text();
  EXPECT_TRUE(out.Contains(">>> start music")) << out.Text();
}

// The dummy driver plays nowhere at a pace of its own; the disk driver writes at the pace of a device.
TEST(SdlWaveOut, OnlyTheDummyDriverKeepsNoRealTime) {
  TTempDir dir;
  for (const char* driver : {"dummy", "disk"}) {
    TSdlDriverScope scope(driver, dir.File("out.raw"));
    EXPECT_EQ(scope.Device()->PlaysInRealTime(), std::string(driver) != "dummy") << driver;
  }
}

// An SDL device that SDL reports lost when the test says so: none of SDL's drivers here can be
// unplugged, but the dummy driver goes on calling back as SDL does for a device it gave up.
class TLosingWaveOut : public TSdlWaveOut {
 public:
  std::atomic<bool> Lost{false};

 protected:
  bool DeviceLost() override { return Lost.load() || TSdlWaveOut::DeviceLost(); }
};

TEST(SdlWaveOut, ALostOutputLeavesOneLineAndTheStreamsGoOn) {
  TSdlDriverScope scope("dummy");
  SetLog(New<TStdLog>().Detach());
  auto resetLog = MakeScopeGuard([] { ResetLog(); });
  TStdOutCapture out;
  TRef<TLosingWaveOut> device = New<TLosingWaveOut>();
  const TAudioFormat format = device->DefBufferFormat();
  std::vector<TRef<TWaveOutChannel>> channels;
  auto play = [&] {
    channels.push_back(
        New<TWaveOutChannel>(device.Get(), format, New<TSamplesSource>(Counting(20 * 44100), 44100, 2)));
    channels.back()->WaitReady();
    channels.back()->SetPlay(true);
    return channels.back().Get();
  };
  TWaveOutChannel* first = play();
  ASSERT_TRUE(WaitUntil([&] { return first->GetPosition() > 300; }));
  EXPECT_FALSE(out.Contains("Sound output lost")) << out.Text();

  device->Lost = true;
  ASSERT_TRUE(WaitUntil([&] { return out.Contains("Sound output lost"); })) << out.Text();
  // The stream plays on, and so does one started after the loss; neither writes the line again.
  const int32_t at = first->GetPosition();
  TWaveOutChannel* second = play();
  ASSERT_TRUE(WaitUntil([&] { return first->GetPosition() > at + 500 && second->GetPosition() > 500; }));
  for (const TRef<TWaveOutChannel>& channel : channels) {
    channel->Stop(0);
    EXPECT_TRUE(Ended(channel.Get()));
  }
  int32_t lines = 0;
  for (const std::string& line : out.Lines()) {
    if (line.find("Sound output lost") == std::string::npos) continue;
    ++lines;
    EXPECT_EQ(line, "Sound output lost: dummy: the show goes on without sound");
  }
  EXPECT_EQ(lines, 1) << out.Text();
  channels.clear();
  EXPECT_TRUE(WaitUntil([&] { return device->RefCount() == 1; }));
}

}  // namespace
}  // namespace orv
