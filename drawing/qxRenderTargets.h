#pragma once
// Pools of offscreen render targets. Item groups, blur, sharpening, masks, motion blur and the passes
// of the post filters each need a few targets of the viewport's size for one draw call; a pool keeps
// targets of one size and kind and lends them out, so that a frame reuses the same device textures
// instead of making new ones. Main thread only.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxLists.h"
#include "render3d/Dev3DApp2.h"

namespace orv {

class TRenderTargetManager;

// A pooled target: drawn into on the device, never filled from a bitmap.
class TRenderTargetTexture : public TCustomTexture {
 public:
  // Of Size and of the kind the three flags make (TRenderTargetManager::TargetType); premultiplied
  // when Alpha.
  TRenderTargetTexture(T3DScreen* screen, TSize size, bool alpha, bool bit64, bool transparent);
  // A lent target goes back to its pool (and stays alive there); any other is destroyed.
  void Dispose() override;
  void DoUpdateTexture(TSysBitmap* bitmap) override;

  // The pool that lent the target; nil while it lies in the pool or when no pool made it.
  TRenderTargetManager* Owner = nullptr;
};

class TRenderTargetManager : public TRefObject {
 public:
  // Alpha: premultiplied targets with alpha; Bit64: 64-bit targets; Transparent: alpha targets whose
  // clear colour is transparent black.
  TRenderTargetManager(bool alpha, bool bit64, bool transparent);
  void Dispose() override;

  // Each side rounded up to a power of two; a changed rounded size frees the free targets.
  void SetSize(TSize size);
  // The last free target (last in, first out) or a new one of Size; lent out with its device
  // texture made. The pool keeps no reference on a lent target: the caller's is the one.
  TRef<TRenderTargetTexture> GetTarget(T3DScreen* screen);
  // Takes a lent target back (nil is ignored). A target of another size or premultiplied flag is
  // reported by an assertion and freed, not pooled, so that it is never lent as a pool-sized one.
  void ReturnTarget(TRef<TRenderTargetTexture> target);
  // Frees every free target; lent ones are not the pool's to free.
  void Clear();
  // How many targets are lent out now.
  int32_t LentCount() const { return int32_t(FLent.size()); }
  // The kind of target the flags make: Bit64 tt_RT64bit; else Alpha tt_AlphaRenderTargetTransparent
  // (Transparent) or tt_AlphaRenderTarget; else tt_RenderTarget.
  static TTextureType TargetType(bool alpha, bool bit64, bool transparent);

  TRef<TList> Targets;  // the free targets, one reference each
  TSize Size{0, 0};
  bool Alpha = false;
  bool Bit64 = false;
  bool Transparent = false;

 private:
  friend class TRenderTargetTexture;
  // Takes a target off the lent list and tells whether it may join the free ones (the size and
  // premultiplied flag of the pool; assertions otherwise). Takes no reference.
  bool TakeBack(TRenderTargetTexture* target);
  // Lent targets, not counted: a pool that goes first lets them go as unpooled targets.
  std::vector<TRenderTargetTexture*> FLent;
};

}  // namespace orv
