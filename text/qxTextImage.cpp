/*
 * Loads a slide's vector text from its ident and renders it on demand as level 0 of a bitmap
 * store. GetSizeForTextBitmapStore splits the ident into lines and parameters, takes the text's
 * stream from the show or from GetStreamFromIdent, and reads either one through the same
 * ReadFromStream call. A TTextBitmapStore is handed the loaded text and its parameters, and
 * GetOriginal passes them to a new TTextProducer for each render. The items, tiles and line
 * rectangles of the last render stay with the store.
 */
#include "text/qxTextImage.h"

#include <algorithm>
#include <cmath>

#include "foundation/qxRectUtils.h"
#include "foundation/qxUTF8.h"
#include "imaging/PixelBudget.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "storage/qxIni.h"
#include "text/qxTextVectorizer.h"

namespace orv {

namespace {

// Has the colour of the white text at alpha 0, which makes TTextProducer::CorrectFone leave the
// pixels alone and keeps the coverage in alpha.
constexpr TFColorA CLEAR_WHITE{255, 255, 255, 0};
constexpr int32_t PLACEHOLDER_SIZE = 8;

// Clamps before the cast because converting a float outside the int32_t range is undefined
// behaviour. The clamp runs in double since a float cannot hold 2147483647: float(2147483647)
// arrives as 2147483648 and is brought back by one. NaN and infinity give 0.
int32_t CeilToInt(float v) {
  if (!std::isfinite(v)) return 0;
  return int32_t(std::clamp<double>(std::ceil(double(v)), -2147483647.0, 2147483647.0));
}

// The name of a text's vector-text item: its short ident written as one INI value.
std::u16string VectorTextItemName(const std::u16string& shortIdent) {
  const TByteString value = Text2IniValue(shortIdent);
  const std::span<const uint8_t> bytes = value.Bytes();
  return UTF8ToWideStringB(bytes, 0, int32_t(bytes.size()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TVectorTextStore

void TVectorTextStore::Init(const std::u16string& ident, TFileAccessor* accessor) {
  Free();
  Ident = ident;
  Size = TSize{0, 0};  // stays so when the show's item does not read
  Size = GetSizeForTextBitmapStore(ident, accessor, VectorText, TextParams, Transform);
}

// Ident, parameters and Size stay as they were, but CheckID answers false until another text is
// loaded.
void TVectorTextStore::Free() {
  VectorText = nullptr;
}

void TVectorTextStore::Clear() {
  Ident.clear();
  VectorText = nullptr;
}

bool TVectorTextStore::CheckID(const std::u16string& ident) const {
  return VectorText && Ident == ident;
}

TFloatSize TVectorTextStore::GetSize() const {
  if (!VectorText) return TFloatSize{0, 0};
  return VectorText->GetBmpSize(TextParams.Scale, float(TextParams.LineSpacing));
}

TFloatRect TVectorTextStore::GetBlackBox(double scale) const {
  if (!VectorText) return TFloatRect{0, 0, 0, 0};
  return VectorText->GetBlackBox(scale == 0 ? TextParams.Scale : scale, float(TextParams.LineSpacing));
}

double TVectorTextStore::GetFontHeight() const {
  if (!VectorText) return 0;
  return VectorText->GetFontHeight(TextParams.Scale);
}

// ---------------------------------------------------------------------------------------------
// Loading

TGlyphCache* TFileAccessorCacheReader::ReadFontCache(const std::u16string& fontID) {
  if (!GLYPHSTORAGE) return nullptr;
  int32_t index = -1;
  if (TGlyphCache* found = GLYPHSTORAGE->FindFont(fontID, index)) return found;
  // The show is read without the lock, so that threads drawing texts do not wait for the file; the
  // storage is looked at again before the cache goes in, so that two loader threads never both add
  // a cache of the same font.
  TRef<TStream> stream = FileAccessorGetStream(FileAccessor, VECT_TEXT_CACHE_PREFIX + fontID);
  if (!stream) return nullptr;
  // Held until the return, so that the second lookup and the insertion form one step.
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  if (!GLYPHSTORAGE->FindFont(fontID, index)) ReadFontCacheItemFromStream(GLYPHSTORAGE.Get(), stream.Get());
  return nullptr;
}

TRef<TStream> GetStreamFromIdent(const std::u16string& shortIdent) {
  TRef<TStringList> lines = New<TStringList>();
  TFontParams font = DEFFONTPARAMS;
  ShortIdentToTextParams(shortIdent, lines.Get(), font);
  TRef<TVectorText> text = AllocCachedVectorText(font, lines.Get());
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  WriteToStream(text.Get(), stream.Get());
  // Writing leaves the position at the end, while the caller reads the stream from its start.
  stream->SetPosition(0);
  return stream;
}

TSize GetSizeForTextBitmapStore(const std::u16string& ident, TFileAccessor* accessor,
                                TRef<TVectorText>& vectorText, TTextParams& params,
                                TTextTransformParams& transform) {
  const std::u16string shortIdent = LongIdentToShortIdent(ident);
  params = DEFTEXTPARAMS;
  TRef<TStringList> lines = New<TStringList>();
  StringToTextParams(UnMarkUpperCase(ident), lines.Get(), params, transform);
  // The item is looked up by the short ident as it stands; UnMarkUpperCase is applied to the
  // idents that get parsed, not to this name.
  TRef<TStream> stream = FileAccessorGetStream(accessor, VectorTextItemName(shortIdent));
  if (!stream) stream = GetStreamFromIdent(UnMarkUpperCase(shortIdent));
  // Kept in a local reference through the read, since the callback is given just a plain pointer
  // to it.
  TRef<TFileAccessorCacheReader> reader = New<TFileAccessorCacheReader>(accessor);
  ReadFromStream(vectorText, stream.Get(),
                 TReadCacheCallBack::Of<&TFileAccessorCacheReader::ReadFontCache>(reader.Get()));
  const TFloatSize z = vectorText->GetBmpSize(params.Scale, float(params.LineSpacing));
  return TSize{CeilToInt(z.CX), CeilToInt(z.CY)};
}

// ---------------------------------------------------------------------------------------------
// TTextBitmapStore

TTextBitmapStore::TTextBitmapStore(const std::u16string& ident, TSize size, TPixelFormat* format,
                                   TRef<TVectorText> vectorText, const TLoadFilter& filter,
                                   const TTextParams& params, bool perGlyph)
    : TSysBitmapStore(ident, size, format, filter) {
  // The size is taken as given, without measuring the text again, so it has to belong to this text
  // and these parameters.
  Store.Ident = ident;
  Store.VectorText = std::move(vectorText);
  Store.TextParams = params;
  Store.Transform.PerGlyph = perGlyph;
  Store.Size = size;
}

void TTextBitmapStore::Dispose() {
  Items.FreeItems();
  Tiles.clear();
  Store.Free();
  TSysBitmapStore::Dispose();
}

TMipLevelResult TTextBitmapStore::GetOriginal(int32_t level) {
  TMipLevelResult res{nullptr, false, level};
  // Other levels, and a store whose text was freed, get a result without a bitmap.
  if (level != 0 || !Store.VectorText) return res;
  const TTextParams& tp = Store.TextParams;
  // The scale comes from the show: a text whose canvas would exceed the image pixel budget is not
  // rendered (both modes paint the whole text first).
  const TFloatSize canvas = Store.VectorText->GetBmpSize(tp.Scale, float(tp.LineSpacing));
  if (!WithinPixelBudget(CeilToInt(canvas.CX), CeilToInt(canvas.CY))) return res;
  TRef<TTextProducer> producer = New<TTextProducer>();
  ClearRects(producer->Rects);
  producer->SetText(Store.VectorText, false);
  producer->Align = tp.Align;
  producer->LineSpacing = float(tp.LineSpacing);
  const bool underline = tp.Style.Contains(fs_Underline);
  const bool strikeOut = tp.Style.Contains(fs_StrikeOut);
  if (!Store.Transform.PerGlyph) {
    TRef<TImage> image = producer->GetBitmap(CLA_WHITE, CLEAR_WHITE, underline, strikeOut, u"txtbitmapstore",
                                             tp.Scale, tp.Shift);
    TBitmap* original = image ? image->GetOriginalBitmap() : nullptr;
    // The image reference ends with this block and the result is marked Owned, so the result gets
    // a bitmap of its own.
    if (original) res.Bitmap = original->Duplicate();
  } else {
    // GetBitmapList appends to the list, so the items of an earlier render have to go first.
    Items.FreeItems();
    producer->GetBitmapList(CLA_WHITE, CLEAR_WHITE, underline, strikeOut, Items, tp.Scale, tp.Shift);
    Tiles.clear();
    for (int32_t i = 0; i < Items.GetCount(); ++i) {
      TTxtBmpItem* item = Items.GetItem(i);
      // An item without an image still takes a slot, which keeps Tiles[i] and Items.GetItem(i) on
      // the same glyph.
      Tiles.push_back(item && item->Image ? item->Image->Duplicate() : TRef<TImage>());
    }
    res.Bitmap = AllocDirectSysBitmap(PLACEHOLDER_SIZE, PLACEHOLDER_SIZE, PF_BGRA8);
  }
  // A render replaces the line rectangles of the one before, so that repeated renders do not pile up
  // tags.
  if (TRectListWrapper* previous = FindTag<TRectListWrapper>(this)) RemoveTag(previous);
  // Both modes fill Rects with one rectangle per line laid out, empty lines included.
  AddTag(New<TRectListWrapper>(producer->Rects));
  res.Owned = bool(res.Bitmap);
  return res;
}

}  // namespace orv
