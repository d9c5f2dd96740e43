#include "media/YUVImage.h"

#include <algorithm>
#include <cstring>

#include "foundation/qxBitUtils.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "imaging/qxPixelFormat.h"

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

TYUVLockTexture::TYUVLockTexture(T3DScreen* screen, int32_t width, int32_t height, TTextureType kind)
    : TCustomTexture(screen) {
  SetSize(TSize{width, height});
  SetTextureType(kind);
  Updated = true;
}

void TYUVLockTexture::SetSize(TSize size) {
  TCustomTexture::SetSize(size);
  TexSize = TSize{std::max(size.cx, 0), std::max(size.cy, 0)};
  UScale = TexSize.cx > 0 ? 1.0 / TexSize.cx : 0;
  VScale = TexSize.cy > 0 ? 1.0 / TexSize.cy : 0;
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

TVideoTexture::TVideoTexture(T3DScreen* screen, int32_t width, int32_t height)
    : TYUVLockTexture(screen, width, height, tt_8bit) {}

T16BitTexture::T16BitTexture(T3DScreen* screen, int32_t width, int32_t height)
    : TYUVLockTexture(screen, width, height, tt_16bitAlpha) {}

TRGBATexture::TRGBATexture(T3DScreen* screen, int32_t width, int32_t height)
    : TYUVLockTexture(screen, width, height, tt_Managed) {}

TGrayScaleTexture::TGrayScaleTexture(T3DScreen* screen, int32_t width, int32_t height)
    : TYUVLockTexture(screen, width, height, tt_16bit) {}

// ---------------------------------------------------------------------------------------------
// T3DYUV

T3DYUV::T3DYUV(T3DScreen* screen, int32_t width, int32_t height, bool isRGBA, bool is16Bit)
    : TYUVImage(width, height), Is16Bit(is16Bit) {
  IsRGBA = isRGBA;
  // The lock reaches up to 8 samples into the texture's spare area, so that sampling at the frame's
  // border reads repeated border samples. The planes hold the frame and that spare area, no more.
  LockWidth = std::min(width + 8, MinPowerOf2(std::max(width, 0)));
  LockHeight = std::min(height + 8, MinPowerOf2(std::max(height, 0)));
  if (!screen) return;
  T3DEngine* engine = D3D();
  const bool shaders = engine && engine->CanUseShader(screen->MonitorIndex) != sha_None;
  const bool luminance = engine && engine->HasLuminance(screen->MonitorIndex);
  if (shaders && luminance && !isRGBA) {
    auto plane = [&](int32_t w, int32_t h) -> TRef<TYUVLockTexture> {
      if (is16Bit) return New<T16BitTexture>(screen, w, h);
      return New<TVideoTexture>(screen, w, h);
    };
    PlaneY = plane(LockWidth, LockHeight);
    // Rounded up: a frame of odd size has one more chroma sample than half its luma.
    PlaneU = plane((LockWidth + 1) / 2, (LockHeight + 1) / 2);
    PlaneV = plane((LockWidth + 1) / 2, (LockHeight + 1) / 2);
    IsGray = false;
  } else if (isRGBA) {
    PlaneRGBA = New<TRGBATexture>(screen, width, height);
    IsGray = false;
  } else {
    PlaneGray = New<TGrayScaleTexture>(screen, width, height);
    IsGray = true;
  }
  for (TYUVLockTexture* p : {PlaneY.Get(), PlaneU.Get(), PlaneV.Get(), PlaneRGBA.Get(), PlaneGray.Get()})
    if (p) {
      p->Owner = this;
      RequestDeviceTexture(p);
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
  TRef<TSysBitmap> bitmap = plane->LockPlane(r);
  if (bitmap) ++LockCount;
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
  FillEdges(component, bitmap.Get());
  if (!plane->UnlockPlane(std::move(bitmap))) return false;
  --LockCount;
  return true;
}

void T3DYUV::FillEdges(TFrameComponent component, TSysBitmap* bitmap) const {
  if (Is16Bit) return;
  int32_t fw = 0, fh = 0;
  switch (component) {
    case fc_y:
      fw = Width;
      fh = Height;
      break;
    case fc_u:
    case fc_v:
      fw = Width / 2;
      fh = Height / 2;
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
