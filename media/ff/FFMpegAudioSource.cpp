/*
 * Feeds sound decoded by FFmpeg into the PCM layer and converts PCM between formats with
 * libswresample. At unit start the opener and the converter factory go into the layer's global
 * hooks. The opener lets the decoder read the stream, refuses what the layer cannot play and wraps
 * the rest in a source that hands out the decoder's own buffer. The converter pulls fixed-size
 * blocks from another source and resamples each into its own buffer. Both depend on FFmpegInit
 * having succeeded, and both end the sound by returning 0 from NextBlock.
 */
#include "media/ff/FFMpegAudioSource.h"

#include <cmath>
#include <cstring>
#include <new>

#include "foundation/qxUnits.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/ziZevod.h"
#include "foundation/zuVed.h"
#include "media/MediaPorting.h"

namespace orv {

namespace {

// The opener installed before this unit's, asked when FFmpeg gives nil.
TGetAudioSourceFunc PreviousAudioSourceFunc = nullptr;

// Speaker positions and their FFmpeg mask bits.
struct TChannelBit {
  TAudioChannel Channel;
  // A bit number, not a mask: ac_Low with 3 stands for the mask value 8.
  int32_t Bit;
};
// Both layout mappings walk this table, so a mask bit without a row here is dropped.
constexpr TChannelBit kChannelBits[] = {
    {ac_FrontL, 0},    {ac_FrontR, 1},    {ac_FrontC, 2},     {ac_Low, 3},          {ac_BackL, 4},
    {ac_BackR, 5},     {ac_CenterL, 6},   {ac_CenterR, 7},    {ac_BackC, 8},        {ac_SideL, 9},
    {ac_SideR, 10},    {ac_Top, 11},      {ac_TopL, 12},      {ac_TopC, 13},        {ac_TopR, 14},
    {ac_TopBackL, 15}, {ac_TopBackC, 16}, {ac_TopBackR, 17},  {ac_StereoDownL, 29}, {ac_StereoDownR, 30},
    {ac_WideL, 31},    {ac_WideR, 32},    {ac_SurroundL, 33}, {ac_SurroundR, 34},   {ac_Low2, 35},
};

bool IsPlanar(const TAudioFormat& format) {
  return format.SampleType.Flags.Contains(asf_Planar);
}

// This opener goes first. When it gives nil the stream is back where it stood, so the previous
// opener reads the same bytes.
TRef<TAudioSource> FFMpegAudioSourceHook(TStream* stream, const std::u16string& fileName, bool takeOwnership,
                                         double start) {
  if (TRef<TAudioSource> source = OpenFFMpegAudioSource(stream, fileName, takeOwnership, start))
    return source;
  if (PreviousAudioSourceFunc) return PreviousAudioSourceFunc(stream, fileName, takeOwnership, start);
  return nullptr;
}

// True when the file has a sound stream and a decoder for it.
bool HasAudioDecoder(const TFFMpegAudio* audio) {
  const AVFormatContext* fc = audio->Stream ? audio->Stream->FormatContext : nullptr;
  // The index is tested for below 0 before the cast to unsigned, and both tests come before it is
  // used on the streams array.
  if (!fc || audio->FirstAudioStream < 0 || unsigned(audio->FirstAudioStream) >= fc->nb_streams) return false;
  return ffapi::avcodec_find_decoder(fc->streams[audio->FirstAudioStream]->codecpar->codec_id) != nullptr;
}

void StartFFMpegAudioSource() {
  InstallFFMpegAudioHooks();
}

TUnitRegistration FFMpegAudioSourceUnit(uo_FFMpegAudioSource, "FFMpegAudioSource", StartFFMpegAudioSource,
                                        nullptr);

}  // namespace

// Combinations without a match, such as 24-bit signed or 16-bit unsigned, fall through to
// AV_SAMPLE_FMT_NONE.
AVSampleFormat AudioSampleType2AVSampleFormat(const TAudioSampleType& type) {
  const bool planar = type.Flags.Contains(asf_Planar);
  auto pick = [planar](AVSampleFormat packed, AVSampleFormat planarFormat) {
    return planar ? planarFormat : packed;
  };
  // Float is tested before signed because float types carry both flags: 32 bits with asf_Signed
  // and asf_Float must give FLT, not S32.
  if (type.Flags.Contains(asf_Float)) {
    if (type.Bits == 32) return pick(AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP);
    if (type.Bits == 64) return pick(AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_DBLP);
  } else if (type.Flags.Contains(asf_Signed)) {
    if (type.Bits == 16) return pick(AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P);
    if (type.Bits == 32) return pick(AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32P);
    if (type.Bits == 64) return pick(AV_SAMPLE_FMT_S64, AV_SAMPLE_FMT_S64P);
  } else if (type.Bits == 8) {
    return pick(AV_SAMPLE_FMT_U8, AV_SAMPLE_FMT_U8P);
  }
  return AV_SAMPLE_FMT_NONE;
}

// The inverse of AudioSampleType2AVSampleFormat: each format listed here maps back to itself.
TAudioSampleType AVSampleFormat2AudioSampleType(int32_t format) {
  using F = TAudioSampleFlags;
  switch (format) {
    case AV_SAMPLE_FMT_U8:
      return {8, F{}};
    case AV_SAMPLE_FMT_S16:
      return {16, F{asf_Signed}};
    case AV_SAMPLE_FMT_S32:
      return {32, F{asf_Signed}};
    case AV_SAMPLE_FMT_FLT:
      return {32, F{asf_Signed, asf_Float}};
    case AV_SAMPLE_FMT_DBL:
      return {64, F{asf_Signed, asf_Float}};
    case AV_SAMPLE_FMT_U8P:
      return {8, F{asf_Planar}};
    case AV_SAMPLE_FMT_S16P:
      return {16, F{asf_Signed, asf_Planar}};
    case AV_SAMPLE_FMT_S32P:
      return {32, F{asf_Signed, asf_Planar}};
    case AV_SAMPLE_FMT_FLTP:
      return {32, F{asf_Signed, asf_Float, asf_Planar}};
    case AV_SAMPLE_FMT_DBLP:
      return {64, F{asf_Signed, asf_Float, asf_Planar}};
    case AV_SAMPLE_FMT_S64:
      return {64, F{asf_Signed}};
    case AV_SAMPLE_FMT_S64P:
      return {64, F{asf_Signed, asf_Planar}};
    default:
      return {0, F{}};
  }
}

int64_t AudioChannelLayout2AVChannelLayout(const TAudioChannelLayout& layout) {
  int64_t mask = 0;
  // The 1 is widened before the shift because bits reach 35, beyond a 32-bit int. Front left and
  // right, bits 0 and 1, give the mask 3.
  for (const TChannelBit& e : kChannelBits)
    if (layout.Mask.Contains(e.Channel)) mask |= int64_t(1) << e.Bit;
  return mask;
}

TAudioChannelLayout AVChannelLayout2AudioChannelLayout(int64_t mask) {
  TAudioChannelLayout layout{0, {}};
  for (const TChannelBit& e : kChannelBits) {
    if ((uint64_t(mask) >> e.Bit) & 1) {
      layout.Mask.Include(e.Channel);
      // Counts only positions found in the table, so Count matches Mask even when the FFmpeg mask
      // has more bits. The mask 4 gives ac_FrontC and a count of 1.
      ++layout.Count;
    }
  }
  return layout;
}

// ---------------------------------------------------------------------------------------------
// The source

namespace {

// Mono is placed on the front centre speaker. Counts other than 1 and 2 get an empty layout, which
// OpenFFMpegAudioSource keeps out by refusing such files first.
TAudioFormat DecoderFormat(const TFFMpegAudio& audio) {
  TAudioFormat format{};
  format.SampleRate = audio.OutSampleRate;
  format.SampleType = AVSampleFormat2AudioSampleType(audio.OutSampleFormat);
  if (audio.OutChannels == 1)
    format.ChannelLayout = AVChannelLayout2AudioChannelLayout(int64_t(AV_CH_FRONT_CENTER));
  else if (audio.OutChannels == 2)
    format.ChannelLayout = AUDIO_CHANNEL_LAYOUT_STEREO;
  else
    format.ChannelLayout = {0, {}};
  return format;
}

}  // namespace

TFFMpegAudioSource::TFFMpegAudioSource(TRef<TFFMpegAudio> audio, TRef<TStream> stream, double start)
    : TBlockAudioSource(DecoderFormat(*audio), double(audio->Duration) / 1000.0, start),
      FAudio(std::move(audio)),
      FStream(std::move(stream)) {
  ORV_ASSERT(FFmpegInit(), "FFMpegDll2 not Inited");
  if (start > 0) {
    // Duration and Seek count thousandths of the unit of start, so a start of 1.5 seeks to 1500.
    // Rounding keeps a product just below a whole number from being cut down by the cast.
    FAudio->Seek(int64_t(std::nearbyint(start * 1000)), {});
    // The seek stops on the first block at or after the start: that block is the first one played.
    FHeldBlock = FAudio->WaveInfo.Valid && FAudio->BlockBytes > 0;
  }
}

// The decoder goes before the stream because its I/O callbacks read through a plain pointer to
// that stream.
void TFFMpegAudioSource::Dispose() {
  FAudio = nullptr;
  FStream = nullptr;
  TBlockAudioSource::Dispose();
}

// The block points into the decoder's own buffer, so the caller must be done with it before asking
// for the next.
int32_t TFFMpegAudioSource::NextBlock(uint8_t*& block) {
  if (!FAudio) return 0;
  // After a seek the decoder already holds the first block to play; decoding again here would skip
  // it.
  if (FHeldBlock) {
    FHeldBlock = false;
  } else if (!FAudio->DecodeAudio(0, -1)) {
    return 0;
  }
  block = FAudio->OutBuffer;
  return FAudio->BlockBytes;
}

TRef<TAudioSource> OpenFFMpegAudioSource(TStream* stream, const std::u16string& fileName, bool takeOwnership,
                                         double start) {
  if (!stream || !FFmpegInit()) return nullptr;
  // Taken before Open, whose probing moves the stream.
  const int64_t position = stream->GetPosition();
  TRef<TFFMpegAudio> audio;
  try {
    audio = New<TFFMpegAudio>();
    // The tests below form a chain in which the first failure notes its reason. When Open itself
    // fails they are all skipped, so a reason it noted stands.
    bool usable = audio->Open(stream, fileName, true);
    // A file without a sound stream (a clip without sound), or whose sound no decoder reads (a WAV
    // whose format chunk names no sample layout, a picture), opens as a container all the same: it
    // is no sound. Beyond one or two channels the PCM layer has no layout to play.
    if (usable && !HasAudioDecoder(audio.Get())) {
      NoteRefusal(audio->FirstAudioStream < 0 ? u"no sound stream" : u"no decoder for its sound");
      usable = false;
    } else if (usable && audio->Duration <= 0) {
      NoteRefusal(u"its length is unknown");
      usable = false;
    } else if (usable && start * 1000 >= double(audio->Duration)) {
      // A sound asked for after its end is read well: there is just nothing left of it.
      NoteNoRefusal();
      usable = false;
    } else if (usable && ffapi::av_sample_fmt_is_planar(audio->OutSampleFormat)) {
      NoteRefusal(u"its samples are planar");
      usable = false;
    } else if (usable && audio->OutChannels != 1 && audio->OutChannels != 2) {
      NoteRefusal(IntToStr(audio->OutChannels) + u" channels");
      usable = false;
    }
    if (usable) {
      TRef<TStream> held = takeOwnership ? TRef<TStream>::Adopt(stream) : TRef<TStream>(stream);
      return New<TFFMpegAudioSource>(std::move(audio), std::move(held), start);
    }
  } catch (const Exception& e) {
    NoteRefusal(OEM2String(e.what()));
  } catch (const std::bad_alloc&) {
    NoteRefusal(u"out of memory");
  }
  // The decoder reads this same stream, so it is let go of before the position is put back.
  audio = nullptr;
  // The next opener reads the stream from where it stood.
  stream->SetPosition(position);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The converter

TFFMpegAudioConverter::TFFMpegAudioConverter(TRef<TAudioSource> source, const TAudioFormat& target)
    : TBlockAudioSource(target, source ? source->GetDuration() : 0, 0), FSource(std::move(source)) {
  ORV_ASSERT(FFmpegInit(), "FFMpegDll2 not Inited");
  ORV_ASSERT(FSource != nullptr, "");
  // Each early return from here on leaves FContext nil, so IsValid answers false and
  // CreateFFMpegAudioConverter gives nil.
  if (!FSource) return;
  const TAudioFormat& in = FSource->GetFormat();
  const int32_t inStep = FSource->GetStep();
  FRatio = Rational(in.SampleRate, target.SampleRate);
  if (FRatio.Num > 0 && FRatio.Den > 0 && inStep > 0 && FStep > 0) {
    // The smallest k for which k * Den reaches 1024 output frames. With FRatio at 147/160, k is
    // 1023 / 160 + 1 = 7, so 1029 input frames give 1120 output frames. Whole multiples of the
    // ratio keep both block sizes exact, with no fraction carried over.
    const int64_t k = 1023 / FRatio.Den + 1;
    const int64_t inBytes = k * FRatio.Num * inStep;
    const int64_t outBytes = k * FRatio.Den * FStep;
    // The products are 64-bit so that this test sees their true size before they are narrowed to
    // int32_t.
    if (inBytes > INT32_MAX / 2 || outBytes > INT32_MAX / 2) return;
    FInBlockBytes = int32_t(inBytes);
    FOutBlockBytes = int32_t(outBytes);
    // Memory from av_realloc must go back through av_free, as Dispose does.
    FInBuffer = static_cast<uint8_t*>(ffapi::av_realloc(nullptr, size_t(FInBlockBytes)));
    FOutBuffer = static_cast<uint8_t*>(ffapi::av_realloc(nullptr, size_t(FOutBlockBytes)));
  }
  if (!FInBuffer || !FOutBuffer) return;
  AVChannelLayout outLayout{}, inLayout{};
  ffapi::av_channel_layout_from_mask(&outLayout,
                                     uint64_t(AudioChannelLayout2AVChannelLayout(target.ChannelLayout)));
  ffapi::av_channel_layout_from_mask(&inLayout,
                                     uint64_t(AudioChannelLayout2AVChannelLayout(in.ChannelLayout)));
  // The output side comes first in the arguments, then the input side. The context keeps its own
  // copies of the layouts, so both are released right after.
  const int r = ffapi::swr_alloc_set_opts2(
      &FContext, &outLayout, AudioSampleType2AVSampleFormat(target.SampleType), target.SampleRate, &inLayout,
      AudioSampleType2AVSampleFormat(in.SampleType), in.SampleRate, 0, nullptr);
  ffapi::av_channel_layout_uninit(&outLayout);
  ffapi::av_channel_layout_uninit(&inLayout);
  if (r < 0 || !FContext) {
    ORV_ASSERT_FAIL("Cannot create audio resample context.");
    if (FContext) ffapi::swr_free(&FContext);
    FContext = nullptr;
    return;
  }
  if (ffapi::swr_init(FContext) < 0) {
    ORV_ASSERT_FAIL("Cannot initialize audio resample context.");
    ffapi::swr_free(&FContext);
    FContext = nullptr;
    return;
  }
  // A silent block fills the resampler's delay, so that each later full input block gives a full
  // output block.
  std::memset(FInBuffer, 0, size_t(FInBlockBytes));
  // One pointer is enough because interleaved samples lie in a single plane;
  // CreateFFMpegAudioConverter turns planar formats away.
  const uint8_t* inPlanes[1] = {FInBuffer};
  uint8_t* outPlanes[1] = {FOutBuffer};
  // What this call writes is thrown away, and only a negative result counts as failure, since the
  // first output may be shorter than a block.
  if (ffapi::swr_convert(FContext, outPlanes, FOutBlockBytes / FStep, inPlanes, FInBlockBytes / inStep) < 0) {
    ORV_ASSERT_FAIL("");
    ffapi::swr_free(&FContext);
    FContext = nullptr;
  }
}

// With the context and buffers nil, IsValid is false and a later NextBlock returns 0.
void TFFMpegAudioConverter::Dispose() {
  if (FContext) ffapi::swr_free(&FContext);
  FContext = nullptr;
  if (FInBuffer) ffapi::av_free(FInBuffer);
  if (FOutBuffer) ffapi::av_free(FOutBuffer);
  FInBuffer = FOutBuffer = nullptr;
  FSource = nullptr;
  TBlockAudioSource::Dispose();
}

int32_t TFFMpegAudioConverter::NextBlock(uint8_t*& block) {
  if (!IsValid() || !FSource) return 0;
  const int32_t n = FSource->GetData(FInBuffer, FInBlockBytes);
  if (n <= 0) return 0;
  // The short last block is finished with silence: what the buffer held before must not play again.
  if (n < FInBlockBytes) std::memset(FInBuffer + n, 0, size_t(FInBlockBytes - n));
  const int32_t outFrames = FOutBlockBytes / FStep;
  const uint8_t* inPlanes[1] = {FInBuffer};
  uint8_t* outPlanes[1] = {FOutBuffer};
  const int r =
      ffapi::swr_convert(FContext, outPlanes, outFrames, inPlanes, FInBlockBytes / FSource->GetStep());
  // The block sizes are in the exact ratio of the rates, so any other frame count is treated as an
  // error and ends the sound.
  if (r != outFrames) {
    ORV_ASSERT_FAIL("swr_convert(audio) failed");
    return 0;
  }
  block = FOutBuffer;
  // A short last block still counts in full: 400 input frames of 1029 give all 1120 output frames,
  // the rest coming from the padding.
  return r * FStep;
}

TRef<TAudioSource> CreateFFMpegAudioConverter(TAudioSource* source, const TAudioFormat& target) {
  if (!source || IsPlanar(source->GetFormat()) || IsPlanar(target) || !FFmpegInit()) return nullptr;
  // Sample types FFmpeg has no format for are left to the fallback.
  if (AudioSampleType2AVSampleFormat(source->GetFormat().SampleType) == AV_SAMPLE_FMT_NONE ||
      AudioSampleType2AVSampleFormat(target.SampleType) == AV_SAMPLE_FMT_NONE)
    return nullptr;
  // Rates beyond every real recording would make the resampler's filters absurd: no conversion.
  const int32_t inRate = source->GetFormat().SampleRate;
  if (inRate <= 0 || inRate > MaxSoundSampleRate || target.SampleRate <= 0 ||
      target.SampleRate > MaxSoundSampleRate)
    return nullptr;
  try {
    TRef<TFFMpegAudioConverter> converter = New<TFFMpegAudioConverter>(TRef<TAudioSource>(source), target);
    // The constructor signals a failed setup through IsValid instead of throwing.
    if (!converter->IsValid()) return nullptr;
    return converter;
  } catch (const Exception&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void InstallFFMpegAudioHooks() {
  // Without this test a repeated call would store the hook as its own predecessor, and it would
  // then call itself without end whenever FFmpeg gives nil.
  if (GETAUDIOSOURCEFUNC != FFMpegAudioSourceHook) {
    PreviousAudioSourceFunc = GETAUDIOSOURCEFUNC;
    GETAUDIOSOURCEFUNC = FFMpegAudioSourceHook;
  }
  // The converter has no chain: it replaces whatever was installed, so repeating the assignment
  // changes nothing.
  GETAUDIOCONVERTERFUNC = CreateFFMpegAudioConverter;
}

}  // namespace orv
