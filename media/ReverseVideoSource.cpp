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

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSimpleYUV

TSimpleYUV::TSimpleYUV(int32_t width, int32_t height) : TYUVImage(width, height) {
  const int32_t w = std::max(width, 1), h = std::max(height, 1);
  Planes[0] = AllocSysBitmap(w, h, PF_ALPHA8);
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
  return true;
}

// ---------------------------------------------------------------------------------------------
// TReverseMonitor

TReverseMonitor::TReverseMonitor(TRef<TFrameSource> source)
    : Source(std::move(source)), Store(New<TMemoryStream>()) {}

void TReverseMonitor::Dispose() {
  Source = nullptr;
  Store = nullptr;
  TRefObject::Dispose();
}

int32_t TReverseMonitor::SeekFramePos(int32_t index) const {
  for (const TIndexPos& e : Index)
    if (e.FrameIndex == index) return e.Position;
  return -1;
}

TRef<TSimpleYUV> TReverseMonitor::DecodeOne(int32_t index) {
  // Frames before the clip's start do not exist (some sources would answer frame 0 for them).
  if (!Source || index < 0) return nullptr;
  TFrameInfo scratch;
  if (!Source->DecodeFrameEx(index, scratch)) return nullptr;
  TRef<TSimpleYUV> image = New<TSimpleYUV>(Source->Params.Size.cx, Source->Params.Size.cy);
  Source->GetFrameYUV(image.Get());
  return image;
}

TRef<TSimpleYUV> TReverseMonitor::MakeDummy() {
  const TSize size = Source ? Source->Params.Size : TSize{1, 1};
  TRef<TSimpleYUV> image = New<TSimpleYUV>(size.cx, size.cy);
  // Video black: samples of 0 would show as saturated dark green.
  FillPlane(image->Planes[0].Get(), 16);
  FillPlane(image->Planes[1].Get(), 128);
  FillPlane(image->Planes[2].Get(), 128);
  Log()->Str(u"!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!DUMMY FRAME!!!!!!!!!!!!!!!!!!!!!!!!!!");
  return image;
}

void TReverseMonitor::WriteFrame(TSimpleYUV* image) {
  const int32_t w2 = image->Width / 2, h2 = image->Height / 2;
  for (int32_t r = 0; r < h2; ++r) {
    Store->WriteBuffer({image->Planes[0]->ScanLines[size_t(2 * r)], size_t(2 * w2)});
    Store->WriteBuffer({image->Planes[0]->ScanLines[size_t(2 * r + 1)], size_t(2 * w2)});
    Store->WriteBuffer({image->Planes[1]->ScanLines[size_t(r)], size_t(w2)});
    Store->WriteBuffer({image->Planes[2]->ScanLines[size_t(r)], size_t(w2)});
  }
}

TRef<TSimpleYUV> TReverseMonitor::ReadFrame(int32_t position) {
  const TSize size = Source->Params.Size;
  TRef<TSimpleYUV> image = New<TSimpleYUV>(size.cx, size.cy);
  const int32_t w2 = size.cx / 2, h2 = size.cy / 2;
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
    if (sw < 1 || sh < 1) continue;
    for (int32_t y = 0; y < sh; ++y)
      for (int32_t x = sw; x < p->Width; ++x) p->ScanLines[size_t(y)][x] = p->ScanLines[size_t(y)][sw - 1];
    for (int32_t y = sh; y < p->Height; ++y)
      std::memcpy(p->ScanLines[size_t(y)], p->ScanLines[size_t(sh - 1)], size_t(p->Width));
  }
  return image;
}

TRef<TSimpleYUV> TReverseMonitor::GetFrame(int32_t index) {
  if (!Source) return nullptr;
  const int32_t position = SeekFramePos(index);
  if (position >= 0) return ReadFrame(position);
  Store->SetSize(0);
  Store->SetPosition(0);
  TRef<TSimpleYUV> result;
  for (int32_t k = 0; k < BlockFrames; ++k) {
    const int32_t c = index - (BlockFrames - 1) + k;
    TRef<TSimpleYUV> image = DecodeOne(c);
    if (image) {
      Index[k] = TIndexPos{c, int32_t(Store->GetPosition())};
      WriteFrame(image.Get());
    } else {
      Index[k] = TIndexPos{};
      image = MakeDummy();
    }
    if (c == index) result = std::move(image);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// TReverseSource

TReverseSource::TReverseSource(TRef<TFrameSource> source) {
  ORV_ASSERT(source != nullptr, "ReverseVideoSource: no source");
  if (!source) return;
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
  Current = nullptr;
  Current = Monitor->GetFrame(index);
  return Current != nullptr;
}

bool TReverseSource::GetFrameYUV(TYUVImage* image) {
  if (!Current || !image) return false;
  TImagePlanes planes;
  if (!LockYUVImage(image, planes)) return false;
  const bool threePlanes = planes.Count == 3;
  if (threePlanes)
    for (int32_t i = 0; i < 3; ++i) planes.Planes[i]->Assign(Current->Planes[i].Get());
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
