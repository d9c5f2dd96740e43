#pragma once
// A clip played backwards: a request for frame i decodes the block of 20 frames ending at i forward
// once, keeps their planes in memory and serves the requests for the earlier frames of the block
// from there. The frame index is kept: mapping play time to falling source frames is the caller's.
// One thread at a time, as every frame source.

#include <cstdint>

#include "foundation/qxStream.h"
#include "media/qxVideoSource.h"

namespace orv {

// A frame picture in main memory: one byte per sample, Y of the picture's size, U and V of half of
// it (rounded up, so every luma sample has its chroma).
class TSimpleYUV : public TYUVImage {
 public:
  TSimpleYUV(int32_t width, int32_t height);
  void Dispose() override;
  TRef<TSysBitmap> LockTexture(TFrameComponent component) override;
  bool UnlockTexture(TFrameComponent component, TRef<TSysBitmap> bitmap) override;
  void Preload() override {}

  TRef<TSysBitmap> Planes[3];  // Y, U, V
};

struct TIndexPos {
  int32_t FrameIndex = -1;  // -1: empty
  int32_t Position = 0;     // byte position of the frame record in the store
};

// The block of decoded frames. A frame record holds, for each row pair r of a W x H frame (W2 = W div
// 2): Y rows 2r and 2r + 1 (2 x W2 bytes each), U row r and V row r (W2 bytes each); an odd last
// row or column of Y is not stored.
class TReverseMonitor : public TRefObject {
 public:
  static constexpr int32_t BlockFrames = 20;

  explicit TReverseMonitor(TRef<TFrameSource> source);
  void Dispose() override;

  // A new picture of frame Index (a black dummy for a frame that cannot be decoded); the caller owns it.
  TRef<TSimpleYUV> GetFrame(int32_t index);
  // The same into Reuse instead, when Reuse is of the source's size and no one else holds it (the
  // player's own picture, refilled for every step backwards); otherwise a new picture.
  TRef<TSimpleYUV> GetFrame(int32_t index, TRef<TSimpleYUV> reuse);
  // The store position of the frame, -1 when it is not in the block.
  int32_t SeekFramePos(int32_t index) const;
  // The decoded frame, nil when the source cannot give it.
  TRef<TSimpleYUV> DecodeOne(int32_t index);
  // A black picture of the source's size, with a log line.
  TRef<TSimpleYUV> MakeDummy();

  TRef<TFrameSource> Source;
  TRef<TMemoryStream> Store;
  TIndexPos Index[BlockFrames];

 private:
  // Bytes of the frame record of a picture of the source's size.
  int64_t RecordSize() const;
  bool DecodeInto(int32_t index, TSimpleYUV* image);
  void WriteFrame(TSimpleYUV* image);
  void ReadFrame(int32_t position, TSimpleYUV* image);

  // The picture the frames of a block that are only stored are decoded into.
  TRef<TSimpleYUV> FScratch;
};

class TReverseSource : public TFrameSource {
 public:
  explicit TReverseSource(TRef<TFrameSource> source);
  void Dispose() override;
  bool DecodeFrame(int32_t index) override;
  // The three planes of the current frame into the picture's Y, U and V planes, locked together.
  bool GetFrameYUV(TYUVImage* image) override;
  // The current frame's planes as Y, U, V bytes of a 24-bit bitmap.
  bool GetFrameRGB(TSysBitmap* bitmap) override;

  TRef<TSimpleYUV> Current;
  TRef<TReverseMonitor> Monitor;
};

}  // namespace orv
