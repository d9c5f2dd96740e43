/*
 * Draws an image as a set of pooled, fixed-size texture tiles. A texture manager owns one tile
 * manager per tile size; a multi-texture covers its view with tiles from the best-fitting one, and
 * each tile fills itself from that view and goes back to its pool when the image is cleared.
 * SetSource comes first; updating, preloading or drawing then allocates the tiles on demand.
 * Objects keep a counted reference to their manager's lock, so they can still test under it
 * whether the manager is alive after it has gone.
 */
#include "render3d/Dev3DExt2.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"
#include "imaging/wpLoadCallBack.h"
#include "render3d/AntialiasGrid.h"
#include "render3d/TileBitmap.h"
#include "render3d/TileLayout.h"

namespace orv {

bool REUSETILES = true;
// Counted in frames of the screen. With a delay of 2, a tile returned in frame 10 is handed out
// again from frame 12 on; 0 allows reuse within the same frame.
int32_t MINRETURNDELAY = 0;

// ---------------------------------------------------------------------------------------------
// TTextureTile

TTextureTile::TTextureTile(TTileManager* tileMan, TSize size)
    : TCustomTexture(tileMan && tileMan->Manager ? tileMan->Manager->Screen : nullptr) {
  Manager = tileMan;
  // Sharing the lock object, rather than reaching it through Manager, lets the tile lock safely
  // after the tile manager is gone.
  if (tileMan) TileLock = tileMan->Lock;
  SetSize(size);
}

void TTextureTile::Dispose() {
  if (TileLock) {
    TLockGuard g(TileLock.Get());
    // A tile freed while its manager lives must not stay behind in its list.
    if (Manager) std::erase(Manager->AllTiles, this);
    Manager = nullptr;
  }
  // The guard above has ended by now; dropping the reference earlier could destroy the lock while
  // it is still held.
  TileLock = nullptr;
  TCustomTexture::Dispose();
}

void TTextureTile::DoUpdateTexture(TSysBitmap* bitmap) {
  // Cleared first, so that each early return below leaves the tile marked as not opaque. Those
  // returns also leave NeedsUpload as it was, so a tile that was waiting for its pixels is tried
  // again.
  FFilledOpaque = false;
  if (!LOADCALLBACK(this)) return;
  if (Source && Source->View) {
    if (!FillTileFromView(bitmap, Source->View.Get(), SourceOffset, UsedSize, this)) return;
    // The fill repeats what it took from the view over the whole tile, margins and the part beyond
    // the image included; a tile the view does not reach keeps what it held.
    const TBitmap* v = Source->View.Get();
    // The used area must overlap the view on both axes. Offsets may be negative: at offset -10 a
    // used width of 10 ends at 0 and misses the view, while a width of 11 reaches it.
    const bool reached = UsedSize.cx > 0 && UsedSize.cy > 0 && SourceOffset.X < v->Width &&
                         SourceOffset.Y < v->Height && SourceOffset.X + UsedSize.cx > 0 &&
                         SourceOffset.Y + UsedSize.cy > 0;
    FFilledOpaque = reached && Source->Opaque && !dynamic_cast<const TTileBitmap*>(v);
  }
  // Reached after a fill, and also when there is no source or view to fill from. Clearing Drawn
  // makes the next Preload run its one-time step again for the new content.
  NeedsUpload = false;
  Drawn = false;
}

void TTextureTile::Preload() {
  if (GetTexture() && NeedsUpload) RefillTexture();
  // Drawing sets Drawn too, so a tile that has already been on screen skips both the preload and
  // the pause.
  if (!Drawn) {
    TCustomTexture::Preload();
    // Gives the drawing thread room between tiles while a slide loads.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Drawn = true;
    LOADCALLBACK(this);
  }
}

void TTextureTile::Return() {
  // Locals go in reverse order: the guard unlocks first, then the lock and tile references are
  // dropped. If this was the tile's last reference, Dispose can therefore take the lock again.
  TRef<TTextureTile> self(this);
  TRef<TCriticalSection> lock = TileLock;
  TLockGuard g(lock.Get());
  Source = nullptr;
  // Pixels staged for the old image must never reach the tile's next image.
  DropStaged();
  if (Manager) {
    // ReturnTile takes the same lock once more, so the lock has to be re-entrant. Since it is
    // still held here, AllocTile cannot hand the tile out before the two flags below are set.
    // Without a manager the tile is not pooled and goes with its last reference.
    Manager->ReturnTile(this);
    Drawn = false;
    NeedsUpload = true;
  }
}

namespace {

TFColorA TileColor(const TMultiTexture6* source, uint8_t alpha) {
  if (source->UseTint) return TFColorA{source->Tint.B, source->Tint.G, source->Tint.R, alpha};
  return TFColorA{255, 255, 255, alpha};
}

}  // namespace

void TTextureTile::DrawQuad2Ex(const T3DBasis& basis, const TFloatPoint& anchor, const TFloatRect& r) {
  if (Alpha == 0 || !Source || !Screen || !Screen->GetInited()) return;
  TVertexBuffer* buffer = Screen->QuadBuffer.Get();
  TCustomTexture* self[1] = {this};
  buffer->BeginPaint(self, 1);
  // Maps a point in tile pixels into the scene relative to the anchor. With Origin (100, 50, 0),
  // axes (2, 0, 0) and (0, 2, 0) and anchor (10, 0), the point (15, 5) lands at (110, 60, 0).
  auto place = [&](float x, float y) {
    const float dx = x - anchor.X, dy = y - anchor.Y;
    return T3DPoint{basis.Origin.X + basis.AxisX.X * dx + basis.AxisY.X * dy,
                    basis.Origin.Y + basis.AxisX.Y * dx + basis.AxisY.Y * dy,
                    basis.Origin.Z + basis.AxisX.Z * dx + basis.AxisY.Z * dy};
  };
  const T3DPoint lb = place(r.Left, r.Bottom), lt = place(r.Left, r.Top);
  const T3DPoint rb = place(r.Right, r.Bottom), rt = place(r.Right, r.Top);
  const TFColorA c = TileColor(Source, Alpha);
  buffer->UseColors = Source->UseTint;
  PointFiltering = Source->PointFiltering;
  // The vertex buffer takes coordinates as the device reads them, so tile pixels are scaled here
  // the way the sliced path scales them.
  auto tex = [&](float x, float y) { return TFloatPoint{float(x * UScale), float(y * VScale)}; };
  const TFloatPoint tlb = tex(r.Left, r.Bottom), tlt = tex(r.Left, r.Top);
  const TFloatPoint trb = tex(r.Right, r.Bottom), trt = tex(r.Right, r.Top);
  // The two triangles share the edge from left top to right bottom and have the same winding.
  buffer->AddTriangle3D2(c, c, c, lb, lt, rb, tlb, tlt, trb);
  buffer->AddTriangle3D2(c, c, c, rb, lt, rt, trb, tlt, trt);
  buffer->EndPaint();
  // The quad buffer belongs to the screen and is shared, so the tint switch must not stay on for
  // whoever paints next.
  buffer->UseColors = false;
  Drawn = true;
}

void TTextureTile::DrawAntialiasedQuad(const T3DBasis& basis, TAASides sides, const TFloatPoint& anchor,
                                       const T3DPoint& camera, const TFloatRect& r) {
  if (Alpha == 0 || !Source || !Screen || !Screen->GetInited()) return;
  const TFColorA c = TileColor(Source, Alpha);
  TAntialiaseCoords coords{};
  Screen->CalcAntialiaseCoords(coords, basis, sides, anchor, camera, r);
  // The widened border samples the margin, never past it.
  for (TFloatPoint& t : coords.TexCoords) {
    // The lower bound is applied last and wins when the tile is under two pixels wide, a case in
    // which std::clamp would have its bounds reversed. With a used width of 256, 0.4 becomes 1 and
    // 255.8 becomes 255.
    t.X = std::max(std::min(t.X, float(UsedSize.cx - 1)), 1.0f);
    t.Y = std::max(std::min(t.Y, float(UsedSize.cy - 1)), 1.0f);
  }
  PointFiltering = Source->PointFiltering;
  TCustomTexture* self[1] = {this};
  Screen->DrawAntialiaseCoords(self, 1, coords, c, c, c, c, sides);
  Drawn = true;
}

// ---------------------------------------------------------------------------------------------
// TTileManager

TTileManager::TTileManager(TTextureManager6* manager, int32_t tileW, int32_t tileH)
    : Lock(New<TCriticalSection>()), Manager(manager), TileW(tileW), TileH(tileH) {
  ORV_ASSERT(manager != nullptr, "");
}

void TTileManager::Dispose() {
  std::vector<TRef<TTextureTile>> free;
  {
    TLockGuard g(Lock.Get());
    // Must happen before the free tiles are released: a tile's Dispose erases itself from AllTiles
    // only while its Manager is set. Swapping the free list out lets those tiles go after the lock
    // is released.
    for (TTextureTile* t : AllTiles) t->Manager = nullptr;
    AllTiles.clear();
    free.swap(FreeTiles);
    Manager = nullptr;
  }
  // Tiles in use stay with their multi-textures and go when they are returned.
  free.clear();
  TRefObject::Dispose();
}

void TTileManager::GetSpaces(int32_t w, int32_t h, int32_t& used, int32_t& total) const {
  // For 256 by 256 tiles, a request of 300 by 100 uses 256 * 100 = 25600 of 65536 pixels. A
  // negative side counts as 0.
  used = std::clamp(w, 0, TileW) * std::clamp(h, 0, TileH);
  total = TileW * TileH;
}

TRef<TTextureTile> TTileManager::AllocTile(int32_t w, int32_t h) {
  TRef<TTextureTile> tile;
  {
    TLockGuard g(Lock.Get());
    if (!Manager) return nullptr;
    if (!FreeTiles.empty()) {
      const int32_t n = Manager->Screen ? Manager->Screen->FrameCount.load() : 0;
      // Searches from the most recently returned tile backwards and skips those whose delay has
      // not passed; if none qualifies, a new tile is made below.
      for (size_t i = FreeTiles.size(); i-- > 0;)
        if (n - FreeTiles[i]->ReturnFrame >= MINRETURNDELAY) {
          tile = FreeTiles[i];
          FreeTiles.erase(FreeTiles.begin() + std::ptrdiff_t(i));
          break;
        }
    }
  }
  if (!tile) {
    tile = New<TTextureTile>(this, TSize{TileW, TileH});
    TLockGuard g(Lock.Get());
    // AllTiles holds plain pointers without a reference, which is why a tile has to erase itself
    // when it is disposed.
    AllTiles.push_back(tile.Get());
  }
  // Set for pooled tiles as well, since they still carry the size used by their previous image.
  tile->UsedSize = TSize{std::min(w, TileW), std::min(h, TileH)};
  return tile;
}

void TTileManager::ReturnTile(TTextureTile* tile) {
  if (!tile) return;
  TLockGuard g(Lock.Get());
  if (REUSETILES) {
    tile->ReturnFrame = Manager && Manager->Screen ? Manager->Screen->FrameCount.load() : 0;
    // The pool's counted reference keeps the tile alive; it also stays listed in AllTiles, so
    // Dispose can still detach it.
    FreeTiles.emplace_back(tile);
  } else {
    // Unlisted and detached, the tile is destroyed once its last holder lets go.
    std::erase(AllTiles, tile);
    tile->Manager = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// TTextureManager6

TTextureManager6::TTextureManager6(T3DScreen* screen) : Lock(New<TCriticalSection>()), Screen(screen) {
  ORV_ASSERT(screen != nullptr, "");
  // TileMans must have room for every entry of TILESIZES.
  for (const TSize& s : TILESIZES) TileMans[TileManCount++] = New<TTileManager>(this, s.cx, s.cy);
}

void TTextureManager6::Dispose() {
  if (AllocTilesCount.load() > 0) WriteStdOutLine("!!!!!!!!!! TTextureManager6 Dispose due AllocTiles");
  {
    TLockGuard g(Lock.Get());
    // Multi-textures may outlive the manager. With Manager nil they allocate no more tiles, and
    // their Dispose leaves the list alone.
    for (TMultiTexture6* m : MultiTextures) m->Manager = nullptr;
    MultiTextures.clear();
    for (int32_t i = 0; i < TileManCount; ++i) {
      TLockGuard t(TileMans[i]->Lock.Get());
      TileMans[i]->Manager = nullptr;
    }
  }
  for (int32_t i = 0; i < TileManCount; ++i) TileMans[i] = nullptr;
  TileManCount = 0;
  TRefObject::Dispose();
}

TTileManager* TTextureManager6::GetBestTileMan(int32_t w, int32_t h) const {
  TTileManager* best = nullptr;
  int32_t bestUsed = 0, bestWaste = 0;
  for (int32_t i = 0; i < TileManCount; ++i) {
    int32_t used = 0, total = 0;
    TileMans[i]->GetSpaces(w, h, used, total);
    // The largest covered area wins, then the smallest waste; on a full tie the earlier manager
    // stays. With 512 and 256 pixel square tiles, 300 by 100 covers 30000 against 25600 and takes
    // the larger, while 200 by 100 covers 20000 in both and takes the smaller. An empty request
    // covers nothing and gives nil.
    if (used > bestUsed || (best && used == bestUsed && total - used < bestWaste)) {
      best = TileMans[i].Get();
      bestUsed = used;
      bestWaste = total - used;
    }
  }
  return bestUsed > 0 ? best : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TMultiTexture6

TMultiTexture6::TMultiTexture6(TTextureManager6* manager) : Lock(New<TCriticalSection>()) {
  ORV_ASSERT(manager != nullptr, "");
  Manager = manager;
  if (!manager) return;
  ManagerLock = manager->Lock;
  TLockGuard g(ManagerLock.Get());
  // Index always equals the object's place in the manager's list, which lets Dispose remove it
  // without a search.
  Index = int32_t(manager->MultiTextures.size());
  manager->MultiTextures.push_back(this);
}

void TMultiTexture6::Dispose() {
  Clear();
  View = nullptr;
  if (ManagerLock) {
    TLockGuard g(ManagerLock.Get());
    if (Manager) {
      auto& list = Manager->MultiTextures;
      if (Index < 0 || Index >= int32_t(list.size()) || list[size_t(Index)] != this) {
        ORV_ASSERT_FAIL("");
      } else {
        // The last entry fills the gap and takes over its index. Removing index 1 of five moves
        // entry 4 to place 1 and leaves four entries.
        list[size_t(Index)] = list.back();
        list[size_t(Index)]->Index = Index;
        list.pop_back();
      }
      Manager = nullptr;
    }
  }
  ManagerLock = nullptr;
  TRefObject::Dispose();
}

void TMultiTexture6::Clear() {
  std::vector<TRef<TTextureTile>> tiles;
  {
    TLockGuard g(Lock.Get());
    // Swapped out under the lock and returned after it, so Clear does not hold this lock while it
    // takes the tiles' locks.
    tiles.swap(Tiles);
  }
  for (TRef<TTextureTile>& t : tiles) t->Return();
}

void TMultiTexture6::SetSource(TRef<TSysBitmap> bitmap, bool ownsBitmap, const TRect& r, int32_t tilesX,
                               int32_t tilesY, bool premultiplied, bool useTileBitmap) {
  if (!bitmap || r.Left >= r.Right || r.Top >= r.Bottom || r.Left < 0 || r.Top < 0 ||
      r.Right > bitmap->Width || r.Bottom > bitmap->Height) {
    ORV_ASSERT_FAIL("");
    return;
  }
  View = nullptr;
  Clear();
  SrcRect = r;
  Premultiplied = premultiplied;
  const TPixelFormat* f = bitmap->PixelFormat;
  // A missing pixel format counts as not opaque, and so does a tiled view whatever its bitmap
  // holds.
  Opaque = !useTileBitmap && f && !f->HasAlpha && !f->HasGray;
  if (useTileBitmap)
    View = New<TTileBitmap>(bitmap, tilesX, tilesY, ownsBitmap);
  else
    View = New<TCropBitmap>(r, bitmap);
}

void TMultiTexture6::AllocTilesRec(int32_t x, int32_t y, int32_t w, int32_t h) {
  // The callback answers the size the tile really takes, which may be less than was asked for, or
  // {0, 0} when no tile could be had. The caller must hold Lock, because Tiles grows here.
  CoverWithTiles(x, y, w, h, [&](int32_t rw, int32_t rh, TPoint offset) {
    TTextureManager6* m = Manager;
    if (!m) return TSize{0, 0};
    TTileManager* tm = m->GetBestTileMan(rw, rh);
    if (!tm || !tm->Manager) return TSize{0, 0};
    TRef<TTextureTile> t = tm->AllocTile(rw, rh);
    if (!t) return TSize{0, 0};
    t->SetAnisotropic(Anisotropic);
    t->SetPremultipled(Premultiplied);
    t->Source = this;
    t->SourceOffset = offset;
    Tiles.push_back(t);
    return t->UsedSize;
  });
}

void TMultiTexture6::AllocTiles() {
  TTextureManager6* m = Manager;
  if (!m) return;
  // Keeps the manager alive until the counter has been lowered again, even if its other holders
  // release it meanwhile.
  TRef<TTextureManager6> keep(m);
  ++m->AllocTilesCount;
  {
    TLockGuard g(Lock.Get());
    // Tested again under the lock, since another thread may have allocated the tiles since the
    // caller looked.
    if (Tiles.empty() && View) {
      AllocTilesRec(0, 0, View->Width, View->Height);
      try {
        for (TRef<TTextureTile>& t : Tiles) t->MakeTextureUnfilled();
      } catch (...) {
        // A tile that cannot be made now is made on its next use.
        LogCaughtException("TMultiTexture6.AllocTiles");
      }
    }
  }
  --m->AllocTilesCount;
  if (!Manager) WriteStdOutLine("!!!!!!!!!! fTexMan removed due AllocTiles");
}

void TMultiTexture6::UpdateFast() {
  TLockGuard g(Lock.Get());
  // AllocTiles takes Lock again while it is held here, so this lock must be re-entrant too.
  if (Tiles.empty()) AllocTiles();
  try {
    for (TRef<TTextureTile>& t : Tiles) {
      // Settings are copied on each pass because a pooled tile still carries those of its previous
      // image, and they may change between draws.
      t->SetAnisotropic(Anisotropic);
      t->MipLodBias = MipLodBias;
      t->SetPremultipled(Premultiplied);
      if (t->NeedsUpload) t->RefillTexture();
    }
  } catch (...) {
    // Drawing goes on with the tiles that could be filled.
    LogCaughtException("TMultiTexture6.UpdateFast");
  }
}

void TMultiTexture6::Preload() {
  TLockGuard g(Lock.Get());
  if (Tiles.empty()) AllocTiles();
  try {
    for (TRef<TTextureTile>& t : Tiles) {
      t->SetAnisotropic(Anisotropic);
      t->SetPremultipled(Premultiplied);
      if (t->NeedsUpload) t->RefillTexture();
      t->Preload();
    }
  } catch (...) {
    // Preloading is an optimisation; drawing fills what is missing.
    LogCaughtException("TMultiTexture6.Preload");
  }
}

void TMultiTexture6::UpdateTilesAlpha() {
  UpdateFast();
  // Without the clamp the cast would wrap: an Alpha of 300 would become 44 instead of 255.
  for (TRef<TTextureTile>& t : Tiles) t->Alpha = uint8_t(std::clamp(Alpha, 0, 255));
}

void TMultiTexture6::DrawQuad3DEx(const T3DBasis& basis, const TFloatPoint& anchor, const T3DPoint& camera,
                                  const TFloatRect& r) {
  if (Alpha == 0) return;
  UpdateFast();
  for (TRef<TTextureTile>& t : Tiles) {
    t->Alpha = uint8_t(std::clamp(Alpha, 0, 255));
    const float ox = float(t->SourceOffset.X), oy = float(t->SourceOffset.Y);
    const TFloatRect rt{r.Left - ox, r.Top - oy, r.Right - ox, r.Bottom - oy};
    const float uw = float(t->UsedSize.cx - 1), uh = float(t->UsedSize.cy - 1);
    // A tile shows only pixels 1 to UsedSize - 1; the outer pixel is margin for filtering. For r
    // from 0 to 400, a tile of width 256 at offset -1 has rt 1 to 401 and draws 1 to 255, with a
    // soft left edge only. It ends at image x 254, where a neighbour at offset 253 begins.
    const TFloatRect c{std::max(rt.Left, 1.0f), std::max(rt.Top, 1.0f), std::min(rt.Right, uw),
                       std::min(rt.Bottom, uh)};
    if (c.Left >= c.Right || c.Top >= c.Bottom) continue;
    // Only where the image's own edge falls inside the tile; point filtering shows no soft edge.
    TAASides sides;
    if (AntialiasEdges && !PointFiltering) {
      if (rt.Left >= 1) sides.Include(as_Left);
      if (rt.Top >= 1) sides.Include(as_Top);
      if (rt.Right <= uw) sides.Include(as_Right);
      if (rt.Bottom <= uh) sides.Include(as_Bottom);
    }
    // The anchor moves by the same offset as the rectangle, so each tile's distances from it match
    // those in the whole image and neighbouring tiles meet.
    const TFloatPoint a{anchor.X - ox, anchor.Y - oy};
    if (!sides.IsEmpty())
      t->DrawAntialiasedQuad(basis, sides, a, camera, c);
    else
      t->DrawQuad2Ex(basis, a, c);
  }
}

void TMultiTexture6::DrawQuad3D(const T3DBasis& basis, const TFloatPoint& anchor, const T3DPoint& camera) {
  DrawQuad3DEx(
      basis, anchor, camera,
      TFloatRect{float(SrcRect.Left), float(SrcRect.Top), float(SrcRect.Right), float(SrcRect.Bottom)});
}

void TMultiTexture6::DrawQuad(const TFloatPoint& origin, const TFloatPoint& anchor, const T3DPoint& camera,
                              const TFlatVector& axisX, const TFlatVector& axisY) {
  T3DBasis basis{};
  // The third axis is the cross product of the two flat ones: (2, 0) and (0, 3) give z = 6, and
  // mirroring the first to (-2, 0) gives -6.
  _3DInitBasis(basis, T3DPoint{origin.X, origin.Y, 0}, T3DVector{axisX.X, axisX.Y, 0},
               T3DVector{axisY.X, axisY.Y, 0}, T3DVector{0, 0, axisX.X * axisY.Y - axisX.Y * axisY.X});
  DrawQuad3DEx(
      basis, anchor, camera,
      TFloatRect{float(SrcRect.Left), float(SrcRect.Top), float(SrcRect.Right), float(SrcRect.Bottom)});
}

TCustomTexture* TMultiTexture6::GetTile(int32_t i) const {
  if (i < 0 || i >= GetCount()) {
    ORV_ASSERT_FAIL("");
    return nullptr;
  }
  // The pointer is borrowed: Clear and SetSource give the tile back to its pool, where another
  // image may take it.
  return Tiles[size_t(i)].Get();
}

}  // namespace orv
