#include "media/qxAudioSource.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/qxGuards.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/zuVed.h"
#include "media/AudioKernels.h"
#include "media/MediaPorting.h"
#include "media/qxRational.h"

namespace orv {

TGetAudioSourceFunc GETAUDIOSOURCEFUNC = nullptr;
TGetAudioConverterFunc GETAUDIOCONVERTERFUNC = nullptr;
TGetAudioDurationFunc GETAUDIODURATIONFUNC = nullptr;
TLoadDecoderLibrariesFunc LOADDECODERLIBRARIES = nullptr;
TRegisterImageDecoderFunc REGISTERIMAGEDECODER = nullptr;

const TAudioChannelLayout AUDIO_CHANNEL_LAYOUT_MONO{1, TAudioChannelSet{ac_FrontC}};
const TAudioChannelLayout AUDIO_CHANNEL_LAYOUT_STEREO{2, TAudioChannelSet{ac_FrontL, ac_FrontR}};
const TAudioFormat DEFAUDIOFORMAT{
    44100, {16, TAudioSampleFlags{asf_Signed}}, {2, TAudioChannelSet{ac_FrontL, ac_FrontR}}};

namespace {

// A block buffer bigger than this is never allocated, whatever a header claims: a second of the
// richest real format (384 kHz, 8 channels of 32 bits) fits.
constexpr int64_t kMaxBlockBytes = int64_t(16) << 20;

// round(x) with ties to even, saturated to the 64-bit range.
int64_t RoundEven64(double x) {
  if (!(x == x)) return 0;
  if (x >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (x <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return std::llrint(x);
}

// The input position of each output frame in 1/256 frames: round(i * step) in single precision,
// step = (inFrames - 1) * 256 / (outFrames - 1) (1.0 for a single output frame).
void LinearPositions(std::vector<int32_t>& table, int32_t inFrames, int32_t outFrames) {
  const float step =
      outFrames < 2 ? 1.0f : float(double(int64_t(inFrames - 1) * 256) / double(outFrames - 1));
  table.resize(size_t(std::max(outFrames, 0)));
  for (int32_t i = 0; i < outFrames; ++i) table[size_t(i)] = int32_t(std::lrintf(float(i) * step));
}

bool ReadTag(TStream* stream, const char* tag) {
  uint8_t bytes[4];
  stream->ReadBuffer(std::span<uint8_t>(bytes, 4));
  return std::memcmp(bytes, tag, 4) == 0;
}

// The data sizes a recorder leaves when it streams and cannot come back to write the real one: the
// largest, or the 0 it put there first.
constexpr uint32_t kStreamingDataSize = 0xFFFFFFFF;
constexpr uint32_t kUnwrittenDataSize = 0;

// Reads the fields of a "fmt " chunk of Size bytes (Left of them in the stream) standing at its
// first field, and its byte rate. False for a chunk too short to hold them, one running past the
// end, or samples the format record cannot describe: other than one or two channels, no rate or one
// it cannot hold, and integer PCM of more than 32 bits.
bool ReadWavFormat(TStream* stream, uint32_t size, int64_t left, TAudioFormat& format, int32_t& formatTag,
                   uint32_t& byteRate) {
  if (size < 16 || int64_t(size) > left) return false;
  formatTag = stream->ReadWord();
  const int32_t channels = stream->ReadWord();
  const uint32_t rate = stream->ReadDWord();
  byteRate = stream->ReadDWord();
  stream->ReadWord();  // block align: follows from the channels and the bits
  int32_t bits = stream->ReadWord();
  if (channels == 1) {
    format.ChannelLayout = AUDIO_CHANNEL_LAYOUT_MONO;
  } else if (channels == 2) {
    format.ChannelLayout = AUDIO_CHANNEL_LAYOUT_STEREO;
  } else {
    return false;
  }
  if (rate == 0 || rate > uint32_t(std::numeric_limits<int32_t>::max()) || bits == 0) return false;
  if (formatTag == 1 && bits > 32) return false;
  format.SampleRate = int32_t(rate);
  // Integer samples of a depth between whole bytes (12 or 20 bits) lie left-aligned in whole bytes,
  // the low bits zero: read as those bytes they are the same sound.
  if (formatTag == 1) bits = (bits + 7) / 8 * 8;
  // WAV stores 8-bit samples unsigned and every wider sample signed.
  format.SampleType = AudioSampleType(bits, bits == 8 ? TAudioSampleFlags{} : TAudioSampleFlags{asf_Signed});
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Formats

int32_t TAudioFormat::GetStep() const {
  return int32_t((int64_t(ChannelLayout.Count) * SampleType.Bits + 7) / 8);
}

int64_t TAudioFormat::Position2BytePos(double ms) const {
  const int64_t step = GetStep();
  if (step <= 0) return 0;
  const int64_t frames = RoundEven64(double(SampleRate) * ms / 1000.0);
  // Saturated: a position past the 64-bit range is simply before or after everything.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (frames > kMax / step) return kMax;
  if (frames < -(kMax / step)) return -kMax;
  return step * frames;
}

double TAudioFormat::BytePos2Position(int64_t bytes) const {
  const int32_t step = GetStep();
  if (step <= 0 || SampleRate == 0) return 0;
  return double((bytes / step) * 1000) / SampleRate;
}

bool IsEqualAudioFormats(const TAudioFormat& a, const TAudioFormat& b) {
  return a.SampleRate == b.SampleRate && a.SampleType.Bits == b.SampleType.Bits &&
         a.SampleType.Flags == b.SampleType.Flags && a.ChannelLayout.Mask == b.ChannelLayout.Mask;
}

TAudioChannelLayout AudioChannelLayout(TAudioChannelSet mask) {
  return TAudioChannelLayout{std::popcount(uint32_t(mask.Bits())), mask};
}

TAudioSampleType AudioSampleType(int32_t bits, TAudioSampleFlags flags) {
  return TAudioSampleType{bits, flags};
}

// ---------------------------------------------------------------------------------------------
// TAudioSource

TAudioSource::TAudioSource(const TAudioFormat& format, double duration, double start)
    : FFormat(format), FStep(format.GetStep()), FPosition(format.Position2BytePos(start)) {
  SetDuration(duration);
}

void TAudioSource::SetDuration(double ms) {
  FDuration = ms;
  FSize = FFormat.Position2BytePos(ms);
}

int32_t TAudioSource::GetData(uint8_t* buffer, int32_t count) {
  const int32_t result = ReadData(buffer, count);
  if (result > 0) FPosition += result;
  return result;
}

// ---------------------------------------------------------------------------------------------
// TBlockAudioSource

int32_t TBlockAudioSource::ReadData(uint8_t* buffer, int32_t count) {
  const int64_t entry = FPosition;
  auto restore = MakeScopeGuard([&] { FPosition = entry; });
  int32_t copied = 0;
  int32_t wanted = count;
  while (wanted > 0) {
    if (FBlockLeft > 0) {
      const int32_t n = std::min(FBlockLeft, wanted);
      std::memcpy(buffer + copied, FBlock, size_t(n));
      FBlock += n;
      FBlockLeft -= n;
      wanted -= n;
      copied += n;
      if (wanted == 0) break;
    }
    if (FBlockLeft == 0) {
      FPosition = entry + copied;
      FBlock = nullptr;
      FBlockLeft = NextBlock(FBlock);
    }
    if (FBlockLeft < 1) break;
  }
  return count - wanted;
}

// ---------------------------------------------------------------------------------------------
// WAV

int32_t ReadWavHeader(TStream* stream, TWavInfo& info) {
  if (!stream) return 0;
  const int64_t p = stream->GetPosition();
  try {
    const int64_t size = stream->GetSize();
    if (size <= p + 36) return 0;
    if (!ReadTag(stream, "RIFF")) {
      stream->SetPosition(p);
      return 0;
    }
    // Other RIFF forms (AVI, MIDI, WebP) hold no sound of this kind, and no other reader takes them
    // for one.
    stream->SetPosition(p + 8);
    if (!ReadTag(stream, "WAVE")) {
      stream->SetPosition(p);
      return 0;
    }
    // The chunks after "RIFF", its size and "WAVE" are walked in order. The first "fmt " chunk
    // describes the samples, as every other reader of WAV files takes it: a later one is passed
    // over, so the sound is the same whoever opens the file. Samples before any format are no sound.
    TAudioFormat format{};
    int32_t formatTag = 0;
    uint32_t byteRate = 0;
    bool haveFormat = false;
    int64_t pos = p + 12;
    while (pos + 8 <= size) {
      stream->SetPosition(pos);
      uint8_t tag[4];
      stream->ReadBuffer(std::span<uint8_t>(tag, 4));
      // Every chunk size is unsigned: a size with the top bit set is a long chunk, not a step back.
      const uint32_t chunkSize = stream->ReadDWord();
      if (std::memcmp(tag, "fmt ", 4) == 0 && !haveFormat) {
        if (!ReadWavFormat(stream, chunkSize, size - pos - 8, format, formatTag, byteRate)) break;
        haveFormat = true;
      } else if (std::memcmp(tag, "data", 4) == 0) {
        if (!haveFormat) break;
        const int64_t dataOffset = pos + 8;
        // Recorders that stream cannot go back to write the size: theirs runs to the end of the file,
        // as every other reader of WAV files takes it.
        const bool unknown = chunkSize == kStreamingDataSize || chunkSize == kUnwrittenDataSize;
        // Such data is measured through the byte rate by other readers: PCM whose byte rate is not
        // its own would last another time for each of them.
        if (unknown && formatTag == 1 && int64_t(byteRate) != int64_t(format.SampleRate) * format.GetStep())
          break;
        const int64_t dataSize = unknown ? size - dataOffset : int64_t(chunkSize);
        if (dataOffset + dataSize > size) break;
        info.Format = format;
        info.DataOffset = dataOffset;
        info.DataSize = dataSize;
        return formatTag;
      }
      // Chunks are padded to even sizes.
      const int64_t next = pos + 8 + int64_t(chunkSize) + (chunkSize & 1);
      if (next <= pos) break;
      pos = next;
    }
  } catch (const Exception&) {
    // A header cut short is no header.
  }
  try {
    stream->SetPosition(p);
  } catch (const Exception&) {
  }
  return 0;
}

TWavAudioSource::TWavAudioSource(TRef<TStream> stream, const TWavInfo& info, double start)
    : TBlockAudioSource(info.Format, info.Format.BytePos2Position(info.DataSize), start),
      FStream(std::move(stream)),
      // A frame cut off by the end of the data is no sound: the data ends with the last whole one.
      FDataEnd(info.DataOffset + (FStep > 0 ? info.DataSize / FStep * FStep : 0)) {
  FStream->SetPosition(info.DataOffset + Position2BytePos(start));
  // A second at a time, but never more than the data holds.
  int64_t bytes = std::min(int64_t(FStep) * FFormat.SampleRate, std::max(info.DataSize, int64_t(FStep)));
  if (bytes > kMaxBlockBytes) bytes = FStep > 0 ? kMaxBlockBytes / FStep * FStep : 0;
  FBuffer.resize(size_t(std::max<int64_t>(bytes, 0)));
}

void TWavAudioSource::Dispose() {
  FStream.Reset();
  TBlockAudioSource::Dispose();
}

int32_t TWavAudioSource::NextBlock(uint8_t*& block) {
  if (!FStream) return 0;
  // The data chunk ends the sound: chunks after it (tags, cue lists) are no samples.
  const int64_t left = FDataEnd - FStream->GetPosition();
  const int32_t n = int32_t(std::min<int64_t>(int64_t(FBuffer.size()), left));
  if (n <= 0) return 0;
  const int32_t got = FStream->Read(std::span<uint8_t>(FBuffer), 0, n);
  block = FBuffer.data();
  return got;
}

// ---------------------------------------------------------------------------------------------
// Converters

TMono2StereoResampler::TMono2StereoResampler(TRef<TAudioSource> source)
    : TBlockAudioSource(TAudioFormat{source->GetFormat().SampleRate, source->GetFormat().SampleType,
                                     AUDIO_CHANNEL_LAYOUT_STEREO},
                        source->GetDuration(), source->GetPosition()),
      FSource(std::move(source)) {
  ORV_ASSERT(FSource->GetFormat().ChannelLayout.Count == 1, "");
  FInnerStep = FSource->GetStep();
  FInBuffer.resize(size_t(InFrames) * size_t(std::max(FInnerStep, 0)));
  FOutBuffer.resize(size_t(OutFrames) * size_t(std::max(FInnerStep, 0)));
}

void TMono2StereoResampler::Dispose() {
  FSource.Reset();
  TBlockAudioSource::Dispose();
}

int32_t TMono2StereoResampler::NextBlock(uint8_t*& block) {
  if (!FSource || FInBuffer.empty()) return 0;
  const int32_t n = FSource->GetData(FInBuffer.data(), int32_t(FInBuffer.size()));
  if (n < 1) return 0;
  const uint8_t* in = FInBuffer.data();
  uint8_t* out = FOutBuffer.data();
  if (FInnerStep == 2) {
    for (int32_t i = 0; i + 1 < n; i += 2) {
      std::memcpy(out, in + i, 2);
      std::memcpy(out + 2, in + i, 2);
      out += 4;
    }
    if (n & 1) {
      *out++ = in[n - 1];
      *out++ = in[n - 1];
    }
  } else {
    for (int32_t i = 0; i < n; i += FInnerStep) {
      const int32_t len = std::min(FInnerStep, n - i);
      std::memcpy(out, in + i, size_t(len));
      std::memcpy(out + len, in + i, size_t(len));
      out += 2 * len;
    }
  }
  block = FOutBuffer.data();
  return 2 * n;
}

TAudioResampler::TAudioResampler(TRef<TAudioSource> source, int32_t newRate)
    : TBlockAudioSource(
          TAudioFormat{newRate, source->GetFormat().SampleType, source->GetFormat().ChannelLayout},
          source->GetDuration(), source->GetPosition()),
      FSource(std::move(source)) {
  const TRational ratio = Rational(FSource->GetFormat().SampleRate, newRate);
  const bool valid = ratio.Num >= 1 && ratio.Den >= 1;
  ORV_ASSERT(valid, "");
  if (!valid) return;
  const int64_t k = 1023 / ratio.Den + 1;
  const int64_t inFrames = int64_t(ratio.Num) * k;
  const int64_t outFrames = int64_t(ratio.Den) * k;
  // Rates that share no useful divisor would ask for blocks of minutes: such a pair is refused.
  if (inFrames * FStep > kMaxBlockBytes || outFrames * FStep > kMaxBlockBytes) return;
  FInFrames = int32_t(inFrames);
  FOutFrames = int32_t(outFrames);
  FInBuffer.resize(size_t(inFrames * FStep));
  FOutBuffer.resize(size_t(outFrames * FStep));
  // Every block has the same positions: they are worked out once.
  LinearPositions(FPositions, FInFrames, FOutFrames);
}

void TAudioResampler::Dispose() {
  FSource.Reset();
  TBlockAudioSource::Dispose();
}

int32_t TAudioResampler::NextBlock(uint8_t*& block) {
  if (!FSource || FInFrames == 0 || FStep <= 0) return 0;
  const int32_t c = FInFrames * FStep;
  const int32_t n = FSource->GetData(FInBuffer.data(), c);
  if (n < 1) return 0;
  if (n < c) std::memset(FInBuffer.data() + n, 0, size_t(c - n));
  const int32_t channels = FFormat.ChannelLayout.Count;
  if (channels >= 1 && FFormat.SampleType.Bits == 16 && FStep == 2 * channels) {
    ResampleFramesLinear(reinterpret_cast<const int16_t*>(FInBuffer.data()),
                         reinterpret_cast<int16_t*>(FOutBuffer.data()), FPositions.data(), FInFrames,
                         FOutFrames, channels);
  } else {
    std::memset(FOutBuffer.data(), 0, FOutBuffer.size());
  }
  block = FOutBuffer.data();
  const int32_t outBytes = FOutFrames * FStep;
  if (n == c) return outBytes;
  return int32_t((int64_t(n) * outBytes + c - 1) / c);
}

void ResampleBlockLinear(const int16_t* in, int16_t* out, int32_t inFrames, int32_t outFrames,
                         int32_t channels) {
  if (inFrames < 1 || outFrames < 1 || channels < 1) return;
  std::vector<int32_t> table;
  LinearPositions(table, inFrames, outFrames);
  ResampleFramesLinear(in, out, table.data(), inFrames, outFrames, channels);
}

// ---------------------------------------------------------------------------------------------
// Opening and conversion

TRef<TAudioSource> LoadAudio(TStream* stream, const std::u16string& fileName, bool takeOwnership,
                             double start) {
  if (!stream) return nullptr;
  // The caller's reference, when handed over, lives here until a source keeps it.
  TRef<TStream> owned = takeOwnership ? TRef<TStream>::Adopt(stream) : TRef<TStream>();
  if (GETAUDIOSOURCEFUNC) {
    if (TRef<TAudioSource> source = GETAUDIOSOURCEFUNC(stream, fileName, takeOwnership, start)) {
      owned.Detach();  // the source keeps the caller's reference
      return source;
    }
  }
  TWavInfo info{};
  if (ReadWavHeader(stream, info) != 1) return nullptr;
  try {
    TRef<TAudioSource> source =
        New<TWavAudioSource>(takeOwnership ? std::move(owned) : TRef<TStream>(stream), info, start);
    // A start at or after the end of the sound leaves nothing to play.
    if (source->GetBytePos() >= source->GetSize()) {
      NoteNoRefusal();
      return nullptr;
    }
    return source;
  } catch (const Exception& e) {
    NoteRefusal(OEM2String(e.what()));
    return nullptr;
  } catch (const std::bad_alloc&) {
    NoteRefusal(u"out of memory");
    return nullptr;
  }
}

TRef<TAudioSource> LoadAudioFromFile(const std::u16string& fileName, double start) {
  TRef<TStream> stream = ReadFile(fileName);
  return LoadAudio(stream.Detach(), fileName, true, start);
}

TRef<TAudioSource> ConvertAudioSource(TRef<TAudioSource> source, const TAudioFormat& target) {
  if (!source) return nullptr;
  const TAudioFormat& format = source->GetFormat();
  if (format.ChannelLayout.Count == 1 && target.ChannelLayout.Count == 2) {
    // Rate and sample type change while the sound is still mono, then the channel is doubled.
    TAudioFormat monoTarget = target;
    monoTarget.ChannelLayout = format.ChannelLayout;
    TRef<TAudioSource> mono = ConvertAudioSource(std::move(source), monoTarget);
    if (!mono) return nullptr;
    return New<TMono2StereoResampler>(std::move(mono));
  }
  if (IsEqualAudioFormats(format, target)) return source;
  TRef<TAudioSource> result;
  if (GETAUDIOCONVERTERFUNC) result = GETAUDIOCONVERTERFUNC(source.Get(), target);
  if (!result && format.ChannelLayout.Count == target.ChannelLayout.Count && format.SampleType.Bits == 16 &&
      target.SampleType.Bits == 16) {
    result = New<TAudioResampler>(std::move(source), target.SampleRate);
  }
  return result;
}

bool GetAudioDuration(TStream* stream, const std::u16string& fileName, double& duration) {
  duration = 0;
  if (!stream) return false;
  const int64_t position = stream->GetPosition();
  bool result = false;
  if (GETAUDIODURATIONFUNC) {
    result = GETAUDIODURATIONFUNC(stream, fileName, duration);
    stream->SetPosition(position);
  }
  if (!result) {
    // The source's release gives back the reference taken here.
    stream->_AddRef();
    if (TRef<TAudioSource> source = LoadAudio(stream, fileName, true, 0)) {
      duration = source->GetDuration();
      result = true;
    }
    stream->SetPosition(position);
  }
  if (!result) duration = 0;
  return result;
}

bool GetAudioFileDuration(const std::u16string& fileName, double& duration) {
  TRef<TStream> stream = ReadFile(fileName);
  return GetAudioDuration(stream.Get(), fileName, duration);
}

}  // namespace orv
