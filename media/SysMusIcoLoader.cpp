#include "media/SysMusIcoLoader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/qxColorTypes.h"
#include "foundation/qxGuards.h"
#include "foundation/qxHashUtils.h"
#include "foundation/qxListUtils.h"
#include "foundation/qxStrings.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuViziriv2.h"
#include "foundation/vuZivuvoRadez.h"
#include "imaging/qxPixelFormat.h"
#include "resources/qxMusIcoRes.h"
#include "text/qxTextProducer2.h"

namespace orv {

namespace {

constexpr int32_t kPreviewSize = 256;
constexpr int32_t kTextHeight = 50;
constexpr int32_t kTextBottomMargin = 21;
constexpr TFColorA kTextColor{98, 98, 98, 255};
constexpr TFColorA kTextBackColor{98, 98, 98, 0};
constexpr char16_t kPreviewExt[] = u".audiopreview";
constexpr char kNoPngLoader[] = "SysMusIcoLoader - PNG loader is missing";
constexpr char kNotInSlot[] = "SysMusIcoLoader - preview store is not in its cache slot";

// The preview cache; every field is guarded by Lock.
struct TPreviewCache {
  TRef<TCriticalSection> Lock;
  TIntHashList Keys;  // upper-cased extension with its dot -> slot
  // The stores, one reference each. The cache keeps its own reference because a store whose last
  // holder is releasing it on another thread cannot be told apart from a live one: a look-up could
  // take it back just as its teardown starts. Only the purge, under the lock, lets a store go.
  TObjList Slots;
  TRef<TImage> NoteImage;
};
TPreviewCache Cache;

// The name of the audio file a preview is asked for: a name ending in ".audiopreview" stands for
// the name before it.
std::u16string AudioFileName(const std::u16string& fileName) {
  if (WideUpperCase(ExtractFileExt(fileName)) == WideUpperCase(kPreviewExt))
    return ChangeFileExt(fileName, u"");
  return fileName;
}

// The extension line of the preview: centred, 50 pixels high, its bottom 21 pixels above the
// picture's bottom edge. An empty text measures 0 high and draws nothing.
void DrawExtensionText(TDirectBitmap* bitmap, const std::u16string& text) {
  TRef<TStringList> lines = New<TStringList>();
  lines->Add(text);
  TFontParams font;
  font.Name = u"Arial";
  font.Size = 72;
  font.Style = TFontStyleSet{fs_Bold};
  TRef<TVectorText> vector = AllocVectorText(font, lines.Get());
  if (!vector) return;
  const float height = vector->GetBmpSize(1.0, 0).CY;
  if (!(height > 0)) return;
  TRef<TTextProducer> producer = New<TTextProducer>();
  producer->SetText(vector, true);
  TRef<TImage> image = producer->GetBitmap(kTextColor, kTextBackColor, double(kTextHeight) / height);
  TDirectBitmap* src = GetDirectBitmap(image.Get());
  if (!src || src->Width < 1 || src->Height < 1) return;
  const int32_t left = std::max(0, (bitmap->Width - src->Width) / 2);
  const int32_t top = std::max(0, bitmap->Height - src->Height - kTextBottomMargin);
  const int32_t w = std::min(src->Width, bitmap->Width - left);
  const int32_t h = std::min(src->Height, bitmap->Height - top);
  if (w < 1 || h < 1) return;
  std::vector<TFColorA> from(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    src->GetPixels32(from, 0, 0, y, w);
    TFColorA* to = reinterpret_cast<TFColorA*>(bitmap->RowAddress(top + y)) + left;
    for (int32_t x = 0; x < w; ++x) DrawFColorAToFColorA(to[x], from[size_t(x)]);
  }
}

void StartSysMusIcoLoader() {
  Cache.Lock = New<TCriticalSection>();
  IntHashList_Init(Cache.Keys);
  Cache.Slots = TObjList{};
  RegisterImageLoader(LoadAudioPreviewImage, {u"mp3", u"wma", u"ogg", u"wav", u"m4a", u"flac", kPreviewExt});
}

void EndSysMusIcoLoader() {
  TObjList held;
  {
    TLockGuard guard(Cache.Lock.Get());
    held = std::exchange(Cache.Slots, TObjList{});
    IntHashList_Free(Cache.Keys);
    Cache.NoteImage = nullptr;
  }
  // The cache is empty now: stores released here, and those that outlive it, find no slot.
  for (int32_t i = 0; i < held.Count; ++i) Free(held.Items[size_t(i)]);
  Cache.Lock = nullptr;
}

TUnitRegistration SysMusIcoLoaderUnit(uo_SysMusIcoLoader, "SysMusIcoLoader", StartSysMusIcoLoader,
                                      EndSysMusIcoLoader);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMusIcoStore

TMusIcoStore::TMusIcoStore(const std::u16string& fileName, TRef<TImage> noteImage, const TLoadFilter& filter)
    : TSysBitmapStore(fileName, TSize{kPreviewSize, kPreviewSize}, PF_BGRA8, filter),
      NoteImage(std::move(noteImage)) {}

void TMusIcoStore::Dispose() {
  {
    TLockGuard guard(Cache.Lock.Get());
    if (Cache.Slots.Count > 0) {
      const bool inSlot = Index >= 0 && Index < Cache.Slots.Count && Cache.Slots.Items[size_t(Index)] == this;
      ORV_ASSERT(inSlot, kNotInSlot);
      if (inSlot) Cache.Slots.Items[size_t(Index)] = nullptr;
    }
  }
  NoteImage = nullptr;
  Bitmap = nullptr;
  TSysBitmapStore::Dispose();
}

TMipLevelResult TMusIcoStore::GetOriginal(int32_t level) {
  if (level >= 1) return TMipLevelResult{nullptr, false, level};
  if (!Bitmap) {
    ORV_ASSERT(NoteImage, kNoPngLoader);
    TDirectBitmap* note = NoteImage ? GetDirectBitmap(NoteImage.Get()) : nullptr;
    if (!note) return TMipLevelResult{nullptr, false, level};
    TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(note->Width, note->Height, PF_BGRA8);
    bitmap->AssignPixels(TRect{0, 0, note->Width, note->Height}, note, TPoint{0, 0});
    const std::u16string ext = ExtractFileExt(Params.FileName);
    DrawExtensionText(bitmap.Get(), WideUpperCase(ext.empty() ? ext : ext.substr(1)));
    Bitmap = New<TSysDirectWrapper>(std::move(bitmap));
  }
  return TMipLevelResult{TRef<TBitmap>(Bitmap), false, 0};
}

// ---------------------------------------------------------------------------------------------
// Loading

TRef<TBitmapStore> LoadAudioPreviewImage(const TRef<TStream>& /*src*/, const std::u16string& fileName,
                                         bool /*takeOwnership*/, const TLoadFilter& filter) {
  TRef<TMusIcoStore> store;
  TLockGuard guard(Cache.Lock.Get());
  if (!Cache.NoteImage) {
    Cache.NoteImage = LoadImageFromStrRes(MUSICO_PNG, u".png");
    ORV_ASSERT(Cache.NoteImage, kNoPngLoader);
  }
  const std::u16string name = AudioFileName(fileName);
  const std::string key = WideStringToUTF8(WideUpperCase(ExtractFileExt(name)));
  int32_t slot = IntHashList_GetValue(Cache.Keys, key, -1);
  if (slot >= 0 && slot < Cache.Slots.Count) {
    // The cache's own reference keeps the store alive, so taking one more here is safe.
    if (auto* held = static_cast<TMusIcoStore*>(Cache.Slots.Items[size_t(slot)]))
      return TRef<TBitmapStore>(held);
  } else {
    slot = ObjListAlloc(Cache.Slots, 1, 8);
    IntHashList_SetValue(Cache.Keys, key, slot);
  }
  store = New<TMusIcoStore>(name, Cache.NoteImage ? Cache.NoteImage->Duplicate() : nullptr, filter);
  store->Index = slot;
  Cache.Slots.Items[size_t(slot)] = TRef<TMusIcoStore>(store).Detach();
  return store;
}

void PurgeAudioPreviewImages() {
  TLockGuard guard(Cache.Lock.Get());
  for (int32_t i = 0; i < Cache.Slots.Count; ++i) {
    TRefObject* held = Cache.Slots.Items[size_t(i)];
    // A count of 1 is the cache's own reference; no other thread can take one while the lock is
    // held, so the release cannot race a look-up. The store's teardown empties the slot.
    if (held && held->RefCount() == 1) Free(held);
  }
}

TRef<TImage> GetAudioPreviewImage(const std::u16string& fileName) {
  return LoadImageEx(nullptr, fileName + kPreviewExt, false);
}

}  // namespace orv
