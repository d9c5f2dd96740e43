#pragma once
// The frame picture of the 3D screen: T3DYUV keeps a decoded frame on the graphics device, one
// texture per plane (Y, U and V at half size in both directions; or one RGBA plane for frames with
// alpha; or one gray plane on a device without luminance textures). A frame source writes a plane by
// locking it, filling the bitmap and unlocking it, on its decode thread; the pixels go up on the GL
// thread before the texture is next drawn. The shaders of qxVideoFrameUtils combine the planes into
// colour.
//
// A plane whose device texture does not exist yet (an image made off the GL thread gets its
// textures at the next outermost scene) still locks: the plane keeps the written pixels and the GL
// thread puts them into the device texture when it makes it, so no decoded frame is lost.
//
// The unit start fills the scene drawer's frame-image hooks (ALLOCYUV, RELEASEYUV).
//
// Threads: lock, unlock, preload, release and blocking are serialised by the image's monitor and may
// run on any thread; no GL call leaves the GL thread.

#include <atomic>
#include <cstdint>

#include "drawing/DrawManager3D3.h"
#include "foundation/SysObj.h"
#include "media/qxVideoSource.h"
#include "render3d/Dev3DApp2.h"

namespace orv {

class T3DYUV;

// A plane texture: its content comes only from plane locks, never from an uploaded bitmap.
class TYUVLockTexture : public TCustomTexture {
 public:
  // A texture of Width x Height of the kind on the screen, its content valid. CoordFactor: how many
  // pixels of the whole frame one sample stands for in each direction (1, or 2^level for a reduced
  // frame): texture coordinates are given in pixels of the whole frame.
  TYUVLockTexture(T3DScreen* screen, int32_t width, int32_t height, TTextureType kind,
                  int32_t coordFactor = 1);
  // A plane's device texture has exactly its size: every frame slot holds three of them, and a
  // texture rounded up to powers of two would hold up to four times the frame (a 3840 x 2160 frame's
  // luma plane in 4096 x 4096) for nothing drawn.
  void SetSize(TSize size) override;
  // Drops the device texture; the owner's picture is lost with it.
  void Clear3DObjects() override;
  void DoUpdateTexture(TSysBitmap*) override {}
  // Marks the content valid, putting a plane written before the device texture existed into it.
  // GL thread.
  void PerformUpdateTexture() override;
  // A plane goes up whole, the way PerformUpdateTexture puts it in.
  bool FillsInBands() const override { return false; }

  // A writable view over R of level 0: the device texture's surface, or a plane of R's size kept
  // here while there is no device texture. Nil when R is empty. One lock at a time; the owner's
  // monitor serialises them.
  TRef<TSysBitmap> LockPlane(TRect r);
  // Hands the view back: to the device surface it came from, or kept for the device texture.
  bool UnlockPlane(TRef<TSysBitmap> bitmap);
  // The pixel format of a plane view.
  TPixelFormat* PlaneFormat() const;

  std::atomic<T3DYUV*> Owner{nullptr};  // the image the plane belongs to; nil once released
  const int32_t CoordFactor;

 private:
  TRef<T3DTexture> FLockedDevice;  // the device texture the current lock writes into
  TRect FLockRect{0, 0, 0, 0};
  TRef<TSysBitmap> FPending;  // written while there was no device texture; under Lock
  TRect FPendingRect{0, 0, 0, 0};
};

// Y, U and V planes: one 8-bit channel.
class TVideoTexture : public TYUVLockTexture {
 public:
  TVideoTexture(T3DScreen* screen, int32_t width, int32_t height, int32_t coordFactor = 1);
};
// Y, U and V planes of 16 bits per sample.
class T16BitTexture : public TYUVLockTexture {
 public:
  T16BitTexture(T3DScreen* screen, int32_t width, int32_t height, int32_t coordFactor = 1);
};
// The RGBA plane: BGRA, 8 bits per channel.
class TRGBATexture : public TYUVLockTexture {
 public:
  TRGBATexture(T3DScreen* screen, int32_t width, int32_t height);
};
// The gray plane: BGRA, 8 bits per channel.
class TGrayScaleTexture : public TYUVLockTexture {
 public:
  TGrayScaleTexture(T3DScreen* screen, int32_t width, int32_t height);
};

class T3DYUV : public TYUVImage {
 public:
  // YUV planes (16-bit ones with Is16Bit) where the engine has shaders and luminance textures, one
  // RGBA plane for IsRGBA, else one gray plane; their device textures are made at once on the GL
  // thread, at its next outermost scene on any other.
  // Reduction: the level the YUV planes are made at (SetReduction); a device texture takes all its
  // memory when it is made, so an image that is to be kept reduced is best made so.
  T3DYUV(T3DScreen* screen, int32_t width, int32_t height, bool isRGBA, bool is16Bit, int32_t reduction = 0);
  // A plane still locked is an assertion; OnDispose is called, then the textures go.
  void Dispose() override;

  // Y locks LockWidth x LockHeight, U and V half of that (rounded up), gray and RGBA the plane's size; nil
  // while blocked or for a plane the image does not have. A reduced image lends a plane of the whole
  // frame instead (the frame's size, U and V half of it rounded up; all zero).
  TRef<TSysBitmap> LockTexture(TFrameComponent component) override;
  // Fills the border of an 8-bit plane from the frame's edge, then hands the plane back; false while
  // blocked or when nothing was locked. A reduced image first reduces the whole frame's plane into
  // its own: every sample the rounded mean of its block of the frame (a partial block at the right
  // and bottom edges of the samples it covers).
  bool UnlockTexture(TFrameComponent component, TRef<TSysBitmap> bitmap) override;
  // Keeps the frame's luma at 1 / 2^Level of its size in each direction (0: the whole frame; at
  // most MaxReduction), its chroma one level less reduced: the YUV planes are made again at those
  // sizes when the level changes, each side rounded up, and their texture coordinates stay those of
  // the whole frame, so a frame draws the same part whatever its level. A frame drawn at 1 / 2^Level
  // of its size or less shows what the whole frame shows: its planes are sampled without mip levels,
  // so such a drawing takes the mean of each 2 x 2 luma block at 1 / 2, and chroma samples one to one.
  // Images without YUV planes stay whole. The pixels written before are lost. Waits until no plane
  // is locked; any thread that may write the image.
  void SetReduction(int32_t level);
  int32_t GetReduction() const override { return FReduction; }
  // Y, U and V at the planes' own (reduced) size; the other planes as LockTexture.
  TRef<TSysBitmap> LockSamples(TFrameComponent component) override;
  static constexpr int32_t MaxReduction = 4;
  // The chroma planes of a frame reduced by Level keep one level more (Level - 1; 0 for 0).
  static constexpr int32_t ChromaLevel(int32_t level) { return level > 0 ? level - 1 : 0; }
  // Makes the planes' device textures ready; off the GL thread it only marks them for the next scene.
  void Preload() override;
  TSize GetLockSize() const { return TSize{LockWidth, LockHeight}; }
  // Waits until no plane is locked, then sets Blocked.
  void SetBlocked(bool value);
  // Waits until no plane is locked, frees the textures and clears OnDispose.
  void ReleaseTextures();

  TRef<TYUVLockTexture> PlaneY;
  TRef<TYUVLockTexture> PlaneU;
  TRef<TYUVLockTexture> PlaneV;
  TRef<TYUVLockTexture> PlaneRGBA;
  TRef<TYUVLockTexture> PlaneGray;
  int32_t LockCount = 0;
  int32_t LockWidth = 0;
  int32_t LockHeight = 0;
  bool Blocked = false;
  bool Is16Bit = false;
  TYUVDisposeEvent OnDispose;

 private:
  TYUVLockTexture* PlaneOf(TFrameComponent component) const;
  // Makes the YUV planes for the frame reduced by Level (under the monitor).
  void MakeYUVPlanes(int32_t level);
  // With Wait, waits for locked planes first (inside the monitor).
  void FreeTextures(bool wait);
  void FillEdges(TFrameComponent component, TSysBitmap* bitmap) const;
  // The frame area of a plane of the component at the current reduction.
  TSize FrameOf(TFrameComponent component) const;

  T3DScreen* FScreen = nullptr;                  // not owned
  bool FSamplesLent[3] = {false, false, false};  // Y, U, V went out through LockSamples
  int32_t FReduction = 0;
};

}  // namespace orv
