#pragma once
// Device textures, their surfaces and vertex lists on OpenGL. TGLTex is a T3DTexture over one GL
// texture with its sampler object; TGLSurface is one level of it, written through Lock/Unlock and read
// back with GetData; TGLVolumeSurface writes boxes of a 3D texture; TGLVertexList holds the vertices
// of one draw.
//
// A volume box is locked as one bitmap of its width and (height x depth) rows that runs bottom-up
// through the box, as a DIB does: bitmap row 0 is the last row of the back slice, the last bitmap row
// the first row of the front slice. A colour table written as EDGE x EDGE rows of EDGE entries (row
// i x EDGE + j for blue i and green j, red along the row) is then found at (r, 1 - g, 1 - b).
//
// Formats by kind: tt_8bit GL_R8, tt_16bitAlpha GL_R16, tt_RT64bit GL_RGBA16F (half floats, so that
// sums of weighted pictures may exceed 1 before they are scaled back, as motion blur needs), a volume
// texture a GL_TEXTURE_3D in GL_RGBA8, every other kind GL_RGBA8 (filled from BGRA bytes). Row 0 of every
// texture is its top: the first row of a lock goes to the lock rectangle's top row, and GetData puts
// the texture's top row in row 0 of the bitmap.
//
// Threads: every GL call runs on the thread that made the texture (the GL thread); the sampler, the
// waiting uploads and the read-back refuse other threads with an assertion. A surface may be
// locked and unlocked on any thread; an Unlock off the GL thread keeps the pixels, which go up on the
// GL thread before the texture is next used (PrepareForUse) and at the latest at the next scene
// (FlushPendingTextureUploads).

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/SysObj.h"
#include "render3d/Dev3DCore.h"

namespace orv {

class TGLSurface;

// The bytes of a lock; the bitmap that Lock gives and a waiting upload each hold them. When the last
// of them lets go, the bytes go back to a small process-wide pool that the next lock of the same size
// takes them from. A decoder locks its planes for every frame on its own thread and the GL thread
// lets them go after the upload: without the pool each frame was a plane's worth of new memory, and
// the allocator's heaps filled with what the frames before had left.
class TGLLockBuffer : public TRefObject {
 public:
  // The pool keeps at most this many buffers and bytes; beyond that the oldest buffers are freed.
  static constexpr size_t PoolMaxBuffers = 6;
  static constexpr size_t PoolMaxBytes = size_t(32) << 20;

  // A buffer of Size bytes, all 0: the pool's newest of that size when it has one, else a new one.
  // Any thread.
  static TRef<TGLLockBuffer> Take(size_t size);
  // Gives the bytes to the pool.
  void Dispose() override;
  // How many buffers of Size bytes the pool holds, and its bytes in all.
  static size_t Pooled(size_t size);
  static size_t PooledBytes();

  TBytes Bytes;
};

// An upload that waits for the GL thread.
struct TGLPendingUpload {
  int32_t Level = 0;
  int32_t Left = 0, Top = 0, Front = 0;
  int32_t Width = 0, Height = 0, Depth = 1;  // Depth > 0 only for volume boxes
  bool Volume = false;
  int32_t RowBytes = 0;
  TRef<TGLLockBuffer> Buffer;
};

class TGLTex : public T3DTexture {
 public:
  TGLTex(T3DRenderer* renderer, TTextureType kind, TSize size, TSize texSize);
  void Dispose() override;

  T3DSurface* GetSurface(int32_t level) override;
  void Preload() override {}
  int32_t GetLevelsCount() override;
  void SetAddressMode(TTextureAddressMode u, TTextureAddressMode v) override;
  void GetAddressMode(TTextureAddressMode& u, TTextureAddressMode& v) override;
  void SetFiltering(TTextureFiltering filtering) override;
  void GetFiltering(TTextureFiltering& filtering) override;
  void SetMipLevelsUsage(bool use) override;
  void SetMipLodBias(float bias) override;

  // The sampler object of the current settings, made again when they changed.
  uint32_t GetSamplerState();
  // Uploads what other threads left waiting; the renderer calls it before it binds the texture.
  void PrepareForUse();
  // Whether the calling thread is the one that made the texture.
  bool OnGLThread() const { return std::this_thread::get_id() == GLThread; }
  // Uploads now on the GL thread, else queues the upload for it.
  void Upload(TGLPendingUpload upload);
  // The GL format and type of uploads and read-backs of this kind.
  uint32_t UploadFormat() const;
  uint32_t UploadType() const;
  // Bytes per pixel of a lock: 1 for tt_8bit, 2 for tt_16bitAlpha, 4 for every other kind.
  int32_t BytesPerPixel() const;

  T3DRenderer* Renderer = nullptr;  // not owned
  bool SamplerDirty = true;
  uint32_t Sampler = 0;  // owned
  uint32_t Texture = 0;  // owned
  uint32_t Target = 0;   // GL_TEXTURE_2D or GL_TEXTURE_3D
  TSize Size;            // the part the caller uses
  TSize TexSize;         // the allocated size (a volume: width, height × depth)
  int32_t Depth = 1;     // slices of a volume texture
  int32_t Levels = 1;
  TTextureAddressMode AddressU = tam_Wrap;
  TTextureAddressMode AddressV = tam_Wrap;
  TTextureFiltering Filtering = tf_Nearest;
  std::vector<TRef<T3DSurface>> Surfaces;
  bool MipLevelsUsage = false;
  float MipLodBias = 0.0f;
  bool GPUWritten = false;
  std::thread::id GLThread;
  void* GLContext = nullptr;  // the GL context current when it was made, which its names belong to

 private:
  void UploadNow(const TGLPendingUpload& upload);

  std::mutex FSurfacesLock;
  std::mutex FPendingLock;
  std::vector<TGLPendingUpload> FPending;
};

class TGLSurface : public T3DSurface {
 public:
  TGLSurface(TGLTex* owner, int32_t level) : Level(level), Owner(owner) {}

  bool GetData(TSysBitmap* bitmap) override;
  TSize GetSize() override;
  TPixelFormat* GetPixelFormat() override;
  TRef<TSysBitmap> Lock(const TRect& r, bool readOnly) override;
  bool Unlock(TRef<TSysBitmap>& bitmap) override;

  int32_t Level = 0;
  TGLTex* Owner = nullptr;  // the texture that owns the surface; nil once it is gone
  TRect LockRect{0, 0, 0, 0};
  TRef<TGLLockBuffer> LockBuffer;
};

class TGLVolumeSurface : public TVolumeSurface {
 public:
  explicit TGLVolumeSurface(TGLTex* owner) : Owner(owner) {}

  bool GetData(TSysBitmap*) override { return false; }
  TSize GetSize() override { return TSize{0, 0}; }
  TPixelFormat* GetPixelFormat() override;
  TRef<TSysBitmap> Lock(const TRect&, bool) override { return nullptr; }
  bool Unlock(TRef<TSysBitmap>&) override { return false; }
  TRef<TSysBitmap> LockBox(int32_t level, int32_t left, int32_t top, int32_t front, int32_t right,
                           int32_t bottom, int32_t back) override;
  bool UnlockBox(int32_t level, TRef<TSysBitmap>& bitmap) override;

  TGLTex* Owner = nullptr;
  struct TVolumeLock {
    int32_t Left = 0, Top = 0, Front = 0, Right = 0, Bottom = 0, Back = 0;
  } Box;
};

class TGLVertexList : public T3DVertexList {
 public:
  bool SetRenderUsage(int32_t start, int32_t primitiveCount, T3DPrimitiveType primitive) override;
  // A range beyond the items is an assertion; nothing is taken and the answer is false.
  bool SetItems(int32_t start, std::span<const TVertexParams> items, int32_t first, int32_t count) override;

  T3DPrimitiveType PrimitiveType = pt_TriangleList;
  std::vector<TVertexParams> Items;
};

// The mip level count for an allocated size: trunc(log2(min(width, height))) + 1, at most 9.
int32_t MipLevelCount(TSize texSize);
// A texture of the kind; stops with "mtltexture: newTextureWithDescriptor failed" when GL cannot make
// it (an empty size, one beyond the largest texture, no memory).
TRef<TGLTex> CreateGLTexture(T3DRenderer* renderer, TTextureType kind, TSize size, TSize texSize,
                             bool mipLevels);
// A 3D texture of kind tt_Volume; stops with "Volumetexture: newTextureWithDescriptor failed".
TRef<TGLTex> CreateGLVolumeTexture(T3DRenderer* renderer, int32_t width, int32_t height, int32_t depth);
TRef<TGLVertexList> CreateGLVertexList();
// Uploads everything that other threads left waiting, and deletes the GL objects that textures of the
// current context left when they were freed off the GL thread or while another context was current;
// the renderer calls it at the start of each scene, on the GL thread.
void FlushPendingTextureUploads();
// A renderer's context comes (once per renderer): textures of it freed elsewhere wait for its next
// scene. When the last renderer of a GL context unregisters, what still waits is forgotten (the
// context takes its objects along; a later context may reuse the names). Any thread.
void RegisterGLContext(void* context);
void UnregisterGLContext(void* context);

}  // namespace orv
