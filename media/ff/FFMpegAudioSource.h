#pragma once
// Sound through FFmpeg: a PCM source over the audio decoder, a converter of rate, sample type and
// channels on libswresample, and the mappings between the PCM layer's sample types and speaker
// positions and FFmpeg's sample formats and channel masks. The unit start puts the opener in front
// of the one installed before it (which is still asked when FFmpeg gives nil) and installs the
// converter, so every sound FFmpeg reads becomes a source and format changes go through libswresample.
//
// Sources and converters are used by one thread at a time, as every source of the PCM layer.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "media/ff/FFMpegDll2.h"
#include "media/qxAudioSource.h"
#include "media/qxRational.h"

namespace orv {

// -1 for a combination FFmpeg has no format for.
AVSampleFormat AudioSampleType2AVSampleFormat(const TAudioSampleType& type);
// 0 bits, no flags for a value that is not a sample format.
TAudioSampleType AVSampleFormat2AudioSampleType(int32_t format);
// The FFmpeg mask bits of the layout's positions (the count is not used).
int64_t AudioChannelLayout2AVChannelLayout(const TAudioChannelLayout& layout);
// The positions of the mask bits the PCM layer names, and their number.
TAudioChannelLayout AVChannelLayout2AudioChannelLayout(int64_t mask);

// Decoded blocks of the decoder, passed on without copying.
class TFFMpegAudioSource : public TBlockAudioSource {
 public:
  // Takes over the decoder and the reference on Stream; positions on Start (ms) when it is above 0.
  TFFMpegAudioSource(TRef<TFFMpegAudio> audio, TRef<TStream> stream, double start);
  void Dispose() override;
  int32_t NextBlock(uint8_t*& block) override;

 protected:
  TRef<TFFMpegAudio> FAudio;
  TRef<TStream> FStream;
  bool FHeldBlock = false;  // the block the seek stopped on is still to be handed out
};

// The inner source in the target format, converted in blocks of at least 1024 output frames.
class TFFMpegAudioConverter : public TBlockAudioSource {
 public:
  TFFMpegAudioConverter(TRef<TAudioSource> source, const TAudioFormat& target);
  void Dispose() override;
  int32_t NextBlock(uint8_t*& block) override;
  // False when the resampler could not be made (the assertion has been reported).
  bool IsValid() const { return FContext != nullptr && FOutBuffer != nullptr; }
  int32_t GetInBlockBytes() const { return FInBlockBytes; }
  int32_t GetOutBlockBytes() const { return FOutBlockBytes; }

 protected:
  TRef<TAudioSource> FSource;
  TRational FRatio{0, 0};
  int32_t FInBlockBytes = 0;
  int32_t FOutBlockBytes = 0;
  uint8_t* FInBuffer = nullptr;
  uint8_t* FOutBuffer = nullptr;
  SwrContext* FContext = nullptr;
};

// The stream as an FFmpeg source at Start (ms), or nil (FFmpeg not ready, not decodable, planar
// output, start at or after the end); the stream is then where it was. Ownership as LoadAudio's.
TRef<TAudioSource> OpenFFMpegAudioSource(TStream* stream, const std::u16string& fileName, bool takeOwnership,
                                         double start);
// Nil when either format is planar, FFmpeg is not ready, Source is nil or the resampler fails.
TRef<TAudioSource> CreateFFMpegAudioConverter(TAudioSource* source, const TAudioFormat& target);
// Puts the FFmpeg opener before the installed one and installs the converter. Unit start (and tests
// that cleared the hooks); a repeat keeps the opener kept the first time.
void InstallFFMpegAudioHooks();

}  // namespace orv
