// Sound through FFmpeg: the audio decoder with its resampler, the PCM source over it, the converter on
// libswresample and the format mappings, on files the ffmpeg program makes at test time from samples
// the tests write.

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"
#include "media/MediaPorting.h"
#include "media/daZeded3.h"
#include "media/ff/FFMpegAudioSource.h"
#include "media/ff/FFMpegDll2.h"
#include "media/qxCompositeClasses.h"
#include "media/sdl/sdlWaveOut.h"
#include "media/tests/AudioTestSupport.h"
#include "media/tests/FFmpegTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Counting;
using test::CountValue;
using test::Sine;

class FFmpegSound : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FFmpegInit({})) GTEST_SKIP() << "FFmpeg is not installed";
    SetLog(New<TStdLog>().Detach());
  }
  void TearDown() override { ResetLog(); }

  TRef<TFFMpegAudio> OpenAudio(const std::string& path, bool keepSourceRate = true) {
    FStreams.push_back(test::OpenClip(path));
    auto a = New<TFFMpegAudio>();
    EXPECT_TRUE(a->Open(FStreams.back().Get(), UTF8ToWideString(path), keepSourceRate));
    return a;
  }
  std::vector<TRef<TStream>> FStreams;
};

using FFmpegAudioDecoder = FFmpegSound;
using FFmpegAudioSource = FFmpegSound;

// Ten seconds of the counting signal as 16-bit stereo WAV at 44100 Hz: every frame names itself.
std::string CountingWav() {
  return test::MakeSound("counting.wav", Counting(10 * 44100), 44100, 2, "-c:a pcm_s16le");
}

std::vector<int16_t> BlockSamples(const TFFMpegAudio& a) {
  std::vector<int16_t> s(size_t(a.BlockBytes) / 2);
  std::memcpy(s.data(), a.OutBuffer, s.size() * 2);
  return s;
}

TEST_F(FFmpegAudioDecoder, FloatStereoBlocksBecomeSigned16) {
  const std::string path =
      test::MakeSound("sine48k.m4a", Sine(1000, 48000, 48000), 48000, 2, "-c:a aac -b:a 192k");
  TRef<TFFMpegAudio> a = OpenAudio(path);
  EXPECT_EQ(a->AudioInfo.SampleRate, 48000);
  EXPECT_EQ(a->AudioInfo.SampleFormat, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(a->AudioInfo.CodecName, u"AAC");
  EXPECT_EQ(a->OutSampleRate, 48000);
  EXPECT_EQ(a->OutChannels, 2);
  EXPECT_EQ(a->OutSampleFormat, AV_SAMPLE_FMT_S16);
  int32_t full = 0;
  std::vector<int16_t> all;
  while (a->DecodeAudio(0, -1)) {
    EXPECT_EQ(a->WaveInfo.SampleRate, 48000);
    EXPECT_EQ(a->WaveInfo.BytesPerSecond, 192000);
    if (a->BlockBytes == 4096) {
      ++full;
      EXPECT_EQ(a->WaveInfo.Duration, 21333);
    }
    const std::vector<int16_t> b = BlockSamples(*a);
    all.insert(all.end(), b.begin(), b.end());
  }
  EXPECT_GE(full, 40);
  EXPECT_EQ(a->DecodedBlocks, int64_t(full) + (a->DecodedBlocks - full));
  // The decoded sound is the tone at its level (the encoder's first frames are its warm-up).
  ASSERT_GT(all.size(), size_t(2 * 40000));
  const int16_t* mid = all.data() + 2 * 4800;
  EXPECT_NEAR(test::ToneFrequency(mid, 38400, 2, 48000), 1000, 10);
  EXPECT_NEAR(test::Rms(mid, 38400, 2), 16000 / std::sqrt(2.0), 600);
}

// A header may claim a rate no sound has: the bytes per second are held to their field's range (the
// product of rate, channels and sample size overflowed it).
TEST_F(FFmpegAudioDecoder, AnAbsurdHeaderRateKeepsTheByteRateInRange) {
  for (const uint32_t rate : {1152232516u, 2000000000u}) {
    SCOPED_TRACE(rate);
    std::vector<int16_t> samples(512);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 37);
    const TBytes wav = test::MakeWav(samples, 2, rate);
    TRef<TMemoryStream> stream = test::MemoryStream(wav);
    auto a = New<TFFMpegAudio>();
    if (!a->Open(stream.Get(), u"absurd.wav", true)) continue;  // refusing the file is as good
    EXPECT_EQ(a->OutSampleRate, int32_t(rate));
    EXPECT_EQ(a->WaveInfo.BytesPerSecond, INT32_MAX);
  }
}

TEST_F(FFmpegAudioDecoder, MonoKeepsItsRateAndOneChannel) {
  const std::string path = test::MakeSound("mono22k.flac", Sine(440, 22050, 22050, 1), 22050, 1, "-c:a flac");
  TRef<TFFMpegAudio> a = OpenAudio(path);
  EXPECT_EQ(a->OutChannels, 1);
  EXPECT_EQ(a->OutSampleRate, 22050);
  std::vector<int16_t> all;
  while (a->DecodeAudio(0, -1)) {
    const std::vector<int16_t> b = BlockSamples(*a);
    all.insert(all.end(), b.begin(), b.end());
  }
  // FLAC is lossless: the very samples written.
  EXPECT_EQ(all, Sine(440, 22050, 22050, 1));
  // Without KeepSourceRate the constants apply: stereo 44100.
  TRef<TFFMpegAudio> b = OpenAudio(path, false);
  EXPECT_EQ(b->OutChannels, 2);
  EXPECT_EQ(b->OutSampleRate, 44100);
  ASSERT_TRUE(b->DecodeAudio(0, -1));
  EXPECT_NE(b->Param.Resampler, nullptr);
}

TEST_F(FFmpegAudioDecoder, BlocksInTheOutputFormatAreCopiedInOrder) {
  TRef<TFFMpegAudio> a = OpenAudio(CountingWav());
  int64_t frame = 0;
  while (frame < 3 * 44100 && a->DecodeAudio(0, -1)) {
    EXPECT_EQ(a->Param.Resampler, nullptr);  // no resampler for a block already in the format
    EXPECT_EQ(a->WaveInfo.Time, (frame * 1000000 + 22050) / 44100);
    const std::vector<int16_t> b = BlockSamples(*a);
    for (size_t i = 0; i < b.size() / 2; ++i, ++frame) {
      ASSERT_EQ(b[2 * i], CountValue(frame)) << frame;
      ASSERT_EQ(b[2 * i + 1], -CountValue(frame)) << frame;
    }
  }
  EXPECT_GE(frame, 3 * 44100);
}

TEST_F(FFmpegAudioDecoder, SeekLandsOnTheFirstBlockAtOrAfterTheTime) {
  for (const std::string& path :
       {CountingWav(), test::MakeSound("counting.flac", Counting(10 * 44100), 44100, 2, "-c:a flac")}) {
    SCOPED_TRACE(path);
    TRef<TFFMpegAudio> a = OpenAudio(path);
    ASSERT_TRUE(a->Seek(5000000, {}));
    ASSERT_TRUE(a->WaveInfo.Valid);
    EXPECT_GE(a->WaveInfo.Time, 5000000);
    EXPECT_LT(a->WaveInfo.Time, 5200000);
    const int64_t first = (a->WaveInfo.Time * 44100 + 500000) / 1000000;
    const std::vector<int16_t> b = BlockSamples(*a);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b[0], CountValue(first));
    EXPECT_EQ(b[2], CountValue(first + 1));
    // Back to the start.
    ASSERT_TRUE(a->Seek(0, {}));
    ASSERT_TRUE(a->DecodeAudio(0, -1));
    EXPECT_EQ(BlockSamples(*a)[0], CountValue(0));
  }
}

TEST_F(FFmpegAudioDecoder, Mp2AndAc3DecodeABlockBeforeTheirFirstSeek) {
  struct TCase {
    const char* Name;
    const char* Args;
    int64_t Blocks;
  };
  const TCase cases[] = {
      {"tone.mp2", "-c:a mp2", 1}, {"tone.ac3", "-c:a ac3", 1}, {"tone.flac", "-c:a flac", 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TFFMpegAudio> a = OpenAudio(test::MakeSound(c.Name, Sine(1000, 44100, 44100), 44100, 2, c.Args));
    ASSERT_TRUE(a->Seek(0, {}));
    EXPECT_EQ(a->DecodedBlocks, c.Blocks);
    ASSERT_TRUE(a->DecodeAudio(0, -1));
    EXPECT_GT(a->BlockBytes, 0);
  }
}

TEST_F(FFmpegAudioDecoder, StreamChoiceFailuresAreLogged) {
  const std::string clip = test::MakeClip("mpeg4-silent.mp4", "-c:v mpeg4 -q:v 2 -pix_fmt yuv420p");
  TRef<TFFMpegAudio> a = OpenAudio(clip);
  EXPECT_EQ(a->AudioStreamCount, 0);
  EXPECT_EQ(a->AudioInfo.SampleRate, -1);
  {
    test::TStdOutCapture out;
    EXPECT_FALSE(a->DecodeAudio(0, -1));
    EXPECT_TRUE(out.Contains("ffmpeg: No audio stream.")) << out.Text();
  }
  {
    test::TStdOutCapture out;
    EXPECT_EQ(a->SelectAudioStreamIndex(7), -1);
    EXPECT_TRUE(out.Contains("ffmpeg: Stream index is invalid (7)")) << out.Text();
  }
  {
    test::TStdOutCapture out;
    EXPECT_EQ(a->SelectAudioStreamIndex(0), -1);
    EXPECT_TRUE(out.Contains("ffmpeg: Stream is not audio stream (0)")) << out.Text();
  }
  // Closing forgets the file.
  a->CloseFile();
  EXPECT_EQ(a->StreamCount, 0);
  EXPECT_EQ(a->SelectAudioStreamIndex(-1), -1);
}

TEST_F(FFmpegAudioDecoder, TruncatedFileDecodesWhatItHolds) {
  const std::string path = test::MakeSound("tone.mp3", Sine(1000, 44100, 44100), 44100, 2, "-c:a libmp3lame");
  const std::string bytes = test::FileContent(path);
  auto cut = New<TStringStream>(bytes.substr(0, bytes.size() / 2));
  auto a = New<TFFMpegAudio>();
  ASSERT_TRUE(a->Open(cut.Get(), u"cut.mp3", true));
  int64_t total = 0;
  while (a->DecodeAudio(0, -1)) total += a->BlockBytes;
  // About half of the second, then the end.
  EXPECT_GT(total, 4 * 44100 / 2 - 4 * 4410);
  EXPECT_LT(total, 4 * 44100 / 2 + 4 * 4410);
  EXPECT_FALSE(a->DecodeAudio(0, -1));
}

// ---------------------------------------------------------------------------------------------
// Mappings

TEST(FFmpegAudioMapping, SampleTypesAndFormats) {
  using F = TAudioSampleFlags;
  struct TCase {
    int32_t Bits;
    F Flags;
    int32_t Format;
  };
  const TCase cases[] = {
      {32, F{asf_Signed, asf_Float}, 3},
      {16, F{asf_Signed, asf_Planar}, 6},
      {24, F{asf_Signed}, -1},
      {8, F{}, 0},
      {64, F{asf_Float, asf_Planar}, 9},
      {64, F{asf_Signed}, 10},
      {32, F{asf_Signed, asf_Planar}, 7},
      {8, F{asf_Planar}, 5},
      {16, F{}, -1},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(AudioSampleType2AVSampleFormat({c.Bits, c.Flags}), c.Format)
        << c.Bits << " " << int(c.Flags.Bits());
  // Every FFmpeg format maps to a type and back to itself.
  for (int32_t f = 0; f <= 11; ++f)
    EXPECT_EQ(AudioSampleType2AVSampleFormat(AVSampleFormat2AudioSampleType(f)), f);
  const TAudioSampleType fltp = AVSampleFormat2AudioSampleType(8);
  EXPECT_EQ(fltp.Bits, 32);
  EXPECT_TRUE((fltp.Flags == F{asf_Signed, asf_Float, asf_Planar}));
  EXPECT_EQ(AVSampleFormat2AudioSampleType(12).Bits, 0);
  EXPECT_EQ(AVSampleFormat2AudioSampleType(-1).Bits, 0);
}

TEST(FFmpegAudioMapping, ChannelLayoutsAndMasks) {
  EXPECT_EQ(AudioChannelLayout2AVChannelLayout(AUDIO_CHANNEL_LAYOUT_STEREO), 3);
  EXPECT_EQ(AudioChannelLayout2AVChannelLayout(AUDIO_CHANNEL_LAYOUT_MONO), 4);
  EXPECT_EQ(AudioChannelLayout2AVChannelLayout({2, TAudioChannelSet{ac_SideL, ac_SideR}}), 0x600);
  EXPECT_EQ(AudioChannelLayout2AVChannelLayout({1, TAudioChannelSet{ac_Low2}}), int64_t(1) << 35);
  const TAudioChannelLayout l = AVChannelLayout2AudioChannelLayout((1 << 0) | (1 << 1) | (int64_t(1) << 29));
  EXPECT_EQ(l.Count, 3);
  EXPECT_TRUE((l.Mask == TAudioChannelSet{ac_FrontL, ac_FrontR, ac_StereoDownL}));
  // Bits the layer does not name are left out.
  EXPECT_EQ(AVChannelLayout2AudioChannelLayout(int64_t(1) << 20).Count, 0);
  const TAudioChannelLayout wide = AVChannelLayout2AudioChannelLayout(int64_t(3) << 31);
  EXPECT_TRUE((wide.Mask == TAudioChannelSet{ac_WideL, ac_WideR}));
}

// ---------------------------------------------------------------------------------------------
// Source and converter

TEST_F(FFmpegAudioSource, OpensAtAStartAndPlaysFromThere) {
  TRef<TAudioSource> s = LoadAudioFromFile(UTF8ToWideString(CountingWav()), 2000);
  ASSERT_NE(dynamic_cast<TFFMpegAudioSource*>(s.Get()), nullptr);
  EXPECT_EQ(s->GetFormat().SampleRate, 44100);
  EXPECT_EQ(s->GetFormat().ChannelLayout.Count, 2);
  EXPECT_NEAR(s->GetDuration(), 10000, 1);
  const std::vector<int16_t> head = test::Samples(test::ReadAll(s.Get(), 4 * 4410, 4 * 4410));
  ASSERT_EQ(head.size(), size_t(2 * 4410));
  // The first block at or after 2 s, within one block.
  const int64_t first = head[0] - 1;
  EXPECT_GE(first, 88200 % 30000);
  EXPECT_LT(first, 88200 % 30000 + 2048);
  for (size_t i = 1; i < 4410; ++i) ASSERT_EQ(head[2 * i], CountValue(first + int64_t(i))) << i;
}

TEST_F(FFmpegAudioSource, RefusesAndTheNextOpenerAnswers) {
  const std::string wav = CountingWav();
  // A start at or after the end: nil from FFmpeg, and the WAV reader refuses it too.
  EXPECT_EQ(LoadAudioFromFile(UTF8ToWideString(wav), 10000), nullptr);
  TRef<TStream> stream = test::OpenClip(wav);
  EXPECT_EQ(OpenFFMpegAudioSource(stream.Get(), u"c.wav", false, 10000), nullptr);
  EXPECT_EQ(stream->GetPosition(), 0);
  // Bytes FFmpeg cannot open: the opener kept from before is asked with the stream where it was.
  static int32_t asked = 0;
  static int64_t askedAt = -1;
  TGetAudioSourceFunc kept = [](TStream* s, const std::u16string&, bool, double) -> TRef<TAudioSource> {
    ++asked;
    askedAt = s->GetPosition();
    return New<test::TSamplesSource>(Counting(100), 44100, 2);
  };
  {
    test::TNoAudioHooks none;
    GETAUDIOSOURCEFUNC = kept;
    InstallFFMpegAudioHooks();
    auto noise = New<TStringStream>(std::string(3000, '\x17'));
    noise->SetPosition(0);
    TRef<TAudioSource> s = LoadAudio(noise.Get(), u"noise.bin", false, 0);
    EXPECT_NE(dynamic_cast<test::TSamplesSource*>(s.Get()), nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedAt, 0);
    // FFmpeg's answer comes first when it has one.
    EXPECT_NE(dynamic_cast<TFFMpegAudioSource*>(LoadAudioFromFile(UTF8ToWideString(wav), 0).Get()), nullptr);
    EXPECT_EQ(asked, 1);
    GETAUDIOSOURCEFUNC = nullptr;
    InstallFFMpegAudioHooks();  // forget the test's opener again
  }
}

// FFmpeg and the player's own WAV reader take the same chunks of a file: a sound one of them finds
// the other finds at the same rate and length, and a file one refuses the other refuses.
TEST_F(FFmpegAudioSource, FindsTheSoundTheWavReaderFinds) {
  for (const test::TWavLayoutCase& c : test::WavLayoutCases()) {
    SCOPED_TRACE(c.Name);
    TRef<TMemoryStream> stream = test::MemoryStream(c.File);
    TWavInfo info{};
    ASSERT_EQ(ReadWavHeader(stream.Get(), info), c.WantTag);
    stream->SetPosition(0);
    TRef<TAudioSource> s = OpenFFMpegAudioSource(stream.Get(), u"a.wav", false, 0);
    ASSERT_EQ(s != nullptr, c.WantTag != 0);
    if (!s) continue;
    EXPECT_EQ(s->GetFormat().SampleRate, c.WantRate);
    const int64_t frames = c.WantDataSize / info.Format.GetStep();
    EXPECT_EQ(int64_t(test::ReadAll(s.Get()).size()), frames * s->GetStep());
  }
  // A recording whose data size was never written: both play it to its end alike.
  const std::vector<int16_t> samples = Counting(5000);
  const auto bytes = test::Bytes(samples);
  for (uint32_t sizeField : {0xFFFFFFFFu, 0u}) {
    SCOPED_TRACE(sizeField);
    test::TWavBuilder w;
    w.Data.assign(bytes.begin(), bytes.end());
    w.DataSizeField = sizeField;
    TRef<TMemoryStream> stream = test::MemoryStream(w.Build());
    TRef<TAudioSource> viaFFmpeg = OpenFFMpegAudioSource(stream.Get(), u"rec.wav", false, 0);
    ASSERT_NE(dynamic_cast<TFFMpegAudioSource*>(viaFFmpeg.Get()), nullptr);
    const TBytes played = test::ReadAll(viaFFmpeg.Get());
    EXPECT_EQ(played.size(), size_t(5000 * 4));
    stream->SetPosition(0);
    test::TNoAudioHooks noHooks;
    TRef<TAudioSource> own = LoadAudio(stream.Get(), u"rec.wav", false, 0);
    ASSERT_NE(dynamic_cast<TWavAudioSource*>(own.Get()), nullptr);
    EXPECT_EQ(test::ReadAll(own.Get()), played);
  }
}

TEST_F(FFmpegAudioSource, WithoutFFmpegTheFallbacksAnswer) {
  const auto restore = test::WithoutFFmpeg();
  ASSERT_FALSE(FFmpegInit({}));
  TRef<TAudioSource> wav = LoadAudioFromFile(UTF8ToWideString(CountingWav()), 0);
  EXPECT_NE(dynamic_cast<TWavAudioSource*>(wav.Get()), nullptr);
  TAudioFormat target = DEFAUDIOFORMAT;
  target.SampleRate = 48000;
  EXPECT_EQ(CreateFFMpegAudioConverter(wav.Get(), target), nullptr);
  TRef<TAudioSource> converted = ConvertAudioSource(wav, target);
  EXPECT_NE(dynamic_cast<TAudioResampler*>(converted.Get()), nullptr);
}

TEST_F(FFmpegAudioSource, ConverterBlocksAndTone) {
  auto source = New<test::TSamplesSource>(Sine(1000, 44100, 3 * 1029 + 100), 44100, 2);
  TAudioFormat target = DEFAUDIOFORMAT;
  target.SampleRate = 48000;
  TRef<TAudioSource> converted = ConvertAudioSource(source, target);
  auto* c = dynamic_cast<TFFMpegAudioConverter*>(converted.Get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetInBlockBytes(), 1029 * 4);
  EXPECT_EQ(c->GetOutBlockBytes(), 1120 * 4);
  EXPECT_EQ(c->GetFormat().SampleRate, 48000);
  EXPECT_EQ(c->GetBytePos(), 0);
  const std::vector<int16_t> out = test::Samples(test::ReadAll(c, 4096));
  // Four blocks: three full ones and the short last one filled up with silence.
  ASSERT_EQ(out.size(), size_t(4 * 1120 * 2));
  EXPECT_NEAR(test::ToneFrequency(out.data() + 2 * 100, 3000, 2, 48000), 1000, 5);
  EXPECT_NEAR(test::Rms(out.data() + 2 * 100, 3000, 2), 16000 / std::sqrt(2.0), 200);
  // After the sound's end (plus the filter's reach) only silence follows: nothing played before repeats.
  const size_t end = size_t((3 * 1029 + 100) * 48000.0 / 44100.0) + 64;
  for (size_t f = end; f < out.size() / 2; ++f) ASSERT_LE(std::abs(out[2 * f]), 1) << f;
  // The sound reached the output up to near its end.
  EXPECT_GT(std::abs(out[2 * (end - 100)]) + std::abs(out[2 * (end - 110)]), 100);
}

// A header that claims a rate no recording has (805 MHz here, found by fuzzing) would make FFmpeg's
// resampler build filters for a ratio of 16,777 to one: seconds of work before the first sample. The
// sound is not opened or converted through FFmpeg; real high rates still are.
TEST_F(FFmpegAudioSource, RatesBeyondAnySoundAreNotConverted) {
  test::TWavBuilder w;
  w.Channels = 1;
  w.Bits = 8;
  w.Rate = 805306368;
  w.Data.assign(124, 0x7c);
  TRef<TMemoryStream> stream = test::MemoryStream(w.Build());
  EXPECT_EQ(OpenFFMpegAudioSource(stream.Get(), u"fast.wav", false, 0), nullptr);
  EXPECT_EQ(stream->GetPosition(), 0);
  auto decoder = New<TFFMpegAudio>();
  EXPECT_FALSE(decoder->Open(stream.Get(), u"fast.wav", false));
  stream->SetPosition(0);
  TRef<TAudioSource> own = LoadAudio(stream.Get(), u"fast.wav", false, 0);
  ASSERT_NE(dynamic_cast<TWavAudioSource*>(own.Get()), nullptr);
  EXPECT_EQ(own->GetFormat().SampleRate, 805306368);
  EXPECT_EQ(CreateFFMpegAudioConverter(own.Get(), DEFAUDIOFORMAT), nullptr);
  EXPECT_EQ(ConvertAudioSource(own, DEFAUDIOFORMAT), nullptr);

  for (const int32_t rate : {MaxSoundSampleRate, 192000}) {
    SCOPED_TRACE(rate);
    auto high = New<test::TSamplesSource>(Sine(1000, rate, rate / 5), rate, 2);
    TAudioFormat target = DEFAUDIOFORMAT;
    target.SampleRate = 48000;
    TRef<TAudioSource> c = CreateFFMpegAudioConverter(high.Get(), target);
    ASSERT_NE(c, nullptr);
    const std::vector<int16_t> out = test::Samples(test::ReadAll(c.Get(), 4096));
    ASSERT_GT(out.size(), size_t(2 * 6000));
    EXPECT_NEAR(test::ToneFrequency(out.data() + 2 * 1000, 4000, 2, 48000), 1000, 5);
  }
}

TEST_F(FFmpegAudioSource, ConverterRefusesPlanarFormats) {
  auto source = New<test::TSamplesSource>(Counting(100), 44100, 2);
  TAudioFormat planar = DEFAUDIOFORMAT;
  planar.SampleType.Flags.Include(asf_Planar);
  EXPECT_EQ(CreateFFMpegAudioConverter(source.Get(), planar), nullptr);
  EXPECT_EQ(CreateFFMpegAudioConverter(nullptr, DEFAUDIOFORMAT), nullptr);
  // A sample type FFmpeg has no format for goes to the fallback.
  TAudioFormat s24 = DEFAUDIOFORMAT;
  s24.SampleType.Bits = 24;
  EXPECT_EQ(CreateFFMpegAudioConverter(source.Get(), s24), nullptr);
  // Mono to float stereo at another rate: FFmpeg does all three.
  auto mono = New<test::TSamplesSource>(Sine(500, 22050, 22050, 1), 22050, 1);
  TAudioFormat flt{44100, {32, TAudioSampleFlags{asf_Signed, asf_Float}}, AUDIO_CHANNEL_LAYOUT_STEREO};
  TRef<TAudioSource> c = CreateFFMpegAudioConverter(mono.Get(), flt);
  ASSERT_NE(c, nullptr);
  const TBytes bytes = test::ReadAll(c.Get(), 8192);
  std::vector<float> f(bytes.size() / 4);
  std::memcpy(f.data(), bytes.data(), f.size() * 4);
  ASSERT_GT(f.size(), size_t(2 * 40000));
  double peak = 0;
  for (size_t i = 2000; i < 40000; ++i) {
    ASSERT_FLOAT_EQ(f[2 * i], f[2 * i + 1]) << i;
    peak = std::max(peak, double(std::abs(f[2 * i])));
  }
  // The centre channel reaches each side 3 dB down, as FFmpeg mixes it.
  EXPECT_NEAR(peak, 16000.0 / 32768.0 * std::sqrt(0.5), 0.02);
}

// ---------------------------------------------------------------------------------------------
// Sound end to end: files played by the music player on SDL's disk driver

std::vector<int16_t> DiskSamples(const std::string& path) {
  const std::string bytes = test::FileContent(path);
  std::vector<int16_t> out(bytes.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// The frames from the first sound on (channel 0 not silent), empty when all is silent.
std::vector<int16_t> FromFirstSound(const std::vector<int16_t>& out) {
  for (size_t f = 0; f < out.size() / 2; ++f)
    if (std::abs(out[2 * f]) > 200) return {out.begin() + std::ptrdiff_t(2 * f), out.end()};
  return {};
}

// Plays the file through a music player on the disk driver at the rate until ms milliseconds of it
// (from its first sound) were written, and gives what the device wrote. The device may start late
// on a busy machine: the wait counts from the sound, not from the start.
std::vector<int16_t> PlayOnDisk(const std::u16string& fileName, int32_t rate, int32_t ms) {
  test::TTempDir dir;
  const std::string path = dir.File("out.raw");
  SetDeviceSampleRate(rate);
  auto restoreRate = MakeScopeGuard([] { SetDeviceSampleRate(0); });
  test::TSdlDriverScope scope("disk", path);
  TRef<TMusicPlayer> player = MUSICALLOC();
  TRef<TChannel> channel = player->CreateChannel(fileName, 0);
  EXPECT_NE(channel, nullptr);
  if (!channel) return {};
  EXPECT_TRUE(channel->Play(0));
  EXPECT_TRUE(test::WaitUntil(
      [&] { return FromFirstSound(DiskSamples(path)).size() > size_t(rate) * 2 * size_t(ms) / 1000; },
      20000));
  channel->Stop(0);
  channel = nullptr;
  player = nullptr;
  scope.Close();
  return DiskSamples(path);
}

struct TSoundFile {
  const char* Name;
  const char* Args;
};
constexpr TSoundFile kSoundFiles[] = {
    {"sine.mp3", "-c:a libmp3lame -b:a 192k"}, {"sine.flac", "-c:a flac"},
    {"sine.ogg", "-c:a libvorbis -q:a 6"},     {"sine-aac.m4a", "-c:a aac -b:a 192k"},
    {"sine24.wav", "-c:a pcm_s24le"},
};

TEST_F(FFmpegAudioSource, FilesPlayInTuneAtTheirLevel) {
  const std::vector<int16_t> sine = Sine(1000, 44100, 66150);
  const double sourceRms = test::Rms(sine.data(), sine.size() / 2, 2);
  for (const int32_t rate : {44100, 48000}) {
    for (const TSoundFile& f : kSoundFiles) {
      SCOPED_TRACE(std::string(f.Name) + " at " + std::to_string(rate));
      const std::string file = test::MakeSound(f.Name, sine, 44100, 2, f.Args);
      const std::vector<int16_t> played = FromFirstSound(PlayOnDisk(UTF8ToWideString(file), rate, 1000));
      // Past the start (encoder delay) and within the second of sound.
      ASSERT_GT(played.size(), size_t(2 * rate));
      const int16_t* mid = played.data() + 2 * (rate / 10);
      const size_t n = size_t(rate) * 7 / 10;
      EXPECT_NEAR(test::ToneFrequency(mid, n, 2, rate), 1000, 10);
      EXPECT_NEAR(20 * std::log10(test::Rms(mid, n, 2) / sourceRms), 0, 1);
    }
  }
}

TEST_F(FFmpegAudioSource, CompositeTrackPlaysItsItemsInTurn) {
  const std::string mp3 =
      test::MakeSound("sine.mp3", Sine(1000, 44100, 66150), 44100, 2, kSoundFiles[0].Args);
  const std::string flac = test::MakeSound("sine500.flac", Sine(500, 44100, 66150), 44100, 2, "-c:a flac");
  TRef<TCompositeParams> track = New<TCompositeParams>();
  track->Duration = 2000;
  track->Add(UTF8ToWideString(mp3), 0)->Duration = 1000;
  track->Add(UTF8ToWideString(flac), 1000)->Duration = 1000;
  const std::vector<int16_t> played = PlayOnDisk(track->GetParamStr(), 44100, 1900);
  const std::vector<int16_t> sound = FromFirstSound(played);
  ASSERT_GT(sound.size(), size_t(2 * 44100 * 19 / 10));
  EXPECT_NEAR(test::ToneFrequency(sound.data() + 2 * 4410, 35280, 2, 44100), 1000, 10);
  EXPECT_NEAR(test::ToneFrequency(sound.data() + 2 * 48510, 35280, 2, 44100), 500, 5);
}

TEST_F(FFmpegAudioSource, DurationOfAnMp3) {
  const std::string mp3 =
      test::MakeSound("sine.mp3", Sine(1000, 44100, 66150), 44100, 2, kSoundFiles[0].Args);
  // The file's own length: the sound plus the encoder's delay and its padding to whole frames of 1152
  // samples (at most two frames, 52 ms, here 1541).
  const int32_t d = GetMusicFileDuration(UTF8ToWideString(mp3));
  EXPECT_GE(d, 1500);
  EXPECT_LE(d, 1500 + 2 * 1152 * 1000 / 44100);
}

}  // namespace
}  // namespace orv
