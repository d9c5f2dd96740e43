#include "drawing/qxTextureSource.h"

#include <vector>

#include "foundation/qxGuards.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// TTexItem

TTexItem::TTexItem(TTextureManager6* manager, TRef<TMultiTexture6> texture, const TTextureParams& params)
    : Manager(manager), Texture(std::move(texture)), Params(params) {}

void TTexItem::Dispose() {
  Texture.Reset();
  // A long chain is unlinked item by item rather than by a recursion as deep as the chain.
  TRef<TTexItem> next = std::move(Next);
  while (next && next->RefCount() == 1) next = std::move(next->Next);
  next.Reset();
  TRefObject::Dispose();
}

bool TTexItem::IsEqualParams(TTextureManager6* manager, const TTextureParams& params) const {
  // A texture whose manager has gone is no one's: a new manager at the same address must not find it.
  if (manager != Manager || !Texture || Texture->Manager != manager) return false;
  if (params.MipLevel != Params.MipLevel || params.Tiled != Params.Tiled ||
      params.Premultiplied != Params.Premultiplied)
    return false;
  return !params.Tiled || (params.TileCols == Params.TileCols && params.TileRows == Params.TileRows);
}

// ---------------------------------------------------------------------------------------------
// TTexStore

TTexStore::TTexStore() : FLock(New<TCriticalSection>()) {}

void TTexStore::Dispose() {
  for (TRef<TTexItem>& b : Buckets) b.Reset();
  FLock.Reset();
  TRefObject::Dispose();
}

void TTexStore::Lock() {
  FLock->Enter();
}

void TTexStore::Unlock() {
  FLock->Leave();
}

int32_t TTexStore::BucketOf(int32_t mipLevel) {
  const int32_t b = mipLevel % BucketCount;
  return b < 0 ? b + BucketCount : b;
}

void TTexStore::AddTexture(TRef<TTexItem> item) {
  if (!item) return;
  TRef<TTexItem>& head = Buckets[BucketOf(item->Params.MipLevel)];
  item->Next = std::move(head);
  head = std::move(item);
}

TTexItem* TTexStore::FindTexture(TTextureManager6* manager, const TTextureParams& params) const {
  for (TTexItem* i = Buckets[BucketOf(params.MipLevel)].Get(); i; i = i->Next.Get())
    if (i->IsEqualParams(manager, params)) return i;
  return nullptr;
}

TTexStore* GetTexStore(TImage* image, bool create) {
  if (!image || !image->Store) return nullptr;
  TBitmapStore* store = image->Store.Get();
  TList* tags = store->Lock(create);
  const auto unlock = MakeScopeGuard([store] { store->Unlock(); });
  if (!tags) return nullptr;
  int32_t index = 0;
  if (tags->FindFirstClass(&IsInstanceOf<TTexStore>, index))
    return static_cast<TTexStore*>(tags->GetItems(index));
  if (!create) return nullptr;
  TRef<TTexStore> made = New<TTexStore>();
  TTexStore* result = made.Get();
  tags->Add(made.Detach());
  return result;
}

// ---------------------------------------------------------------------------------------------
// TTextureSource

TTextureSource::TTextureSource(T3DScreen* screen) : Screen(screen), Manager(New<TTextureManager6>(screen)) {}

void TTextureSource::Dispose() {
  Manager.Reset();
  Screen = nullptr;
  TRefObject::Dispose();
}

TMultiTexture6* TTextureSource::GetTexture(TImage* image, const TTextureParams& params) {
  TTexStore* store = GetTexStore(image, true);
  if (!store || !Manager) return nullptr;
  {
    TLockGuard guard(store->FLock.Get());
    if (TTexItem* found = store->FindTexture(Manager.Get(), params)) return found->Texture.Get();
  }
  // The slow part runs outside the store's lock: other images' and other parameters' requests go on.
  TPixelFormat* format = nullptr;
  const TPixelFormat* own = image->Params.PixelFormat;
  if (params.MipLevel > 0 && params.Premultiplied && own && own->HasAlpha) format = PF_PREMULBGRA8;
  auto* bitmap =
      dynamic_cast<TSysBitmap*>(image->Store->GetBitmap(params.MipLevel, format, TSysBitmap::StaticClass()));
  if (!bitmap || bitmap->Width < 1 || bitmap->Height < 1) return nullptr;
  TRef<TMultiTexture6> texture = New<TMultiTexture6>(Manager.Get());
  // The store keeps the bitmap as long as the image (and so the texture) lives.
  texture->SetSource(TRef<TSysBitmap>(bitmap), false, TRect{0, 0, bitmap->Width, bitmap->Height},
                     params.TileCols, params.TileRows, params.Premultiplied, params.Tiled);
  TRef<TTexItem> item = New<TTexItem>(Manager.Get(), texture, params);

  TLockGuard guard(store->FLock.Get());
  // Another caller may have made the same texture meanwhile: the first one in wins, and this one goes
  // with `item` once the lock is left.
  if (TTexItem* found = store->FindTexture(Manager.Get(), params)) return found->Texture.Get();
  store->AddTexture(item);
  return texture.Get();
}

void TTextureSource::ReleaseTextures(TImage* image) {
  TTexStore* store = GetTexStore(image, false);
  if (!store || !Manager) return;
  std::vector<TRef<TTexItem>> released;
  {
    TLockGuard guard(store->FLock.Get());
    for (TRef<TTexItem>& head : store->Buckets) {
      TRef<TTexItem>* link = &head;
      while (*link) {
        if ((*link)->Manager == Manager.Get()) {
          TRef<TTexItem> item = std::move(*link);
          *link = std::move(item->Next);
          released.push_back(std::move(item));
        } else {
          link = &(*link)->Next;
        }
      }
    }
  }
  // Freed outside the lock: a texture's tiles go back to their managers under locks of their own.
  released.clear();
}

}  // namespace orv
