/*
 * Finds or makes the texture of an image for one texture manager. GetImageTexStore fetches the
 * store from the image's tags, and GetTex then searches it and creates an entry on a miss. Each
 * entry knows its own slot through StoreIndex, so whatever moves entries in the list must renumber
 * them.
 */
#include "render3d/qxDev3DImageUtils.h"

#include "imaging/SysImage.h"

namespace orv {

TImageTex::TImageTex(TTextureManager6* manager, TImageTexStore* store) : TMultiTexture6(manager) {
  Store = store;
  if (store) {
    // This reference belongs to the store, and is given back by FindTex or the store's Dispose.
    _AddRef();
    StoreIndex = store->Add(this);
  }
}

void TImageTex::Dispose() {
  if (Store) {
    if (Store->GetItems(StoreIndex) != this) {
      ORV_ASSERT_FAIL("");
    } else {
      // The last entry fills the gap, so just one index changes: with four entries and StoreIndex
      // 1, entry 3 moves to slot 1 and slot 3 is deleted.
      const int32_t last = Store->Count() - 1;
      auto* moved = static_cast<TImageTex*>(Store->GetItems(last));
      Store->SetItems(StoreIndex, moved);
      moved->StoreIndex = StoreIndex;
      Store->Delete(last);
    }
    Store = nullptr;
  }
  TMultiTexture6::Dispose();
}

void TImageTexStore::Dispose() {
  std::vector<TImageTex*> entries;
  for (int32_t i = 0; i < Count(); ++i) entries.push_back(static_cast<TImageTex*>(GetItems(i)));
  // Cut the links before releasing, or an entry freed below would try to remove itself from the
  // list already cleared.
  for (TImageTex* t : entries) t->Store = nullptr;
  Clear();
  for (TImageTex* t : entries) t->_Release();
  TList::Dispose();
}

TImageTex* TImageTexStore::GetTex(TTextureManager6* manager, TImage* image) {
  if (TImageTex* t = FindTex(manager)) return t;
  return CreateTex(manager, image);
}

TImageTex* TImageTexStore::FindTex(TTextureManager6* manager) {
  int32_t i = 0;
  while (i < Count()) {
    auto* t = static_cast<TImageTex*>(GetItems(i));
    if (!t->Manager) {
      // Its window's texture manager is gone: nothing can draw it any more.
      t->Store = nullptr;
      Delete(i);
      // Later entries have moved down; i stays put because the next candidate now sits in this
      // slot.
      for (int32_t k = i; k < Count(); ++k) static_cast<TImageTex*>(GetItems(k))->StoreIndex = k;
      t->_Release();
      continue;
    }
    if (t->Manager == manager) return t;
    ++i;
  }
  return nullptr;
}

// Does not look for an existing entry, so call it after FindTex has returned nil, as GetTex does.
// The returned pointer is borrowed.
TImageTex* TImageTexStore::CreateTex(TTextureManager6* manager, TImage* image) {
  TRef<TImageTex> t = New<TImageTex>(manager, this);
  TSysBitmap* b = image ? GetImageSysBitmap(image, true, true, true) : nullptr;
  if (b)
    t->SetSource(TRef<TSysBitmap>(b), false, TRect{0, 0, b->Width, b->Height}, 1, 1,
                 b->PixelFormat && b->PixelFormat->Premultiplied, false);
  // The store holds the entry.
  return t.Get();
}

TImageTexStore* GetImageTexStore(TImage* image) {
  if (!image || !image->Store) return nullptr;
  TBitmapStore* store = image->Store.Get();
  // Search and insertion share one lock, so two callers cannot both add a store.
  TList* tags = store->Lock(true);
  TImageTexStore* found = nullptr;
  int32_t index = 0;
  if (tags->FindFirstClass(&IsInstanceOf<TImageTexStore>, index)) {
    found = static_cast<TImageTexStore*>(tags->GetItems(index));
  } else {
    TRef<TImageTexStore> made = New<TImageTexStore>();
    found = made.Get();
    tags->Add(made.Detach());
  }
  store->Unlock();
  return found;
}

}  // namespace orv
