#pragma once
// A sound played backwards: on its first block the source reads the part of its inner sound that
// Duration covers into memory, then delivers it from the end back to the start, a block at a time
// with the frames of each block reversed. A Duration longer than the sound starts with silence.

#include <cstdint>

#include "foundation/qxStream.h"
#include "media/qxAudioSource.h"

namespace orv {

// Reverses the order of the frames (step bytes each) in the first count bytes of data, keeping the
// bytes within each frame; nothing when count < step or step < 1.
void ReverseFrames(uint8_t* data, int32_t count, int32_t step);

class TReverseAudioSource : public TBlockAudioSource {
 public:
  static constexpr int32_t BlockFrames = 4096;

  // The source's format, position 0; the caller's reference on source passes over.
  TReverseAudioSource(TRef<TAudioSource> source, double duration);
  void Dispose() override;
  int32_t NextBlock(uint8_t*& block) override;

  // The store of the decoded sound: here a new memory stream.
  virtual TRef<TStream> AllocData();
  void ReleaseData();
  // Reads the inner sound, at most the bytes Duration covers, and releases the inner source.
  void ReadSource();
  void ReleaseSource();

 protected:
  TRef<TAudioSource> FSource;
  TRef<TStream> FData;
  TBytes FBuffer;
  int64_t FRemaining = 0;
};

}  // namespace orv
