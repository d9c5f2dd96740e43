#pragma once
// The glyph cache: shows carry the outlines of the glyphs their texts use, so that a text looks the
// same on a machine without the font. Per font identity a TGlyphCache keeps the outline and box of
// every character made so far; all caches live in one process-wide storage, GLYPHSTORAGE, shared by
// the slide loader, the text worker and the main thread under one recursive lock. A cached vector
// text holds only glyph pointers (font identity, character, position, size) and answers boxes and
// outlines from the storage. Two stream formats carry these objects: the vector-text stream of one
// text and the glyph-cache stream of one font identity (show items "VectTextCache: " + identity).
//
// Stream layouts (little-endian; strings are UTF-16LE code units without terminator):
// vector text: int32 LineCount, int32 Ascent, int32 Descent, single UnderlinePos, UnderlineWidth,
// StrikeOutPos, StrikeOutWidth (28 bytes), then per line int32 G and G glyph records of int32 X,
// single Size, uint16 Glyph, int32 L and L code units of the font identity.
// glyph cache: int32 N, int32 L, L code units of the font identity, then N glyphs of uint16 Glyph,
// int32 Left, Width, Right, Ascent, Descent, single Size, int32 P and P items of single x, single y,
// int32 command.
// A count below 0, or one that the bytes left in the stream cannot hold, raises EStreamReadError as
// a short stream does: the counts size arrays, and a show must not make them exhaust the memory.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysLock.h"
#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/qxStrings.h"
#include "text/qxTextElementEx.h"
#include "text/qxTextProducer2.h"

namespace orv {

extern const std::u16string VECT_TEXT_CACHE_PREFIX;  // "VectTextCache: "

class TGlyphData : public TRefObject {
 public:
  TGlyphInfo Info;  // GlyphID.Glyph the character, GlyphID.Size the size the outline was made at
  TPath Path;       // y down
};

// The glyphs of one font identity, one entry per character, in insertion order. Called only with
// the storage lock held.
class TGlyphCache : public TRefObject {
 public:
  void Dispose() override;
  // A new empty entry.
  TGlyphData* Add();
  // A copy of Info and Path; Info's font identity must be FontID. Index receives the new position.
  TGlyphData* Add(const TGlyphInfo& info, const TPath& path, int32_t& index);
  // The first entry of the character; nil and -1 when absent.
  TGlyphData* FindGlyph(uint16_t glyph, int32_t& index);
  int32_t GetCount() const;
  TGlyphData* GetGlyph(int32_t index) const;  // nil out of range
  void Clear();

  std::vector<TRef<TGlyphData>> Glyphs;
  std::u16string FontID;
};

// The process-wide storage of glyph caches; GUID names the show whose glyphs it holds.
class TFontCache : public TRefObject {
 public:
  void Dispose() override;
  // Exact, case-sensitive match; nil and -1 when absent.
  TGlyphCache* FindFont(const std::u16string& fontID, int32_t& index);
  // Appends and takes the reference passed; the new index.
  int32_t AddGlyphCache(TRef<TGlyphCache> cache);
  int32_t GetCount();
  TGlyphCache* GetFont(int32_t index);  // nil out of range
  void Clear();
  // Switching to another show empties the storage; the same identity changes nothing.
  void SetGUID(const std::u16string& guid);
  std::u16string GetGUID();

  std::vector<TRef<TGlyphCache>> Fonts;
  std::u16string GUID;
};

// The storage and its recursive lock, made at the unit's start.
extern TRef<TFontCache> GLYPHSTORAGE;
extern TSysLock GLYPHSTORAGELOCK;

class TGlyphPointer : public TRefObject {
 public:
  uint16_t Glyph = 0;
  std::u16string FontID;
  int32_t X = 0;   // pen start within the line, font units
  float Size = 0;  // the size the text was laid out at
};

class TGlyphLine : public TRefObject {
 public:
  void Dispose() override;
  TGlyphPointer* Add(const std::u16string& fontID, uint16_t glyph, int32_t x, float size);
  int32_t GetCount() const;
  TGlyphPointer* GetGlyph(int32_t index) const;  // nil when missing
  void Clear();

  std::vector<TRef<TGlyphPointer>> Items;
};

class TCachedVectorText : public TVectorText {
 public:
  explicit TCachedVectorText(int32_t lineCount);
  void Dispose() override;
  TSmallGlyphInfo GetGlyphInfo(int32_t line, int32_t index) override;
  // The stored outline scaled by the pointer's size over the stored size.
  TPath GetGlyphData(int32_t line, int32_t index) override;
  int32_t GetGlyphsCount(int32_t line) override;
  TGlyphLine* GetLine(int32_t line) const;  // nil when missing

  std::vector<TRef<TGlyphLine>> Lines;
};

// Called for every glyph pointer the vector-text reader reads; its result is ignored.
using TReadCacheCallBack = TMethod<TGlyphCache*(const std::u16string& fontID)>;

// Lays the lines out through the vectorizer and enters every glyph it uses into GLYPHSTORAGE. A
// font the system lacks is replaced by the name of DEFFONTPARAMS.
TRef<TVectorText> AllocCachedVectorText(const TFontParams& font, TStringList* lines);

// Writes a TCachedVectorText; any other text is reported and nothing is written.
void WriteToStream(TVectorText* text, TStream* stream);
// Reads from position 0; Text is replaced by the new text as soon as its line count is known.
void ReadFromStream(TRef<TVectorText>& text, TStream* stream, const TReadCacheCallBack& callback);

void WriteCacheToStream(TGlyphCache* cache, TStream* stream);
// Clears the cache and reads its identity and glyphs from the stream's position.
void ReadCacheFromStream(TGlyphCache* cache, TStream* stream);
// Adds a new cache to Storage, fills it from the stream and answers it.
TGlyphCache* ReadFontCacheItemFromStream(TFontCache* storage, TStream* stream);

}  // namespace orv
