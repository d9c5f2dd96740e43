#include "drawing/qxRenderTargets.h"

#include <algorithm>

#include "foundation/qxBitUtils.h"

namespace orv {

TRenderTargetTexture::TRenderTargetTexture(T3DScreen* screen, TSize size, bool alpha, bool bit64,
                                           bool transparent)
    : TCustomTexture(screen) {
  Updated = true;  // its content comes from drawing, never from an upload
  SetSize(size);
  SetTextureType(TRenderTargetManager::TargetType(alpha, bit64, transparent));
  SetPremultipled(alpha);
}

void TRenderTargetTexture::Dispose() {
  if (TRenderTargetManager* pool = Owner) {
    if (pool->TakeBack(this)) {
      // The last reference of a lent target went: it goes back to its pool, which takes a reference
      // of its own, so the object lives on there with its device texture for the next loan. Only the
      // root's mark of a finished disposal is set.
      _AddRef();
      pool->Targets->Add(this);
      TRefObject::Dispose();
      return;
    }
  }
  TCustomTexture::Dispose();
}

void TRenderTargetTexture::DoUpdateTexture(TSysBitmap*) {}

TRenderTargetManager::TRenderTargetManager(bool alpha, bool bit64, bool transparent)
    : Targets(New<TList>()), Alpha(alpha), Bit64(bit64), Transparent(transparent) {}

void TRenderTargetManager::Dispose() {
  Clear();
  for (TRenderTargetTexture* t : FLent) t->Owner = nullptr;
  FLent.clear();
  Targets.Reset();
  TRefObject::Dispose();
}

TTextureType TRenderTargetManager::TargetType(bool alpha, bool bit64, bool transparent) {
  if (bit64) return tt_RT64bit;
  if (alpha) return transparent ? tt_AlphaRenderTargetTransparent : tt_AlphaRenderTarget;
  return tt_RenderTarget;
}

void TRenderTargetManager::SetSize(TSize size) {
  const TSize rounded{MinPowerOf2(size.cx), MinPowerOf2(size.cy)};
  if (rounded.cx != Size.cx || rounded.cy != Size.cy) Clear();
  Size = rounded;
}

TRef<TRenderTargetTexture> TRenderTargetManager::GetTarget(T3DScreen* screen) {
  TRef<TRenderTargetTexture> t;
  if (Targets && Targets->Count() > 0) {
    const int32_t last = Targets->Count() - 1;
    t = TRef<TRenderTargetTexture>::Adopt(static_cast<TRenderTargetTexture*>(Targets->GetItems(last)));
    Targets->Delete(last);
  } else {
    t = New<TRenderTargetTexture>(screen, Size, Alpha, Bit64, Transparent);
  }
  t->Owner = this;
  FLent.push_back(t.Get());
  t->GetTexture();
  return t;
}

void TRenderTargetManager::ReturnTarget(TRef<TRenderTargetTexture> target) {
  if (!target) return;
  // A target this pool will not keep goes with the reference the caller handed over.
  if (TakeBack(target.Get())) Targets->Add(target.Detach());
}

bool TRenderTargetManager::TakeBack(TRenderTargetTexture* target) {
  if (TRenderTargetManager* lender = target->Owner) std::erase(lender->FLent, target);
  target->Owner = nullptr;
  const bool sizeOk = target->Size.cx == Size.cx && target->Size.cy == Size.cy;
  const bool kindOk = target->Premultiplied == Alpha;
  ORV_ASSERT(sizeOk, "");
  ORV_ASSERT(kindOk, "");
  // A target of another size or kind would later be lent as one of this pool's size: it is freed
  // instead of pooled.
  return sizeOk && kindOk && Targets;
}

void TRenderTargetManager::Clear() {
  if (Targets) Targets->FreeItems();
}

}  // namespace orv
