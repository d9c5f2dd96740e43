/*
 * Keeps glyph outlines and boxes per font in one shared store, while a text holds only references
 * to them: font ID, glyph number, x and size. Building a text asks the vectorizer for an outline
 * only when the store lacks the glyph; later reads look it up by font ID and glyph number and
 * scale it to the size of the reference. Texts and glyph caches are streamed separately, so a text
 * read back yields outlines only while its fonts are in the store. One lock guards the store and
 * is taken again in nested calls on the same thread, so it must be reentrant.
 */
#include "text/qxGlyphCache.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/qxUnits.h"
#include "text/qxTextVectorizer.h"

namespace orv {

const std::u16string VECT_TEXT_CACHE_PREFIX = u"VectTextCache: ";

// Exists only between InitGlyphCache and FinalizeGlyphCache, so users test it for nil first.
TRef<TFontCache> GLYPHSTORAGE;
TSysLock GLYPHSTORAGELOCK;

namespace {

void InitGlyphCache() {
  // The lock comes first and goes last, because the methods of the store take it.
  LockInit(GLYPHSTORAGELOCK);
  GLYPHSTORAGE = New<TFontCache>();
}

void FinalizeGlyphCache() {
  GLYPHSTORAGE = nullptr;
  GLYPHSTORAGELOCK.Done();
}

TUnitRegistration GlyphCacheUnit(uo_qxGlyphCache, "qxGlyphCache", InitGlyphCache, FinalizeGlyphCache);

// The smallest number of bytes one record of each counted kind takes in a stream.
constexpr int64_t LINE_RECORD_MIN = 4;
// X, size, glyph number and the length of the font ID: 14 bytes when the ID is empty.
constexpr int64_t POINTER_RECORD_MIN = 4 + 4 + 2 + 4;
// The glyph number, five integers of the boxes, the size and the count of path items: 30 bytes for
// an empty outline.
constexpr int64_t GLYPH_RECORD_MIN = 2 + 5 * 4 + 4 + 4;
constexpr int64_t PATH_ITEM_SIZE = 12;
// The six four-byte metrics that follow the line count of a text.
constexpr int64_t METRICS_SIZE = 24;

// Refuses a count read from a stream that is negative or larger than the bytes after the position
// (less Reserve bytes still to come) can hold, in the way a short stream fails.
void CheckCount(TStream* stream, int32_t count, int64_t recordSize, int64_t reserve = 0) {
  if (count < 0) throw EStreamReadError();
  const int64_t left = stream->GetSize() - stream->GetPosition() - reserve;
  // The product is taken in 64 bits so that a huge count cannot wrap around and pass. With 100
  // bytes left and records of 14, a count of 7 (98 bytes) passes and 8 (112 bytes) throws.
  if (int64_t(count) * recordSize > left) throw EStreamReadError();
}

// A stream whose size is known: the stream itself, or a memory copy of what is left of one that
// cannot tell its size, so that counts can be checked against the bytes left.
TRef<TStream> Measurable(TStream* stream) {
  if (stream->GetSize() >= 0) return TRef<TStream>(stream);
  TRef<TMemoryStream> m = New<TMemoryStream>();
  std::vector<uint8_t> buffer(32768);
  for (;;) {
    const int32_t n = stream->Read(buffer, 0, int32_t(buffer.size()));
    if (n <= 0) break;
    // Checked before the write, so the copy never grows beyond what a memory stream may hold.
    if (m->GetSize() + n > TMemoryStream::MaxSize) throw EStreamReadError();
    m->WriteBuffer(std::span<const uint8_t>(buffer.data(), size_t(n)));
  }
  // Writing left the position at the end; the caller reads from the start of the copy.
  m->SetPosition(0);
  return m;
}

std::u16string ReadUnits(TStream* stream, int32_t count) {
  // The buffers are allocated before anything is read, so callers pass the count through
  // CheckCount first.
  std::vector<uint8_t> bytes(size_t(count) * 2);
  stream->ReadBuffer(bytes);
  std::u16string s(size_t(count), u'\0');
  // Units are stored low byte first, whatever the byte order of the machine: the bytes 41 00
  // (hexadecimal) give "A".
  for (int32_t i = 0; i < count; ++i) s[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return s;
}

void WriteCountedUnits(TStream* stream, const std::u16string& s) {
  // The count is in code units, not bytes; readers check it against two bytes per unit.
  stream->WriteInteger(int32_t(s.size()));
  stream->WriteWideString(s);
}

// Sums of show values that do not fit 32 bits stay at the nearest end of the range.
int32_t ClampedSum(int64_t a, int64_t b, int64_t c = 0) {
  // The sum is formed in 64 bits and only then limited: 2147483647 + 1 stays 2147483647.
  return int32_t(std::clamp<int64_t>(a + b + c, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

TPath CopyPath(const TPath& p) {
  TPath r;
  // Count and the size of Items can differ, so the smaller one is used. In the copy they agree,
  // which lets GetGlyphData scale by walking Items alone.
  const int32_t n = std::clamp<int32_t>(p.Count, 0, int32_t(p.Items.size()));
  r.Items.assign(p.Items.begin(), p.Items.begin() + n);
  r.Count = n;
  return r;
}

// Resolves a reference of a text to the stored glyph, or nil when the font or the glyph is not in
// the store. The result is borrowed from the store, so the caller holds GLYPHSTORAGELOCK for as
// long as it uses it.
TGlyphData* FindStoredGlyph(const TGlyphPointer* p) {
  if (!p || !GLYPHSTORAGE) return nullptr;
  int32_t index = -1;
  TGlyphCache* cache = GLYPHSTORAGE->FindFont(p->FontID, index);
  return cache ? cache->FindGlyph(p->Glyph, index) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGlyphCache

void TGlyphCache::Dispose() {
  Clear();
  TRefObject::Dispose();
}

TGlyphData* TGlyphCache::Add() {
  // The vector holds references to separate objects, so pointers handed out earlier stay valid
  // when it grows.
  Glyphs.push_back(New<TGlyphData>());
  return Glyphs.back().Get();
}

// Appends without looking for a duplicate, so callers try FindGlyph first. The info must carry the
// font ID of this cache, since a glyph is found again through the cache of its font.
TGlyphData* TGlyphCache::Add(const TGlyphInfo& info, const TPath& path, int32_t& index) {
  ORV_ASSERT(info.GlyphID.FontID == FontID, "");
  TGlyphData* d = Add();
  d->Info = info;
  d->Path = CopyPath(path);
  index = int32_t(Glyphs.size()) - 1;
  return d;
}

// Only the glyph number is compared, not the size: one stored outline serves every size of the
// font. The search is linear and the first match wins; index is -1 when there is none.
TGlyphData* TGlyphCache::FindGlyph(uint16_t glyph, int32_t& index) {
  for (size_t i = 0; i < Glyphs.size(); ++i)
    if (Glyphs[i]->Info.GlyphID.Glyph == glyph) {
      index = int32_t(i);
      return Glyphs[i].Get();
    }
  index = -1;
  return nullptr;
}

int32_t TGlyphCache::GetCount() const {
  return int32_t(Glyphs.size());
}

TGlyphData* TGlyphCache::GetGlyph(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return Glyphs[index].Get();
}

void TGlyphCache::Clear() {
  Glyphs.clear();
}

// ---------------------------------------------------------------------------------------------
// TFontCache

void TFontCache::Dispose() {
  Fonts.clear();
  TRefObject::Dispose();
}

// The lock is released on return, while the pointer still belongs to the store. Code that goes on
// using it, such as AllocCachedVectorText, therefore holds the lock around both the call and the
// use.
TGlyphCache* TFontCache::FindFont(const std::u16string& fontID, int32_t& index) {
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  for (size_t i = 0; i < Fonts.size(); ++i)
    if (Fonts[i]->FontID == fontID) {
      index = int32_t(i);
      return Fonts[i].Get();
    }
  index = -1;
  return nullptr;
}

// Takes over the reference and returns the index of the new entry. A font ID already present is
// not noticed, and FindFont would keep returning the earlier cache.
int32_t TFontCache::AddGlyphCache(TRef<TGlyphCache> cache) {
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  Fonts.push_back(std::move(cache));
  return int32_t(Fonts.size()) - 1;
}

int32_t TFontCache::GetCount() {
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  return int32_t(Fonts.size());
}

TGlyphCache* TFontCache::GetFont(int32_t index) {
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  if (index < 0 || index >= int32_t(Fonts.size())) return nullptr;
  return Fonts[index].Get();
}

void TFontCache::Clear() {
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  Fonts.clear();
}

void TFontCache::SetGUID(const std::u16string& guid) {
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  // Setting the same GUID again keeps the cached fonts; any other value empties the store.
  if (guid == GUID) return;
  GUID = guid;
  // Takes the lock a second time on this thread.
  Clear();
}

std::u16string TFontCache::GetGUID() {
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  return GUID;
}

// ---------------------------------------------------------------------------------------------
// TGlyphLine

void TGlyphLine::Dispose() {
  Clear();
  TRefObject::Dispose();
}

// The line owns the new reference; the returned pointer is valid until Clear or Dispose. Font ID
// and glyph number are the key into the store, and nothing checks here that the glyph is present.
TGlyphPointer* TGlyphLine::Add(const std::u16string& fontID, uint16_t glyph, int32_t x, float size) {
  TRef<TGlyphPointer> p = New<TGlyphPointer>();
  p->FontID = fontID;
  p->Glyph = glyph;
  p->X = x;
  p->Size = size;
  Items.push_back(std::move(p));
  return Items.back().Get();
}

int32_t TGlyphLine::GetCount() const {
  return int32_t(Items.size());
}

TGlyphPointer* TGlyphLine::GetGlyph(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return Items[index].Get();
}

void TGlyphLine::Clear() {
  Items.clear();
}

// ---------------------------------------------------------------------------------------------
// TCachedVectorText

TCachedVectorText::TCachedVectorText(int32_t lineCount) {
  // A negative count becomes 0. Every line object is created here, so code that fills the text can
  // index Lines below LineCount without a nil test.
  LineCount = std::max(lineCount, 0);
  Lines.reserve(size_t(LineCount));
  for (int32_t i = 0; i < LineCount; ++i) Lines.push_back(New<TGlyphLine>());
}

void TCachedVectorText::Dispose() {
  Lines.clear();
  TVectorText::Dispose();
}

TGlyphLine* TCachedVectorText::GetLine(int32_t line) const {
  if (line < 0 || line >= int32_t(Lines.size())) return nullptr;
  return Lines[line].Get();
}

int32_t TCachedVectorText::GetGlyphsCount(int32_t line) {
  const TGlyphLine* l = GetLine(line);
  return l ? l->GetCount() : 0;
}

TSmallGlyphInfo TCachedVectorText::GetGlyphInfo(int32_t line, int32_t index) {
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  TSmallGlyphInfo r;
  const TGlyphLine* l = GetLine(line);
  const TGlyphPointer* p = l ? l->GetGlyph(index) : nullptr;
  if (!p) return r;
  // The position comes from the text itself, so it is returned even when the store no longer has
  // the glyph; the boxes then keep their defaults.
  r.X = p->X;
  if (const TGlyphData* d = FindStoredGlyph(p)) {
    r.TextSize = d->Info.TextSize;
    r.FontSize = d->Info.FontSize;
  }
  return r;
}

TPath TCachedVectorText::GetGlyphData(int32_t line, int32_t index) {
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  const TGlyphLine* l = GetLine(line);
  const TGlyphPointer* p = l ? l->GetGlyph(index) : nullptr;
  // A nil p gives a nil d, so the test below also covers a bad line or index before p is used.
  const TGlyphData* d = FindStoredGlyph(p);
  if (!d) return TPath{};
  // Scaling works on a copy, because the stored outline is shared by other references. Stored at
  // size 12 and referenced at 24, the factor is 2 and a point (3, 5) becomes (6, 10).
  TPath r = CopyPath(d->Path);
  // A stored size of 0 (or a ratio that is no number) would send every point to infinity; such an
  // outline is used as it was stored.
  double factor = double(p->Size) / double(d->Info.GlyphID.Size);
  if (!std::isfinite(factor) || d->Info.GlyphID.Size == 0) factor = 1;
  if (factor != 1)
    for (TPathItem& it : r.Items) {
      it.Pt.X = float(it.Pt.X * factor);
      it.Pt.Y = float(it.Pt.Y * factor);
    }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Building a cached text

TRef<TVectorText> AllocCachedVectorText(const TFontParams& font, TStringList* lines) {
  // Turns each string into a line of glyph references and adds glyphs not yet known to the store.
  // Without a vectorizer the result still has the right number of lines, all empty and with
  // default metrics.
  const int32_t lineCount = lines ? lines->GetCount() : 0;
  TRef<TVectorizer> v = ALLOCVECTORIZER ? ALLOCVECTORIZER() : nullptr;
  TFontParams f = font;
  // Replaces only the font name; size, style and colours of the request stay.
  if (v && !v->TrueTypeCheck(f)) f.Name = DEFFONTPARAMS.Name;
  TRef<TCachedVectorText> t = New<TCachedVectorText>(lineCount);
  if (!v) return t;
  t->Metrics = v->GetFontMetrics(f);
  // Held for the whole loop: the search, the insertion and the use of the found cache must see the
  // same store.
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  if (!GLYPHSTORAGE) return t;
  for (int32_t i = 0; i < lineCount; ++i) {
    const std::u16string line = lines->GetString(i);
    TRef<TTextElementEx> e = v->AllocText(f, line, 1, int32_t(line.size()));
    // The line stays in place but empty, so later lines keep their indexes.
    if (!e) continue;
    const int32_t n = e->GetGlyphCount();
    for (int32_t j = 0; j < n; ++j) {
      TGlyphInfo info;
      e->GetGlyphsInfo(j, info);
      int32_t index = -1;
      TGlyphCache* c = GLYPHSTORAGE->FindFont(info.GlyphID.FontID, index);
      if (!c) {
        TRef<TGlyphCache> nc = New<TGlyphCache>();
        nc->FontID = info.GlyphID.FontID;
        // The plain pointer is taken before the move hands the only reference to the store.
        c = nc.Get();
        GLYPHSTORAGE->AddGlyphCache(std::move(nc));
      }
      // For "aa" in a font not seen before, the first letter is outlined and stored and the second
      // finds it; the line still gets two references.
      if (!c->FindGlyph(info.GlyphID.Glyph, index)) {
        TPath path;
        v->GetGlyph(info.GlyphID, path);
        // Stored even when the vectorizer delivers an empty outline, such as that of a blank, so
        // it is not asked for again.
        c->Add(info, path, index);
      }
      // The size goes with the reference, because the stored glyph may have been made at another
      // size.
      t->Lines[i]->Add(info.GlyphID.FontID, info.GlyphID.Glyph, info.Offset, info.GlyphID.Size);
    }
  }
  return t;
}

// ---------------------------------------------------------------------------------------------
// Vector-text stream

void WriteToStream(TVectorText* text, TStream* stream) {
  auto* t = dynamic_cast<TCachedVectorText*>(text);
  ORV_ASSERT(t, "");
  if (!t || !stream) return;
  // The order and width of these fields are the format: ReadFromStream reads them back in the same
  // sequence, and METRICS_SIZE and POINTER_RECORD_MIN have to follow any change.
  stream->WriteInteger(t->LineCount);
  stream->WriteInteger(t->Metrics.Ascent);
  stream->WriteInteger(t->Metrics.Descent);
  stream->WriteSingle(t->Metrics.UnderlinePos);
  stream->WriteSingle(t->Metrics.UnderlineWidth);
  stream->WriteSingle(t->Metrics.StrikeOutPos);
  stream->WriteSingle(t->Metrics.StrikeOutWidth);
  for (int32_t i = 0; i < t->LineCount; ++i) {
    const TGlyphLine* line = t->GetLine(i);
    const int32_t n = line ? line->GetCount() : 0;
    stream->WriteInteger(n);
    for (int32_t j = 0; j < n; ++j) {
      const TGlyphPointer* p = line->GetGlyph(j);
      stream->WriteInteger(p->X);
      stream->WriteSingle(p->Size);
      stream->WriteWord(p->Glyph);
      // The font ID is repeated for every glyph, so one line can mix fonts, for example where a
      // fallback font supplied a character.
      WriteCountedUnits(stream, p->FontID);
    }
  }
}

void ReadFromStream(TRef<TVectorText>& text, TStream* source, const TReadCacheCallBack& callback) {
  if (!source) throw EStreamReadError();
  // A text is read from the very start of its stream, wherever the position was. The rewind comes
  // before Measurable, which copies only what is left.
  source->SetPosition(0);
  TRef<TStream> stream = Measurable(source);
  const int32_t lineCount = stream->ReadInteger();
  // Each line needs at least its four-byte glyph count, and the 24 bytes of metrics still come
  // before them. With 32 bytes left, at most (32 - 24) / 4 = 2 lines are accepted.
  CheckCount(stream.Get(), lineCount, LINE_RECORD_MIN, METRICS_SIZE);
  TRef<TCachedVectorText> t = New<TCachedVectorText>(lineCount);
  // The caller's reference is set before the glyphs are read, so after an exception it holds the
  // part read so far.
  text = t;
  TFontMetrics& m = t->Metrics;
  m.Ascent = stream->ReadInteger();
  m.Descent = stream->ReadInteger();
  m.UnderlinePos = stream->ReadSingle();
  m.UnderlineWidth = stream->ReadSingle();
  m.StrikeOutPos = stream->ReadSingle();
  m.StrikeOutWidth = stream->ReadSingle();
  for (int32_t i = 0; i < lineCount; ++i) {
    const int32_t g = stream->ReadInteger();
    CheckCount(stream.Get(), g, POINTER_RECORD_MIN);
    TGlyphLine* line = t->Lines[i].Get();
    for (int32_t j = 0; j < g; ++j) {
      const int32_t x = stream->ReadInteger();
      const float size = stream->ReadSingle();
      const uint16_t glyph = stream->ReadWord();
      const int32_t len = stream->ReadInteger();
      CheckCount(stream.Get(), len, 2);
      const TGlyphPointer* p = line->Add(ReadUnits(stream.Get(), len), glyph, x, size);
      // The callback runs once per glyph, so the same font ID is reported repeatedly; a caller
      // that acts once per font has to remember the IDs.
      if (callback) callback(p->FontID);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Glyph-cache stream

void WriteCacheToStream(TGlyphCache* cache, TStream* stream) {
  if (!cache || !stream) return;
  // The glyph count precedes the font ID, which is written once for the whole cache. Advance and
  // Height are left out, as the reader derives them.
  stream->WriteInteger(cache->GetCount());
  WriteCountedUnits(stream, cache->FontID);
  for (const TRef<TGlyphData>& d : cache->Glyphs) {
    const TGlyphInfo& i = d->Info;
    stream->WriteWord(i.GlyphID.Glyph);
    stream->WriteInteger(i.TextSize.Left);
    stream->WriteInteger(i.TextSize.Width);
    stream->WriteInteger(i.TextSize.Right);
    stream->WriteInteger(i.FontSize.Ascent);
    stream->WriteInteger(i.FontSize.Descent);
    stream->WriteSingle(i.GlyphID.Size);
    // The same limit as in CopyPath, so the count written always equals the number of items that
    // follow.
    const int32_t n = std::clamp<int32_t>(d->Path.Count, 0, int32_t(d->Path.Items.size()));
    stream->WriteInteger(n);
    for (int32_t k = 0; k < n; ++k) {
      stream->WriteSingle(d->Path.Items[k].Pt.X);
      stream->WriteSingle(d->Path.Items[k].Pt.Y);
      stream->WriteInteger(d->Path.Items[k].Cmd);
    }
  }
}

void ReadCacheFromStream(TGlyphCache* cache, TStream* source) {
  if (!cache) return;
  // Old glyphs go first, even when the source is nil and the call throws. Reading then begins at
  // the current position, unlike in ReadFromStream.
  cache->Clear();
  if (!source) throw EStreamReadError();
  TRef<TStream> stream = Measurable(source);
  const int32_t n = stream->ReadInteger();
  const int32_t len = stream->ReadInteger();
  CheckCount(stream.Get(), len, 2);
  cache->FontID = ReadUnits(stream.Get(), len);
  // The count was read before the font ID but is checked after it, when the bytes left are those
  // of the glyph records.
  CheckCount(stream.Get(), n, GLYPH_RECORD_MIN);
  for (int32_t k = 0; k < n; ++k) {
    TGlyphData* d = cache->Add();
    TGlyphInfo& i = d->Info;
    i.GlyphID.Glyph = stream->ReadWord();
    i.TextSize.Left = stream->ReadInteger();
    i.TextSize.Width = stream->ReadInteger();
    i.TextSize.Right = stream->ReadInteger();
    // Derived, not stored: Left 1, Width 8 and Right -1 give an advance of 8. Values from a stream
    // can be extreme, hence the clamped sum.
    i.TextSize.Advance = ClampedSum(i.TextSize.Left, i.TextSize.Width, i.TextSize.Right);
    i.FontSize.Ascent = stream->ReadInteger();
    i.FontSize.Descent = stream->ReadInteger();
    i.FontSize.Height = ClampedSum(i.FontSize.Ascent, i.FontSize.Descent);
    i.GlyphID.Size = stream->ReadSingle();
    const int32_t p = stream->ReadInteger();
    CheckCount(stream.Get(), p, PATH_ITEM_SIZE);
    // Allocated in one step, which is acceptable only because the count was just checked against
    // the bytes left.
    d->Path.Items.resize(size_t(p));
    for (int32_t q = 0; q < p; ++q) {
      TPathItem& it = d->Path.Items[q];
      it.Pt.X = stream->ReadSingle();
      it.Pt.Y = stream->ReadSingle();
      it.Cmd = stream->ReadInteger();
      // Count grows with each complete item, so if the stream ends early it never covers items
      // that were not read.
      d->Path.Count = q + 1;
    }
  }
}

TGlyphCache* ReadFontCacheItemFromStream(TFontCache* storage, TStream* stream) {
  if (!storage) return nullptr;
  // Held during the whole read, so other threads that take the lock do not see the cache half
  // filled while it is being read.
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  TRef<TGlyphCache> c = New<TGlyphCache>();
  // Taken before the move empties c; from then on the storage owns the cache and the result is
  // borrowed.
  TGlyphCache* result = c.Get();
  storage->AddGlyphCache(std::move(c));
  ReadCacheFromStream(result, stream);
  return result;
}

}  // namespace orv
