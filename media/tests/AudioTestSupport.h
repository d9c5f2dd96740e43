#pragma once
// Helpers of the sound tests: WAV files and signals made in memory, a source over given samples, the
// test clock of the media layer, a recording output device whose play position the test sets, the
// real SDL device restarted on a driver of the test's choice, and bounded waits.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "media/MediaPorting.h"
#include "media/qxAudioSource.h"
#include "media/sdl/sdlWaveOut.h"
#include "media/tests/BoundedWait.h"
#include "testsupport/FileTestUtils.h"

namespace orv::test {

// ---------------------------------------------------------------------------------------------
// Signals

// round(amplitude * sin(2 pi f i / rate)) for frames * channels samples, every channel equal.
inline std::vector<int16_t> Sine(double frequency, int32_t rate, int32_t frames, int32_t channels = 2,
                                 double amplitude = 16000) {
  std::vector<int16_t> s(size_t(frames) * size_t(channels));
  for (int32_t i = 0; i < frames; ++i) {
    const auto v = int16_t(std::lrint(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate)));
    for (int32_t c = 0; c < channels; ++c) s[size_t(i) * channels + c] = v;
  }
  return s;
}

// Frame i holds (i mod 30000) + 1 on the left and its negative on the right: every frame names itself,
// and no frame is silent.
inline int16_t CountValue(int64_t frame) {
  return int16_t(frame % 30000 + 1);
}
inline std::vector<int16_t> Counting(int32_t frames, int64_t first = 0) {
  std::vector<int16_t> s(size_t(frames) * 2);
  for (int32_t i = 0; i < frames; ++i) {
    s[2 * size_t(i)] = CountValue(first + i);
    s[2 * size_t(i) + 1] = int16_t(-CountValue(first + i));
  }
  return s;
}

inline std::span<const uint8_t> Bytes(const std::vector<int16_t>& samples) {
  return {reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2};
}

// The frequency (by zero crossings) and the level (RMS) of one channel of interleaved samples over
// count frames from frame from (the frame after them is read too).
struct TToneReading {
  double Frequency;
  double Level;
};
inline TToneReading ReadTone(const std::vector<int16_t>& samples, size_t channels, size_t channel,
                             size_t from, size_t count, int32_t rate) {
  int32_t crossings = 0;
  double power = 0;
  for (size_t f = from; f < from + count; ++f) {
    const int16_t v = samples[f * channels + channel];
    if ((v < 0) != (samples[(f + 1) * channels + channel] < 0)) ++crossings;
    power += double(v) * v;
  }
  return {crossings / 2.0 / (double(count) / rate), std::sqrt(power / double(count))};
}

// ---------------------------------------------------------------------------------------------
// Decoding hooks

// Clears the opener, converter and duration hooks (those FFmpeg installs at start) for the life of
// the scope, so the player's own WAV reader and linear resampler answer; puts them back after.
class TNoAudioHooks {
 public:
  TNoAudioHooks() {
    GETAUDIOSOURCEFUNC = nullptr;
    GETAUDIOCONVERTERFUNC = nullptr;
    GETAUDIODURATIONFUNC = nullptr;
  }
  ~TNoAudioHooks() {
    GETAUDIOSOURCEFUNC = FSource;
    GETAUDIOCONVERTERFUNC = FConverter;
    GETAUDIODURATIONFUNC = FDuration;
  }
  TNoAudioHooks(const TNoAudioHooks&) = delete;
  TNoAudioHooks& operator=(const TNoAudioHooks&) = delete;

 private:
  TGetAudioSourceFunc FSource = GETAUDIOSOURCEFUNC;
  TGetAudioConverterFunc FConverter = GETAUDIOCONVERTERFUNC;
  TGetAudioDurationFunc FDuration = GETAUDIODURATIONFUNC;
};

// ---------------------------------------------------------------------------------------------
// WAV files

// A RIFF WAVE file written field by field, so that tests can break any field.
struct TWavBuilder {
  uint16_t FormatTag = 1;
  uint16_t Channels = 2;
  uint32_t Rate = 44100;
  uint16_t Bits = 16;
  uint32_t FmtSize = 16;
  std::vector<std::pair<std::string, TBytes>> ChunksFirst;   // between "WAVE" and "fmt "
  std::vector<std::pair<std::string, TBytes>> ChunksBefore;  // between "fmt " and "data"
  std::optional<uint32_t> DataSizeField;                     // the data chunk's size as written
  TBytes Data;
  TBytes After;  // bytes after the data chunk

  static void Put32(TBytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  static void Put16(TBytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  static void PutTag(TBytes& b, const std::string& tag) { b.insert(b.end(), tag.begin(), tag.begin() + 4); }
  static void PutChunks(TBytes& b, const std::vector<std::pair<std::string, TBytes>>& chunks) {
    for (const auto& [tag, bytes] : chunks) {
      PutTag(b, tag);
      Put32(b, uint32_t(bytes.size()));
      b.insert(b.end(), bytes.begin(), bytes.end());
      if (bytes.size() & 1) b.push_back(0);
    }
  }
  // The 16 bytes of a "fmt " chunk's fields.
  static TBytes FmtFields(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits) {
    TBytes b;
    Put16(b, formatTag);
    Put16(b, channels);
    Put32(b, rate);
    const uint32_t align = uint32_t(channels) * ((bits + 7u) / 8u);
    Put32(b, uint32_t(uint64_t(rate) * align));
    Put16(b, uint16_t(align));
    Put16(b, bits);
    return b;
  }

  TBytes Build() const {
    TBytes b;
    PutTag(b, "RIFF");
    Put32(b, 0);
    PutTag(b, "WAVE");
    PutChunks(b, ChunksFirst);
    PutTag(b, "fmt ");
    Put32(b, FmtSize);
    const TBytes fields = FmtFields(FormatTag, Channels, Rate, Bits);
    b.insert(b.end(), fields.begin(), fields.end());
    for (uint32_t i = 16; i < FmtSize; ++i) b.push_back(0);
    PutChunks(b, ChunksBefore);
    PutTag(b, "data");
    Put32(b, DataSizeField.value_or(uint32_t(Data.size())));
    b.insert(b.end(), Data.begin(), Data.end());
    b.insert(b.end(), After.begin(), After.end());
    const uint32_t riff = uint32_t(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
  }
};

// WAV files whose format and data chunks lie in unusual places, with what a reader of the file
// must find: the format tag (0: no sound) and, for a sound, its rate and data size.
struct TWavLayoutCase {
  const char* Name;
  TBytes File;
  int32_t WantTag;
  int32_t WantRate;
  int64_t WantDataSize;
};

inline std::vector<TWavLayoutCase> WavLayoutCases() {
  const TBytes samples(4000, 0);
  auto build = [&](auto change) {
    TWavBuilder w;
    w.Data = samples;
    change(w);
    return w.Build();
  };
  // The fields of a format no sound has: what a fuzzer found, a RIFF header read as rate and bits.
  const TBytes absurd = TWavBuilder::FmtFields(1, 2, 1179011410, 17750);
  TBytes pastTheEnd = build([](TWavBuilder&) {});
  const uint32_t huge = 0x7FFFFFF0;
  std::memcpy(pastTheEnd.data() + 16, &huge, 4);
  // Format fields where the format chunk stands in most files, in a chunk of another name.
  TBytes renamed = build([](TWavBuilder&) {});
  std::memcpy(renamed.data() + 12, "junk", 4);
  // A RIFF file of another form (what a fuzzer found: "WAV+").
  TBytes otherForm = build([](TWavBuilder& w) { w.DataSizeField = 0; });
  otherForm[11] = '+';
  return {
      {"a valid fmt, then an absurd one", build([&](TWavBuilder& w) {
         w.ChunksBefore.push_back({"fmt ", absurd});
       }),
       1, 44100, 4000},
      {"an absurd fmt, then a valid one", build([&](TWavBuilder& w) {
         w.Rate = 1179011410, w.Bits = 17750;
         w.ChunksBefore.push_back({"fmt ", TWavBuilder::FmtFields(1, 2, 44100, 16)});
       }),
       0, 0, 0},
      {"a fmt of 12 bytes", build([](TWavBuilder& w) { w.FmtSize = 12; }), 0, 0, 0},
      {"a fmt running past the end", pastTheEnd, 0, 0, 0},
      {"format fields in another chunk", renamed, 0, 0, 0},
      {"another RIFF form", otherForm, 0, 0, 0},
      {"12-bit PCM", build([](TWavBuilder& w) { w.Bits = 12; }), 1, 44100, 4000},
      {"40-bit PCM", build([](TWavBuilder& w) { w.Bits = 40; }), 0, 0, 0},
      {"float samples", build([](TWavBuilder& w) { w.FormatTag = 3, w.Bits = 32; }), 3, 44100, 4000},
      {"a chunk before fmt", build([](TWavBuilder& w) {
         w.ChunksFirst.push_back({"LIST", TBytes(27, 'x')});
       }),
       1, 44100, 4000},
      {"a rate of its own", build([](TWavBuilder& w) { w.Rate = 22050; }), 1, 22050, 4000},
  };
}

inline TBytes MakeWav(const std::vector<int16_t>& samples, uint16_t channels = 2, uint32_t rate = 44100) {
  TWavBuilder w;
  w.Channels = channels;
  w.Rate = rate;
  const auto bytes = Bytes(samples);
  w.Data.assign(bytes.begin(), bytes.end());
  return w.Build();
}

inline TRef<TMemoryStream> MemoryStream(std::span<const uint8_t> bytes) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(bytes);
  stream->SetPosition(0);
  return stream;
}

// Everything the source delivers, read in pieces of the given size, up to limit bytes.
inline TBytes ReadAll(TAudioSource* source, int32_t piece = 4096, size_t limit = size_t(1) << 28) {
  TBytes all;
  TBytes buffer(static_cast<size_t>(piece));
  while (all.size() < limit) {
    const int32_t n = source->GetData(buffer.data(), piece);
    if (n <= 0) break;
    all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  }
  return all;
}

inline std::vector<int16_t> Samples(const TBytes& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// ---------------------------------------------------------------------------------------------
// A source over given 16-bit samples

class TSamplesSource : public TBlockAudioSource {
 public:
  TSamplesSource(std::vector<int16_t> samples, int32_t rate, int32_t channels, int32_t blockFrames = 1000)
      : TBlockAudioSource(
            TAudioFormat{rate,
                         {16, TAudioSampleFlags{asf_Signed}},
                         channels == 1 ? AUDIO_CHANNEL_LAYOUT_MONO : AUDIO_CHANNEL_LAYOUT_STEREO},
            0, 0),
        FSamples(std::move(samples)),
        FBlockFrames(blockFrames) {
    SetDuration(BytePos2Position(int64_t(FSamples.size()) * 2));
  }
  int32_t NextBlock(uint8_t*& block) override {
    const int64_t at = FPosition / 2;
    const int64_t left = int64_t(FSamples.size()) - at;
    if (left <= 0) return 0;
    const int32_t n = int32_t(std::min<int64_t>(left, int64_t(FBlockFrames) * FStep / 2));
    block = reinterpret_cast<uint8_t*>(FSamples.data() + at);
    ++Blocks;
    return n * 2;
  }
  int32_t Blocks = 0;

 private:
  std::vector<int16_t> FSamples;
  int32_t FBlockFrames;
};

// ---------------------------------------------------------------------------------------------
// The media clock

// While it lives, the media layer reads this clock; Now is what it answers.
class TTestClock {
 public:
  TTestClock() {
    Now = 1000000;
    MediaTickProc = [] { return Now.load(); };
  }
  ~TTestClock() { MediaTickProc = nullptr; }
  TTestClock(const TTestClock&) = delete;
  TTestClock& operator=(const TTestClock&) = delete;
  void Advance(uint32_t ms) { Now += ms; }
  static inline std::atomic<uint32_t> Now{0};
};

// ---------------------------------------------------------------------------------------------
// A recording device

struct TTestDeviceLog {
  std::mutex Lock;
  std::vector<float> Volumes;
  int32_t Starts = 0;
  int32_t Stops = 0;
  int32_t Updates = 0;
  int32_t PlayPosReads = 0;
  int32_t Disposed = 0;
  TBytes Pulled;                 // everything the streams pulled, in order
  std::vector<TBytes> PulledBy;  // what each stream pulled, by the order the streams were made

  template <class F>
  auto With(F f) {
    std::lock_guard<std::mutex> guard(Lock);
    return f();
  }
};

class TTestWaveOut;

// A stream that pulls up to PullBudget bytes in pieces and answers the play position the test sets
// (or, with Clocked, the bytes of the media clock's time since StartTick minus Lag ms while started).
class TTestWaveOutBuf : public TWaveOutBuf {
 public:
  TTestWaveOutBuf(TWaveOut* owner, const TAudioFormat& format, int32_t bufferSize, TTestDeviceLog* log)
      : TWaveOutBuf(owner, format, bufferSize), Log(log) {
    Index = Log->With([&] {
      Log->PulledBy.emplace_back();
      return int32_t(Log->PulledBy.size()) - 1;
    });
  }
  void Dispose() override {
    Log->With([&] { return ++Log->Disposed; });
    TWaveOutBuf::Dispose();
  }
  float GetVolume() override { return Volume; }
  void SetVolume(float value) override {
    Volume = value;
    Log->With([&] {
      Log->Volumes.push_back(value);
      return 0;
    });
  }
  bool UpdateData() override;
  void Start() override {
    Started = true;
    Log->With([&] { return ++Log->Starts; });
  }
  void Stop() override {
    Started = false;
    Log->With([&] { return ++Log->Stops; });
  }
  int64_t GetPlayPos() override;

  TTestDeviceLog* Log;
  int32_t Index = 0;
  float Volume = 1.0f;
  std::atomic<bool> Started{false};
};

class TTestWaveOut : public TWaveOut {
 public:
  // The device format at Rate (at 48000 Hz every millisecond is a whole number of frames).
  TAudioFormat DefBufferFormat() override {
    TAudioFormat format = DEFAUDIOFORMAT;
    format.SampleRate = Rate;
    return format;
  }
  TRef<TWaveOutBuf> AllocBuffer(const TAudioFormat& format, int32_t bufferSize) override {
    if (NoStreams) return nullptr;
    return New<TTestWaveOutBuf>(this, format, bufferSize, &Log);
  }
  bool PlaysInRealTime() override { return RealTime; }
  TTestDeviceLog Log;
  int32_t Rate = 44100;
  bool NoStreams = false;
  bool RealTime = true;
  // The play position the streams report.
  std::atomic<int64_t> PlayPos{0};
  // When set, the position follows the media clock: bytes of (now - ClockStart - Lag) ms.
  std::atomic<bool> Clocked{false};
  std::atomic<uint32_t> ClockStart{0};
  std::atomic<int32_t> Lag{0};
  // Bytes a stream may pull in total (0: none), and in one update.
  std::atomic<int64_t> PullBudget{0};
  int32_t PullPiece = 44100;
  // When above 0, the update of that number (and every later one) waits until Release: the feeder
  // then stands still with what it last reported. Arm sets the gate again.
  std::atomic<int32_t> HoldAtUpdate{0};
  std::atomic<int32_t> Blocked{0};
  void Arm(int32_t update) {
    {
      std::lock_guard<std::mutex> guard(GateLock);
      Released = false;
      HoldAtUpdate = update;
    }
    Gate.notify_all();  // a feeder held at an earlier update goes on
  }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(GateLock);
      Released = true;
    }
    Gate.notify_all();
  }
  void WaitAtGate(int32_t update) {
    std::unique_lock<std::mutex> guard(GateLock);
    ++Blocked;
    Gate.wait(guard, [&] { return Released || update < HoldAtUpdate; });
    --Blocked;
  }
  std::mutex GateLock;
  std::condition_variable Gate;
  bool Released = false;
};

inline bool TTestWaveOutBuf::UpdateData() {
  auto* device = static_cast<TTestWaveOut*>(GetOwner());
  const int32_t update = Log->With([&] { return ++Log->Updates; });
  if (device->HoldAtUpdate > 0 && update >= device->HoldAtUpdate) device->WaitAtGate(update);
  const int64_t budget = device->PullBudget.load();
  const int64_t pulled = Log->With([&] { return int64_t(Log->Pulled.size()); });
  const int32_t n = int32_t(std::min<int64_t>(budget - pulled, device->PullPiece));
  if (n <= 0 || !OnGetData) return false;
  TBytes data(static_cast<size_t>(n));
  const int32_t got = OnGetData(data.data(), n);
  Log->With([&] {
    Log->Pulled.insert(Log->Pulled.end(), data.begin(), data.begin() + got);
    Log->PulledBy[size_t(Index)].insert(Log->PulledBy[size_t(Index)].end(), data.begin(), data.begin() + got);
    return 0;
  });
  return got > 0;
}

inline int64_t TTestWaveOutBuf::GetPlayPos() {
  auto* device = static_cast<TTestWaveOut*>(GetOwner());
  int64_t pos = device->PlayPos.load();
  if (device->Clocked) {
    const int64_t ms = int64_t(MediaTimeGetTime() - device->ClockStart.load()) - device->Lag.load();
    pos = FFormat.Position2BytePos(double(ms));
  }
  Log->With([&] { return ++Log->PlayPosReads; });
  return pos;
}

// Installs a device as the global one while it lives and puts the previous one back after.
class TDeviceScope {
 public:
  explicit TDeviceScope(TWaveOut* device) : FSaved(WaveOut()) {
    _AddRef(device);
    SetWaveOut(device);
  }
  ~TDeviceScope() { SetWaveOut(FSaved.Detach()); }
  TDeviceScope(const TDeviceScope&) = delete;
  TDeviceScope& operator=(const TDeviceScope&) = delete;

 private:
  TRef<TWaveOut> FSaved;
};

// Restarts SDL's audio on a driver (and, for "disk", the file it writes) with a new global SDL device;
// at the end the device goes and a fresh one on the dummy driver takes its place. SDL reads the driver
// when its audio starts, so the old device must be gone (its last stream released) first.
class TSdlDriverScope {
 public:
  explicit TSdlDriverScope(const std::string& driver, const std::string& diskFile = "") {
    Replace(driver, diskFile);
  }
  ~TSdlDriverScope() {
    Close();
    TEnvOverride dummy;
    dummy.Set("SDL_AUDIODRIVER", std::string("dummy"));
    Replace("dummy", "");
    FDevice = nullptr;
  }
  TSdlDriverScope(const TSdlDriverScope&) = delete;
  TSdlDriverScope& operator=(const TSdlDriverScope&) = delete;
  TSdlWaveOut* Device() const { return FDevice.Get(); }
  // Ends the device once its streams are gone (the disk file is then complete).
  void Close() {
    SetWaveOut(nullptr);
    if (FDevice) {
      EXPECT_TRUE(WaitUntil([&] { return FDevice->RefCount() == 1; })) << "a stream outlived its test";
    }
    FDevice = nullptr;
  }

 private:
  void Replace(const std::string& driver, const std::string& diskFile) {
    TRef<TWaveOut> old(WaveOut());
    SetWaveOut(nullptr);
    if (old) {
      EXPECT_TRUE(WaitUntil([&] { return old->RefCount() == 1; })) << "a stream outlived its test";
    }
    old = nullptr;
    FEnv.Set("SDL_AUDIODRIVER", driver);
    if (!diskFile.empty()) FEnv.Set("SDL_DISKAUDIOFILE", diskFile);
    FDevice = New<TSdlWaveOut>();
    SetWaveOut(TRef<TSdlWaveOut>(FDevice).Detach());
  }

  TEnvOverride FEnv;
  TRef<TSdlWaveOut> FDevice;
};

}  // namespace orv::test
