#pragma once
// Text bitmap stores: the picture of a slide's text object, named by its long text ident. The store
// renders its level-0 bitmap on demand through the text producer, from a vector text read from the
// show's item named by the short ident (with the show's glyph caches) or, when the show has none,
// laid out from the installed fonts. Single mode renders the whole text white with its coverage in
// alpha; per-glyph mode renders one tile per inked glyph for letter animation and answers an 8 x 8
// placeholder as level 0. A text whose canvas would exceed the image pixel budget renders nothing.

#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/qxStream.h"
#include "imaging/SysImage.h"
#include "imaging/qxImage.h"
#include "text/qxGlyphCache.h"
#include "text/qxShowFileHook.h"
#include "text/qxTextIdentParser.h"
#include "text/qxTextProducer2.h"

namespace orv {

// What a text object keeps of its text: the long ident, the vector text (owned), the parameters read
// from the ident and the bitmap size in pixels.
struct TVectorTextStore {
  std::u16string Ident;
  TRef<TVectorText> VectorText;
  TTextParams TextParams;
  TTextTransformParams Transform;
  TSize Size{0, 0};

  // Frees the previous text, then loads the one Ident names.
  void Init(const std::u16string& ident, TFileAccessor* accessor);
  // Gives up the vector text.
  void Free();
  // Empties the ident and gives up this record's hold on the vector text (another holder, such as
  // the bitmap store it was handed to, keeps it alive).
  void Clear();
  // A text is held and its ident is exactly Ident.
  bool CheckID(const std::u16string& ident) const;
  TFloatSize GetSize() const;
  // A Scale of exactly 0 stands for TextParams.Scale.
  TFloatRect GetBlackBox(double scale) const;
  double GetFontHeight() const;
};

// Loads glyph caches from the show for the vector-text reader.
class TFileAccessorCacheReader : public TRefObject {
 public:
  explicit TFileAccessorCacheReader(TFileAccessor* accessor) : FileAccessor(accessor) {}
  // When the storage has no cache for FontID, reads the show's "VectTextCache: " item of it into the
  // storage. The cache found before loading; nil when it had to be loaded or is absent.
  TGlyphCache* ReadFontCache(const std::u16string& fontID);

  TFileAccessor* FileAccessor;  // not owned
};

class TTextBitmapStore : public TSysBitmapStore {
 public:
  // The store takes the vector text.
  TTextBitmapStore(const std::u16string& ident, TSize size, TPixelFormat* format,
                   TRef<TVectorText> vectorText, const TLoadFilter& filter, const TTextParams& params,
                   bool perGlyph);
  void Dispose() override;
  TMipLevelResult GetOriginal(int32_t level) override;

  TVectorTextStore Store;
  std::vector<TRef<TImage>> Tiles;  // per-glyph images of the last per-glyph render
  TTxtBmpList Items;                // per-glyph bitmaps with their placement
};

// Loads the vector text a long ident names and answers the bitmap size (rounded up).
TSize GetSizeForTextBitmapStore(const std::u16string& ident, TFileAccessor* accessor,
                                TRef<TVectorText>& vectorText, TTextParams& params,
                                TTextTransformParams& transform);
// A new memory stream with the vector-text stream of the text a short ident names, laid out from
// the installed fonts.
TRef<TStream> GetStreamFromIdent(const std::u16string& shortIdent);

}  // namespace orv
