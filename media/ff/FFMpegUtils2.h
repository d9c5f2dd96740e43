#pragma once
// Decoded FFmpeg pictures into frame-picture planes and bitmaps: the format convertor on FFmpeg's
// scaler, direct copies of the common 4:2:0 layouts (8 and 10 bits, planar and semi-planar), and the
// alpha and BGRA format tests. The FFmpeg-free half is media/FFMpegUtils2.h.

#include <cstdint>

#include "foundation/SysObj.h"
#include "imaging/SysBitmap.h"
#include "media/FFMpegUtils2.h"
#include "media/ff/FFApi.h"
#include "media/qxVideoSource.h"

namespace orv {

// A picture as FFmpeg hands it: the data pointers and line sizes of the head of an AVFrame.
// Width and Height bound what the routines read (0: as large as the target).
struct TAVPicture {
  uint8_t* Data[AV_NUM_DATA_POINTERS] = {};
  int LineSize[AV_NUM_DATA_POINTERS] = {};
  int32_t Width = 0;
  int32_t Height = 0;
};
TAVPicture PictureOf(const AVFrame* frame);

// Changes a picture's pixel format (same size) through a cached scaler into a buffer of its own or
// into memory the caller points plane 0 at. One thread at a time.
class TFFVideoFormatConvertor : public TRefObject {
 public:
  TFFVideoFormatConvertor(AVPixelFormat destFormat, int32_t flags);
  void Dispose() override;

  // A new format or flags forgets the scaler and the buffer size.
  void SetDstFormat(AVPixelFormat format, int32_t flags);
  // The own buffer for pictures of Size (kept while the size stays); false for an empty size.
  bool InitBuffer(TSize size);
  // Drops the own buffer; the caller points plane 0 at its memory with SetPicturePlane.
  void InitPicture(TSize size);
  void SetPicturePlane(int32_t index, uint8_t* data, int32_t lineSize);
  // The picture of SourceFormat into the destination; false for format -1 or without a scaler.
  bool ConvertFrame(const TAVPicture& source, AVPixelFormat sourceFormat);
  const TAVPicture& GetPAVFrame();

  uint8_t* Buffer = nullptr;
  int32_t BufferSize = 0;
  int32_t Flags = 0;
  SwsContext* Scaler = nullptr;
  AVPixelFormat LastSourceFormat = AV_PIX_FMT_NONE;
  TSize LastSize{0, 0};
  uint8_t* DestData[AV_NUM_DATA_POINTERS] = {};
  int DestLineSize[AV_NUM_DATA_POINTERS] = {};
  TSize Size{0, 0};
  AVPixelFormat DestFormat = AV_PIX_FMT_NONE;
  TAVPicture View;

 private:
  int32_t FBufferCapacity = 0;
};

// The routines create the caller's convertor on first need. All answer false for a picture without
// data or format -1; a frame picture is always unlocked again.
bool AVPictureToImagePlanes(TImagePlanes& planes, const TAVPicture& picture, AVPixelFormat pixelFormat,
                            TRef<TFFVideoFormatConvertor>& convertor);
bool AVPictureToYUV(TYUVImage* image, const TAVPicture& picture, AVPixelFormat pixelFormat,
                    TRef<TFFVideoFormatConvertor>& convertor);
bool AVPictureToBGRA(TYUVImage* image, const TAVPicture& picture, AVPixelFormat pixelFormat,
                     TRef<TFFVideoFormatConvertor>& convertor);
bool AVPictureToRGB(TSysBitmap* bitmap, const TAVPicture& picture, AVPixelFormat pixelFormat,
                    TRef<TFFVideoFormatConvertor>& convertor);
bool AVPictureToRGBA(TSysBitmap* bitmap, const TAVPicture& picture, AVPixelFormat pixelFormat,
                     TRef<TFFVideoFormatConvertor>& convertor);

bool IsAlphaPixelFormat(AVPixelFormat format);
// The formats that reach a frame picture as one BGRA plane.
bool IsBGRAPixelFormat(AVPixelFormat format);

}  // namespace orv
