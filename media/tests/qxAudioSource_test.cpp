#include "media/qxAudioSource.h"

#include <cmath>

#include <gtest/gtest.h>

#include "media/MediaPorting.h"
#include "media/WavTypes.h"
#include "media/qxRational.h"
#include "media/tests/AudioTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using namespace orv::test;

TAudioFormat Pcm(int32_t rate, int32_t bits, int32_t channels) {
  return TAudioFormat{rate,
                      {bits, TAudioSampleFlags{asf_Signed}},
                      channels == 1 ? AUDIO_CHANNEL_LAYOUT_MONO : AUDIO_CHANNEL_LAYOUT_STEREO};
}

TEST(AudioFormat, StepAndPositions) {
  struct TCase {
    TAudioFormat Format;
    int32_t Step;
  };
  const TCase cases[] = {
      {Pcm(44100, 16, 2), 4},
      {Pcm(44100, 24, 1), 3},
      {Pcm(44100, 12, 1), 2},
      {Pcm(48000, 32, 2), 8},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Format.GetStep(), c.Step) << c.Format.SampleType.Bits;

  const TAudioFormat f = Pcm(44100, 16, 2);
  EXPECT_EQ(f.Position2BytePos(1000), 176400);
  EXPECT_EQ(f.BytePos2Position(176401), 1000.0);  // the odd byte is no frame
  // 0.5 frame rounds to the even frame on both sides.
  EXPECT_EQ(Pcm(1000, 16, 1).Position2BytePos(0.5), 0);
  EXPECT_EQ(Pcm(1000, 16, 1).Position2BytePos(1.5), 4);
  EXPECT_EQ(Pcm(1000, 16, 1).Position2BytePos(2.5), 4);
  // A format without frames has no positions instead of a division by zero.
  EXPECT_EQ(Pcm(44100, 0, 2).BytePos2Position(1000), 0);
}

TEST(AudioFormat, EqualityAndLayouts) {
  TAudioFormat a = Pcm(44100, 16, 2);
  TAudioFormat b = a;
  b.ChannelLayout.Count = 7;
  EXPECT_TRUE(IsEqualAudioFormats(a, b));  // only the mask counts
  b = a;
  b.SampleType.Flags = TAudioSampleFlags{asf_Signed, asf_Float};
  EXPECT_FALSE(IsEqualAudioFormats(a, b));
  b = a;
  b.ChannelLayout.Mask = TAudioChannelSet{ac_SideL, ac_SideR};
  EXPECT_FALSE(IsEqualAudioFormats(a, b));

  const TAudioChannelLayout l = AudioChannelLayout(TAudioChannelSet{ac_FrontL, ac_FrontR, ac_Low});
  EXPECT_EQ(l.Count, 3);
  EXPECT_EQ(l.Mask.Bits(), 11u);
  EXPECT_EQ(AUDIO_CHANNEL_LAYOUT_MONO.Mask.Bits(), 4u);
  EXPECT_EQ(AUDIO_CHANNEL_LAYOUT_STEREO.Mask.Bits(), 3u);
  EXPECT_EQ(TAudioSampleFlags({asf_Signed, asf_Planar}).Bits(), 5u);
  EXPECT_EQ(sizeof(TAudioSampleFlags), 1u);
  EXPECT_EQ(sizeof(TAudioChannelSet), 4u);
  EXPECT_EQ(DEFAUDIOFORMAT.SampleRate, 44100);
  EXPECT_EQ(DEFAUDIOFORMAT.GetStep(), 4);
}

TEST(Rational, ReductionAndArithmetic) {
  struct TCase {
    int32_t Num, Den, WantNum, WantDen;
  };
  const TCase cases[] = {
      {44100, -48000, -147, 160}, {5, 1, 5, 1}, {48000, 44100, 160, 147}, {22050, 44100, 1, 2}, {0, 5, 0, 1},
  };
  for (const TCase& c : cases) {
    const TRational r = Rational(c.Num, c.Den);
    EXPECT_EQ(r.Num, c.WantNum) << c.Num << "/" << c.Den;
    EXPECT_EQ(r.Den, c.WantDen) << c.Num << "/" << c.Den;
  }
  EXPECT_EQ(GCD(-12, 18), 6);
  EXPECT_EQ(LCM(4, 6), 12);
  EXPECT_EQ(LCM(0, 0), 0);
  const TRational sum = RationalAdd({1, 2}, {1, 3});
  EXPECT_EQ(sum.Num, 5);
  EXPECT_EQ(sum.Den, 6);
  const TRational diff = RationalSub({1, 2}, {1, 2});
  EXPECT_EQ(diff.Num, 0);
  const TRational product = RationalMul({2, 3}, {3, 4});
  EXPECT_EQ(product.Num, 1);
  EXPECT_EQ(product.Den, 2);
  const TRational quotient = RationalDiv({1, 2}, {-1, 4});
  EXPECT_EQ(quotient.Num, -2);
  EXPECT_EQ(quotient.Den, 1);
}

TEST(WavTypes, FourCCAndDefaults) {
  EXPECT_EQ(StringToFourCC(u"RIFF", false), 0x46464952u);
  EXPECT_NE(StringToFourCC(u"riff", false), 0x46464952u);
  EXPECT_EQ(StringToFourCC(u"riff", true), 0x46464952u);
  EXPECT_EQ(StringToFourCC(u"ab", false), 0x6261u);
  EXPECT_TRUE(CheckStringToFourCC());
  EXPECT_EQ(DEFWAVEFORMAT.nSamplesPerSec, 44100u);
  EXPECT_EQ(DEFWAVEFORMAT.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(DEFWAVEFORMAT.nBlockAlign, 4);
  EXPECT_EQ(int(mtComposite), 9);
  EXPECT_EQ(int(mtFFMpeg), 10);
}

// A block source whose blocks the test scripts: each entry is NextBlock's answer.
class TScriptedSource : public TBlockAudioSource {
 public:
  explicit TScriptedSource(std::vector<int32_t> answers)
      : TBlockAudioSource(DEFAUDIOFORMAT, 1000, 0), FAnswers(answers) {
    FData.resize(4096, 7);
  }
  int32_t NextBlock(uint8_t*& block) override {
    Positions.push_back(FPosition);
    const int32_t answer = Calls < int32_t(FAnswers.size()) ? FAnswers[size_t(Calls)] : 0;
    ++Calls;
    block = FData.data();
    return answer;
  }
  int32_t Calls = 0;
  std::vector<int64_t> Positions;

 private:
  std::vector<int32_t> FAnswers;
  TBytes FData;
};

TEST(BlockAudioSource, ReadsAcrossBlocksAndHonoursTheEnd) {
  uint8_t buffer[1000];
  TRef<TScriptedSource> s = New<TScriptedSource>(std::vector<int32_t>{100, 300, 0, 50, -1, 100});
  EXPECT_EQ(s->GetData(buffer, 0), 0);
  EXPECT_EQ(s->Calls, 0);  // nothing asked, no block made
  EXPECT_EQ(s->GetData(buffer, 250), 250);
  EXPECT_EQ(s->GetBytePos(), 250);
  // NextBlock sees the byte offset of the block it makes.
  EXPECT_EQ(s->Positions, (std::vector<int64_t>{0, 100}));
  // 150 left of the second block, then a 0: this read ends short, the next asks again.
  EXPECT_EQ(s->GetData(buffer, 400), 150);
  EXPECT_EQ(s->GetData(buffer, 400), 50);
  // A negative answer ends every later read without asking again.
  const int32_t calls = s->Calls;
  EXPECT_EQ(s->GetData(buffer, 400), 0);
  EXPECT_EQ(s->GetData(buffer, 400), 0);
  EXPECT_EQ(s->Calls, calls);
  EXPECT_EQ(s->GetBytePos(), 450);
}

TEST(WavReader, Headers) {
  const std::vector<int16_t> samples = Counting(100);
  struct TCase {
    const char* Name;
    std::function<void(TWavBuilder&)> Change;
    std::function<TBytes(TBytes)> Cut;  // applied to the built file
    int32_t WantTag;                    // 0: no header
  };
  const TCase cases[] = {
      {"plain", [](TWavBuilder&) {}, nullptr, 1},
      {"LIST of 26 bytes",
       [](TWavBuilder& w) {
         w.ChunksBefore.push_back({"LIST", TBytes(26, 'x')});
       },
       nullptr, 1},
      {"odd chunk with its pad byte",
       [](TWavBuilder& w) {
         w.ChunksBefore.push_back({"junk", TBytes(27, 'x')});
       },
       nullptr, 1},
      {"fmt of 18 bytes", [](TWavBuilder& w) { w.FmtSize = 18; }, nullptr, 1},
      {"float tag", [](TWavBuilder& w) { w.FormatTag = 3; }, nullptr, 3},
      {"data past the end", [](TWavBuilder& w) { w.DataSizeField = 100000; }, nullptr, 0},
      // Written by recorders that stream: the data runs to the end of the file.
      {"streamed data size", [](TWavBuilder& w) { w.DataSizeField = 0xFFFFFFFF; }, nullptr, 1},
      {"data size never written", [](TWavBuilder& w) { w.DataSizeField = 0; }, nullptr, 1},
      // Other readers measure such data through the byte rate: one of another format is refused.
      {"streamed data with the byte rate of another format", [](TWavBuilder& w) { w.DataSizeField = 0; },
       [](TBytes b) { return (b[28] = 2, b[29] = b[30] = b[31] = 0, b); }, 0},
      {"three channels", [](TWavBuilder& w) { w.Channels = 3; }, nullptr, 0},
      {"no channels", [](TWavBuilder& w) { w.Channels = 0; }, nullptr, 0},
      {"rate 0", [](TWavBuilder& w) { w.Rate = 0; }, nullptr, 0},
      {"36 bytes", [](TWavBuilder&) {}, [](TBytes b) { return TBytes(b.begin(), b.begin() + 36); }, 0},
      {"not RIFF", [](TWavBuilder&) {}, [](TBytes b) { return (b[0] = 'X', b); }, 0},
      {"another RIFF form", [](TWavBuilder&) {}, [](TBytes b) { return (b[11] = ' ', b); }, 0},
      // A chunk size of -8 would lead back to the same chunk: the walk ends instead.
      {"size -8 before data",
       [](TWavBuilder& w) {
         w.ChunksBefore.push_back({"bad ", TBytes()});
       },
       [](TBytes b) {
         const uint32_t minus8 = 0xFFFFFFF8u;
         std::memcpy(b.data() + 36 + 4, &minus8, 4);
         return b;
       },
       0},
  };
  for (const TCase& c : cases) {
    TWavBuilder w;
    const auto bytes = Bytes(samples);
    w.Data.assign(bytes.begin(), bytes.end());
    c.Change(w);
    TBytes file = w.Build();
    if (c.Cut) file = c.Cut(file);
    TRef<TMemoryStream> stream = MemoryStream(file);
    TWavInfo info{};
    EXPECT_EQ(ReadWavHeader(stream.Get(), info), c.WantTag) << c.Name;
    if (c.WantTag == 0) {
      EXPECT_EQ(stream->GetPosition(), 0) << c.Name;
    } else {
      EXPECT_EQ(info.DataSize, 400) << c.Name;
      EXPECT_EQ(file[size_t(info.DataOffset)], uint8_t(CountValue(0))) << c.Name;
    }
  }
}

// The reader takes the chunks every other reader takes (the first format, the first data, in either
// order) and refuses a format no sound has, so whoever opens a file hears the same sound.
TEST(WavReader, FindsTheFormatAndDataChunksWhereverTheyLie) {
  TNoAudioHooks noHooks;  // the player's own reader
  for (const TWavLayoutCase& c : WavLayoutCases()) {
    SCOPED_TRACE(c.Name);
    TRef<TMemoryStream> stream = MemoryStream(c.File);
    TWavInfo info{};
    ASSERT_EQ(ReadWavHeader(stream.Get(), info), c.WantTag);
    if (c.WantTag != 0) {
      EXPECT_EQ(info.Format.SampleRate, c.WantRate);
      EXPECT_EQ(info.DataSize, c.WantDataSize);
      EXPECT_EQ(info.DataOffset + info.DataSize <= int64_t(c.File.size()), true);
    } else {
      EXPECT_EQ(stream->GetPosition(), 0);
    }
    stream->SetPosition(0);
    TRef<TAudioSource> source = LoadAudio(stream.Get(), u"a.wav", false, 0);
    ASSERT_EQ(source != nullptr, c.WantTag == 1);
    if (source) {
      EXPECT_EQ(source->GetFormat().SampleRate, c.WantRate);
      // Whole bytes a sample: 12-bit samples are read as the 16 bits that hold them.
      EXPECT_EQ(source->GetFormat().SampleType.Bits, 16);
      EXPECT_EQ(int64_t(ReadAll(source.Get()).size()), c.WantDataSize);
    }
  }
}

// A recorder that streams cannot go back to write the data size: it leaves the largest size, or the
// 0 it wrote first. The sound runs to the end of the file and ends with its last whole frame.
TEST(WavReader, StreamedDataPlaysToItsLastWholeFrame) {
  TNoAudioHooks noHooks;  // the player's own reader
  const int32_t frames = 30000;
  const std::vector<int16_t> samples = Counting(frames);
  const auto bytes = Bytes(samples);
  for (uint32_t sizeField : {0xFFFFFFFFu, 0u}) {
    SCOPED_TRACE(sizeField);
    TWavBuilder w;
    w.Data.assign(bytes.begin(), bytes.end());
    w.Data.insert(w.Data.end(), {0x55, 0x66});  // half a frame: the recording was cut here
    w.DataSizeField = sizeField;
    const TBytes file = w.Build();
    TRef<TAudioSource> source = LoadAudio(MemoryStream(file).Detach(), u"rec.wav", true, 0);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetSize(), int64_t(frames) * 4);
    EXPECT_DOUBLE_EQ(source->GetDuration(), frames * 1000.0 / 44100);
    const std::vector<int16_t> got = Samples(ReadAll(source.Get(), 1000));
    ASSERT_EQ(got.size(), size_t(frames) * 2);
    for (int32_t i = 0; i < frames; i += 997) {
      ASSERT_EQ(got[size_t(i) * 2], CountValue(i)) << i;
      ASSERT_EQ(got[size_t(i) * 2 + 1], -CountValue(i)) << i;
    }
    EXPECT_EQ(got[got.size() - 2], CountValue(frames - 1));
    EXPECT_EQ(got.back(), -CountValue(frames - 1));
    // From a start inside it, and its length measured as the player measures it.
    source = LoadAudio(MemoryStream(file).Detach(), u"rec.wav", true, 500);
    ASSERT_NE(source, nullptr);
    const std::vector<int16_t> tail = Samples(ReadAll(source.Get()));
    ASSERT_EQ(tail.size(), size_t(frames - 22050) * 2);
    EXPECT_EQ(tail[0], CountValue(22050));
    double duration = 0;
    EXPECT_TRUE(GetAudioDuration(MemoryStream(file).Get(), u"rec.wav", duration));
    EXPECT_DOUBLE_EQ(duration, frames * 1000.0 / 44100);
  }
}

TEST(WavReader, OpensIntegerPcmOnly) {
  TNoAudioHooks noHooks;  // the player's own reader and resampler
  struct TCase {
    const char* Name;
    uint16_t Tag, Channels;
    bool Opens;
  };
  const TCase cases[] = {
      {"pcm stereo", 1, 2, true},
      {"pcm mono", 1, 1, true},
      {"float", 3, 2, false},
      {"three channels", 1, 3, false},
  };
  for (const TCase& c : cases) {
    TWavBuilder w;
    w.FormatTag = c.Tag;
    w.Channels = c.Channels;
    w.Data = TBytes(600, 1);
    TRef<TMemoryStream> stream = MemoryStream(w.Build());
    // Handed over: a failed open gives the reference up, a source keeps it.
    stream->_AddRef();
    TRef<TAudioSource> source = LoadAudio(stream.Get(), u"a.wav", true, 0);
    EXPECT_EQ(source != nullptr, c.Opens) << c.Name;
    EXPECT_EQ(stream->RefCount(), c.Opens ? 2 : 1) << c.Name;
    // Not handed over: a source takes its own, a failure leaves the caller's alone. The header is
    // read where the stream stands.
    stream->SetPosition(0);
    TRef<TAudioSource> second = LoadAudio(stream.Get(), u"a.wav", false, 0);
    EXPECT_EQ(second != nullptr, c.Opens) << c.Name;
    EXPECT_EQ(stream->RefCount(), c.Opens ? 3 : 1) << c.Name;
  }
  EXPECT_EQ(LoadAudio(nullptr, u"a.wav", true, 0), nullptr);
}

TEST(WavReader, ReadsTheDataChunkFromTheStartPosition) {
  const std::vector<int16_t> samples = Counting(44100);  // one second
  TWavBuilder w;
  const auto bytes = Bytes(samples);
  w.Data.assign(bytes.begin(), bytes.end());
  w.After = TBytes(100, 0xEE);  // a trailing tag chunk is no sound
  TRef<TAudioSource> source = LoadAudio(MemoryStream(w.Build()).Detach(), u"a.wav", true, 500);
  ASSERT_NE(source, nullptr);
  EXPECT_DOUBLE_EQ(source->GetDuration(), 1000.0);
  EXPECT_EQ(source->GetSize(), 176400);
  EXPECT_EQ(source->GetBytePos(), 88200);
  const std::vector<int16_t> got = Samples(ReadAll(source.Get(), 1000));
  ASSERT_EQ(got.size(), size_t(22050 * 2));
  EXPECT_EQ(got[0], CountValue(22050));
  EXPECT_EQ(got[1], -CountValue(22050));
  EXPECT_EQ(got.back(), -CountValue(44099));
  EXPECT_EQ(source->GetBytePos(), 176400);
  // A start at or after the end leaves nothing to play.
  EXPECT_NE(LoadAudio(MemoryStream(w.Build()).Detach(), u"a.wav", true, 999), nullptr);
  EXPECT_EQ(LoadAudio(MemoryStream(w.Build()).Detach(), u"a.wav", true, 1000), nullptr);
}

// An input the fuzz target found: a header with format tag 0 reads, but is no integer PCM.
TEST(WavReader, FormatTagZero) {
  const std::string bytes = FileContent(std::string(ORV_TEST_DATA_DIR) + "/wav_format_tag_0.wav");
  ASSERT_FALSE(bytes.empty());
  TRef<TMemoryStream> stream = MemoryStream(ByteSpan(std::string_view(bytes)));
  TWavInfo info{};
  info.DataOffset = -1;
  EXPECT_EQ(ReadWavHeader(stream.Get(), info), 0);
  EXPECT_GE(info.DataOffset, 0);  // found, with tag 0
  stream->SetPosition(0);
  EXPECT_EQ(LoadAudio(stream.Get(), u"a.wav", false, 0), nullptr);
  EXPECT_EQ(stream->RefCount(), 1);
}

TEST(WavReader, EightBitSamplesAreUnsigned) {
  TNoAudioHooks noHooks;  // the player's own reader and resampler
  TWavBuilder w;
  w.Bits = 8;
  w.Channels = 1;
  w.Data = TBytes(100, 128);
  TRef<TAudioSource> source = LoadAudio(MemoryStream(w.Build()).Detach(), u"a.wav", true, 0);
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->GetFormat().SampleType.Flags.IsEmpty());
  w.Bits = 16;
  source = LoadAudio(MemoryStream(w.Build()).Detach(), u"a.wav", true, 0);
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->GetFormat().SampleType.Flags.Contains(asf_Signed));
}

TEST(AudioResampler, BlockSizes) {
  struct TCase {
    int32_t From, To, In, Out;
  };
  const TCase cases[] = {
      {44100, 48000, 1029, 1120},
      {48000, 44100, 1120, 1029},
      {22050, 44100, 512, 1024},
      {44100, 44100, 1024, 1024},
  };
  for (const TCase& c : cases) {
    TRef<TAudioResampler> r = New<TAudioResampler>(New<TSamplesSource>(Counting(10), c.From, 2), c.To);
    EXPECT_EQ(r->GetInFrames(), c.In) << c.From << " to " << c.To;
    EXPECT_EQ(r->GetOutFrames(), c.Out) << c.From << " to " << c.To;
    EXPECT_EQ(r->GetFormat().SampleRate, c.To);
  }
}

TEST(AudioResampler, KeepsBlockEndsAndInterpolates) {
  // A ramp over exactly one input block of 1029 frames.
  std::vector<int16_t> ramp(1029 * 2);
  for (int32_t i = 0; i < 1029; ++i) {
    ramp[2 * size_t(i)] = int16_t(i * 30);
    ramp[2 * size_t(i) + 1] = int16_t(-i * 30);
  }
  TRef<TAudioResampler> r = New<TAudioResampler>(New<TSamplesSource>(ramp, 44100, 2), 48000);
  const std::vector<int16_t> out = Samples(ReadAll(r.Get(), 1 << 16));
  ASSERT_EQ(out.size(), size_t(1120 * 2));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[1119 * 2], 1028 * 30);
  EXPECT_EQ(out[1119 * 2 + 1], -1028 * 30);
  // In between, the line through the ramp: frame i sits at input i * 1028 / 1119.
  for (int32_t i = 1; i < 1119; i += 97) {
    const double x = i * 1028.0 / 1119.0 * 30;
    EXPECT_NEAR(out[2 * size_t(i)], x, 30.0 / 256 * 2 + 1) << i;
    EXPECT_NEAR(out[2 * size_t(i) + 1], -x, 30.0 / 256 * 2 + 1) << i;
  }
}

// The interpolation as it is defined: positions round(i * step) in single precision with 8 fraction
// bits, the difference to the next frame scaled and divided toward zero.
TEST(AudioResampler, EveryChannelCountFollowsTheDefinition) {
  uint32_t seed = 12345;
  auto random = [&] {
    seed = seed * 1664525u + 1013904223u;
    return int16_t(seed >> 16);
  };
  struct TCase {
    int32_t In, Out, Channels;
  };
  const TCase cases[] = {{1029, 1120, 2}, {1120, 1029, 2}, {512, 1024, 1},
                         {147, 1600, 3},  {5, 1, 2},       {1, 7, 2}};
  for (const TCase& c : cases) {
    std::vector<int16_t> in(size_t(c.In) * c.Channels);
    for (int16_t& v : in) v = random();
    std::vector<int16_t> out(size_t(c.Out) * c.Channels, 0x7777);
    ResampleBlockLinear(in.data(), out.data(), c.In, c.Out, c.Channels);
    const float step = c.Out < 2 ? 1.0f : float(double((c.In - 1) * 256) / double(c.Out - 1));
    for (int32_t i = 0; i < c.Out; ++i) {
      const int32_t p = int32_t(std::nearbyint(float(i) * step));
      const int32_t base = p / 256;
      const int32_t frac = p % 256;
      for (int32_t ch = 0; ch < c.Channels; ++ch) {
        const int32_t s0 = in[size_t(base) * c.Channels + ch];
        const int32_t want =
            frac == 0 ? s0 : s0 + (frac * (in[size_t(base + 1) * c.Channels + ch] - s0)) / 256;
        ASSERT_EQ(out[size_t(i) * c.Channels + ch], want) << c.In << "->" << c.Out << " frame " << i;
      }
    }
  }
}

TEST(AudioResampler, LastPartialBlock) {
  // 1029 + 100 frames: a full block, then 100 of 1029 frames with zeros after them.
  std::vector<int16_t> s(1129 * 2, 1000);
  TRef<TAudioResampler> r = New<TAudioResampler>(New<TSamplesSource>(s, 44100, 2, 5000), 48000);
  uint8_t* block = nullptr;
  EXPECT_EQ(r->NextBlock(block), 1120 * 4);
  // (400 * 4480 + 4116 - 1) div 4116 = 436 bytes: the rounded-up proportion.
  EXPECT_EQ(r->NextBlock(block), 436);
  const int16_t* out = reinterpret_cast<const int16_t*>(block);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[1119 * 2], 0);  // beyond the data: zeros
  EXPECT_EQ(r->NextBlock(block), 0);
}

TEST(AudioConversion, WithoutALibrary) {
  TNoAudioHooks noHooks;  // the player's own reader and resampler
  // Stereo 22050 Hz: the linear resampler.
  TRef<TAudioSource> stereo =
      LoadAudio(MemoryStream(MakeWav(Sine(1000, 22050, 22050), 2, 22050)).Detach(), u"", true, 0);
  ASSERT_NE(stereo, nullptr);
  TRef<TAudioSource> converted = ConvertAudioSource(stereo, DEFAUDIOFORMAT);
  auto* resampler = dynamic_cast<TAudioResampler*>(converted.Get());
  ASSERT_NE(resampler, nullptr);
  EXPECT_EQ(resampler->GetInFrames(), 512);
  EXPECT_EQ(resampler->GetOutFrames(), 1024);

  // Mono 44100 Hz: channel doubling straight over the WAV source.
  TRef<TAudioSource> mono =
      LoadAudio(MemoryStream(MakeWav(Sine(1000, 44100, 4410, 1), 1)).Detach(), u"", true, 0);
  converted = ConvertAudioSource(mono, DEFAUDIOFORMAT);
  ASSERT_NE(dynamic_cast<TMono2StereoResampler*>(converted.Get()), nullptr);
  EXPECT_EQ(converted->GetFormat().ChannelLayout.Count, 2);
  const std::vector<int16_t> doubled = Samples(ReadAll(converted.Get()));
  ASSERT_EQ(doubled.size(), size_t(4410 * 2));
  const std::vector<int16_t> original = Sine(1000, 44100, 4410, 1);
  for (size_t i = 0; i < original.size(); ++i) {
    ASSERT_EQ(doubled[2 * i], original[i]) << i;
    ASSERT_EQ(doubled[2 * i + 1], original[i]) << i;
  }

  // Equal formats: the source itself.
  TRef<TAudioSource> same = New<TSamplesSource>(Counting(10), 44100, 2);
  TAudioSource* raw = same.Get();
  EXPECT_EQ(ConvertAudioSource(same, DEFAUDIOFORMAT).Get(), raw);
  // Nothing converts 8 bits without a library: nil.
  TWavBuilder w8;
  w8.Bits = 8;
  w8.Data = TBytes(400, 128);
  EXPECT_EQ(ConvertAudioSource(LoadAudio(MemoryStream(w8.Build()).Detach(), u"", true, 0), DEFAUDIOFORMAT),
            nullptr);
  EXPECT_EQ(ConvertAudioSource(nullptr, DEFAUDIOFORMAT), nullptr);
}

TEST(AudioConversion, MonoRateChangeStaysInTune) {
  // One second of a 1 kHz sine, mono at 22050 Hz: resampled per channel, then doubled.
  TRef<TAudioSource> mono =
      LoadAudio(MemoryStream(MakeWav(Sine(1000, 22050, 22050, 1), 1, 22050)).Detach(), u"", true, 0);
  TRef<TAudioSource> converted = ConvertAudioSource(mono, DEFAUDIOFORMAT);
  ASSERT_NE(dynamic_cast<TMono2StereoResampler*>(converted.Get()), nullptr);
  EXPECT_EQ(converted->GetFormat().SampleRate, 44100);
  const std::vector<int16_t> out = Samples(ReadAll(converted.Get()));
  ASSERT_GE(out.size(), size_t(44100 * 2));
  int32_t crossings = 0;
  int16_t peak = 0;
  for (size_t i = 0; i < 44100; ++i) {
    ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
    peak = std::max<int16_t>(peak, out[2 * i]);
    if (i > 0 && (out[2 * (i - 1)] < 0) != (out[2 * i] < 0)) ++crossings;
  }
  // 1000 periods: 2000 sign changes within 1 %.
  EXPECT_NEAR(crossings, 2000, 20);
  EXPECT_NEAR(peak, 16000, 200);
}

// ---------------------------------------------------------------------------------------------
// The hooks

int32_t OpenerCalls = 0;

// What an opener of another format makes: a source that keeps the stream it reads.
class THookedSource : public TSamplesSource {
 public:
  explicit THookedSource(TRef<TStream> stream)
      : TSamplesSource(Counting(441), 44100, 2), Stream(std::move(stream)) {
    SetDuration(1234);
  }
  TRef<TStream> Stream;
};

TRef<TAudioSource> TestOpener(TStream* stream, const std::u16string& name, bool takeOwnership, double) {
  ++OpenerCalls;
  if (name != u"hooked") return nullptr;
  return New<THookedSource>(TRef<TStream>::Hold(stream, takeOwnership));
}

bool TestDuration(TStream* stream, const std::u16string& name, double& duration) {
  stream->SetPosition(stream->GetSize());  // moves it: the caller puts it back
  if (name != u"known") return false;
  duration = 4321;
  return true;
}

TRef<TAudioSource> TestConverter(TAudioSource* source, const TAudioFormat& target) {
  if (target.SampleRate != 8000) return nullptr;
  return New<TAudioResampler>(TRef<TAudioSource>(source), target.SampleRate);
}

class AudioHooks : public testing::Test {
 protected:
  TNoAudioHooks FNoHooks;
};

TEST_F(AudioHooks, OpenerIsAskedFirstAndTheWavReaderAfter) {
  GETAUDIOSOURCEFUNC = TestOpener;
  OpenerCalls = 0;
  TRef<TMemoryStream> stream = MemoryStream(MakeWav(Counting(100)));
  stream->_AddRef();
  TRef<TAudioSource> hooked = LoadAudio(stream.Get(), u"hooked", true, 0);
  ASSERT_NE(hooked, nullptr);
  EXPECT_EQ(hooked->GetDuration(), 1234);
  EXPECT_EQ(stream->RefCount(), 2);  // the hook's source kept the handed-over reference
  // The hook declines: the WAV reader opens the same stream.
  TRef<TAudioSource> wav = LoadAudio(stream.Get(), u"plain.wav", false, 0);
  ASSERT_NE(dynamic_cast<TWavAudioSource*>(wav.Get()), nullptr);
  EXPECT_EQ(OpenerCalls, 2);
}

TEST_F(AudioHooks, ConverterIsAskedFirst) {
  GETAUDIOCONVERTERFUNC = TestConverter;
  TAudioFormat target = DEFAUDIOFORMAT;
  target.SampleRate = 8000;
  TRef<TAudioSource> source = New<TSamplesSource>(Counting(100), 44100, 2);
  TRef<TAudioSource> converted = ConvertAudioSource(source, target);
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(converted->GetFormat().SampleRate, 8000);
  EXPECT_EQ(source->RefCount(), 2);  // the test's and the converter's
}

TEST_F(AudioHooks, DurationHookAndFallback) {
  GETAUDIODURATIONFUNC = TestDuration;
  TRef<TMemoryStream> stream = MemoryStream(MakeWav(Counting(66150)));  // 1.5 s
  stream->SetPosition(0);
  double duration = -1;
  EXPECT_TRUE(GetAudioDuration(stream.Get(), u"known", duration));
  EXPECT_EQ(duration, 4321);
  EXPECT_EQ(stream->GetPosition(), 0);
  EXPECT_TRUE(GetAudioDuration(stream.Get(), u"other.wav", duration));
  EXPECT_DOUBLE_EQ(duration, 1500);
  EXPECT_EQ(stream->GetPosition(), 0);
  EXPECT_EQ(stream->RefCount(), 1);
  TRef<TMemoryStream> junk = MemoryStream(TBytes(100, 1));
  EXPECT_FALSE(GetAudioDuration(junk.Get(), u"other.wav", duration));
  EXPECT_EQ(duration, 0);
  EXPECT_FALSE(GetAudioDuration(nullptr, u"x", duration));
}

TEST(AudioFiles, DurationAndLoadingByName) {
  TTempDir dir;
  const std::string path = dir.File("a.wav");
  const TBytes wav = MakeWav(Counting(66150));
  MakeFile(path, std::string(wav.begin(), wav.end()));
  double duration = 0;
  EXPECT_TRUE(GetAudioFileDuration(U(path), duration));
  EXPECT_DOUBLE_EQ(duration, 1500);
  EXPECT_FALSE(GetAudioFileDuration(U(dir.File("missing.wav")), duration));
  EXPECT_EQ(duration, 0);
  TRef<TAudioSource> source = LoadAudioFromFile(U(path), 1000);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(Samples(ReadAll(source.Get()))[0], CountValue(44100));
  EXPECT_EQ(LoadAudioFromFile(U(dir.File("missing.wav")), 0), nullptr);
}

}  // namespace
}  // namespace orv
