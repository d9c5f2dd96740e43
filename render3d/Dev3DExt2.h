#pragma once
// Images of any size drawn from textures of a few fixed sizes. A TTextureManager6 per screen keeps
// one TTileManager per tile size; a tile manager hands out TTextureTile objects and takes them
// back, keeping returned tiles for reuse once a few frames have passed so that a texture the GPU
// may still read is not overwritten. A TMultiTexture6 covers one source bitmap with tiles, each
// filled with its part of the image plus a one-pixel margin.

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/vuViziriv2.h"
#include "render3d/Dev3DApp2.h"

namespace orv {

class TTextureManager6;
class TTileManager;
class TMultiTexture6;

// Returned tiles stay for reuse.
extern bool REUSETILES;
// Ended frames a returned tile rests before it is handed out again.
extern int32_t MINRETURNDELAY;

enum TTextureBorderMode : uint8_t { tbm_Antialiase, tbm_RepeatLast };

class TTextureTile : public TCustomTexture {
 public:
  TTextureTile(TTileManager* tileMan, TSize size);
  void Dispose() override;
  void DoUpdateTexture(TSysBitmap* bitmap) override;
  void Preload() override;
  // Back to its tile manager, or freed when that manager is gone.
  void Return();
  // R in tile pixels, placed on Basis with tile pixel A on its origin.
  virtual void DrawQuad2Ex(const T3DBasis& basis, const TFloatPoint& anchor, const TFloatRect& r);
  void DrawAntialiasedQuad(const T3DBasis& basis, TAASides sides, const TFloatPoint& anchor,
                           const T3DPoint& camera, const TFloatRect& r);

  TTileManager* Manager = nullptr;  // nil once that manager is gone
  TRef<TCriticalSection> TileLock;  // the tile manager's lock
  TMultiTexture6* Source = nullptr;
  TPoint SourceOffset{0, 0};
  TSize UsedSize{0, 0};
  bool NeedsUpload = true;
  // Set by the drawing thread, read by the loader thread's preload to skip tiles already on screen.
  std::atomic<bool> Drawn{false};
  int32_t ReturnFrame = 0;

 protected:
  // The last fill ran to its end from an opaque source.
  bool FilledOpaque() override { return FFilledOpaque; }

 private:
  bool FFilledOpaque = false;  // set by DoUpdateTexture
};

class TTileManager : public TRefObject {
 public:
  TTileManager(TTextureManager6* manager, int32_t tileW, int32_t tileH);
  void Dispose() override;
  void GetSpaces(int32_t w, int32_t h, int32_t& used, int32_t& total) const;
  TRef<TTextureTile> AllocTile(int32_t w, int32_t h);
  void ReturnTile(TTextureTile* tile);

  TRef<TCriticalSection> Lock;
  TTextureManager6* Manager = nullptr;  // nil once the texture manager is gone
  int32_t TileW = 0, TileH = 0;
  std::vector<TRef<TTextureTile>> FreeTiles;
  std::vector<TTextureTile*> AllTiles;  // not owning
};

class TTextureManager6 : public TRefObject {
 public:
  explicit TTextureManager6(T3DScreen* screen);
  void Dispose() override;
  TTileManager* GetBestTileMan(int32_t w, int32_t h) const;

  TRef<TCriticalSection> Lock;
  T3DScreen* Screen = nullptr;
  TRef<TTileManager> TileMans[16];
  int32_t TileManCount = 0;
  std::vector<TMultiTexture6*> MultiTextures;  // not owning; each knows its index
  std::atomic<int32_t> AllocTilesCount{0};
};

class TMultiTexture6 : public TRefObject {
 public:
  explicit TMultiTexture6(TTextureManager6* manager);
  void Dispose() override;
  // Every tile goes back to its manager.
  void Clear();
  void SetSource(TRef<TSysBitmap> bitmap, bool ownsBitmap, const TRect& r, int32_t tilesX, int32_t tilesY,
                 bool premultiplied, bool useTileBitmap);
  void AllocTiles();
  void UpdateFast();
  void Preload();
  void UpdateTilesAlpha();
  void DrawQuad(const TFloatPoint& origin, const TFloatPoint& anchor, const T3DPoint& camera,
                const TFlatVector& axisX, const TFlatVector& axisY);
  void DrawQuad3D(const T3DBasis& basis, const TFloatPoint& anchor, const T3DPoint& camera);
  // R in source pixels; only the image's own outer edges fade, never a seam between tiles.
  void DrawQuad3DEx(const T3DBasis& basis, const TFloatPoint& anchor, const T3DPoint& camera,
                    const TFloatRect& r);
  int32_t GetCount() const { return int32_t(Tiles.size()); }
  TCustomTexture* GetTile(int32_t i) const;

  TTextureManager6* Manager = nullptr;  // nil once the manager is gone
  TRef<TCriticalSection> ManagerLock;
  int32_t Index = -1;
  std::vector<TRef<TTextureTile>> Tiles;
  bool Premultiplied = false;
  TRect SrcRect{0, 0, 0, 0};
  TRef<TBitmap> View;
  TRef<TCriticalSection> Lock;
  int32_t Alpha = 255;
  bool PointFiltering = false, Anisotropic = false;
  float MipLodBias = 0;
  bool AntialiasEdges = false;
  // Every pixel the tiles take from the view has alpha 255, so that they draw without reading the
  // target where the image is at full opacity. SetSource sets it for a cropped view of a bitmap
  // whose format has no alpha (nor grey, which turns into the alpha of 32-bit tiles); a maker that
  // knows its bitmap is opaque may set it afterwards. A tile-bitmap view never counts: its gutters
  // are transparent.
  bool Opaque = false;
  bool UseTint = false;
  TFColor Tint{0, 0, 0};

 private:
  void AllocTilesRec(int32_t x, int32_t y, int32_t w, int32_t h);
};

}  // namespace orv
