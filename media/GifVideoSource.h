#pragma once
// Animated GIFs as clips. The frame table is read once when the source opens (each frame's
// rectangle, delay, disposal and where its data ends in the file); a frame is composed on demand
// from the file: drawn over the picture below it according to the previous frame's disposal. Every
// tenth frame is a key frame whose whole picture is kept once composed, so any frame is at most ten
// frame reads away; playing forward reads one frame per frame. The GIF decoding itself is the
// reader's (TFPReaderGif).
//
// Frames are placed on a layer of the GIF's logical screen, clipped to it; a screen above the pixel
// budget (MaxImagePixels) gives no source.
//
// The unit start installs the GIF pair of the opener chain (asked first of all).

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxFPReadGIF.h"
#include "media/MediaPorting.h"
#include "media/qxVideoSource.h"

namespace orv {

// One entry of the frame table.
class TGifFrameData : public TRefObject {
 public:
  void Dispose() override;
  // ExtFlags >> 2: 2 restores the background, 3 the previous picture.
  int32_t Disposal() const { return ExtFlags >> 2; }

  TRef<TSysBitmap> Bitmap;  // the whole composed picture (screen-sized), key frames only
  uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
  uint8_t DescFlags = 0;
  uint8_t ExtSize = 0;
  uint8_t ExtFlags = 0;
  uint16_t Delay = 0;  // hundredths of a second
  uint16_t TransparentIndex = 0;
  bool IsKey = false;
  int32_t PrevDisposal = -1;   // the previous frame's disposal; -1 for frame 0
  TRect PrevRect{0, 0, 0, 0};  // the previous frame's rectangle; empty for frame 0
  int32_t RestoreBase = -1;    // negative: no restore-to-background frame before a restore-to-previous one
  int64_t NextPos = 0;         // the stream position right after the frame's data
};

class TGifVideoSource : public TFrameSource {
 public:
  // Keeps the stream (handed over with OwnsStream) and asks the reader whether it is a GIF.
  TGifVideoSource(TStream* stream, bool ownsStream, const std::u16string& fileName);
  void Dispose() override;

  // Reads the frame table; this source, or nil when the GIF is not animated or cannot be read.
  TGifVideoSource* Init();
  // Selects the frame; the picture is composed when it is asked for.
  bool DecodeFrame(int32_t index) override;
  // Composes the selected frame into the RGBA plane (unlocked also when composing raises).
  bool GetFrameYUV(TYUVImage* image) override;
  bool GetFrameRGB(TSysBitmap* bitmap) override;

  // The frame showing at Time (ms); the last one at or after the total.
  int32_t Time2Idx(double time) const;
  // Composes frame Index into Bitmap (and the canvas); false when a frame cannot be read.
  bool ApplyDisp(TSysBitmap* bitmap, int32_t index);
  // The picture of key frame To, built forward from key frame From, which has one; nil when a frame
  // cannot be read. Every key frame on the way keeps its picture.
  TSysBitmap* RunToKeyFrom(int32_t from, int32_t to);
  // Frame Index as the reader decodes it (its own rectangle's size); nil for frame 0, an index
  // outside the table or a frame that cannot be read.
  TRef<TDirectBitmap> GetFrameFromStream(int32_t index);
  // The frame of the selected index, after looping or holding the end.
  int32_t FrameToShow() const;

  TRef<TStream> Stream;
  TRef<TFPReaderGif> Reader;
  bool CheckOk = false;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<TRef<TGifFrameData>> Frames;
  TRef<TSysBitmap> Canvas;  // the last composed frame
  int32_t LastIndex = 0;    // the frame in Canvas
  std::u16string FileName;
  int32_t CurrentIndex = 0;

 private:
  // A transparent screen-sized picture with the frame's image placed at its rectangle.
  void PlaceFrame(TSysBitmap* layer, TBitmap* frame, const TGifFrameData& entry) const;
  // Where the layer is transparent, the picture below shows, as the previous disposal allows.
  void Combine(TSysBitmap* layer, TSysBitmap* below, const TGifFrameData& entry) const;
  TRef<TSysBitmap> NewLayer() const;
  TRef<TDirectBitmap> ReadNextFrame();

  TRef<TSysBitmap> FLayer;  // a spare layer for forward playing
};

// The hooks of the opener chain: a ".gif" name (extension lower-cased) is the GIF source's, and its
// answer is final; every other name goes to the pair installed before (GifSourceNextOpen/Check).
bool IsGifSource(const std::u16string& fileName);
TRef<TFrameSource> OpenGifSource(TStream* stream, bool ownsStream, const std::u16string& fileName,
                                 const qxVideoSource::TVideoExtParams& extParams);
// The pair the GIF hooks replaced at the unit start (nil when there was none).
extern TOpenVideoFunc GifSourceNextOpen;
extern TCheckVideoFunc GifSourceNextCheck;

// Whether the file (by the ReadFile hook; name ending in ".gif" under case folding) holds a second
// image; Size receives the file's size. False for other names and files that cannot be opened.
bool IsAnimatedGifEx(const std::u16string& fileName, int64_t& size);
bool IsAnimatedGif(const std::u16string& fileName);

}  // namespace orv
