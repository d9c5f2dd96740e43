/*
 * Turns decoded FFmpeg pictures into image planes or packed bitmaps. The conversions prefer a
 * direct route that copies, shifts or reorders samples by hand, and send other layouts through the
 * scaler held by a TFFVideoFormatConvertor. That convertor is passed by reference and stays with
 * the caller, so its buffer and scaler can serve many frames. Its calls have an order:
 * SetDstFormat, then InitBuffer or InitPicture, then ConvertFrame, and GetPAVFrame to read the
 * result. Planar scaler output goes through the same direct copy as a picture that arrived in that
 * layout.
 */
#include "media/ff/FFMpegUtils2.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "imaging/qxFloatColorUtils.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

using qxFloatColorUtils::bt_601;
using qxFloatColorUtils::GetYUVConverter;
using qxFloatColorUtils::TYUVPixelConverter;

// A null frame gives an empty picture, whose null Data[0] makes the conversion routines answer
// false. The pointers are borrowed, so the picture is usable only while the frame keeps its
// buffers.
TAVPicture PictureOf(const AVFrame* frame) {
  TAVPicture p;
  if (!frame) return p;
  for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
    p.Data[i] = frame->data[i];
    p.LineSize[i] = frame->linesize[i];
  }
  p.Width = frame->width;
  p.Height = frame->height;
  return p;
}

// ---------------------------------------------------------------------------------------------
// TFFVideoFormatConvertor

TFFVideoFormatConvertor::TFFVideoFormatConvertor(AVPixelFormat destFormat, int32_t flags) {
  SetDstFormat(destFormat, flags);
}

void TFFVideoFormatConvertor::Dispose() {
  // The FFmpeg entry points are function pointers and are tested first, so disposing also works
  // while they are not set. Each field is cleared so the same memory is not freed twice.
  if (Buffer && ffapi::av_free) ffapi::av_free(Buffer);
  Buffer = nullptr;
  FBufferCapacity = 0;
  if (Scaler && ffapi::sws_freeContext) ffapi::sws_freeContext(Scaler);
  Scaler = nullptr;
  TRefObject::Dispose();
}

void TFFVideoFormatConvertor::SetDstFormat(AVPixelFormat format, int32_t flags) {
  // Unchanged settings keep the scaler and the buffer, which lets the conversions call this before
  // every frame at no cost.
  if (format == DestFormat && flags == Flags) return;
  DestFormat = format;
  Flags = flags;
  LastSourceFormat = AV_PIX_FMT_NONE;
  // The same dimensions need other plane offsets in another format, so a zero size makes the next
  // InitBuffer lay the planes out again. Until a size is set, ConvertFrame answers false. The
  // allocation itself is kept for reuse.
  Size = TSize{0, 0};
}

bool TFFVideoFormatConvertor::InitBuffer(TSize size) {
  if (size.cx < 1 || size.cy < 1) return false;
  // Buffer is tested as well because InitPicture sets Size without leaving a buffer behind.
  if (size == Size && Buffer) return true;
  // Alignment 1 packs the rows without padding: 1920 x 1080 in YUV420P takes 1920 * 1080 * 3 / 2 =
  // 3110400 bytes.
  BufferSize = ffapi::av_image_get_buffer_size(DestFormat, size.cx, size.cy, 1);
  if (BufferSize <= 0) return false;
  // The allocation grows but never shrinks here: after 1920 x 1080, a 1280 x 720 picture needs
  // 1382400 bytes and fits in the same block. The plane pointers still have to be filled in again
  // below.
  if (!Buffer || FBufferCapacity < BufferSize) {
    if (Buffer) ffapi::av_free(Buffer);
    Buffer = static_cast<uint8_t*>(ffapi::av_malloc(size_t(BufferSize)));
    FBufferCapacity = Buffer ? BufferSize : 0;
    if (!Buffer) return false;
  }
  ffapi::av_image_fill_arrays(DestData, DestLineSize, Buffer, DestFormat, size.cx, size.cy, 1);
  Size = size;
  // The scaler was made for the former destination, so it must be asked for again even when the
  // source has not changed.
  LastSourceFormat = AV_PIX_FMT_NONE;
  return true;
}

void TFFVideoFormatConvertor::InitPicture(TSize size) {
  if (Buffer) ffapi::av_free(Buffer);
  Buffer = nullptr;
  FBufferCapacity = 0;
  // The old pointers may lead into the buffer just freed, so all planes are cleared before the
  // caller supplies its own.
  std::fill(std::begin(DestData), std::end(DestData), nullptr);
  std::fill(std::begin(DestLineSize), std::end(DestLineSize), 0);
  Size = size;
}

void TFFVideoFormatConvertor::SetPicturePlane(int32_t index, uint8_t* data, int32_t lineSize) {
  if (index < 0 || index >= AV_NUM_DATA_POINTERS) return;
  DestData[index] = data;
  DestLineSize[index] = lineSize;
}

bool TFFVideoFormatConvertor::ConvertFrame(const TAVPicture& source, AVPixelFormat sourceFormat) {
  if (sourceFormat == AV_PIX_FMT_NONE || Size.cx < 1 || Size.cy < 1) return false;
  // A picture of another size than the destination is scaled to it rather than read past its end.
  const int32_t sw = source.Width > 0 ? source.Width : Size.cx;
  const int32_t sh = source.Height > 0 ? source.Height : Size.cy;
  const TSize sourceSize{sw, sh};
  // While source format and size stay the same the scaler is used as it is. Otherwise
  // sws_getCachedContext either returns the old context or frees it and makes another, so its
  // result must replace Scaler. A null result is tried again on the next call.
  if (sourceFormat != LastSourceFormat || sourceSize != LastSize || !Scaler) {
    Scaler = ffapi::sws_getCachedContext(Scaler, sw, sh, sourceFormat, Size.cx, Size.cy, DestFormat, Flags,
                                         nullptr, nullptr, nullptr);
    LastSourceFormat = sourceFormat;
    LastSize = sourceSize;
  }
  if (!Scaler) return false;
  ffapi::sws_scale(Scaler, source.Data, source.LineSize, 0, sh, DestData, DestLineSize);
  return true;
}

// The returned View is a member, refilled on each call, and points at the destination planes
// rather than holding pixels. It goes stale once the buffer is replaced. Width and Height carry
// the destination size, so the copy routines bound their reads by it.
const TAVPicture& TFFVideoFormatConvertor::GetPAVFrame() {
  for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
    View.Data[i] = DestData[i];
    View.LineSize[i] = DestLineSize[i];
  }
  View.Width = Size.cx;
  View.Height = Size.cy;
  return View;
}

// ---------------------------------------------------------------------------------------------
// Planes

namespace {

int32_t PlaneDepth(const TImagePlanes& planes) {
  // A missing bitmap or pixel format gives 0, which is neither 8 nor 16, so AVPictureToImagePlanes
  // refuses it.
  const TSysBitmap* p = planes.Planes[0].Get();
  return p && p->PixelFormat ? p->PixelFormat->BitsPerPixel : 0;
}

bool IsDirectFormat(AVPixelFormat f) {
  return f == AV_PIX_FMT_YUV420P || f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_NV12 ||
         f == AV_PIX_FMT_YUV420P10LE || f == AV_PIX_FMT_P010LE;
}

// The area both the picture and the plane hold.
int32_t Bound(int32_t want, int32_t pictureSide, int32_t planeSide) {
  // The smallest side wins: a wanted 1920 with a 1280 wide picture and a 1920 wide plane gives
  // 1280. A picture side of 0 means not stated and sets no limit, and a negative result becomes 0
  // so that the row loops do nothing. Callers pass 1 << 30 for a side that should not limit.
  int32_t v = std::min(want, planeSide);
  if (pictureSide > 0) v = std::min(v, pictureSide);
  return std::max(v, 0);
}

template <class TOut, class TFn>
void CopyRows(const uint8_t* src, int srcPitch, TSysBitmap* plane, int32_t w, int32_t h, TFn fn) {
  w = Bound(w, 1 << 30, plane->Width);
  h = Bound(h, 1 << 30, plane->Height);
  for (int32_t y = 0; y < h; ++y) {
    // The row offset is computed in ptrdiff_t so that it does not overflow 32 bits, and so that a
    // negative line size, which FFmpeg uses for bottom-up pictures, steps backwards through
    // memory.
    const uint8_t* s = src + ptrdiff_t(y) * srcPitch;
    TOut* d = reinterpret_cast<TOut*>(plane->ScanLines[size_t(y)]);
    fn(s, d, w);
  }
}

// One 8-bit sample per output.
void Copy8(const uint8_t* s, uint8_t* d, int32_t w) {
  std::memcpy(d, s, size_t(w));
}

// The luma of a gray picture through the gray table (8-bit samples in).
void GrayRows(const TAVPicture& pic, int plane, TSysBitmap* target, int32_t w, int32_t h, int shift16) {
  const uint16_t* table = GrayTable();
  const bool wide = target->PixelFormat && target->PixelFormat->BitsPerPixel == 16;
  w = Bound(w, 1 << 30, target->Width);
  h = Bound(h, 1 << 30, target->Height);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = pic.Data[plane] + ptrdiff_t(y) * pic.LineSize[plane];
    const uint16_t* s16 = reinterpret_cast<const uint16_t*>(s);
    uint8_t* d = target->ScanLines[size_t(y)];
    for (int32_t x = 0; x < w; ++x) {
      // The level always ends as 8 bits. A planar 10-bit sample of 940 with shift 2 gives 235;
      // P010 keeps the same sample as 940 * 64 = 60160, and shift 8 gives 235 again. A negative
      // shift marks a source that is 8-bit already.
      const uint8_t level = shift16 >= 0 ? uint8_t(s16[x] >> shift16) : s[x];
      // A 16-bit target receives the table entry for the level, other targets the level byte
      // itself.
      if (wide)
        reinterpret_cast<uint16_t*>(d)[x] = table[level];
      else
        d[x] = level;
    }
  }
}

bool DirectToPlanes(TImagePlanes& planes, const TAVPicture& pic, AVPixelFormat format, int32_t depth) {
  const int32_t W = Bound(planes.Size.cx, pic.Width, 1 << 30);
  const int32_t H = Bound(planes.Size.cy, pic.Height, 1 << 30);
  // The chroma planes of an odd size hold a last half-covered row and column as well.
  const int32_t cw = (W + 1) / 2, ch = (H + 1) / 2;
  // Gray reads plane 0 alone and ignores the chroma. It is settled before the Count test, so a
  // gray set does not need three planes.
  if (planes.Gray) {
    switch (format) {
      case AV_PIX_FMT_YUV420P10LE:
        GrayRows(pic, 0, planes.Planes[0].Get(), W, H, 2);
        return true;
      case AV_PIX_FMT_P010LE:
        GrayRows(pic, 0, planes.Planes[0].Get(), W, H, 8);
        return true;
      default:
        GrayRows(pic, 0, planes.Planes[0].Get(), W, H, -1);
        return true;
    }
  }
  if (planes.Count != 3) return false;
  if (depth != 8 && depth != 16) {
    ORV_ASSERT_FAIL("not supported bpp for ffmpeg conversion");
    return false;
  }
  TSysBitmap* py = planes.Planes[0].Get();
  TSysBitmap* pu = planes.Planes[1].Get();
  TSysBitmap* pv = planes.Planes[2].Get();
  // Semi-planar chroma alternates U and V in one plane: output x takes samples 2x and 2x + 1. The
  // width therefore counts pairs, and the out argument serves only to name the output type.
  auto splitUV = [&](auto out, auto sample) {
    using TOut = decltype(out);
    const int32_t w = Bound(cw, 1 << 30, std::min(pu->Width, pv->Width));
    const int32_t h = Bound(ch, 1 << 30, std::min(pu->Height, pv->Height));
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* s = pic.Data[1] + ptrdiff_t(y) * pic.LineSize[1];
      TOut* du = reinterpret_cast<TOut*>(pu->ScanLines[size_t(y)]);
      TOut* dv = reinterpret_cast<TOut*>(pv->ScanLines[size_t(y)]);
      for (int32_t x = 0; x < w; ++x) {
        du[x] = sample(s, 2 * x);
        dv[x] = sample(s, 2 * x + 1);
      }
    }
  };
  auto rows16 = [&](auto outTag, auto convert) {
    using TOut = decltype(outTag);
    auto fn = [&](const uint8_t* s, TOut* d, int32_t w) {
      const uint16_t* s16 = reinterpret_cast<const uint16_t*>(s);
      for (int32_t x = 0; x < w; ++x) d[x] = TOut(convert(s16[x]));
    };
    CopyRows<TOut>(pic.Data[0], pic.LineSize[0], py, W, H, fn);
    return fn;
  };
  switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
      // Leaving the switch answers false. AVPictureToImagePlanes does not come here with 8-bit
      // pictures for 16-bit planes; it sends them through the scaler first.
      if (depth != 8) break;
      CopyRows<uint8_t>(pic.Data[0], pic.LineSize[0], py, W, H, Copy8);
      CopyRows<uint8_t>(pic.Data[1], pic.LineSize[1], pu, cw, ch, Copy8);
      CopyRows<uint8_t>(pic.Data[2], pic.LineSize[2], pv, cw, ch, Copy8);
      return true;
    case AV_PIX_FMT_NV12:
      if (depth != 8) break;
      CopyRows<uint8_t>(pic.Data[0], pic.LineSize[0], py, W, H, Copy8);
      splitUV(uint8_t{}, [](const uint8_t* s, int32_t i) { return s[i]; });
      return true;
    case AV_PIX_FMT_YUV420P10LE: {
      if (depth == 8) {
        // Dropping the two low bits takes 10-bit samples to 8 bits: 940 becomes 235.
        auto f = rows16(uint8_t{}, [](uint16_t v) { return v >> 2; });
        CopyRows<uint8_t>(pic.Data[1], pic.LineSize[1], pu, cw, ch, f);
        CopyRows<uint8_t>(pic.Data[2], pic.LineSize[2], pv, cw, ch, f);
      } else {
        // Multiplying by 64 moves the ten bits to the top of the word, so 1023 becomes 65472. P010
        // stores its samples that way already, which is why its 16-bit branch below copies them
        // unchanged.
        auto f = rows16(uint16_t{}, [](uint16_t v) { return uint16_t(v * 64); });
        CopyRows<uint16_t>(pic.Data[1], pic.LineSize[1], pu, cw, ch, f);
        CopyRows<uint16_t>(pic.Data[2], pic.LineSize[2], pv, cw, ch, f);
      }
      return true;
    }
    case AV_PIX_FMT_P010LE:
      if (depth == 8) {
        rows16(uint8_t{}, [](uint16_t v) { return v >> 8; });
        splitUV(uint8_t{}, [](const uint8_t* s, int32_t i) {
          return uint8_t(reinterpret_cast<const uint16_t*>(s)[i] >> 8);
        });
      } else {
        rows16(uint16_t{}, [](uint16_t v) { return v; });
        splitUV(uint16_t{},
                [](const uint8_t* s, int32_t i) { return reinterpret_cast<const uint16_t*>(s)[i]; });
      }
      return true;
    default:
      break;
  }
  return false;
}

}  // namespace

bool AVPictureToImagePlanes(TImagePlanes& planes, const TAVPicture& picture, AVPixelFormat pixelFormat,
                            TRef<TFFVideoFormatConvertor>& convertor) {
  if (!picture.Data[0] || pixelFormat == AV_PIX_FMT_NONE || planes.Count < 1 || !planes.Planes[0])
    return false;
  if (planes.Size.cx < 1 || planes.Size.cy < 1) return false;
  // Gray counts as 8 bits whatever its bitmap holds, because GrayRows handles both target depths
  // itself.
  const int32_t depth = planes.Gray ? 8 : PlaneDepth(planes);
  if (IsDirectFormat(pixelFormat)) {
    // Planes of 8 bits take each of the direct formats, but 16-bit planes take just the two 10-bit
    // ones. NV12 for 16-bit planes, for example, goes on to the scaler.
    const bool ok =
        (depth == 16 && (pixelFormat == AV_PIX_FMT_YUV420P10LE || pixelFormat == AV_PIX_FMT_P010LE)) ||
        depth == 8 || planes.Gray;
    if (ok) return DirectToPlanes(planes, picture, pixelFormat, depth);
  }
  // Both scaler targets are direct formats themselves, so DirectToPlanes can take the scaled
  // picture at the end.
  AVPixelFormat dest;
  if (depth == 8) {
    dest = AV_PIX_FMT_YUV420P;
  } else if (depth == 16) {
    dest = AV_PIX_FMT_YUV420P10LE;
  } else {
    ORV_ASSERT_FAIL("'not supported bpp for ffmpeg conversion");
    return false;
  }
  // A new convertor starts without a format and gets it on the next line, the same way as one that
  // last served another depth.
  if (!convertor) convertor = New<TFFVideoFormatConvertor>(AV_PIX_FMT_NONE, SWS_BICUBIC);
  convertor->SetDstFormat(dest, SWS_BICUBIC);
  if (!convertor->InitBuffer(planes.Size) || !convertor->ConvertFrame(picture, pixelFormat)) return false;
  return DirectToPlanes(planes, convertor->GetPAVFrame(), dest, depth);
}

namespace {

// A reduced image takes planar 8-bit 4:2:0 pictures reduced straight from the decoder's planes: the
// whole frame is never copied.
bool ReducedPictureToYUV(TYUVImage* image, const TAVPicture& picture) {
  const int32_t level = image->GetReduction();
  static constexpr TFrameComponent kComponents[3] = {fc_y, fc_u, fc_v};
  TRef<TSysBitmap> planes[3];
  bool ok = true;
  // The loop stops at the first plane that cannot be locked or is not one byte per pixel. Planes
  // after it stay null, and the unlock loop skips them.
  for (int32_t i = 0; i < 3 && ok; ++i) {
    planes[i] = image->LockSamples(kComponents[i]);
    ok = planes[i] && planes[i]->PixelFormat && planes[i]->PixelFormat->BytesPerPixel == 1;
  }
  if (ok) {
    const int32_t w = Bound(image->Width, picture.Width, 1 << 30),
                  h = Bound(image->Height, picture.Height, 1 << 30);
    ReduceSamples8(picture.Data[0], picture.LineSize[0], w, h, planes[0].Get(), level);
    // 4:2:0 chroma is already half the size of the luma, so it is reduced one level less: at level
    // 1 the luma is reduced and the chroma is taken at level 0. The (w + 1) / 2 keeps the
    // half-covered last column of an odd width.
    for (int32_t i = 1; i < 3; ++i)
      ReduceSamples8(picture.Data[i], picture.LineSize[i], (w + 1) / 2, (h + 1) / 2, planes[i].Get(),
                     level > 0 ? level - 1 : 0);
  }
  // The unlock call stands before && ok, so that each locked plane is unlocked even after an
  // earlier failure.
  for (int32_t i = 0; i < 3; ++i)
    if (planes[i]) ok = image->UnlockTexture(kComponents[i], std::move(planes[i])) && ok;
  return ok;
}

}  // namespace

bool AVPictureToYUV(TYUVImage* image, const TAVPicture& picture, AVPixelFormat pixelFormat,
                    TRef<TFFVideoFormatConvertor>& convertor) {
  if (!image || !picture.Data[0] || pixelFormat == AV_PIX_FMT_NONE) return false;
  if (image->GetReduction() > 0 && !image->IsRGBA && !image->IsGray &&
      (pixelFormat == AV_PIX_FMT_YUV420P || pixelFormat == AV_PIX_FMT_YUVJ420P) && picture.Data[1] &&
      picture.Data[2])
    return ReducedPictureToYUV(image, picture);
  TImagePlanes planes;
  if (!LockYUVImage(image, planes)) return false;
  // The result is kept rather than returned at once, because the image has to be unlocked after a
  // failed conversion too.
  const bool converted = AVPictureToImagePlanes(planes, picture, pixelFormat, convertor);
  const bool unlocked = UnlockYUVImage(image, planes);
  return converted && unlocked;
}

namespace {

bool PictureToBGRAPlane(TSysBitmap* target, const TAVPicture& picture, AVPixelFormat pixelFormat,
                        TRef<TFFVideoFormatConvertor>& convertor, TSize size) {
  if (pixelFormat == AV_PIX_FMT_NONE || !target) return false;
  const int32_t w = Bound(size.cx, picture.Width, target->Width);
  const int32_t h = Bound(size.cy, picture.Height, target->Height);
  switch (pixelFormat) {
    // The byte order already matches the target, so whole rows are copied, four bytes to a pixel.
    case AV_PIX_FMT_BGRA:
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(target->ScanLines[size_t(y)], picture.Data[0] + ptrdiff_t(y) * picture.LineSize[0],
                    size_t(w) * 4);
      return true;
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_ARGB:
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = picture.Data[0] + ptrdiff_t(y) * picture.LineSize[0];
        uint8_t* d = target->ScanLines[size_t(y)];
        for (int32_t x = 0; x < w; ++x, s += 4, d += 4) {
          // The target order is B, G, R, A. RGBA has blue at byte 2 and alpha at byte 3, while
          // ARGB has blue at byte 3 and alpha at byte 0.
          if (pixelFormat == AV_PIX_FMT_RGBA) {
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
          } else {
            d[0] = s[3], d[1] = s[2], d[2] = s[1], d[3] = s[0];
          }
        }
      }
      return true;
    default:
      break;
  }
  // Other formats, such as ABGR or the 64-bit ones, are brought to BGRA by the scaler and then
  // copied row by row.
  if (!convertor) convertor = New<TFFVideoFormatConvertor>(AV_PIX_FMT_BGRA, SWS_BICUBIC);
  convertor->SetDstFormat(AV_PIX_FMT_BGRA, SWS_BICUBIC);
  if (!convertor->InitBuffer(size) || !convertor->ConvertFrame(picture, pixelFormat)) return false;
  const TAVPicture& c = convertor->GetPAVFrame();
  // The convertor's picture has the full wanted size, so the copy is cut to what the target can
  // hold.
  const int32_t cw = std::min(size.cx, target->Width), chh = std::min(size.cy, target->Height);
  for (int32_t y = 0; y < chh; ++y)
    std::memcpy(target->ScanLines[size_t(y)], c.Data[0] + ptrdiff_t(y) * c.LineSize[0], size_t(cw) * 4);
  return true;
}

}  // namespace

bool AVPictureToBGRA(TYUVImage* image, const TAVPicture& picture, AVPixelFormat pixelFormat,
                     TRef<TFFVideoFormatConvertor>& convertor) {
  if (!image || !picture.Data[0]) return false;
  TImagePlanes planes;
  if (!LockYUVImage(image, planes)) return false;
  bool ok = false;
  // Only an image that locks as a single colour plane is filled. Otherwise ok stays false and the
  // image is just unlocked again.
  if (planes.Count == 1 && !planes.Gray)
    ok = PictureToBGRAPlane(planes.Planes[0].Get(), picture, pixelFormat, convertor, planes.Size);
  const bool unlocked = UnlockYUVImage(image, planes);
  return ok && unlocked;
}

namespace {

template <int32_t Bytes>
bool PictureToBitmap(TSysBitmap* bitmap, const TAVPicture& picture, AVPixelFormat pixelFormat,
                     TRef<TFFVideoFormatConvertor>& convertor) {
  // Rows are written at Bytes per pixel, so a bitmap of another depth would be overrun or filled
  // askew; it is refused here.
  if (!bitmap || !bitmap->PixelFormat || bitmap->PixelFormat->BitsPerPixel != Bytes * 8 || !picture.Data[0])
    return false;
  if (bitmap->Width < 1 || bitmap->Height < 1) return false;
  if (IsDirectFormat(pixelFormat)) {
    // The direct route takes two steps: the picture goes into temporary planes, and these are
    // packed into the bitmap as YUV pixels. The loop below then decodes each row to colour in
    // place, so the bitmap does not hold colours until that loop is done.
    TImagePlanes planes;
    planes.InitYUV422(bitmap->Width, bitmap->Height);
    bool ok = AVPictureToImagePlanes(planes, picture, pixelFormat, convertor);
    if (ok) ok = Bytes == 3 ? planes.CopyYUVToBitmap24(bitmap) : planes.CopyYUVToBitmap32(bitmap);
    // The planes are freed before the result is looked at, so the failure path releases them as
    // well.
    planes.Free();
    if (!ok) return false;
    TYUVPixelConverter* yuv = GetYUVConverter(bt_601);
    for (int32_t y = 0; y < bitmap->Height; ++y) {
      if constexpr (Bytes == 3)
        yuv->FColorsDecode(std::span<TFColor>(reinterpret_cast<TFColor*>(bitmap->ScanLines[size_t(y)]),
                                              size_t(bitmap->Width)),
                           0, bitmap->Width);
      else
        yuv->FColorsADecode(std::span<TFColorA>(reinterpret_cast<TFColorA*>(bitmap->ScanLines[size_t(y)]),
                                                size_t(bitmap->Width)),
                            0, bitmap->Width);
    }
    return true;
  }
  if (pixelFormat == AV_PIX_FMT_NONE) return false;
  const AVPixelFormat dest = Bytes == 3 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
  if (!convertor) convertor = New<TFFVideoFormatConvertor>(dest, SWS_BICUBIC);
  convertor->SetDstFormat(dest, SWS_BICUBIC);
  const TSize size{bitmap->Width, bitmap->Height};
  // With a positive RowPitch the scaler writes straight into the bitmap from ScanLines[0] on,
  // saving a copy. Otherwise the picture is made in the convertor's buffer and copied through the
  // ScanLines pointers row by row.
  if (bitmap->RowPitch > 0) {
    convertor->InitPicture(size);
    convertor->SetPicturePlane(0, bitmap->ScanLines[0], bitmap->RowPitch);
    return convertor->ConvertFrame(picture, pixelFormat);
  }
  if (!convertor->InitBuffer(size) || !convertor->ConvertFrame(picture, pixelFormat)) return false;
  const TAVPicture& c = convertor->GetPAVFrame();
  for (int32_t y = 0; y < size.cy; ++y)
    std::memcpy(bitmap->ScanLines[size_t(y)], c.Data[0] + ptrdiff_t(y) * c.LineSize[0],
                size_t(size.cx) * Bytes);
  return true;
}

}  // namespace

bool AVPictureToRGB(TSysBitmap* bitmap, const TAVPicture& picture, AVPixelFormat pixelFormat,
                    TRef<TFFVideoFormatConvertor>& convertor) {
  return PictureToBitmap<3>(bitmap, picture, pixelFormat, convertor);
}

bool AVPictureToRGBA(TSysBitmap* bitmap, const TAVPicture& picture, AVPixelFormat pixelFormat,
                     TRef<TFFVideoFormatConvertor>& convertor) {
  return PictureToBitmap<4>(bitmap, picture, pixelFormat, convertor);
}

bool IsAlphaPixelFormat(AVPixelFormat f) {
  // This range relies on the order of FFmpeg's AVPixelFormat enumeration. YUVA420P lies outside it
  // and is listed below.
  if (f >= AV_PIX_FMT_YUVA422P && f <= AV_PIX_FMT_YUVA444P16LE) return true;
  switch (f) {
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_ABGR:
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_YUVA420P:
    case AV_PIX_FMT_RGBA64BE:
    case AV_PIX_FMT_RGBA64LE:
    case AV_PIX_FMT_BGRA64BE:
    case AV_PIX_FMT_BGRA64LE:
    case AV_PIX_FMT_GBRAP:
    case AV_PIX_FMT_GBRAP16BE:
    case AV_PIX_FMT_GBRAP16LE:
      return true;
    default:
      return false;
  }
}

// GetFrameYUV chooses between AVPictureToBGRA and AVPictureToYUV by this test, so a format added
// here also needs an image that locks as one colour plane.
bool IsBGRAPixelFormat(AVPixelFormat f) {
  switch (f) {
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_ABGR:
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_RGBA64BE:
    case AV_PIX_FMT_RGBA64LE:
    case AV_PIX_FMT_BGRA64BE:
    case AV_PIX_FMT_BGRA64LE:
    case AV_PIX_FMT_GBRAP:
    case AV_PIX_FMT_GBRAP16BE:
    case AV_PIX_FMT_GBRAP16LE:
    case AV_PIX_FMT_YUVA422P12BE:
    case AV_PIX_FMT_YUVA422P12LE:
    case AV_PIX_FMT_YUVA444P12BE:
    case AV_PIX_FMT_YUVA444P12LE:
      return true;
    default:
      return false;
  }
}

}  // namespace orv
