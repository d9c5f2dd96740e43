// The device textures of T3DScreen: their sizes, the staging of pixels prepared off the main thread,
// the mip levels, and the upload queue the main thread empties at its next outermost scene.

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/qxBitUtils.h"
#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"
#include "imaging/SysBilinearUtils.h"
#include "render3d/Dev3DApp2.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// The upload queue

void T3DScreen::QueueUpload(TCustomTexture* texture) {
  TLockGuard g(Lock.Get());
  if (texture->UploadQueued) return;
  texture->UploadQueued = true;
  UploadQueue.emplace_back(texture);
}

void T3DScreen::QueueUpload(TCustomColoringTexture* texture) {
  TLockGuard g(Lock.Get());
  if (texture->UploadQueued) return;
  texture->UploadQueued = true;
  UploadQueue.emplace_back(texture);
}

// 1 MiB: on a software rasterizer a scene that copied 4 MiB took 30-37 ms, beyond two frame
// periods, where 1 MiB keeps it within one; a 1920 x 1080 picture goes up in eight scenes.
int64_t MaxSceneUploadBytes = int64_t(1) << 20;

void T3DScreen::PerformQueuedUploads() {
  std::vector<TRef<TRefObject>> queue;
  {
    TLockGuard g(Lock.Get());
    queue.swap(UploadQueue);
  }
  // Staged pixels go up in bands of rows, at most the budget a scene (a band is at least one row):
  // the rest waits in the queue for the next scenes, so that a slide's pictures prepared ahead never
  // hold up one frame. A texture drawn before its copy is complete is finished by its draw.
  int64_t budget = MaxSceneUploadBytes;
  SceneUploadBytes = 0;
  std::vector<TRef<TRefObject>> later;
  for (auto& o : queue) {
    if (auto* c = dynamic_cast<TCustomColoringTexture*>(o.Get())) {
      {
        TLockGuard g(Lock.Get());
        c->UploadQueued = false;
      }
      if (c->Screen == this) c->GetTexture();
      continue;
    }
    auto* t = static_cast<TCustomTexture*>(o.Get());
    if (t->Screen == this && t->WaitsForBands()) {
      if (budget <= 0) {
        later.push_back(std::move(o));  // still marked queued
        continue;
      }
      const int64_t before = budget;
      const bool complete = t->UploadBands(budget);
      SceneUploadBytes += before - budget;
      if (!complete) {
        later.push_back(std::move(o));
        continue;
      }
    }
    {
      TLockGuard g(Lock.Get());
      t->UploadQueued = false;
    }
    if (t->Screen == this) t->GetTexture();
  }
  if (later.empty()) return;
  TLockGuard g(Lock.Get());
  // Ahead of what was queued meanwhile: the oldest slide's pictures are wanted first.
  UploadQueue.insert(UploadQueue.begin(), std::make_move_iterator(later.begin()),
                     std::make_move_iterator(later.end()));
}

// ---------------------------------------------------------------------------------------------
// TCustomTexture

int32_t NearestTexSize(int32_t n, double& scale) {
  int32_t t = MinPowerOf2(n);
  if (t < 1) {
    scale = 0;
    return t;
  }
  t = std::max(t, 32);
  scale = 1.0 / t;
  return t;
}

void TCustomTexture::Clear3DObjects() {
  if (!Lock) {
    Updated = false;
    FDeviceOpaque = false;
    Texture.Reset();
    ResetBands();
    return;
  }
  TLockGuard g(Lock.Get());  // never while a worker fills the texture
  Updated = false;
  FDeviceOpaque = false;
  Texture.Reset();
  ResetBands();
}

void TCustomTexture::SetSize(TSize size) {
  if (size.cx == Size.cx && size.cy == Size.cy) return;
  Clear3DObjects();
  DropStaged();  // pixels prepared for the old size
  Size = size;
  TexSize.cx = NearestTexSize(size.cx, UScale);
  TexSize.cy = NearestTexSize(size.cy, VScale);
}

void TCustomTexture::SetTextureType(TTextureType t) {
  Clear3DObjects();
  TextureType = t;
}

void TCustomTexture::SetAnisotropic(bool value) {
  TLockGuard g(Lock.Get());
  if (value == Anisotropic) return;
  if (!MipsRequested && Updated) Clear3DObjects();
  MipsRequested = MipsRequested || value;
  Anisotropic = value;
}

void TCustomTexture::SetPremultipled(bool value) {
  // A loader thread sets this while the main thread may be making the device texture.
  TLockGuard g(Lock.Get());
  Premultiplied = value;
  // The main thread reads the device texture's flag while it draws: every preload passes here, and
  // only a change is written.
  if (Texture && Texture->Premultiplied != value) Texture->Premultiplied = value;
}

void TCustomTexture::SetTexturePos(TVertexParams& params, double u, double v) const {
  params.TexCoords[0] = TFloatPoint{float(u * UScale), float(v * VScale)};
}

void TCustomTexture::SetTexturePosEx(TVertexParams& params, double u, double v, int32_t index) const {
  if (index < 0 || index >= 8) return;
  params.TexCoords[index] = TFloatPoint{float(u * UScale), float(v * VScale)};
}

T3DTexture* TCustomTexture::GetTexture() {
  if (!Lock) return nullptr;  // the screen was never there
  TLockGuard guard(Lock.Get());
  if (!Texture && TexSize.cx > 0 && TexSize.cy > 0) {
    if (!Screen || !Screen->GetInited()) return nullptr;
    if (!Screen->OnMainThread()) {
      // Device resources are made on the main thread only: the pixels are prepared here and the
      // main thread uploads them at its next scene; until then the caller gets nil and tries again,
      // as with any missing resource.
      if (Staged.empty() && !IsRenderTargetType(TextureType)) StagePixels();
      Screen->QueueUpload(this);
      return nullptr;
    }
    MakeDeviceTexture();
  }
  if (Texture && !Updated) {
    if (!Screen || !Screen->OnMainThread()) {
      // New content for a texture the device already has: the same split as a first upload. The
      // pixels are prepared here, the device texture keeps its old content until the main thread's
      // next scene copies them in, and the caller gets nil meanwhile and tries again.
      if (IsRenderTargetType(TextureType)) {
        Updated = true;  // a render target has no pixels to upload
        return Texture.Get();
      }
      if (!Screen) return nullptr;  // no main thread is left to upload for
      if (Staged.empty()) StagePixels();
      Screen->QueueUpload(this);
      return nullptr;
    }
    // A copy that earlier scenes began is finished here: the texture is about to be drawn.
    int64_t unbounded = std::numeric_limits<int64_t>::max();
    if (FBandLevel == 0 && FBandRow == 0)
      PerformUpdateTexture();
    else
      UploadBands(unbounded);
  }
  return Texture.Get();
}

void TCustomTexture::MakeDeviceTexture() {
  T3DRenderer* r = Screen->Renderer.Get();
  Texture = r->CreateTexture(TextureType, Size, TexSize, Anisotropic);
  if (!Texture && r->LastError == re_OutOfMemory &&
      (TextureType == tt_RenderTarget || TextureType == tt_AlphaRenderTarget ||
       TextureType == tt_AlphaRenderTargetTransparent)) {
    std::vector<TRef<TCustomTexture>> l;
    for (int32_t i = 0; i < Screen->ObjList->Count(); ++i)
      if (auto* t = dynamic_cast<TCustomTexture*>(static_cast<TRefObject*>(Screen->ObjList->GetItems(i))))
        if (t->TextureType == tt_Managed || t->TextureType == tt_8bit) l.emplace_back(t);
    const int32_t n = int32_t(l.size());
    for (int32_t k = 1; !Texture && (1 << (k - 1)) < n; ++k) {
      for (int32_t i = (n >> (k - 1)) - 1; i >= (n >> k); --i) l[i]->Clear3DObjects();
      Texture = r->CreateTexture(TextureType, Size, TexSize, Anisotropic);
    }
  }
  if (Texture) {
    Texture->Premultiplied = Premultiplied;
    Texture->DestroyRequest = TDestroyRequest::Of<&TCustomTexture::Clear3DObjects>(this);
  }
  Updated = false;
  FDeviceOpaque = false;  // a new device texture holds no pixels yet
  ResetBands();
}

bool TCustomTexture::WaitsForBands() {
  if (!Lock) return false;
  TLockGuard g(Lock.Get());
  return !Staged.empty() && !Updated && FillsInBands() && !IsRenderTargetType(TextureType);
}

bool TCustomTexture::UploadBands(int64_t& budget) {
  if (!Lock) return true;
  TLockGuard g(Lock.Get());
  if (!Screen || !Screen->OnMainThread() || Updated) return true;
  if (!Texture) {
    if (TexSize.cx <= 0 || TexSize.cy <= 0 || !Screen->GetInited()) return true;
    MakeDeviceTexture();
    if (!Texture) return true;
  }
  const int32_t n = std::clamp(Texture->GetLevelsCount(), 0, 16);
  // Only staged 32-bit levels, one for every level of the device texture, go up in bands; anything
  // else is filled whole, as it always was.
  bool bands = n > 0 && Staged.size() >= size_t(n) && !IsRenderTargetType(TextureType);
  for (int32_t i = 0; bands && i < n; ++i) {
    const TSysBitmap* s = Staged[size_t(i)].Get();
    bands = s && s->PixelFormat && s->PixelFormat->BitsPerPixel == 32 &&
            s->Width == std::max(Size.cx >> i, 1) && s->Height == std::max(Size.cy >> i, 1);
  }
  if (!bands) {
    ResetBands();
    PerformUpdateTexture();
    return true;
  }
  while (FBandLevel < n) {
    if (budget <= 0) return false;
    const TSysBitmap* s = Staged[size_t(FBandLevel)].Get();
    const int64_t rowBytes = int64_t(s->Width) * 4;
    const int32_t rows = int32_t(std::clamp<int64_t>(budget / rowBytes, 1, s->Height - FBandRow));
    TRef<TSysBitmap> band;
    if (!LockTexture(TRect{0, FBandRow, s->Width, FBandRow + rows}, band, FBandLevel) ||
        band->Width != s->Width || band->Height != rows || !band->PixelFormat ||
        band->PixelFormat->BitsPerPixel != 32) {
      if (band) UnlockTexture(band, FBandLevel);
      // The device refuses this band: the texture is filled whole instead.
      ResetBands();
      PerformUpdateTexture();
      return true;
    }
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(band->ScanLines[size_t(y)], s->ScanLines[size_t(FBandRow + y)], size_t(rowBytes));
    UnlockTexture(band, FBandLevel);
    budget -= rows * rowBytes;
    FBandRow += rows;
    if (FBandRow >= s->Height) {
      ++FBandLevel;
      FBandRow = 0;
    }
  }
  // Complete: what PerformUpdateTexture leaves after copying the same staged levels.
  Updated = true;
  FDeviceOpaque = false;
  std::vector<TRef<TSysBitmap>> staged;
  staged.swap(Staged);
  bool opaque = FStagedOpaque;
  FStagedOpaque = false;
  ResetBands();
  const bool padded = Size.cx < TexSize.cx || Size.cy < TexSize.cy;
  opaque = opaque && !(padded && n > 1);
  if (opaque && padded) {
    const TSysBitmap* b = staged[0].Get();
    std::vector<TFColorA> lastColumn, lastRow;
    for (int32_t y = 0; y < Size.cy; ++y) lastColumn.push_back(b->Pixels32[y][Size.cx - 1]);
    lastRow.assign(b->Pixels32[Size.cy - 1], b->Pixels32[Size.cy - 1] + Size.cx);
    opaque = PadPictureEdges(lastColumn, lastRow);
  }
  FDeviceOpaque = opaque;
  return true;
}

void TCustomTexture::ResetBands() {
  FBandLevel = 0;
  FBandRow = 0;
}

void MakeMipLevel(TSysBitmap* source, TSysBitmap* dest) {
  ORV_ASSERT(source && dest, "");
  if (!source || !dest) return;
  ORV_ASSERT(source->PixelFormat == dest->PixelFormat, "");
  ORV_ASSERT(source->PixelFormat == PF_BGRA8 || source->PixelFormat == PF_PREMULBGRA8, "");
  if (source->PixelFormat != dest->PixelFormat ||
      (source->PixelFormat != PF_BGRA8 && source->PixelFormat != PF_PREMULBGRA8))
    return;
  const int32_t dw = dest->Width, dh = dest->Height;
  if (source->Width == 2 * dw && source->Height == 2 * dh) {
    for (int32_t y = 0; y < dh; ++y) {
      const TFColorA* s0 = source->Pixels32[2 * y];
      const TFColorA* s1 = source->Pixels32[2 * y + 1];
      TFColorA* d = dest->Pixels32[y];
      for (int32_t x = 0; x < dw; ++x) {
        const uint8_t* a = &s0[2 * x].B;
        const uint8_t* b = &s0[2 * x + 1].B;
        const uint8_t* c = &s1[2 * x].B;
        const uint8_t* e = &s1[2 * x + 1].B;
        uint8_t* o = &d[x].B;
        for (int ch = 0; ch < 4; ++ch) o[ch] = uint8_t((a[ch] + b[ch] + c[ch] + e[ch]) >> 2);
      }
    }
  } else {
    BilinearResize32(SysBitmap2BitmapParams(dest), SysBitmap2BitmapParams(source));
  }
}

T3DTexture* TCustomTexture::RefillTexture() {
  if (!Lock) return nullptr;
  // A worker and the main thread both refill tiles; Updated is only ever changed under the lock.
  TLockGuard g(Lock.Get());
  Updated = false;
  return GetTexture();
}

T3DTexture* TCustomTexture::MakeTextureUnfilled() {
  if (!Lock) return nullptr;
  TLockGuard g(Lock.Get());
  Updated = true;
  T3DTexture* t = GetTexture();
  Updated = false;
  return t;
}

void TCustomTexture::DropStaged() {
  if (!Lock) return;
  TLockGuard g(Lock.Get());
  Staged.clear();
  FStagedOpaque = false;
  ResetBands();
}

namespace {

// Row by row: the device lock and the staging bitmap share the pixel layout, not the row pitch.
void CopyRows(TSysBitmap* source, TSysBitmap* dest) {
  const int32_t w = std::min(source->Width, dest->Width), h = std::min(source->Height, dest->Height);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(dest->ScanLines[size_t(y)], source->ScanLines[size_t(y)], size_t(w) * 4);
}

}  // namespace

void TCustomTexture::StagePixels() {
  Staged.clear();
  FStagedOpaque = false;
  ResetBands();
  if (Size.cx <= 0 || Size.cy <= 0) return;
  TRef<TSysBitmap> top = AllocSysBitmap(Size.cx, Size.cy, Premultiplied ? PF_PREMULBGRA8 : PF_BGRA8);
  if (!top) return;
  DoUpdateTexture(top.Get());
  FStagedOpaque = FilledOpaque();
  Staged.push_back(top);
  if (!Anisotropic) return;
  // Every level down to 1 x 1; the upload takes as many as the device texture has.
  for (int32_t i = 1; i < 16 && (Size.cx >> (i - 1) > 1 || Size.cy >> (i - 1) > 1); ++i) {
    TRef<TSysBitmap> level =
        AllocSysBitmap(std::max(Size.cx >> i, 1), std::max(Size.cy >> i, 1), top->PixelFormat);
    if (!level) break;
    MakeMipLevel(Staged.back().Get(), level.Get());
    Staged.push_back(level);
  }
}

void TCustomTexture::PerformUpdateTexture() {
  if (Updated) return;
  Updated = true;
  ResetBands();
  FDeviceOpaque = false;
  if (IsRenderTargetType(TextureType)) return;
  if (!Texture) return;
  int32_t n = Texture->GetLevelsCount();
  ORV_ASSERT(n <= 16, "");
  n = std::clamp(n, 0, 16);
  std::vector<TRef<TSysBitmap>> levels(static_cast<size_t>(n));
  TRef<TSysBitmapPrem> view;
  int32_t locked = 0;
  // Staged pixels are used once: later updates mean new content and fill the texture afresh.
  std::vector<TRef<TSysBitmap>> staged;
  staged.swap(Staged);
  bool opaque = false;  // what level 0 was filled with
  for (int32_t i = 0; i < n; ++i) {
    // Level i holds the picture halved i times, counted from the top like every lock rectangle here
    // (the bottom-up rows of a flipped lock are not used, see LockTexture).
    TRect r{0, 0, std::max(Size.cx >> i, 1), std::max(Size.cy >> i, 1)};
    if (!LockTexture(r, levels[i], i)) {
      Updated = false;
      break;
    }
    locked = i + 1;
    if (size_t(i) < staged.size() && levels[i]->PixelFormat && levels[i]->PixelFormat->BitsPerPixel == 32) {
      CopyRows(staged[size_t(i)].Get(), levels[i].Get());
      if (i == 0) opaque = FStagedOpaque;
    } else if (i == 0) {
      if (!Premultiplied) {
        DoUpdateTexture(levels[0].Get());
        opaque = FilledOpaque();
      } else {
        TSysBitmap* b = levels[0].Get();
        ORV_ASSERT(b->PixelFormat && b->PixelFormat->BitsPerPixel == 32, "");
        if (!view)
          view = New<TSysBitmapPrem>(TSize{b->Width, b->Height}, PF_PREMULBGRA8, b->ScanLines, b->RowPitch);
        else
          view->SetParams(TSize{b->Width, b->Height}, PF_PREMULBGRA8, b->ScanLines, b->RowPitch);
        DoUpdateTexture(view.Get());
        opaque = FilledOpaque();
      }
    } else {
      MakeMipLevel(levels[i - 1].Get(), levels[i].Get());
    }
  }
  FStagedOpaque = false;
  // Filtering at the picture's right and bottom edge reads the texel beyond it: inside a padded
  // texture that is padding, so an opaque picture gets its edge repeated there (as clamping does at
  // the texture's own edge). Mip levels of a padded texture are not whole halves of their level
  // above, and their edge texels mix in what lies beyond the picture: such a texture is not opaque.
  const bool padded = Size.cx < TexSize.cx || Size.cy < TexSize.cy;
  opaque = opaque && Updated && locked == n && n > 0 && !(padded && n > 1);
  std::vector<TFColorA> lastColumn, lastRow;
  if (opaque && padded) {
    const TSysBitmap* b = levels[0].Get();
    opaque =
        b->Width == Size.cx && b->Height == Size.cy && b->PixelFormat && b->PixelFormat->BitsPerPixel == 32;
    if (opaque) {
      for (int32_t y = 0; y < Size.cy; ++y) lastColumn.push_back(b->Pixels32[y][Size.cx - 1]);
      lastRow.assign(b->Pixels32[Size.cy - 1], b->Pixels32[Size.cy - 1] + Size.cx);
    }
  }
  for (int32_t i = locked - 1; i >= 0; --i) UnlockTexture(levels[i], i);
  view.Reset();
  if (opaque && padded) opaque = PadPictureEdges(lastColumn, lastRow);
  FDeviceOpaque = opaque;
}

bool TCustomTexture::PadPictureEdges(const std::vector<TFColorA>& lastColumn,
                                     const std::vector<TFColorA>& lastRow) {
  const auto fill = [&](const TRect& r, auto&& pixel) {
    TRef<TSysBitmap> b;
    if (!LockTexture(r, b, 0)) return false;
    if (b->Width != r.Right - r.Left || b->Height != r.Bottom - r.Top || !b->PixelFormat ||
        b->PixelFormat->BitsPerPixel != 32) {
      UnlockTexture(b, 0);
      return false;
    }
    for (int32_t y = 0; y < b->Height; ++y)
      for (int32_t x = 0; x < b->Width; ++x) b->Pixels32[y][x] = pixel(x, y);
    return UnlockTexture(b, 0);
  };
  const TFColorA corner = lastRow.back();
  // The column right of the picture, with the corner below it when there is a row for it.
  if (Size.cx < TexSize.cx &&
      !fill(TRect{Size.cx, 0, Size.cx + 1, std::min(Size.cy + 1, TexSize.cy)},
            [&](int32_t, int32_t y) { return y < Size.cy ? lastColumn[size_t(y)] : corner; }))
    return false;
  if (Size.cy < TexSize.cy &&
      !fill(TRect{0, Size.cy, Size.cx, Size.cy + 1}, [&](int32_t x, int32_t) { return lastRow[size_t(x)]; }))
    return false;
  return true;
}

void TCustomTexture::Preload() {
  if (!Lock) return;
  // Held across both steps: the main thread may drop the device texture the moment the lock is free.
  TLockGuard g(Lock.Get());
  if (T3DTexture* t = GetTexture()) t->Preload();
}

bool TCustomTexture::LockTexture(TRect r, TRef<TSysBitmap>& bitmap, int32_t level) {
  bitmap.Reset();
  if (!Texture) return false;
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, TexSize.cx);
  r.Bottom = std::min(r.Bottom, TexSize.cy);
  // Lock rectangles already count from the top (as texture coordinates do); turning them upside
  // down here would shift a padded texture's pixels into its padding. A level is smaller than the
  // texture, so the rectangle is clipped to that level too.
  T3DSurface* s = Texture->GetSurface(level);
  if (!s) return false;
  TSize ls = s->GetSize();
  r.Right = std::min(r.Right, ls.cx);
  r.Bottom = std::min(r.Bottom, ls.cy);
  if (IsRectEmpty(r)) return false;
  try {
    bitmap = s->Lock(r, false);
  } catch (...) {
    // No view on the level: the caller draws nothing into it.
    LogCaughtException("TCustomTexture.LockTexture");
    bitmap.Reset();
    return false;
  }
  return bitmap != nullptr;
}

bool TCustomTexture::UnlockTexture(TRef<TSysBitmap>& bitmap, int32_t level) {
  if (!Texture || !bitmap) return false;
  T3DSurface* s = Texture->GetSurface(level);
  return s && s->Unlock(bitmap);
}

void TCustomColoringTexture::Clear3DObjects() {
  Texture.Reset();
}

}  // namespace orv
