#include "media/YUVImage.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/qxBitUtils.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "imaging/qxPixelFormat.h"
#include "media/FFMpegUtils2.h"

namespace orv {

namespace {

TRect ClipToTexture(TRect r, TSize texSize) {
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, texSize.cx);
  r.Bottom = std::min(r.Bottom, texSize.cy);
  return r;
}

// Makes (on the GL thread) or asks for (elsewhere) the plane's device texture.
void RequestDeviceTexture(TYUVLockTexture* plane) {
  if (!plane || !plane->Screen) return;
  if (plane->Screen->OnMainThread())
    plane->GetTexture();
  else
    plane->Screen->QueueUpload(plane);
}

// Whole-frame planes lent to the writers of reduced images: one per plane and thread, kept for the
// thread's next frame (a decode thread writes one frame at a time); a fresh one while the kept one is
// out (held by someone besides this list) or of another size.
thread_local TRef<TSysBitmap> WholePlanes[3];

TRef<TSysBitmap> TakeWholePlane(int32_t index, TSize size, TPixelFormat* format) {
  if (index < 0 || index > 2) return nullptr;
  TRef<TSysBitmap>& kept = WholePlanes[index];
  if (kept && kept->RefCount() > 1) return AllocSysBitmap(size, format);
  if (kept && kept->Width == size.cx && kept->Height == size.cy && kept->PixelFormat == format) {
    // Writers may leave part of the frame alone (a picture smaller than the clip): it reads as 0, as
    // in a fresh plane.
    const size_t bytes = size_t(size.cx) * size_t(format->BytesPerPixel);
    for (int32_t y = 0; y < size.cy; ++y) std::memset(kept->ScanLines[size_t(y)], 0, bytes);
  } else {
    kept = nullptr;
    kept = AllocSysBitmap(size, format);
  }
  return kept;
}

// The whole frame's plane reduced into Dst.
void ReducePlane(const TSysBitmap* src, TSysBitmap* dst, int32_t level, bool is16Bit) {
  if (!src || src->Height < 1 || int32_t(src->ScanLines.size()) < src->Height) return;
  // Rows RowPitch apart from the first, as a system bitmap lays them out.
  const ptrdiff_t stride = src->Height > 1 ? src->ScanLines[1] - src->ScanLines[0] : src->RowPitch;
  if (is16Bit)
    ReduceSamples16(src->ScanLines[0], stride, src->Width, src->Height, dst, level);
  else
    ReduceSamples8(src->ScanLines[0], stride, src->Width, src->Height, dst, level);
}

TRef<TRefObject> AllocYUV3D(T3DScreen* screen, int32_t width, int32_t height, bool isRGBA, bool is16Bit,
                            const TYUVDisposeEvent& onDispose) {
  if (!screen) return nullptr;
  TRef<T3DYUV> image = New<T3DYUV>(screen, width, height, isRGBA, is16Bit);
  image->OnDispose = onDispose;
  return image;
}

void ReleaseYUV3D(TRefObject* image) {
  if (auto* yuv = dynamic_cast<T3DYUV*>(image)) yuv->ReleaseTextures();
}

void InitYUVImage() {
  ALLOCYUV = AllocYUV3D;
  RELEASEYUV = ReleaseYUV3D;
}

void FinalizeYUVImage() {
  ALLOCYUV = nullptr;
  RELEASEYUV = nullptr;
}

TUnitRegistration YUVImageUnit(uo_YUVImage, "YUVImage", InitYUVImage, FinalizeYUVImage);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TYUVLockTexture and its kinds

TYUVLockTexture::TYUVLockTexture(T3DScreen* screen, int32_t width, int32_t height, TTextureType kind,
                                 int32_t coordFactor)
    : TCustomTexture(screen), CoordFactor(std::max(coordFactor, 1)) {
  SetSize(TSize{width, height});
  SetTextureType(kind);
  Updated = true;
}

void TYUVLockTexture::SetSize(TSize size) {
  TCustomTexture::SetSize(size);
  TexSize = TSize{std::max(size.cx, 0), std::max(size.cy, 0)};
  UScale = TexSize.cx > 0 ? 1.0 / (double(TexSize.cx) * CoordFactor) : 0;
  VScale = TexSize.cy > 0 ? 1.0 / (double(TexSize.cy) * CoordFactor) : 0;
}

void TYUVLockTexture::Clear3DObjects() {
  TCustomTexture::Clear3DObjects();
  if (T3DYUV* owner = Owner) owner->TexturesLost = true;
}

void TYUVLockTexture::PerformUpdateTexture() {
  Updated = true;
  Staged.clear();
  TRef<TSysBitmap> pending = std::move(FPending);
  if (!pending || !Texture) return;
  T3DSurface* surface = Texture->GetSurface(0);
  if (!surface) return;
  const TRect r = ClipToTexture(FPendingRect, TexSize);
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  TRef<TSysBitmap> target = surface->Lock(r, false);
  if (!target) return;
  const int32_t bytes = PlaneFormat()->BytesPerPixel;
  const int32_t w = std::min(target->Width, pending->Width);
  const int32_t h = std::min(target->Height, pending->Height);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(target->ScanLines[size_t(y)], pending->ScanLines[size_t(y)], size_t(w) * size_t(bytes));
  surface->Unlock(target);
}

TPixelFormat* TYUVLockTexture::PlaneFormat() const {
  switch (TextureType) {
    case tt_8bit:
      return PF_ALPHA8;
    case tt_16bitAlpha:
      return PF_GRAY16;
    default:
      return PF_BGRA8;
  }
}

TRef<TSysBitmap> TYUVLockTexture::LockPlane(TRect r) {
  r = ClipToTexture(r, TexSize);
  if (r.Right <= r.Left || r.Bottom <= r.Top) return nullptr;
  TRef<T3DTexture> device;
  if (Lock) {
    // The GL thread may drop the device texture meanwhile; the reference keeps it (and the surface
    // being written) alive until the unlock.
    TLockGuard guard(Lock.Get());
    device = Texture;
  }
  if (device)
    if (T3DSurface* surface = device->GetSurface(0)) {
      TRef<TSysBitmap> bitmap;
      try {
        bitmap = surface->Lock(r, false);
      } catch (const std::exception&) {
        bitmap = nullptr;
      }
      if (bitmap) {
        FLockedDevice = std::move(device);
        FLockRect = r;
        return bitmap;
      }
    }
  // No device texture yet: the plane is written here and handed to the device texture later.
  TRef<TSysBitmap> bitmap = AllocSysBitmap(r.Right - r.Left, r.Bottom - r.Top, PlaneFormat());
  if (!bitmap) return nullptr;
  FLockedDevice = nullptr;
  FLockRect = r;
  return bitmap;
}

bool TYUVLockTexture::UnlockPlane(TRef<TSysBitmap> bitmap) {
  if (!bitmap) return false;
  if (TRef<T3DTexture> device = std::move(FLockedDevice)) {
    T3DSurface* surface = device->GetSurface(0);
    return surface && surface->Unlock(bitmap);
  }
  if (!Lock) return false;
  TLockGuard guard(Lock.Get());
  FPending = std::move(bitmap);
  FPendingRect = FLockRect;
  // The GL thread puts the pixels in when it next makes or uses the device texture.
  Updated = false;
  if (Screen) Screen->QueueUpload(this);
  return true;
}

TVideoTexture::TVideoTexture(T3DScreen* screen, int32_t width, int32_t height, int32_t coordFactor)
    : TYUVLockTexture(screen, width, height, tt_8bit, coordFactor) {}

T16BitTexture::T16BitTexture(T3DScreen* screen, int32_t width, int32_t height, int32_t coordFactor)
    : TYUVLockTexture(screen, width, height, tt_16bitAlpha, coordFactor) {}

TRGBATexture::TRGBATexture(T3DScreen* screen, int32_t width, int32_t height)
    : TYUVLockTexture(screen, width, height, tt_Managed) {}

TGrayScaleTexture::TGrayScaleTexture(T3DScreen* screen, int32_t width, int32_t height)
    : TYUVLockTexture(screen, width, height, tt_16bit) {}

// ---------------------------------------------------------------------------------------------
// T3DYUV

T3DYUV::T3DYUV(T3DScreen* screen, int32_t width, int32_t height, bool isRGBA, bool is16Bit, int32_t reduction)
    : TYUVImage(width, height), Is16Bit(is16Bit) {
  IsRGBA = isRGBA;
  // The lock reaches up to 8 samples into the texture's spare area, so that sampling at the frame's
  // border reads repeated border samples. The planes hold the frame and that spare area, no more.
  LockWidth = std::min(width + 8, MinPowerOf2(std::max(width, 0)));
  LockHeight = std::min(height + 8, MinPowerOf2(std::max(height, 0)));
  if (!screen) return;
  FScreen = screen;
  T3DEngine* engine = D3D();
  const bool shaders = engine && engine->CanUseShader(screen->MonitorIndex) != sha_None;
  const bool luminance = engine && engine->HasLuminance(screen->MonitorIndex);
  if (shaders && luminance && !isRGBA) {
    MakeYUVPlanes(std::clamp(reduction, 0, MaxReduction));
    IsGray = false;
    return;
  }
  if (isRGBA) {
    PlaneRGBA = New<TRGBATexture>(screen, width, height);
    IsGray = false;
  } else {
    PlaneGray = New<TGrayScaleTexture>(screen, width, height);
    IsGray = true;
  }
  for (TYUVLockTexture* p : {PlaneRGBA.Get(), PlaneGray.Get()})
    if (p) {
      p->Owner = this;
      RequestDeviceTexture(p);
    }
}

void T3DYUV::MakeYUVPlanes(int32_t level) {
  // The luma plane: the reduced frame and its spare area, as the whole frame's above. The chroma
  // planes keep one level more: halved with the luma they would hold fewer samples than a frame drawn
  // at 1 / 2^Level of its size shows (its chroma then meets the screen one to one).
  const int32_t f = 1 << level, cf = 1 << ChromaLevel(level);
  const int32_t w = (std::max(Width, 0) + f - 1) / f, h = (std::max(Height, 0) + f - 1) / f;
  const int32_t lw = std::min(w + 8, MinPowerOf2(w)), lh = std::min(h + 8, MinPowerOf2(h));
  const int32_t cw = ((LockWidth + 1) / 2 + cf - 1) / cf, ch = ((LockHeight + 1) / 2 + cf - 1) / cf;
  auto plane = [&](int32_t pw, int32_t ph, int32_t factor) -> TRef<TYUVLockTexture> {
    if (Is16Bit) return New<T16BitTexture>(FScreen, pw, ph, factor);
    return New<TVideoTexture>(FScreen, pw, ph, factor);
  };
  TRef<TYUVLockTexture> old[3] = {std::move(PlaneY), std::move(PlaneU), std::move(PlaneV)};
  PlaneY = plane(lw, lh, f);
  // Rounded up: a frame of odd size has one more chroma sample than half its luma.
  PlaneU = plane(cw, ch, cf);
  PlaneV = plane(cw, ch, cf);
  FReduction = level;
  for (TYUVLockTexture* p : {PlaneY.Get(), PlaneU.Get(), PlaneV.Get()}) {
    p->Owner = this;
    RequestDeviceTexture(p);
  }
  for (TRef<TYUVLockTexture>& p : old)
    if (p) {
      p->Owner = nullptr;
      p.Reset();
    }
}

void T3DYUV::Dispose() {
  {
    const TLockGuardOf<TMonitor> guard(this);
    ORV_ASSERT(LockCount == 0, "T3DYUV.Dispose: a plane is still locked");
  }
  if (OnDispose) OnDispose(this, this);
  // A plane left locked would never come back: the textures go without waiting for it.
  FreeTextures(false);
  TYUVImage::Dispose();
}

TYUVLockTexture* T3DYUV::PlaneOf(TFrameComponent component) const {
  switch (component) {
    case fc_y:
      return PlaneY.Get();
    case fc_u:
      return PlaneU.Get();
    case fc_v:
      return PlaneV.Get();
    case fc_gray:
      return PlaneGray.Get();
    case fc_alpha:
      return PlaneRGBA.Get();
  }
  return nullptr;
}

TRef<TSysBitmap> T3DYUV::LockTexture(TFrameComponent component) {
  const TLockGuardOf<TMonitor> guard(this);
  if (Blocked) return nullptr;
  TYUVLockTexture* plane = PlaneOf(component);
  TRect r{0, 0, 0, 0};
  switch (component) {
    case fc_y:
      r = TRect{0, 0, LockWidth, LockHeight};
      break;
    case fc_u:
    case fc_v:
      r = TRect{0, 0, (LockWidth + 1) / 2, (LockHeight + 1) / 2};
      break;
    case fc_gray:
    case fc_alpha:
      if (plane) r = TRect{0, 0, plane->Size.cx, plane->Size.cy};
      break;
    default:
      ORV_ASSERT_FAIL("T3DYUV.LockTexture: unknown component");
      return nullptr;
  }
  if (!plane) return nullptr;
  TRef<TSysBitmap> bitmap;
  if (FReduction > 0) {
    // The writer fills the whole frame; the unlock reduces it into the plane.
    const int32_t w = std::max(Width, 1), h = std::max(Height, 1);
    const TSize whole = component == fc_y ? TSize{w, h} : TSize{(w + 1) / 2, (h + 1) / 2};
    bitmap = TakeWholePlane(int32_t(component), whole, plane->PlaneFormat());
  } else {
    bitmap = plane->LockPlane(r);
  }
  if (bitmap) ++LockCount;
  return bitmap;
}

TRef<TSysBitmap> T3DYUV::LockSamples(TFrameComponent component) {
  if (component != fc_y && component != fc_u && component != fc_v) return LockTexture(component);
  const TLockGuardOf<TMonitor> guard(this);
  if (Blocked) return nullptr;
  TYUVLockTexture* plane = PlaneOf(component);
  if (!plane) return nullptr;
  TRef<TSysBitmap> bitmap = plane->LockPlane(TRect{0, 0, plane->Size.cx, plane->Size.cy});
  if (!bitmap) return nullptr;
  ++LockCount;
  FSamplesLent[int32_t(component)] = true;
  return bitmap;
}

bool T3DYUV::UnlockTexture(TFrameComponent component, TRef<TSysBitmap> bitmap) {
  const TLockGuardOf<TMonitor> guard(this);
  if (Blocked) return false;
  ORV_ASSERT(LockCount >= 1, "T3DYUV.UnlockTexture: no plane is locked");
  if (component > fc_alpha) {
    ORV_ASSERT_FAIL("T3DYUV.UnlockTexture: unknown component");
    return false;
  }
  TYUVLockTexture* plane = PlaneOf(component);
  if (!plane || !bitmap) return false;
  const bool yuv = component == fc_y || component == fc_u || component == fc_v;
  const bool samples = yuv && std::exchange(FSamplesLent[int32_t(component)], false);
  if (FReduction > 0 && yuv && !samples) {
    TRef<TSysBitmap> whole = std::move(bitmap);
    bitmap = plane->LockPlane(TRect{0, 0, plane->Size.cx, plane->Size.cy});
    if (bitmap)
      ReducePlane(whole.Get(), bitmap.Get(), component == fc_y ? FReduction : ChromaLevel(FReduction),
                  Is16Bit);
    whole = nullptr;  // back to the thread's kept planes
    if (!bitmap) {
      --LockCount;
      return false;
    }
  }
  FillEdges(component, bitmap.Get());
  if (!plane->UnlockPlane(std::move(bitmap))) return false;
  --LockCount;
  return true;
}

void T3DYUV::SetReduction(int32_t level) {
  level = std::clamp(level, 0, MaxReduction);
  const TLockGuardOf<TMonitor> guard(this);
  while (LockCount > 0) Await();
  if (level == FReduction || !PlaneY || !FScreen) return;
  MakeYUVPlanes(level);
}

TSize T3DYUV::FrameOf(TFrameComponent component) const {
  const bool chroma = component == fc_u || component == fc_v;
  const int32_t f = 1 << (chroma ? ChromaLevel(FReduction) : FReduction);
  int32_t fw = Width, fh = Height;
  if (chroma) {
    fw = Width / 2;
    fh = Height / 2;
  }
  return TSize{(fw + f - 1) / f, (fh + f - 1) / f};
}

void T3DYUV::FillEdges(TFrameComponent component, TSysBitmap* bitmap) const {
  if (Is16Bit) return;
  int32_t fw = 0, fh = 0;
  switch (component) {
    case fc_y:
    case fc_u:
    case fc_v:
      fw = FrameOf(component).cx;
      fh = FrameOf(component).cy;
      break;
    case fc_gray:
    case fc_alpha:
      return;
    default:
      ORV_ASSERT_FAIL("T3DYUV.FillEdges: unknown component");
      return;
  }
  if (!bitmap->PixelFormat || bitmap->PixelFormat->BytesPerPixel != 1) return;
  const int32_t bw = bitmap->Width, bh = bitmap->Height;
  fw = std::min(fw, bw);
  fh = std::min(fh, bh);
  if (fw < 1 || fh < 1 || int32_t(bitmap->ScanLines.size()) < bh) return;
  for (int32_t y = 0; y < fh; ++y) {
    uint8_t* row = bitmap->ScanLines[size_t(y)];
    std::memset(row + fw, row[fw - 1], size_t(bw - fw));
  }
  // Whole rows, the columns beyond the frame included: the corner repeats the frame's last sample.
  const uint8_t* last = bitmap->ScanLines[size_t(fh - 1)];
  for (int32_t y = fh; y < bh; ++y) std::memcpy(bitmap->ScanLines[size_t(y)], last, size_t(bw));
}

void T3DYUV::Preload() {
  const TLockGuardOf<TMonitor> guard(this);
  for (TYUVLockTexture* p : {PlaneY.Get(), PlaneU.Get(), PlaneV.Get(), PlaneRGBA.Get(), PlaneGray.Get()}) {
    if (!p || !p->Screen) continue;
    if (p->Screen->OnMainThread())
      p->Preload();
    else
      p->Screen->QueueUpload(p);  // only marked: the GL thread makes it at its next scene
  }
}

void T3DYUV::SetBlocked(bool value) {
  const TLockGuardOf<TMonitor> guard(this);
  while (LockCount > 0) Await();
  Blocked = value;
}

void T3DYUV::ReleaseTextures() {
  FreeTextures(true);
}

void T3DYUV::FreeTextures(bool wait) {
  TRef<TYUVLockTexture> planes[5];
  {
    const TLockGuardOf<TMonitor> guard(this);
    while (wait && LockCount > 0) Await();
    planes[0] = std::move(PlaneY);
    planes[1] = std::move(PlaneU);
    planes[2] = std::move(PlaneV);
    planes[3] = std::move(PlaneRGBA);
    planes[4] = std::move(PlaneGray);
    OnDispose = nullptr;
  }
  for (TRef<TYUVLockTexture>& p : planes)
    if (p) {
      p->Owner = nullptr;
      p.Reset();
    }
}

}  // namespace orv
