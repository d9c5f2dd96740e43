#pragma once
// The PCM layer under all sound of the player: the format record and its maths, the pull source
// (TAudioSource) and its block-driven form (TBlockAudioSource), the player's own WAV reader, the two
// converters that need no library (mono to stereo, linear rate change of 16-bit frames), and the
// free functions that open a stream as a source, measure a duration and bring a source to a format.
//
// Times are milliseconds held as doubles; positions inside a source are byte offsets into the PCM it
// produces, counted from the start of the sound. A source is created at a start position, read
// forward with GetData until a read gives 0, and released: there is no seek.
//
// The hooks through which another back end opens, converts and measures sound (GETAUDIOSOURCEFUNC,
// GETAUDIOCONVERTERFUNC, GETAUDIODURATIONFUNC) are declared in media/MediaPorting.h.
//
// Sources have no locks: one thread creates a source, then one thread at a time reads it.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxSets.h"
#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"

namespace orv {

enum TAudioSampleFlag : uint8_t {
  asf_Signed = 0,
  asf_Float = 1,
  asf_Planar = 2,
};
// One byte, bit n for flag n.
using TAudioSampleFlags = TSet<TAudioSampleFlag, 3>;

// Speaker positions.
enum TAudioChannel : uint8_t {
  ac_FrontL = 0,
  ac_FrontR = 1,
  ac_FrontC = 2,
  ac_Low = 3,
  ac_BackL = 4,
  ac_BackR = 5,
  ac_CenterL = 6,
  ac_CenterR = 7,
  ac_BackC = 8,
  ac_SideL = 9,
  ac_SideR = 10,
  ac_Top = 11,
  ac_TopL = 12,
  ac_TopC = 13,
  ac_TopR = 14,
  ac_TopBackL = 15,
  ac_TopBackC = 16,
  ac_TopBackR = 17,
  ac_StereoDownL = 18,
  ac_StereoDownR = 19,
  ac_WideL = 20,
  ac_WideR = 21,
  ac_SurroundL = 22,
  ac_SurroundR = 23,
  ac_Low2 = 24,
};
// 32 bits, bit n for position n.
using TAudioChannelSet = TSet<TAudioChannel, 25>;

struct TAudioSampleType {
  int32_t Bits;
  TAudioSampleFlags Flags;
};

struct TAudioChannelLayout {
  int32_t Count;
  TAudioChannelSet Mask;
};

// Samples of all channels of one instant form a frame; frames are interleaved unless asf_Planar.
struct TAudioFormat {
  int32_t SampleRate;
  TAudioSampleType SampleType;
  TAudioChannelLayout ChannelLayout;

  // Bytes per frame: (channels * bits + 7) div 8.
  int32_t GetStep() const;
  // step * round(rate * ms / 1000), ties to even.
  int64_t Position2BytePos(double ms) const;
  // Whole frames of the byte count, in milliseconds; 0 for a format without frames or rate.
  double BytePos2Position(int64_t bytes) const;
};

extern const TAudioChannelLayout AUDIO_CHANNEL_LAYOUT_MONO;    // 1 channel, [ac_FrontC]
extern const TAudioChannelLayout AUDIO_CHANNEL_LAYOUT_STEREO;  // 2 channels, [ac_FrontL, ac_FrontR]
// 44100 Hz, 16 bits, [asf_Signed], stereo: the format every output device asks for by default.
extern const TAudioFormat DEFAUDIOFORMAT;
// The highest sample rate a real recording uses. FFmpeg's resampler builds its filters for the
// ratio of the two rates: a header that claims more (a broken or hostile file) would cost it minutes
// of work and gigabytes before one sample plays, so such a sound is not converted through it.
constexpr int32_t MaxSoundSampleRate = 768000;

// Where the sample data of a WAV stream lies.
struct TWavInfo {
  TAudioFormat Format;
  int64_t DataOffset;
  int64_t DataSize;
};

// Rate, bits, flags and channel mask equal; the channel count is not compared.
bool IsEqualAudioFormats(const TAudioFormat& a, const TAudioFormat& b);
// The number of positions in the mask, and the mask.
TAudioChannelLayout AudioChannelLayout(TAudioChannelSet mask);
TAudioSampleType AudioSampleType(int32_t bits, TAudioSampleFlags flags);

// A pull source of PCM frames.
class TAudioSource : public TRefObject {
 public:
  // The duration comes before the start; the position starts at Position2BytePos(start).
  TAudioSource(const TAudioFormat& format, double duration, double start);

  // Fills up to count bytes and returns how many; only here does the position advance.
  int32_t GetData(uint8_t* buffer, int32_t count);
  // Fills up to count bytes without moving the position.
  virtual int32_t ReadData(uint8_t* buffer, int32_t count) = 0;

  void SetDuration(double ms);
  int64_t Position2BytePos(double ms) const { return FFormat.Position2BytePos(ms); }
  double BytePos2Position(int64_t bytes) const { return FFormat.BytePos2Position(bytes); }
  // The position in milliseconds.
  double GetPosition() const { return BytePos2Position(FPosition); }

  const TAudioFormat& GetFormat() const { return FFormat; }
  double GetDuration() const { return FDuration; }
  int32_t GetStep() const { return FStep; }
  // Byte offset of the next byte GetData delivers.
  int64_t GetBytePos() const { return FPosition; }
  // The duration in bytes.
  int64_t GetSize() const { return FSize; }

 protected:
  TAudioFormat FFormat;
  double FDuration = 0;
  int32_t FStep = 0;
  int64_t FPosition = 0;
  int64_t FSize = 0;
};

// A source that produces its PCM one block at a time and hands it out in pieces.
class TBlockAudioSource : public TAudioSource {
 public:
  using TAudioSource::TAudioSource;

  // Copies from the current block and asks NextBlock for the next one whenever the block is used
  // up; during NextBlock the position is that of the block's first byte. A NextBlock result of 0 is
  // asked again by the next read, a negative one ends every later read.
  int32_t ReadData(uint8_t* buffer, int32_t count) override;
  // Makes the next block available: points block at it and returns its length; 0 or less when the
  // source has no more data.
  virtual int32_t NextBlock(uint8_t*& block) = 0;

 protected:
  uint8_t* FBlock = nullptr;
  int32_t FBlockLeft = 0;
};

// The sample data of a WAV stream, read a second at a time up to the last whole frame of the data
// chunk.
class TWavAudioSource : public TBlockAudioSource {
 public:
  TWavAudioSource(TRef<TStream> stream, const TWavInfo& info, double start);
  void Dispose() override;
  int32_t NextBlock(uint8_t*& block) override;

 protected:
  TRef<TStream> FStream;
  TBytes FBuffer;
  int64_t FDataEnd = 0;
};

// One channel written twice: left, then right.
class TMono2StereoResampler : public TBlockAudioSource {
 public:
  explicit TMono2StereoResampler(TRef<TAudioSource> source);
  void Dispose() override;
  int32_t NextBlock(uint8_t*& block) override;

  static constexpr int32_t InFrames = 4096;
  static constexpr int32_t OutFrames = 8192;

 protected:
  TRef<TAudioSource> FSource;
  int32_t FInnerStep = 0;
  TBytes FInBuffer;
  TBytes FOutBuffer;
};

// A new sample rate for 16-bit interleaved frames of any channel count, by linear interpolation of
// each block on its own: the ratio of the rates, reduced to num/den, gives blocks of num * k input
// and den * k output frames with k = 1023 div den + 1.
class TAudioResampler : public TBlockAudioSource {
 public:
  TAudioResampler(TRef<TAudioSource> source, int32_t newRate);
  void Dispose() override;
  int32_t NextBlock(uint8_t*& block) override;

  int32_t GetInFrames() const { return FInFrames; }
  int32_t GetOutFrames() const { return FOutFrames; }

 protected:
  TRef<TAudioSource> FSource;
  int32_t FInFrames = 0;
  int32_t FOutFrames = 0;
  TBytes FInBuffer;
  TBytes FOutBuffer;
  std::vector<int32_t> FPositions;  // the input position of each output frame, 1/256 frames
};

// Resamples one block of interleaved 16-bit frames: output frame i takes the input position
// round(i * step) in 1/256 frames, step = (inFrames - 1) * 256 / (outFrames - 1) as a float; the
// first and last output frames are the first and last input frames.
void ResampleBlockLinear(const int16_t* in, int16_t* out, int32_t inFrames, int32_t outFrames,
                         int32_t channels);

// Reads the WAV header at the stream's position: the first "fmt " chunk and the first "data" chunk
// after it, whose size 0 or 0xFFFFFFFF (left by recorders that stream) means data to the end of the
// stream. The format tag (1 for integer PCM) on success; 0 on failure, with the stream back at its
// position.
int32_t ReadWavHeader(TStream* stream, TWavInfo& info);

// The stream as a source starting at start ms: the installed opener first, then the WAV reader for
// integer PCM; nil when neither takes it or the start is at or after the sound's end. With takeOwnership the
// caller's reference on the stream is handed over (kept by the source, given up on failure); without, the
// source takes its own.
TRef<TAudioSource> LoadAudio(TStream* stream, const std::u16string& fileName, bool takeOwnership,
                             double start);
// LoadAudio of the stream the ReadFile hook opens for the file.
TRef<TAudioSource> LoadAudioFromFile(const std::u16string& fileName, double start);
// The source brought to the target format, or nil (the source is then released). The caller's
// reference on the source passes to the result.
TRef<TAudioSource> ConvertAudioSource(TRef<TAudioSource> source, const TAudioFormat& target);
// The sound's length in ms; false, with 0, when no opener reads it. The stream's position is kept.
bool GetAudioDuration(TStream* stream, const std::u16string& fileName, double& duration);
bool GetAudioFileDuration(const std::u16string& fileName, double& duration);

}  // namespace orv
