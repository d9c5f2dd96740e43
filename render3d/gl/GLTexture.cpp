/*
 * Keeps pixels, samplers and vertices for OpenGL drawing, and lets threads other than the GL
 * thread fill textures. A surface lock hands out a bitmap over plain memory; the unlock passes
 * that memory to the texture, which uploads it at once on its GL thread or queues it and enters
 * itself in a waiting list. The queue is emptied before a newer upload or a read-back, when the
 * renderer prepares the texture, or by the flush of a scene. The lists of waiting textures,
 * orphans and live contexts share one mutex, which is taken before a texture's own queue mutex and
 * never after it.
 */
#include "render3d/gl/GLTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "app/AppPorting.h"
#include "foundation/qxGuards.h"
#include "imaging/FastDIB.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "render3d/gl/GLApi.h"
#include "render3d/gl/GLFatal.h"
#include "render3d/gl/GLWrapper.h"

namespace orv {

namespace {

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
// The token belongs to an extension, so a GL header may lack it.
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

// Textures with uploads waiting for the GL thread, and the GL objects of textures freed elsewhere.
// GL names belong to the context that made them (the contexts share nothing): an orphan waits for a
// scene of its own context, and the orphans of a context that goes are forgotten with it.
struct TGLOrphan {
  void* Context = nullptr;  // the GL context the names belong to
  GLuint Texture = 0;
  GLuint Sampler = 0;
};
// Guards the three lists below. The flush holds it while it uploads, so a texture being freed on
// another thread cannot get past the first step of Dispose meanwhile.
std::mutex WaitingLock;
// These pointers own nothing: Dispose takes the texture out first, so an entry does not outlive
// its object.
std::vector<TGLTex*> WaitingTextures;
std::vector<TGLOrphan> Orphans;
// The GL contexts renderers draw through, once per renderer context.
std::vector<void*> LiveContexts;

// Lock buffers given back (TGLLockBuffer), oldest first. Never freed: buffers may still come back while
// the process ends.
struct TLockPool {
  std::mutex Lock;
  std::vector<TBytes> Buffers;
  // The summed sizes of Buffers, changed under Lock with each buffer added or removed, because the
  // byte limit is tested against it.
  size_t Bytes = 0;
};
TLockPool& LockPool() {
  static auto* pool = new TLockPool;
  return *pool;
}

// A texture is entered once however many uploads it has queued; its own FPending holds them in
// order.
void AddWaiting(TGLTex* t) {
  std::lock_guard<std::mutex> guard(WaitingLock);
  if (std::find(WaitingTextures.begin(), WaitingTextures.end(), t) == WaitingTextures.end())
    WaitingTextures.push_back(t);
}

// Anisotropic filtering where the driver does it faithfully. Mesa's software rasterizers average
// their anisotropic taps across a pixel even where nothing is minified, so a picture drawn one to one
// comes out blurred; they keep plain trilinear filtering.
bool HasAnisotropy() {
  // The test runs once, at the first call, and so needs a current GL context then. Its answer
  // serves every later call, whatever context is current.
  static const bool has = [] {
    if (const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
      const std::string_view r(renderer);
      if (r.find("llvmpipe") != std::string_view::npos || r.find("softpipe") != std::string_view::npos)
        return false;
    }
    // A core profile has no single extension string to search, so the names are asked for one by
    // one.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
      const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
      if (!name) continue;
      const std::string_view n(name);
      if (n == "GL_EXT_texture_filter_anisotropic" || n == "GL_ARB_texture_filter_anisotropic") return true;
    }
    return false;
  }();
  return has;
}

// Clears errors left by earlier GL calls, which would otherwise be blamed on the texture about to
// be made. The count is bounded because a lost context can go on reporting errors.
void DrainGLErrors() {
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

GLint AddressMode(TTextureAddressMode m) {
  switch (m) {
    case tam_Clamp:
      return GL_CLAMP_TO_EDGE;
    case tam_Mirror:
      return GL_MIRRORED_REPEAT;
    case tam_Wrap:
      break;
  }
  return GL_REPEAT;
}

// A shader reads the one-channel formats as (r, 0, 0, 1), so a text that samples them must take
// its value from red.
GLenum InternalFormat(TTextureType kind) {
  switch (kind) {
    case tt_8bit:
      return GL_R8;
    case tt_16bitAlpha:
      return GL_R16;
    case tt_RT64bit:
      return GL_RGBA16F;
    default:
      return GL_RGBA8;
  }
}

// Binds a texture to its target for the scope of the guard answered, which restores the binding
// that was there.
auto BindForScope(GLenum target, GLuint texture) {
  // The guard must be kept in a named variable: one that is not stored ends at once and puts the
  // old binding back before the texture is used.
  GLint previous = 0;
  glGetIntegerv(target == GL_TEXTURE_3D ? GL_TEXTURE_BINDING_3D : GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(target, texture);
  return MakeScopeGuard([target, previous] { glBindTexture(target, GLuint(previous)); });
}

// The limit is that of the current context. A side equal to it passes, a side of 0 or less does
// not.
bool ValidTextureSize(int32_t w, int32_t h) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  return w >= 1 && h >= 1 && w <= maxSize && h <= maxSize;
}

}  // namespace

// --- TGLTex ------------------------------------------------------------------------------------------

TGLTex::TGLTex(T3DRenderer* renderer, TTextureType kind, TSize size, TSize texSize)
    : T3DTexture(kind),
      Renderer(renderer),
      Size(size),
      TexSize(texSize),
      GLThread(std::this_thread::get_id()),
      GLContext(CurrentGLContext()) {}

// Gives up the GL objects, then cuts the surfaces loose, then drops uploads still queued. Leaving
// the waiting list comes first, so that a flush on the GL thread cannot pick up a texture that is
// half gone.
void TGLTex::Dispose() {
  {
    std::lock_guard<std::mutex> guard(WaitingLock);
    std::erase(WaitingTextures, this);
    // GL objects go only on the GL thread and in their own context: otherwise the next scene of
    // that context deletes them (in another context the same names are other objects).
    if (!OnGLThread() || CurrentGLContext() != GLContext) {
      // Orphans are kept only for a registered context; for another one no scene would come to
      // delete them, and the names are simply dropped.
      const bool live = std::find(LiveContexts.begin(), LiveContexts.end(), GLContext) != LiveContexts.end();
      if (live && (Texture || Sampler)) Orphans.push_back(TGLOrphan{GLContext, Texture, Sampler});
      // With the names at 0 the two deletes below do nothing on the wrong thread or in the wrong
      // context.
      Texture = Sampler = 0;
    }
  }
  if (Sampler) glDeleteSamplers(1, &Sampler);
  if (Texture) glDeleteTextures(1, &Texture);
  Sampler = Texture = 0;
  // Others may still hold references to a surface. With Owner cleared, its lock, unlock and
  // read-back answer null or false instead of reaching a freed texture.
  for (TRef<T3DSurface>& s : Surfaces) {
    if (auto* g = dynamic_cast<TGLSurface*>(s.Get())) g->Owner = nullptr;
    if (auto* v = dynamic_cast<TGLVolumeSurface*>(s.Get())) v->Owner = nullptr;
  }
  Surfaces.clear();
  {
    std::lock_guard<std::mutex> guard(FPendingLock);
    FPending.clear();
  }
  T3DTexture::Dispose();
}

// Surfaces are made on demand and stay until Dispose. The texture owns them, and the pointer
// answered carries no reference of its own.
T3DSurface* TGLTex::GetSurface(int32_t level) {
  const int32_t count = TextureType == tt_Volume ? 1 : std::max(Levels, 1);
  if (level < 0 || level >= count) return nullptr;
  // Decoder threads ask for surfaces to lock while the GL thread draws.
  std::lock_guard<std::mutex> guard(FSurfacesLock);
  // The index in Surfaces is the mip level, so gaps are filled: asking for level 2 first makes
  // levels 0, 1 and 2.
  while (int32_t(Surfaces.size()) <= level) {
    const int32_t l = int32_t(Surfaces.size());
    if (TextureType == tt_Volume)
      Surfaces.push_back(New<TGLVolumeSurface>(this));
    else
      Surfaces.push_back(New<TGLSurface>(this, l));
  }
  return Surfaces[size_t(level)].Get();
}

int32_t TGLTex::GetLevelsCount() {
  return Texture ? Levels : 1;
}

void TGLTex::SetAddressMode(TTextureAddressMode u, TTextureAddressMode v) {
  // The flag is only ever raised here, so a change made earlier is not lost when a later call
  // repeats the current values. Setting equal values costs no new sampler.
  SamplerDirty = SamplerDirty || u != AddressU || v != AddressV;
  AddressU = u;
  AddressV = v;
}

void TGLTex::GetAddressMode(TTextureAddressMode& u, TTextureAddressMode& v) {
  u = AddressU;
  v = AddressV;
}

void TGLTex::SetFiltering(TTextureFiltering filtering) {
  SamplerDirty = SamplerDirty || filtering != Filtering;
  Filtering = filtering;
}

void TGLTex::GetFiltering(TTextureFiltering& filtering) {
  filtering = Filtering;
}

void TGLTex::SetMipLevelsUsage(bool use) {
  SamplerDirty = SamplerDirty || use != MipLevelsUsage;
  MipLevelsUsage = use;
}

void TGLTex::SetMipLodBias(float bias) {
  SamplerDirty = SamplerDirty || bias != MipLodBias;
  MipLodBias = bias;
}

uint32_t TGLTex::GetSamplerState() {
  // This test comes before the thread check, so an up-to-date sampler is answered on any thread.
  if (!SamplerDirty && Sampler) return Sampler;
  // On another thread the caller gets the last sampler made, or 0 when there is none, and the
  // settings stay marked as changed.
  if (!CheckGLThread(GLThread)) return Sampler;
  if (Sampler) glDeleteSamplers(1, &Sampler);
  Sampler = 0;
  glGenSamplers(1, &Sampler);
  if (MipLevelsUsage && HasAnisotropy()) glSamplerParameterf(Sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, 4.0f);
  const bool linear = Filtering == tf_Bilinear;
  GLint minFilter = linear ? GL_LINEAR : GL_NEAREST;
  // The mipmap filters exist for shrinking only; the magnifying filter below takes just GL_NEAREST
  // or GL_LINEAR.
  if (MipLevelsUsage) minFilter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
  glSamplerParameteri(Sampler, GL_TEXTURE_MIN_FILTER, minFilter);
  glSamplerParameteri(Sampler, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  // The bias moves the choice of mip level: a negative one keeps pictures sharper when shrunk.
  glSamplerParameterf(Sampler, GL_TEXTURE_LOD_BIAS, MipLodBias);
  glSamplerParameteri(Sampler, GL_TEXTURE_WRAP_S, AddressMode(AddressU));
  glSamplerParameteri(Sampler, GL_TEXTURE_WRAP_T, AddressMode(AddressV));
  // A volume's third axis follows its second.
  if (Target == GL_TEXTURE_3D) glSamplerParameteri(Sampler, GL_TEXTURE_WRAP_R, AddressMode(AddressV));
  SamplerDirty = false;
  return Sampler;
}

int32_t TGLTex::BytesPerPixel() const {
  switch (TextureType) {
    case tt_8bit:
      return 1;
    case tt_16bitAlpha:
      return 2;
    default:
      return 4;
  }
}

uint32_t TGLTex::UploadFormat() const {
  return TextureType == tt_8bit || TextureType == tt_16bitAlpha ? GL_RED : GL_BGRA;
}

uint32_t TGLTex::UploadType() const {
  return TextureType == tt_16bitAlpha ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
}

// Uploads of one texture go up in the order they were handed in. The GL thread therefore empties
// the queue first: older pixels left waiting would later overwrite the newer ones.
void TGLTex::Upload(TGLPendingUpload upload) {
  if (OnGLThread()) {
    PrepareForUse();  // what waits went up first
    UploadNow(upload);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(FPendingLock);
    FPending.push_back(std::move(upload));
  }
  // The queue's mutex is already released here. Taking WaitingLock inside it would reverse the
  // order the flush uses, and the two threads could block each other.
  AddWaiting(this);
}

void TGLTex::PrepareForUse() {
  // Waiting pixels stay waiting for the GL thread.
  if (!CheckGLThread(GLThread)) return;
  std::vector<TGLPendingUpload> pending;
  {
    // The queue is swapped out so that decoder threads can go on adding while GL copies. A texture
    // emptied here may still be in the waiting list; the flush then finds nothing to do.
    std::lock_guard<std::mutex> guard(FPendingLock);
    pending.swap(FPending);
  }
  for (const TGLPendingUpload& u : pending) UploadNow(u);
}

void TGLTex::UploadNow(const TGLPendingUpload& u) {
  // An upload that fails this test is dropped, not kept for later: PrepareForUse has already taken
  // it from the queue.
  if (!Texture || !u.Buffer || u.Width <= 0 || u.Height <= 0) return;
  auto binding = BindForScope(Target, Texture);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // Lock rows are packed without padding. With an alignment of 4, GL would step 4 bytes per row
  // through a one-byte texture 3 pixels wide, skewing the picture and reading past the end.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  if (u.Volume)
    glTexSubImage3D(GL_TEXTURE_3D, 0, u.Left, u.Top, u.Front, u.Width, u.Height, u.Depth, GL_BGRA,
                    GL_UNSIGNED_BYTE, u.Buffer->Bytes.data());
  else
    glTexSubImage2D(GL_TEXTURE_2D, u.Level, u.Left, u.Top, u.Width, u.Height, UploadFormat(), UploadType(),
                    u.Buffer->Bytes.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// --- TGLLockBuffer ----------------------------------------------------------------------------------

TRef<TGLLockBuffer> TGLLockBuffer::Take(size_t size) {
  TRef<TGLLockBuffer> buffer = New<TGLLockBuffer>();
  TLockPool& pool = LockPool();
  {
    std::lock_guard<std::mutex> guard(pool.Lock);
    // Counts down from the newest buffer; the decrement inside the condition lets the unsigned
    // index stop at 0 without wrapping. Only an exact size fits, so the vector needs no resizing.
    for (size_t i = pool.Buffers.size(); i-- > 0;)
      if (pool.Buffers[i].size() == size) {
        buffer->Bytes = std::move(pool.Buffers[i]);
        pool.Buffers.erase(pool.Buffers.begin() + std::ptrdiff_t(i));
        pool.Bytes -= size;
        break;
      }
  }
  // A reused buffer still holds an earlier picture. It is cleared after the pool's lock is
  // released, so other threads do not wait for the memset.
  if (buffer->Bytes.size() == size)
    std::memset(buffer->Bytes.data(), 0, size);
  else
    buffer->Bytes.assign(size, 0);
  return buffer;
}

void TGLLockBuffer::Dispose() {
  // The size is read before the move below empties Bytes.
  const size_t size = Bytes.size();
  // A buffer larger than the whole pool is not taken in, since it would push out everything else
  // and then itself. Its memory goes with the object.
  if (size > 0 && size <= PoolMaxBytes) {
    std::vector<TBytes> released;  // freed outside the lock
    TLockPool& pool = LockPool();
    {
      std::lock_guard<std::mutex> guard(pool.Lock);
      pool.Buffers.push_back(std::move(Bytes));
      pool.Bytes += size;
      // With 20 MiB pooled, a returning buffer of 16 MiB makes 36, above the 32 allowed, so the
      // older one is dropped and 16 remain. The newcomer always fits alone, so the loop ends
      // before removing it.
      while (pool.Buffers.size() > PoolMaxBuffers || pool.Bytes > PoolMaxBytes) {
        pool.Bytes -= pool.Buffers.front().size();
        released.push_back(std::move(pool.Buffers.front()));
        pool.Buffers.erase(pool.Buffers.begin());
      }
    }
  }
  TRefObject::Dispose();
}

size_t TGLLockBuffer::Pooled(size_t size) {
  TLockPool& pool = LockPool();
  std::lock_guard<std::mutex> guard(pool.Lock);
  return size_t(std::count_if(pool.Buffers.begin(), pool.Buffers.end(),
                              [size](const TBytes& b) { return b.size() == size; }));
}

size_t TGLLockBuffer::PooledBytes() {
  TLockPool& pool = LockPool();
  std::lock_guard<std::mutex> guard(pool.Lock);
  return pool.Bytes;
}

// --- TGLSurface --------------------------------------------------------------------------------------

TSize TGLSurface::GetSize() {
  return Owner && Owner->Texture ? Owner->TexSize : TSize{0, 0};
}

TPixelFormat* TGLSurface::GetPixelFormat() {
  // A surface whose texture is gone counts as tt_Managed, which falls to the default format.
  switch (Owner ? Owner->TextureType : tt_Managed) {
    case tt_8bit:
      return PF_ALPHA8;
    case tt_RT64bit:
      return PF_BGRA16;
    case tt_16bitAlpha:
      return PF_GRAY16;
    default:
      return PF_BGRA8;
  }
}

// Hands out cleared memory, not the texture's present pixels. Whatever the caller leaves unwritten
// is uploaded as 0, so a partial change needs a rectangle that covers just that part.
TRef<TSysBitmap> TGLSurface::Lock(const TRect& r, bool /*readOnly*/) {
  if (!Owner || !Owner->Texture) return nullptr;
  // The rectangle must lie inside this level: GL refuses uploads beyond it.
  const int32_t levelW = std::max(1, Owner->TexSize.cx >> Level);
  const int32_t levelH = std::max(1, Owner->TexSize.cy >> Level);
  if (r.Left < 0 || r.Top < 0 || r.Right > levelW || r.Bottom > levelH || r.Right <= r.Left ||
      r.Bottom <= r.Top)
    return nullptr;
  // The surface remembers one rectangle and one buffer, without a mutex. A second Lock before the
  // Unlock replaces both, so pairs on the same surface must not overlap.
  LockRect = r;
  const int32_t b = Owner->BytesPerPixel();
  const int32_t w = r.Right - r.Left;
  const int32_t h = r.Bottom - r.Top;
  LockBuffer = TGLLockBuffer::Take(size_t(w) * size_t(b) * size_t(h));
  TScanLines rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y)
    rows[size_t(y)] = LockBuffer->Bytes.data() + size_t(y) * size_t(w) * size_t(b);
  // The bitmap's rows point into the lock buffer, and its reference keeps that memory alive after
  // the surface has given its own away.
  return New<TRefBitmap>(TSize{w, h}, GetPixelFormat(), std::move(rows), w * b,
                         TRef<TRefObject>(LockBuffer.Get()));
}

bool TGLSurface::Unlock(TRef<TSysBitmap>& bitmap) {
  if (!Owner || !Owner->Texture || !LockBuffer || !bitmap) return false;
  const int32_t w = LockRect.Right - LockRect.Left;
  const int32_t h = LockRect.Bottom - LockRect.Top;
  // A bitmap of another size is refused and the lock stays open, so Unlock can be called again
  // with the right one.
  if (bitmap->Width != w || bitmap->Height != h) return false;
  TGLPendingUpload u;
  u.Level = Level;
  u.Left = LockRect.Left;
  u.Top = LockRect.Top;
  u.Width = w;
  u.Height = h;
  u.RowBytes = w * Owner->BytesPerPixel();
  // The pixels belong to the upload now: a surface that kept them would hold a plane's worth of
  // memory for every texture a decoder ever wrote (a frame slot's three planes, for each slot).
  u.Buffer = std::move(LockBuffer);
  Owner->Upload(std::move(u));
  // Drops the caller's reference, since the pixels may be read by the GL thread from now on and
  // must not be written again.
  bitmap = nullptr;
  return true;
}

// Reads the part at the texture's top left that is as large as the given bitmap, which may be
// smaller than the level but not larger.
bool TGLSurface::GetData(TSysBitmap* b) {
  if (!Owner || !Owner->Texture || !Owner->Renderer || !b) return false;
  // GL runs on its own thread only; a read-back elsewhere has nothing to read with.
  if (!CheckGLThread(Owner->GLThread)) return false;
  const int32_t w = b->Width;
  const int32_t h = b->Height;
  const int32_t levelW = std::max(1, Owner->TexSize.cx >> Level);
  const int32_t levelH = std::max(1, Owner->TexSize.cy >> Level);
  if (w < 1 || h < 1 || w > levelW || h > levelH) return false;
  // Pixels still queued must go up first, or the read-back would show the picture before the last
  // Unlock.
  Owner->PrepareForUse();

  // Render targets come back as plain BGRA and the other four-byte kinds as premultiplied.
  // Half-float targets are read as bytes too, so GL clamps values above 1 to 255.
  TPixelFormat* format = PF_PREMULBGRA8;
  GLenum glFormat = GL_BGRA;
  GLenum glType = GL_UNSIGNED_BYTE;
  int32_t bpp = 4;
  switch (Owner->TextureType) {
    case tt_RenderTarget:
      format = PF_BGRA8;
      break;
    case tt_8bit:
      format = PF_ALPHA8;
      glFormat = GL_RED;
      bpp = 1;
      break;
    case tt_16bitAlpha:
      format = PF_GRAY16;
      glFormat = GL_RED;
      glType = GL_UNSIGNED_SHORT;
      bpp = 2;
      break;
    default:
      break;
  }
  TBytes pixels(size_t(w) * size_t(h) * size_t(bpp));

  // The level is read through a framebuffer of its own; the renderer's bindings stay as they were.
  GLint previousRead = 0;
  GLint packAlignment = 4;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  // Attaching the level makes its pixels readable with glReadPixels, which reads from a
  // framebuffer and not from a texture.
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Owner->Texture, Level);
  const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, w, h, glFormat, glType, pixels.data());
  }
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
  glDeleteFramebuffers(1, &fbo);
  // The failure is answered only here, after the bindings have been put back and the temporary
  // framebuffer deleted.
  if (!complete) return false;

  Owner->GPUWritten = false;
  TRef<TSysBitmap> staging = AllocSysBitmap(w, h, format);
  if (!staging) return false;
  // Copied row by row because the bitmap's rows need not follow one another as the packed pixels
  // do.
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(staging->ScanLines[size_t(y)], pixels.data() + size_t(y) * size_t(w) * size_t(bpp),
                size_t(w) * size_t(bpp));
  b->Assign(staging.Get());
  return true;
}

// --- TGLVolumeSurface --------------------------------------------------------------------------------

TPixelFormat* TGLVolumeSurface::GetPixelFormat() {
  return PF_BGRA8;
}

TRef<TSysBitmap> TGLVolumeSurface::LockBox(int32_t /*level*/, int32_t left, int32_t top, int32_t front,
                                           int32_t right, int32_t bottom, int32_t back) {
  if (!Owner || !Owner->Texture) return nullptr;
  // TexSize.cy counts the rows of all slices: a 16 x 16 x 16 volume has 256 there, and 256 / 16
  // gives the height of one slice.
  const int32_t volumeH = Owner->Depth > 0 ? Owner->TexSize.cy / Owner->Depth : 0;
  if (left < 0 || top < 0 || front < 0 || right <= left || bottom <= top || back <= front ||
      right > Owner->TexSize.cx || bottom > volumeH || back > Owner->Depth)
    return nullptr;
  TRef<TDibBitmap> bitmap = AllocDIBBitmap(right - left, (bottom - top) * (back - front), 32);
  if (!bitmap) return nullptr;
  // Remembered only once the bitmap exists, so a failed lock leaves the earlier box unchanged.
  // UnlockBox takes position and size from here.
  Box = TVolumeLock{left, top, front, right, bottom, back};
  return bitmap;
}

bool TGLVolumeSurface::UnlockBox(int32_t /*level*/, TRef<TSysBitmap>& bitmap) {
  if (!bitmap || !Owner || !Owner->Texture) return false;
  // Only the DIB bitmap that LockBox allocates has the row order and the 32-bit pixels the copy
  // below relies on.
  if (!InheritsFrom(bitmap->ClassType(), TDibBitmap::StaticClass())) return false;
  const int32_t w = Box.Right - Box.Left;
  const int32_t h = Box.Bottom - Box.Top;
  const int32_t d = Box.Back - Box.Front;
  if (w <= 0 || h <= 0 || d <= 0 || bitmap->Width != w || bitmap->Height != h * d || bitmap->PixelSize() != 4)
    return false;
  TGLPendingUpload u;
  u.Volume = true;
  u.Left = Box.Left;
  u.Top = Box.Top;
  u.Front = Box.Front;
  u.Width = w;
  u.Height = h;
  u.Depth = d;
  u.RowBytes = w * 4;
  // This buffer is not taken from the pool, and every byte of it is written below. Its Dispose
  // still offers the memory to the pool.
  u.Buffer = New<TGLLockBuffer>();
  u.Buffer->Bytes.resize(size_t(w) * 4 * size_t(h) * size_t(d));
  // The box's rows, slice after slice, run bottom-up through the bitmap as through a DIB: its last
  // row is the first row of the front slice.
  const int32_t rows = h * d;
  // For a box of 2 x 2 x 2 there are 4 rows: bitmap row 0 goes to buffer row 3, the last of the
  // back slice, and bitmap row 3 to buffer row 0.
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(u.Buffer->Bytes.data() + size_t(rows - 1 - y) * size_t(w) * 4, bitmap->ScanLines[size_t(y)],
                size_t(w) * 4);
  Owner->Upload(std::move(u));
  bitmap = nullptr;
  return true;
}

// --- TGLVertexList -----------------------------------------------------------------------------------

bool TGLVertexList::SetRenderUsage(int32_t /*start*/, int32_t /*primitiveCount*/,
                                   T3DPrimitiveType primitive) {
  PrimitiveType = primitive;
  return true;
}

bool TGLVertexList::SetItems(int32_t /*start*/, std::span<const TVertexParams> items, int32_t first,
                             int32_t count) {
  // The sum is formed in 64 bits, because first and count near the top of the 32-bit range would
  // overflow and could pass the test.
  if (first < 0 || count < 0 || int64_t(first) + count > int64_t(items.size())) {
    ORV_ASSERT_FAIL("");
    return false;
  }
  // The vertices are copied, so the caller's array may go once this returns. Items from an earlier
  // call are replaced.
  Items.assign(items.begin() + first, items.begin() + first + count);
  return true;
}

// --- creation ------------------------------------------------------------------------------------------

int32_t MipLevelCount(TSize texSize) {
  // The shorter side decides: 256 x 64 gives 7 levels, the last 4 x 1, while 1024 x 1024 would
  // give 11 and is cut to 9, the last 4 x 4.
  const int32_t m = std::min(texSize.cx, texSize.cy);
  if (m < 1) return 1;
  int32_t levels = 1;
  while (levels < 9 && (m >> levels) >= 1) ++levels;
  return levels;
}

// Must run on the thread and in the context that will draw, because the constructor records both
// as the texture's home. GL memory is sized by texSize alone; size is only stored.
TRef<TGLTex> CreateGLTexture(T3DRenderer* renderer, TTextureType kind, TSize size, TSize texSize,
                             bool mipLevels) {
  const int32_t w = texSize.cx;
  const int32_t h = texSize.cy;
  const bool sizeOk = ValidTextureSize(w, h);
  Fatal(!sizeOk, "mtltexture: newTextureWithDescriptor failed");
  TRef<TGLTex> t = New<TGLTex>(renderer, kind, size, texSize);
  t->Target = GL_TEXTURE_2D;
  t->Levels = mipLevels ? MipLevelCount(texSize) : 1;
  DrainGLErrors();
  glGenTextures(1, &t->Texture);
  {
    auto binding = BindForScope(GL_TEXTURE_2D, t->Texture);
    const GLenum internal = InternalFormat(kind);
    // A null pointer reserves each level without filling it, so the contents are undefined until
    // an upload or a draw writes them.
    for (int32_t l = 0; l < t->Levels; ++l)
      glTexImage2D(GL_TEXTURE_2D, l, GLint(internal), std::max(1, w >> l), std::max(1, h >> l), 0,
                   t->UploadFormat(), t->UploadType(), nullptr);
    // The texture's own parameters serve the texts that sample without a stage's sampler object.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL would otherwise expect the chain to go on down to 1 x 1; a chain cut at 9 levels would
    // count as incomplete and not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t->Levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    t->Levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  Fatal(glGetError() != GL_NO_ERROR, "mtltexture: newTextureWithDescriptor failed");
  // The sampler object overrides the filters set above wherever one is bound, so it has to be told
  // about the mip levels separately.
  t->SetMipLevelsUsage(mipLevels);
  return t;
}

TRef<TGLTex> CreateGLVolumeTexture(T3DRenderer* renderer, int32_t width, int32_t height, int32_t depth) {
  GLint max3D = 0;
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
  // Checked before the product below, so height * depth is formed only from positive sides within
  // the GL limit.
  Fatal(width < 1 || height < 1 || depth < 1 || width > max3D || height > max3D || depth > max3D,
        "Volumetexture: newTextureWithDescriptor failed");
  const TSize size{width, height * depth};
  TRef<TGLTex> t = New<TGLTex>(renderer, tt_Volume, size, size);
  t->Target = GL_TEXTURE_3D;
  t->Depth = depth;
  DrainGLErrors();
  glGenTextures(1, &t->Texture);
  {
    auto binding = BindForScope(GL_TEXTURE_3D, t->Texture);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, width, height, depth, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // A volume has level 0 only; without this the missing smaller levels would make it incomplete
    // for a mipmap filter.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  Fatal(glGetError() != GL_NO_ERROR, "Volumetexture: newTextureWithDescriptor failed");
  return t;
}

TRef<TGLVertexList> CreateGLVertexList() {
  return New<TGLVertexList>();
}

void FlushPendingTextureUploads() {
  std::lock_guard<std::mutex> guard(WaitingLock);
  void* current = CurrentGLContext();
  // Without a current context no orphan is deleted, and those of other contexts stay in the list.
  std::erase_if(Orphans, [current](const TGLOrphan& o) {
    if (!current || o.Context != current) return false;
    if (o.Sampler) glDeleteSamplers(1, &o.Sampler);
    if (o.Texture) glDeleteTextures(1, &o.Texture);
    return true;
  });
  std::vector<TGLTex*> waiting;
  // The list is emptied before the loop, so textures put back for another thread are not visited
  // again in this pass.
  waiting.swap(WaitingTextures);
  for (TGLTex* t : waiting) {
    if (t->OnGLThread())
      t->PrepareForUse();
    else
      WaitingTextures.push_back(t);  // another GL thread's texture waits for that thread
  }
}

void RegisterGLContext(void* context) {
  std::lock_guard<std::mutex> guard(WaitingLock);
  LiveContexts.push_back(context);
}

void UnregisterGLContext(void* context) {
  std::lock_guard<std::mutex> guard(WaitingLock);
  const auto it = std::find(LiveContexts.begin(), LiveContexts.end(), context);
  // Removes one entry, not all. If two renderers share a context, the first to leave keeps its
  // orphans waiting, and the second finds no entry left and drops them.
  if (it != LiveContexts.end()) LiveContexts.erase(it);
  if (std::find(LiveContexts.begin(), LiveContexts.end(), context) == LiveContexts.end())
    std::erase_if(Orphans, [context](const TGLOrphan& o) { return o.Context == context; });
}

}  // namespace orv
