#pragma once
// Image textures shared per image, parameters and screen. A slide image is decoded once into a shared
// bitmap store and drawn by many objects, often at several mip levels and tilings; TTextureSource
// gives the scene drawer the tiled device texture (TMultiTexture6) for an image and a parameter set,
// making it on first request and keeping it in a TTexStore in the tag list of the image's store, so
// that every drawer, slide and object drawing that image with those parameters on that screen shares
// one texture. Textures are released per image and per source (screen).
//
// Threads: an image may be shared by slides on several threads. A store's own lock guards its
// buckets; fetching the bitmap and making the texture run outside it, and a second look-up under the
// lock decides which of two racing callers wins (the loser's texture is freed).

#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/vuViziriv2.h"
#include "imaging/qxImage.h"
#include "render3d/Dev3DExt2.h"

namespace orv {

struct TTextureParams {
  int32_t MipLevel = 0;
  int32_t TileCols = 1;
  int32_t TileRows = 1;
  // The bitmap is a grid of TileCols x TileRows separate tiles, each kept apart with its own border.
  bool Tiled = false;
  bool Premultiplied = false;
};

// One texture of an image: for one manager (screen) and one parameter set.
class TTexItem : public TRefObject {
 public:
  TTexItem(TTextureManager6* manager, TRef<TMultiTexture6> texture, const TTextureParams& params);
  void Dispose() override;
  // The same manager (still alive) and MipLevel, Tiled and Premultiplied; TileCols and TileRows too
  // when the asked parameters are tiled.
  bool IsEqualParams(TTextureManager6* manager, const TTextureParams& params) const;

  TTextureManager6* Manager = nullptr;  // not owned: compared only
  TRef<TMultiTexture6> Texture;
  TTextureParams Params;
  TRef<TTexItem> Next;
};

// The textures of one image, in eight buckets by MipLevel mod 8, each a singly linked list.
class TTexStore : public TRefObject {
 public:
  static constexpr int32_t BucketCount = 8;

  TTexStore();
  void Dispose() override;
  void Lock();
  void Unlock();
  // Pushes the item at the head of its bucket; the store takes over the reference.
  void AddTexture(TRef<TTexItem> item);
  // The first equal item of the bucket, or nil. Under the lock.
  TTexItem* FindTexture(TTextureManager6* manager, const TTextureParams& params) const;
  // The bucket of a mip level (negative levels too).
  static int32_t BucketOf(int32_t mipLevel);

  TRef<TCriticalSection> FLock;
  TRef<TTexItem> Buckets[BucketCount];
};

class TTextureSource : public TRefObject {
 public:
  // Makes the texture manager of the screen.
  explicit TTextureSource(T3DScreen* screen);
  void Dispose() override;

  // The shared texture of the image and parameters; nil for a nil image, one without a store, or a
  // mip level the store cannot give. It stays the image's: callers take no reference.
  TMultiTexture6* GetTexture(TImage* image, const TTextureParams& params);
  // Frees every texture of this source's manager kept for the image; other screens' stay.
  void ReleaseTextures(TImage* image);

  T3DScreen* Screen = nullptr;  // not owned
  TRef<TTextureManager6> Manager;
};

// The image's texture store, made and added to its store's tags when Create is set; nil for an image
// without a store, or when there is none and Create is not set.
TTexStore* GetTexStore(TImage* image, bool create);

}  // namespace orv
