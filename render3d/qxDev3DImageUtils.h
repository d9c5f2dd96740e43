#pragma once
// The image texture cache: a shared TImage carries one TImageTex per texture manager, so a control
// image drawn in several windows is uploaded once per window and goes with the image. The entries
// live in a TImageTexStore kept in the tag list of the image's bitmap store.

#include <cstdint>

#include "foundation/qxLists.h"
#include "imaging/qxImage.h"
#include "render3d/Dev3DExt2.h"

namespace orv {

class TImageTexStore;

class TImageTex : public TMultiTexture6 {
 public:
  // Appends itself to Store when one is given; the store holds it from then on.
  TImageTex(TTextureManager6* manager, TImageTexStore* store);
  void Dispose() override;

  TImageTexStore* Store = nullptr;  // not owned; nil once the store is gone
  int32_t StoreIndex = -1;
};

// Holds one reference on each of its TImageTex entries.
class TImageTexStore : public TList {
 public:
  void Dispose() override;
  // FindTex, else CreateTex.
  TImageTex* GetTex(TTextureManager6* manager, TImage* image);
  // The entry of Manager, or nil; entries whose manager is gone are freed on the way.
  TImageTex* FindTex(TTextureManager6* manager);
  // A new entry for Manager showing the image's level 0 as 32-bit BGRA.
  TImageTex* CreateTex(TTextureManager6* manager, TImage* image);
};

// The image's store of textures, made on first use; nil for a nil image (or one without a store).
TImageTexStore* GetImageTexStore(TImage* image);

}  // namespace orv
