#include "media/SysMusIcoLoader.h"

#include <algorithm>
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

// The preview cache; every field is guarded by Lock.
struct TPreviewCache {
  TRef<TCriticalSection> Lock;
  TIntHashList Keys;  // upper-cased extension with its dot -> slot
  TObjList Slots;     // the stores, held without a reference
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
  {
    TLockGuard guard(Cache.Lock.Get());
    // Stores that outlive the cache find no slot and leave it alone.
    Cache.Slots = TObjList{};
    IntHashList_Free(Cache.Keys);
    Cache.NoteImage = nullptr;
  }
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
    // A store that died while the loader already gave its slot to a successor leaves the slot alone.
    if (Cache.Slots.Count > 0 && Index >= 0 && Index < Cache.Slots.Count &&
        Cache.Slots.Items[size_t(Index)] == this)
      Cache.Slots.Items[size_t(Index)] = nullptr;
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
    // A store whose last reference is going (count 0, its Dispose still to come) is not taken
    // back: it gets a successor in the same slot.
    auto* held = static_cast<TMusIcoStore*>(Cache.Slots.Items[size_t(slot)]);
    if (held && held->RefCount() > 0) return TRef<TBitmapStore>(held);
  } else {
    slot = ObjListAlloc(Cache.Slots, 1, 8);
    IntHashList_SetValue(Cache.Keys, key, slot);
  }
  store = New<TMusIcoStore>(name, Cache.NoteImage ? Cache.NoteImage->Duplicate() : nullptr, filter);
  store->Index = slot;
  Cache.Slots.Items[size_t(slot)] = store.Get();
  return store;
}

TRef<TImage> GetAudioPreviewImage(const std::u16string& fileName) {
  return LoadImageEx(nullptr, fileName + kPreviewExt, false);
}

}  // namespace orv
