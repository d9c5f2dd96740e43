/*
 * Makes stepping backwards through a frame source cheap by trading memory for repeated decoding.
 * TReverseSource::DecodeFrame asks its TReverseMonitor for a picture and keeps it in Current;
 * GetFrameYUV and GetFrameRGB only hand out Current, so they fail until a frame has been decoded.
 * The monitor looks the frame up in Index and copies its record out of Store, or on a miss decodes
 * a whole new block in rising order and overwrites both. Store, Index and the scratch picture are
 * shared by successive requests without a lock.
 */
#include "media/ReverseVideoSource.h"

#include <algorithm>
#include <cstring>

#include "foundation/zuVed.h"
#include "imaging/qxPixelFormat.h"
#include "media/FFMpegUtils2.h"

namespace orv {

namespace {

void FillPlane(TSysBitmap* plane, uint8_t value) {
  for (int32_t y = 0; y < plane->Height; ++y)
    std::memset(plane->ScanLines[size_t(y)], value, size_t(plane->Width));
}

// Planes of one byte per sample are copied as bytes whatever their formats are called (the device's
// planes are alpha, a CPU picture's may be grey), over the part both cover; others are converted.
void CopyPlane(TSysBitmap* to, TSysBitmap* from) {
  // Matching on bytes per pixel keeps an alpha plane and a grey plane on the raw copy; a plane
  // with no format goes to Assign too.
  if (!to->PixelFormat || !from->PixelFormat || to->PixelFormat->BytesPerPixel != 1 ||
      from->PixelFormat->BytesPerPixel != 1) {
    to->Assign(from);
    return;
  }
  const int32_t w = std::min(to->Width, from->Width), h = std::min(to->Height, from->Height);
  // A negative width would become a huge size_t in memcpy; a height below 1 merely skips the loop.
  if (w < 1) return;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(to->ScanLines[size_t(y)], from->ScanLines[size_t(y)], size_t(w));
}

// Sizes below 1 count as 1, the same clamp the TSimpleYUV constructor applies to its planes.
bool SameSize(const TSimpleYUV* image, TSize size) {
  return image->Width == std::max(size.cx, 1) && image->Height == std::max(size.cy, 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSimpleYUV

TSimpleYUV::TSimpleYUV(int32_t width, int32_t height) : TYUVImage(width, height) {
  const int32_t w = std::max(width, 1), h = std::max(height, 1);
  Planes[0] = AllocSysBitmap(w, h, PF_ALPHA8);
  // Rounding up gives an odd last luma column or row its own chroma sample: a 5 x 5 picture gets 3
  // x 3 chroma planes.
  Planes[1] = AllocSysBitmap((w + 1) / 2, (h + 1) / 2, PF_ALPHA8);
  Planes[2] = AllocSysBitmap((w + 1) / 2, (h + 1) / 2, PF_ALPHA8);
}

void TSimpleYUV::Dispose() {
  for (TRef<TSysBitmap>& p : Planes) p = nullptr;
  TYUVImage::Dispose();
}

TRef<TSysBitmap> TSimpleYUV::LockTexture(TFrameComponent component) {
  switch (component) {
    case fc_y:
      return Planes[0];
    case fc_u:
      return Planes[1];
    case fc_v:
      return Planes[2];
    default:
      return nullptr;
  }
}

bool TSimpleYUV::UnlockTexture(TFrameComponent, TRef<TSysBitmap>) {
  // The planes live in main memory and are handed out directly, so there is nothing to write back.
  return true;
}

// ---------------------------------------------------------------------------------------------
// TReverseMonitor

TReverseMonitor::TReverseMonitor(TRef<TFrameSource> source)
    : Source(std::move(source)), Store(New<TMemoryStream>()) {}

void TReverseMonitor::Dispose() {
  Source = nullptr;
  Store = nullptr;
  FScratch = nullptr;
  TRefObject::Dispose();
}

int32_t TReverseMonitor::SeekFramePos(int32_t index) const {
  for (const TIndexPos& e : Index)
    if (e.FrameIndex == index) return e.Position;
  return -1;
}

bool TReverseMonitor::DecodeInto(int32_t index, TSimpleYUV* image) {
  // Frames before the clip's start do not exist (some sources would answer frame 0 for them).
  if (!Source || index < 0) return false;
  TFrameInfo scratch;
  if (!Source->DecodeFrameEx(index, scratch)) return false;
  Source->GetFrameYUV(image);
  return true;
}

TRef<TSimpleYUV> TReverseMonitor::DecodeOne(int32_t index) {
  if (!Source || index < 0) return nullptr;
  TRef<TSimpleYUV> image = New<TSimpleYUV>(Source->Params.Size.cx, Source->Params.Size.cy);
  if (!DecodeInto(index, image.Get())) return nullptr;
  return image;
}

TRef<TSimpleYUV> TReverseMonitor::MakeDummy() {
  const TSize size = Source ? Source->Params.Size : TSize{1, 1};
  TRef<TSimpleYUV> image = New<TSimpleYUV>(size.cx, size.cy);
  // Video black: samples of 0 would show as saturated dark green.
  FillPlane(image->Planes[0].Get(), 16);
  // 128 is neutral chroma, so together with the dark luma the picture has no colour tint.
  FillPlane(image->Planes[1].Get(), 128);
  FillPlane(image->Planes[2].Get(), 128);
  Log()->Str(u"!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!DUMMY FRAME!!!!!!!!!!!!!!!!!!!!!!!!!!");
  return image;
}

int64_t TReverseMonitor::RecordSize() const {
  const TSize size = Source ? Source->Params.Size : TSize{0, 0};
  // Per row pair: two Y rows of 2 x W2 bytes, a U row and a V row of W2 bytes.
  return int64_t(std::max(size.cy, 0) / 2) * 6 * (std::max(size.cx, 0) / 2);
}

// Writes at the store's current position and leaves it just past the record, which is how GetFrame
// packs records one after another. ReadFrame must keep exactly this row order and these lengths.
void TReverseMonitor::WriteFrame(TSimpleYUV* image) {
  const int32_t w2 = image->Width / 2, h2 = image->Height / 2;
  for (int32_t r = 0; r < h2; ++r) {
    Store->WriteBuffer({image->Planes[0]->ScanLines[size_t(2 * r)], size_t(2 * w2)});
    Store->WriteBuffer({image->Planes[0]->ScanLines[size_t(2 * r + 1)], size_t(2 * w2)});
    Store->WriteBuffer({image->Planes[1]->ScanLines[size_t(r)], size_t(w2)});
    Store->WriteBuffer({image->Planes[2]->ScanLines[size_t(r)], size_t(w2)});
  }
}

void TReverseMonitor::ReadFrame(int32_t position, TSimpleYUV* image) {
  const int32_t w2 = image->Width / 2, h2 = image->Height / 2;
  Store->SetPosition(position);
  for (int32_t r = 0; r < h2; ++r) {
    Store->ReadBuffer({image->Planes[0]->ScanLines[size_t(2 * r)], size_t(2 * w2)});
    Store->ReadBuffer({image->Planes[0]->ScanLines[size_t(2 * r + 1)], size_t(2 * w2)});
    Store->ReadBuffer({image->Planes[1]->ScanLines[size_t(r)], size_t(w2)});
    Store->ReadBuffer({image->Planes[2]->ScanLines[size_t(r)], size_t(w2)});
  }
  // What the record leaves out (an odd last row or column) repeats its neighbour, not black or green.
  for (TRef<TSysBitmap>& p : image->Planes) {
    const int32_t sw = p.Get() == image->Planes[0].Get() ? 2 * w2 : w2;
    const int32_t sh = p.Get() == image->Planes[0].Get() ? 2 * h2 : h2;
    // Without a stored row or column there is no neighbour to repeat, and sw - 1 or sh - 1 would
    // index before the plane.
    if (sw < 1 || sh < 1) continue;
    // Columns are filled before rows so that the copied last row already has its corner sample.
    // For a 5 x 5 frame, Y column 4 repeats column 3 in rows 0 to 3, then row 4 copies row 3
    // whole; in the 3 x 3 chroma planes, column 2 and row 2 repeat column 1 and row 1.
    for (int32_t y = 0; y < sh; ++y)
      for (int32_t x = sw; x < p->Width; ++x) p->ScanLines[size_t(y)][x] = p->ScanLines[size_t(y)][sw - 1];
    for (int32_t y = sh; y < p->Height; ++y)
      std::memcpy(p->ScanLines[size_t(y)], p->ScanLines[size_t(sh - 1)], size_t(p->Width));
  }
}

TRef<TSimpleYUV> TReverseMonitor::GetFrame(int32_t index) {
  return GetFrame(index, nullptr);
}

TRef<TSimpleYUV> TReverseMonitor::GetFrame(int32_t index, TRef<TSimpleYUV> reuse) {
  if (!Source) return nullptr;
  const TSize size = Source->Params.Size;
  // A count of 1 means the parameter is the sole reference, so overwriting the picture cannot
  // change one that somebody else still shows.
  if (!reuse || reuse->RefCount() != 1 || !SameSize(reuse.Get(), size))
    reuse = New<TSimpleYUV>(size.cx, size.cy);
  const int32_t position = SeekFramePos(index);
  if (position >= 0) {
    ReadFrame(position, reuse.Get());
    return reuse;
  }
  // The block's bytes are rewritten in place: the store keeps its memory from block to block.
  const int64_t blockSize = RecordSize() * BlockFrames;
  if (Store->GetSize() < blockSize) Store->SetSize(blockSize);
  Store->SetPosition(0);
  if (!FScratch || !SameSize(FScratch.Get(), size)) FScratch = New<TSimpleYUV>(size.cx, size.cy);
  TRef<TSimpleYUV> result;
  for (int32_t k = 0; k < BlockFrames; ++k) {
    // The block ends at the requested frame: index 100 decodes 81 to 100, requests for 99 down to
    // 81 are then read from the store, and 80 decodes 61 to 80. A request past the block's end,
    // such as 101, decodes 20 frames again.
    const int32_t c = index - (BlockFrames - 1) + k;
    TSimpleYUV* image = c == index ? reuse.Get() : FScratch.Get();
    if (DecodeInto(c, image)) {
      // The position is taken before WriteFrame moves it. It is not always k times the record
      // size, because a failed frame writes nothing: for index 5, slots 0 to 13 stand for negative
      // frames and stay empty, and frame 0 in slot 14 starts at byte 0.
      Index[k] = TIndexPos{c, int32_t(Store->GetPosition())};
      WriteFrame(image);
      if (c == index) result = reuse;
    } else {
      // Clearing the slot removes the entry of the previous block, whose bytes are being
      // overwritten.
      Index[k] = TIndexPos{};
      TRef<TSimpleYUV> dummy = MakeDummy();
      if (c == index) result = std::move(dummy);
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// TReverseSource

TReverseSource::TReverseSource(TRef<TFrameSource> source) {
  ORV_ASSERT(source != nullptr, "ReverseVideoSource: no source");
  if (!source) return;
  // Copied before the reference is moved into the monitor, since source can no longer be used
  // after that.
  Params = source->Params;
  Monitor = New<TReverseMonitor>(std::move(source));
}

void TReverseSource::Dispose() {
  Monitor = nullptr;
  Current = nullptr;
  TFrameSource::Dispose();
}

bool TReverseSource::DecodeFrame(int32_t index) {
  if (!Monitor) return false;
  // The current picture is refilled when no one else holds it: a step backwards then costs no
  // allocation.
  Current = Monitor->GetFrame(index, std::move(Current));
  return Current != nullptr;
}

bool TReverseSource::GetFrameYUV(TYUVImage* image) {
  if (!Current || !image) return false;
  TImagePlanes planes;
  if (!LockYUVImage(image, planes)) return false;
  // Kept as a flag instead of returning early, so that a locked picture is unlocked whatever its
  // plane count.
  const bool threePlanes = planes.Count == 3;
  if (threePlanes)
    for (int32_t i = 0; i < 3; ++i) CopyPlane(planes.Planes[i].Get(), Current->Planes[i].Get());
  const bool unlocked = UnlockYUVImage(image, planes);
  return threePlanes && unlocked;
}

bool TReverseSource::GetFrameRGB(TSysBitmap* bitmap) {
  if (!Current || !bitmap) return false;
  TImagePlanes planes;
  if (!LockYUVImage(Current.Get(), planes)) return false;
  const bool ok = planes.CopyYUVToBitmap24(bitmap);
  UnlockYUVImage(Current.Get(), planes);
  return ok;
}

}  // namespace orv
