#pragma once
// The FFmpeg-free half of decoded-picture conversion: three 8- or 16-bit planes of a picture and
// their packing into bitmaps, the plane locks of a frame picture, the 5-6-5 gray table, aspect
// classification, the small integer formatter of filter arguments and the integer YUV-to-RGB
// helpers. The half that calls FFmpeg lives in ff/FFMpegUtils2.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "foundation/ziZevod.h"
#include "imaging/SysBitmap.h"
#include "media/qxVideoSource.h"

namespace orv {

enum TAspectRatio : uint8_t { arNone, ar169, ar43 };

// Three planes Y, U, V of a picture, or one plane (a gray picture or one 32-bit colour plane).
struct TImagePlanes {
  TRef<TSysBitmap> Planes[3];
  int32_t Count = 0;
  TSize Size{0, 0};
  bool Gray = false;

  // PF_GRAY8 planes: luma Width x Height, chroma (Width + 1) div 2 x (Height + 1) div 2.
  void InitYUV422(int32_t width, int32_t height);
  void Free();
  // The planes as Y, U, V (, 255) bytes per pixel of a 24- (32-) bit bitmap, chroma from row and
  // column div 2; false without three planes or for another depth.
  bool CopyYUVToBitmap24(TSysBitmap* bitmap) const;
  bool CopyYUVToBitmap32(TSysBitmap* bitmap) const;
};

// Every sample of Dst the rounded mean of its 2^Level x 2^Level block (Level 0: a copy) of the W x H samples
// at Src (rows Stride bytes apart; 8 or 16 bits a sample); blocks cut by the right or bottom edge average the
// samples they have. Dst's rows beyond the reduced size are left alone.
void ReduceSamples8(const uint8_t* src, ptrdiff_t stride, int32_t w, int32_t h, TSysBitmap* dst,
                    int32_t level);
void ReduceSamples16(const uint8_t* src, ptrdiff_t stride, int32_t w, int32_t h, TSysBitmap* dst,
                     int32_t level);

// Locks the planes of the picture (one in its RGBA or gray mode, else Y, U, V); on failure gives back
// what it took. Any thread.
bool LockYUVImage(TYUVImage* image, TImagePlanes& planes);
// Gives back the locked planes; true when every unlock succeeded.
bool UnlockYUVImage(TYUVImage* image, TImagePlanes& planes);

// Gray 5-6-5 pixels of video luma levels: entry i is the level trunc(i x 219 / 255 + 16) with its
// div 8 in the red and blue and its div 4 in the green bits. Built once, any thread.
const uint16_t* GrayTable();

// ar169 / ar43 within 0.001 of 16/9 / 4/3, else arNone.
TAspectRatio GetAspectRatioOfVideo(float aspect);

// Replaces each "%d", "%i" and "%u" by the next value in decimal and "%%" by "%"; cut to
// bufferSize - 1 characters and ended with a zero byte. Answers the length written.
int32_t _sprintf(char* buffer, int32_t bufferSize, const char* format, std::initializer_list<int64_t> values);

// Integer BT.601 conversion of video-range samples, with clamping to 0..255.
uint8_t ClampByte(int32_t value);
void YUVToRGBInt(int32_t y, int32_t u, int32_t v, uint8_t& r, uint8_t& g, uint8_t& b);
// A row of Count pixels of 3 (4) bytes Y, U, V (, A) turned into B, G, R (, A) in place.
void YUVRowToBGR24Int(uint8_t* row, int32_t count);
void YUVRowToBGRA32Int(uint8_t* row, int32_t count);
// The length of one frame in microseconds at num / den frames a second; 0 without a rate.
int64_t GetFrameInterval(int32_t num, int32_t den);

}  // namespace orv
