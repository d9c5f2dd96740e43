/*
 * Checks texts kept as glyph pointers (font identity, character, position, size) together with the
 * storage that holds the outlines those pointers refer to. A text looks its glyph up in
 * GLYPHSTORAGE by font identity and then by character, so what it draws depends on that shared
 * storage as well as on its own lines. Texts and caches have separate binary streams, which are
 * compared with bytes laid out by hand and fed with broken counts. The storage is global, so the
 * fixture empties it around each test.
 */
#include "text/qxGlyphCache.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "text/qxTextIdentParser.h"
#include "text/tests/FontTestSetup.h"

namespace orv {
namespace {

// Little-endian bytes written by hand, so that the readers are checked against the layout itself.
struct TBytesWriter {
  std::vector<uint8_t> B;
  // Writes the low byte first, so 3 becomes 03 00 00 00. The shift is done on the unsigned value,
  // which makes -1 come out as four FF bytes. Returning the writer lets a record be written as one
  // chain in stream order.
  TBytesWriter& I32(int32_t v) {
    for (int k = 0; k < 4; ++k) B.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    return *this;
  }
  TBytesWriter& U16(uint16_t v) {
    B.push_back(uint8_t(v));
    B.push_back(uint8_t(v >> 8));
    return *this;
  }
  // Copies the bit pattern and does not convert the number: 1.0f is 3F800000h and gives the bytes
  // 00 00 80 3F.
  TBytesWriter& F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return I32(int32_t(u));
  }
  // Writes no length and no terminator; the caller puts the count of units in front with I32, and
  // may give a wrong one on purpose.
  TBytesWriter& Units(const std::u16string& s) {
    for (char16_t c : s) U16(c);
    return *this;
  }
  // Writing leaves the position at the end, so it is set back for readers that start where the
  // stream stands.
  TRef<TMemoryStream> Stream() const {
    TRef<TMemoryStream> m = New<TMemoryStream>();
    m->WriteBuffer(B);
    m->SetPosition(0);
    return m;
  }
};

// A stream that cannot tell its size, as some decompressing streams cannot.
class TUnsizedStream : public TMemoryStream {
 public:
  int64_t GetSize() override { return -1; }
};

// A vector text that is not made of glyph pointers.
class TOtherText : public TVectorText {
 public:
  TSmallGlyphInfo GetGlyphInfo(int32_t, int32_t) override { return {}; }
  TPath GetGlyphData(int32_t, int32_t) override { return {}; }
  int32_t GetGlyphsCount(int32_t) override { return 0; }
};

std::vector<uint8_t> Bytes(TMemoryStream* m) {
  const auto b = m->Bytes();
  return {b.begin(), b.end()};
}

// Count is a field of its own beside Items and has to be set to match it.
TPath Path(std::vector<TPathItem> items) {
  TPath p;
  p.Items = std::move(items);
  p.Count = int32_t(p.Items.size());
  return p;
}

// Collects the font identities the vector-text reader reports.
struct TCallbackLog {
  std::vector<std::u16string> FontIDs;
  // The null answer does not stop the reader: the round trip below still logs the identities that
  // follow.
  TGlyphCache* Called(const std::u16string& fontID) {
    FontIDs.push_back(fontID);
    return nullptr;
  }
};

// The storage outlives a single test, so it is emptied both before and after. Without this the
// expected counts and indexes, such as a first cache at index 0, would depend on which tests ran
// earlier.
class GlyphCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GLYPHSTORAGE);
    GLYPHSTORAGE->Clear();
  }
  void TearDown() override { GLYPHSTORAGE->Clear(); }

  // A cache of the font identity with one glyph per entry of Glyphs, added to the storage.
  static TGlyphCache* StoreCache(const std::u16string& fontID, const std::vector<TGlyphInfo>& glyphs,
                                 const TPath& path) {
    TRef<TGlyphCache> c = New<TGlyphCache>();
    c->FontID = fontID;
    for (TGlyphInfo g : glyphs) {
      // Add reports an assertion when an entry names another font than its cache, so the copy gets
      // the identity of the cache first.
      g.GlyphID.FontID = fontID;
      int32_t index = -1;
      c->Add(g, path, index);
    }
    // The plain pointer is taken before the move empties c. From then on the storage holds the
    // cache, and the pointer is good only as long as it stays there.
    TGlyphCache* r = c.Get();
    GLYPHSTORAGE->AddGlyphCache(std::move(c));
    return r;
  }
};

TEST_F(GlyphCache, VectorTextRoundTripsWithItsHeader) {
  // The middle line stays empty to prove that a line without glyphs still writes its count of 0.
  TRef<TCachedVectorText> t = New<TCachedVectorText>(3);
  t->Metrics = TFontMetrics{58, -14, -7.5f, 3.25f, 20.5f, 2.0f};
  t->Lines[0]->Add(u"Arial:", u'A', 0, 72);
  t->Lines[0]->Add(u"Arial:Bold", u'b', 41, 36.5f);
  t->Lines[2]->Add(u"X:", 0xFFFF, -3, 0);
  TRef<TMemoryStream> m = New<TMemoryStream>();
  WriteToStream(t.Get(), m.Get());

  TBytesWriter want;
  // The header has seven fields of four bytes, 28 in all: the line count, ascent and descent as
  // integers, then underline position and width and strikeout position and width as floats.
  want.I32(3).I32(58).I32(-14).F32(-7.5f).F32(3.25f).F32(20.5f).F32(2.0f);
  ASSERT_EQ(want.B.size(), 28u);
  // A line is its glyph count followed by the records: X, size, character, length of the identity
  // in units, then the units. The first record takes 4 + 4 + 2 + 4 + 12 = 26 bytes, so records
  // differ in length with their font names.
  want.I32(2).I32(0).F32(72).U16(u'A').I32(6).Units(u"Arial:");
  want.I32(41).F32(36.5f).U16(u'b').I32(10).Units(u"Arial:Bold");
  want.I32(0);
  want.I32(1).I32(-3).F32(0).U16(0xFFFF).I32(2).Units(u"X:");
  EXPECT_EQ(Bytes(m.Get()), want.B);

  TCallbackLog log;
  TRef<TVectorText> back;
  m->SetPosition(17);  // the reader starts at the beginning whatever the position
  ReadFromStream(back, m.Get(), TReadCacheCallBack::Of<&TCallbackLog::Called>(&log));
  auto* c = dynamic_cast<TCachedVectorText*>(back.Get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->LineCount, 3);
  EXPECT_EQ(c->Metrics.Ascent, 58);
  EXPECT_EQ(c->Metrics.Descent, -14);
  EXPECT_EQ(c->Metrics.UnderlinePos, -7.5f);
  EXPECT_EQ(c->Metrics.UnderlineWidth, 3.25f);
  EXPECT_EQ(c->Metrics.StrikeOutPos, 20.5f);
  EXPECT_EQ(c->Metrics.StrikeOutWidth, 2.0f);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(c->GetGlyphsCount(i), t->GetGlyphsCount(i));
    for (int32_t j = 0; j < c->GetGlyphsCount(i); ++j) {
      const TGlyphPointer* a = t->Lines[i]->GetGlyph(j);
      const TGlyphPointer* b = c->Lines[i]->GetGlyph(j);
      EXPECT_EQ(b->X, a->X);
      EXPECT_EQ(b->Size, a->Size);
      EXPECT_EQ(b->Glyph, a->Glyph);
      EXPECT_EQ(b->FontID, a->FontID);
    }
  }
  EXPECT_EQ(log.FontIDs, (std::vector<std::u16string>{u"Arial:", u"Arial:Bold", u"X:"}));
  // A line index outside the text counts as a line without glyphs.
  EXPECT_EQ(c->GetGlyphsCount(3), 0);
  EXPECT_EQ(c->GetGlyphsCount(-1), 0);
}

TEST_F(GlyphCache, ZeroLineStreamKeepsItsMetrics) {
  TBytesWriter w;
  w.I32(0).I32(10).I32(3).F32(-1).F32(0.5f).F32(4).F32(0.25f);
  TRef<TVectorText> t;
  ReadFromStream(t, w.Stream().Get(), nullptr);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->LineCount, 0);
  EXPECT_EQ(t->Metrics.Ascent, 10);
  EXPECT_EQ(t->Metrics.Descent, 3);
  EXPECT_EQ(t->Metrics.StrikeOutWidth, 0.25f);
}

TEST_F(GlyphCache, GlyphCacheStreamReadsTheLayout) {
  TBytesWriter w;
  w.I32(2).I32(6).Units(u"Font:I");
  // 'A': left 2, width 30, right 4, ascent 50, descent 1, size 72, a triangle.
  w.U16(u'A').I32(2).I32(30).I32(4).I32(50).I32(1).F32(72).I32(3);
  // A path item is X, Y and the command, 12 bytes together; the 3 that ends the glyph record
  // before it announces three of them.
  w.F32(2).F32(-1).I32(pc_MoveTo).F32(32).F32(-1).I32(pc_LineTo).F32(17).F32(-50).I32(pc_Close);
  // A space: no path items.
  w.U16(u' ').I32(0).I32(0).I32(20).I32(0).I32(0).F32(72).I32(0);
  TRef<TGlyphCache> c = New<TGlyphCache>();
  c->FontID = u"old";
  // The old identity and this extra entry must be gone after reading: the reader replaces the
  // content of the cache and does not append to it.
  c->Add();
  ReadCacheFromStream(c.Get(), w.Stream().Get());
  EXPECT_EQ(c->FontID, u"Font:I");
  ASSERT_EQ(c->GetCount(), 2);
  const TGlyphData* a = c->GetGlyph(0);
  EXPECT_EQ(a->Info.GlyphID.Glyph, u'A');
  // The identity stands once in the stream, for the cache as a whole, and is not copied into the
  // entries that are read.
  EXPECT_EQ(a->Info.GlyphID.FontID, u"");
  EXPECT_EQ(a->Info.GlyphID.Size, 72);
  EXPECT_EQ(a->Info.TextSize.Left, 2);
  EXPECT_EQ(a->Info.TextSize.Width, 30);
  EXPECT_EQ(a->Info.TextSize.Right, 4);
  // Advance and Height are not in the stream but are added up while reading: 2 + 30 + 4 = 36 and
  // 50 + 1 = 51.
  EXPECT_EQ(a->Info.TextSize.Advance, 36);
  EXPECT_EQ(a->Info.FontSize.Ascent, 50);
  EXPECT_EQ(a->Info.FontSize.Descent, 1);
  EXPECT_EQ(a->Info.FontSize.Height, 51);
  ASSERT_EQ(a->Path.Count, 3);
  EXPECT_EQ(a->Path.Items[1].Pt.X, 32);
  EXPECT_EQ(a->Path.Items[2].Pt.Y, -50);
  EXPECT_EQ(a->Path.Items[2].Cmd, pc_Close);
  const TGlyphData* space = c->GetGlyph(1);
  EXPECT_EQ(space->Path.Count, 0);
  EXPECT_EQ(space->Info.TextSize.Advance, 20);
  EXPECT_EQ(c->GetGlyph(2), nullptr);

  // Written back, the cache gives the same bytes.
  TRef<TMemoryStream> m = New<TMemoryStream>();
  WriteCacheToStream(c.Get(), m.Get());
  EXPECT_EQ(Bytes(m.Get()), w.B);
}

// Counts come from the show: a negative one, or one that the bytes left cannot hold, fails as a
// short stream does instead of sizing an array by it.
TEST_F(GlyphCache, BadCountsAndShortStreamsRaiseTheReadError) {
  const auto header = [](int32_t lines) {
    TBytesWriter w;
    w.I32(lines).I32(1).I32(1).F32(0).F32(0).F32(0).F32(0);
    return w;
  };
  std::vector<std::pair<const char*, TBytesWriter>> texts;
  texts.emplace_back("negative lines", header(-1));
  texts.emplace_back("two billion lines", header(2000000000));
  // Three lines need at least three counts, 12 bytes, and only 8 follow the header.
  texts.emplace_back("lines beyond the bytes", header(3).I32(0).I32(0));
  texts.emplace_back("negative glyphs", header(1).I32(-5));
  texts.emplace_back("glyphs beyond the bytes", header(1).I32(100000000));
  texts.emplace_back("negative font length", header(1).I32(1).I32(0).F32(1).U16(65).I32(-1));
  texts.emplace_back("font length beyond the bytes",
                     header(1).I32(1).I32(0).F32(1).U16(65).I32(1000000000).Units(u"ab"));
  texts.emplace_back("truncated header", TBytesWriter().I32(0).I32(1));
  texts.emplace_back("empty", TBytesWriter());
  for (auto& [what, w] : texts) {
    // A fresh reference for each case, since a failed read can leave a partly filled text behind.
    TRef<TVectorText> t;
    EXPECT_THROW(ReadFromStream(t, w.Stream().Get(), nullptr), EStreamReadError) << what;
  }

  std::vector<std::pair<const char*, TBytesWriter>> caches;
  const auto glyph = [](TBytesWriter w) { return w.U16(65).I32(0).I32(1).I32(0).I32(1).I32(0).F32(1); };
  caches.emplace_back("negative glyphs", TBytesWriter().I32(-1).I32(0));
  caches.emplace_back("glyphs beyond the bytes", TBytesWriter().I32(2000000000).I32(0));
  caches.emplace_back("negative font length", TBytesWriter().I32(0).I32(-2));
  // At two bytes a unit this length asks for 2147483648 bytes, one more than int32_t can hold, so
  // the comparison with the bytes left must not be made in 32 bits.
  caches.emplace_back("font length beyond the bytes", TBytesWriter().I32(0).I32(1 << 30).Units(u"x"));
  caches.emplace_back("negative path items", glyph(TBytesWriter().I32(1).I32(0)).I32(-1));
  caches.emplace_back("path items beyond the bytes", glyph(TBytesWriter().I32(1).I32(0)).I32(300000000));
  // Two items would need 24 bytes and 12 are there, so a plausible count has to fail as well.
  caches.emplace_back("truncated path", glyph(TBytesWriter().I32(1).I32(0)).I32(2).F32(0).F32(0).I32(0));
  for (auto& [what, w] : caches) {
    TRef<TGlyphCache> c = New<TGlyphCache>();
    EXPECT_THROW(ReadCacheFromStream(c.Get(), w.Stream().Get()), EStreamReadError) << what;
  }
}

TEST_F(GlyphCache, APartlyReadTextStaysAsFarAsItWasFilled) {
  TBytesWriter w;
  w.I32(2).I32(9).I32(2).F32(0).F32(0).F32(0).F32(0);
  w.I32(1).I32(5).F32(10).U16(u'q').I32(2).Units(u"F:");
  // Three glyphs are promised but four bytes remain, less than one record. The exception leaves
  // the header values and the first line in place, and the second line without a glyph.
  w.I32(3).I32(0);  // the second line stops early
  TRef<TVectorText> t;
  EXPECT_THROW(ReadFromStream(t, w.Stream().Get(), nullptr), EStreamReadError);
  auto* c = dynamic_cast<TCachedVectorText*>(t.Get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->LineCount, 2);
  EXPECT_EQ(c->Metrics.Ascent, 9);
  ASSERT_EQ(c->GetGlyphsCount(0), 1);
  EXPECT_EQ(c->Lines[0]->GetGlyph(0)->Glyph, u'q');
  EXPECT_EQ(c->GetGlyphsCount(1), 0);
}

TEST_F(GlyphCache, GlyphDataIsScaledByPointerSizeOverStoredSize) {
  TGlyphInfo g;
  g.GlyphID.Glyph = u'A';
  g.GlyphID.Size = 10;
  g.TextSize = TTextSize{1, 2, 3, 6};
  g.FontSize = TFontSize{7, 1, 8, {0, 0, 0}};
  StoreCache(u"S:", {g}, Path({{{1, 2}, pc_MoveTo}, {{3, -4}, pc_QuadTo}, {{5, 6}, pc_Close}}));
  TGlyphInfo zero = g;
  zero.GlyphID.Glyph = u'Z';
  zero.GlyphID.Size = 0;
  StoreCache(u"Z:", {zero}, Path({{{1, 2}, pc_MoveTo}}));

  TRef<TCachedVectorText> t = New<TCachedVectorText>(1);
  t->Lines[0]->Add(u"S:", u'A', 12, 20);  // twice the stored size
  t->Lines[0]->Add(u"S:", u'A', 30, 5);   // half
  t->Lines[0]->Add(u"S:", u'B', 44, 10);  // a glyph the cache lacks
  t->Lines[0]->Add(u"T:", u'A', 50, 10);  // a font the storage lacks
  // The scale is pointer size over stored size, here 10 / 0, so a stored size of 0 has to skip the
  // scaling.
  t->Lines[0]->Add(u"Z:", u'Z', 60, 10);  // stored at size 0: kept as stored

  // The factor is 20 / 10 = 2, so (3, -4) becomes (6, -8); for the next pointer it is 5 / 10, and
  // 5 becomes 2.5. Commands pass through unchanged. A missing glyph, font or index gives an empty
  // path.
  const TPath twice = t->GetGlyphData(0, 0);
  ASSERT_EQ(twice.Count, 3);
  EXPECT_EQ(twice.Items[0].Pt.X, 2);
  EXPECT_EQ(twice.Items[0].Pt.Y, 4);
  EXPECT_EQ(twice.Items[1].Pt.X, 6);
  EXPECT_EQ(twice.Items[1].Pt.Y, -8);
  EXPECT_EQ(twice.Items[1].Cmd, pc_QuadTo);
  EXPECT_EQ(twice.Items[2].Cmd, pc_Close);
  const TPath half = t->GetGlyphData(0, 1);
  EXPECT_EQ(half.Items[2].Pt.X, 2.5f);
  EXPECT_EQ(t->GetGlyphData(0, 2).Count, 0);
  EXPECT_EQ(t->GetGlyphData(0, 3).Count, 0);
  EXPECT_EQ(t->GetGlyphData(0, 9).Count, 0);
  const TPath asStored = t->GetGlyphData(0, 4);
  ASSERT_EQ(asStored.Count, 1);
  EXPECT_EQ(asStored.Items[0].Pt.Y, 2);

  // The box is answered as stored, at the size it was made at.
  const TSmallGlyphInfo a = t->GetGlyphInfo(0, 0);
  EXPECT_EQ(a.X, 12);
  EXPECT_EQ(a.TextSize.Advance, 6);
  EXPECT_EQ(a.FontSize.Ascent, 7);
  // X comes from the pointer and the box from the storage, so a glyph the cache lacks keeps its
  // position 44 and has a zero box.
  const TSmallGlyphInfo missing = t->GetGlyphInfo(0, 2);
  EXPECT_EQ(missing.X, 44);
  EXPECT_EQ(missing.TextSize.Advance, 0);
  EXPECT_EQ(missing.FontSize.Height, 0);
  EXPECT_EQ(t->GetGlyphInfo(1, 0).X, 0);
}

TEST_F(GlyphCache, TextsInOneFontShareOneCacheAndLetterCaseMakesTwo) {
  test::UseTestFonts();
  TFontParams f = DEFFONTPARAMS;
  TRef<TStringList> ab = New<TStringList>();
  ab->Add(u"AB");
  TRef<TStringList> bc = New<TStringList>();
  bc->Add(u"BC");
  TRef<TVectorText> t1 = AllocCachedVectorText(f, ab.Get());
  TRef<TVectorText> t2 = AllocCachedVectorText(f, bc.Get());
  ASSERT_EQ(GLYPHSTORAGE->GetCount(), 1);
  int32_t index = -1;
  TGlyphCache* c = GLYPHSTORAGE->FindFont(u"Arial:", index);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(index, 0);
  // The two texts hold four characters, but B is already there when the second one is built, which
  // leaves three entries.
  EXPECT_EQ(c->GetCount(), 3);
  for (char16_t ch : std::u16string(u"ABC")) EXPECT_NE(c->FindGlyph(ch, index), nullptr);
  EXPECT_EQ(c->FindGlyph(u'D', index), nullptr);
  // A failed lookup sets the index to -1, so the value of an earlier hit does not survive.
  EXPECT_EQ(index, -1);

  // The cached text answers what the vectorizer made: metrics, pen positions and outlines.
  TRef<TVectorText> direct = AllocVectorText(f, ab.Get());
  EXPECT_EQ(t1->Metrics.Ascent, direct->Metrics.Ascent);
  EXPECT_EQ(t1->Metrics.Descent, direct->Metrics.Descent);
  ASSERT_EQ(t1->GetGlyphsCount(0), 2);
  for (int32_t j = 0; j < 2; ++j) {
    EXPECT_EQ(t1->GetGlyphInfo(0, j).X, direct->GetGlyphInfo(0, j).X);
    EXPECT_EQ(t1->GetGlyphInfo(0, j).TextSize.Advance, direct->GetGlyphInfo(0, j).TextSize.Advance);
    const TPath a = t1->GetGlyphData(0, j), b = direct->GetGlyphData(0, j);
    ASSERT_EQ(a.Count, b.Count);
    ASSERT_GT(a.Count, 2);
    for (int32_t k = 0; k < a.Count; ++k) {
      EXPECT_EQ(a.Items[k].Pt.X, b.Items[k].Pt.X);
      EXPECT_EQ(a.Items[k].Pt.Y, b.Items[k].Pt.Y);
    }
  }
  EXPECT_GT(t1->GetGlyphInfo(0, 1).X, 0);

  // Identities are compared exactly, so the lower-case name opens a second cache at index 1 even
  // though its outlines may be the same.
  f.Name = u"arial";
  TRef<TVectorText> t3 = AllocCachedVectorText(f, ab.Get());
  EXPECT_EQ(GLYPHSTORAGE->GetCount(), 2);
  EXPECT_NE(GLYPHSTORAGE->FindFont(u"arial:", index), nullptr);
  EXPECT_EQ(index, 1);
}

TEST_F(GlyphCache, CachedTextsWrittenAndReadRenderTheSameOutlines) {
  test::UseTestFonts();
  TFontParams f = DEFFONTPARAMS;
  f.Style.Include(fs_Bold);
  TRef<TStringList> lines = New<TStringList>();
  lines->Add(u"Hi");
  lines->Add(u"");
  lines->Add(u"yo");
  TRef<TVectorText> t = AllocCachedVectorText(f, lines.Get());
  TRef<TMemoryStream> m = New<TMemoryStream>();
  WriteToStream(t.Get(), m.Get());
  TRef<TVectorText> back;
  // The stream carries pointers and no outlines. The text read back finds its glyphs in the bold
  // cache that building the first text left in GLYPHSTORAGE; clearing the storage in between would
  // leave it without shapes.
  ReadFromStream(back, m.Get(), nullptr);
  ASSERT_EQ(back->LineCount, 3);
  EXPECT_EQ(back->GetGlyphsCount(1), 0);
  EXPECT_EQ(back->GetBmpSize(0.5, 0).CX, t->GetBmpSize(0.5, 0).CX);
  EXPECT_EQ(back->GetBlackBox(0.5, 0).Bottom, t->GetBlackBox(0.5, 0).Bottom);
  int32_t index = -1;
  EXPECT_NE(GLYPHSTORAGE->FindFont(u"Arial:Bold", index), nullptr);
}

TEST_F(GlyphCache, SetGUIDEmptiesTheStorageOnlyForAnotherShow) {
  GLYPHSTORAGE->SetGUID(u"{show-1}");
  StoreCache(u"A:", {}, TPath{});
  GLYPHSTORAGE->SetGUID(u"{show-1}");
  // Setting the same identity again must keep the cache, or the glyphs of a running show would be
  // thrown away.
  EXPECT_EQ(GLYPHSTORAGE->GetCount(), 1);
  EXPECT_EQ(GLYPHSTORAGE->GetGUID(), u"{show-1}");
  GLYPHSTORAGE->SetGUID(u"{show-2}");
  EXPECT_EQ(GLYPHSTORAGE->GetCount(), 0);
  EXPECT_EQ(GLYPHSTORAGE->GetGUID(), u"{show-2}");
  GLYPHSTORAGE->SetGUID(u"");
}

TEST_F(GlyphCache, StorageLookupsAndCacheItems) {
  TBytesWriter w;
  w.I32(1).I32(2).Units(u"K:").U16(u'k').I32(0).I32(1).I32(0).I32(1).I32(0).F32(3).I32(0);
  // Reads a cache, puts it into the storage and returns it; the lookups that follow find this same
  // object.
  TGlyphCache* c = ReadFontCacheItemFromStream(GLYPHSTORAGE.Get(), w.Stream().Get());
  ASSERT_NE(c, nullptr);
  int32_t index = -1;
  EXPECT_EQ(GLYPHSTORAGE->FindFont(u"K:", index), c);
  EXPECT_EQ(GLYPHSTORAGE->FindFont(u"k:", index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(GLYPHSTORAGE->GetFont(0), c);
  EXPECT_EQ(GLYPHSTORAGE->GetFont(1), nullptr);
  EXPECT_EQ(GLYPHSTORAGE->GetFont(-1), nullptr);
  EXPECT_EQ(c->GetCount(), 1);

  // An entry whose font identity is not the cache's is reported, and still stored.
  test::TStdOutCapture out;
  TGlyphInfo g;
  g.GlyphID.FontID = u"other:";
  g.GlyphID.Glyph = u'x';
  // The entry lands at index 1, behind the k that was read from the stream: the assertion is a
  // report and does not stop Add.
  c->Add(g, TPath{}, index);
  EXPECT_TRUE(out.Contains("Assertion")) << out.Text();
  EXPECT_EQ(index, 1);

  // A text of another kind cannot be written as glyph pointers: reported, nothing written.
  out.Clear();
  TRef<TVectorText> simple = New<TOtherText>();
  TRef<TMemoryStream> m = New<TMemoryStream>();
  WriteToStream(simple.Get(), m.Get());
  EXPECT_TRUE(out.Contains("Assertion")) << out.Text();
  EXPECT_EQ(m->GetSize(), 0);
}

// Builders on several threads meet in one storage: each font has one cache, each character one entry.
TEST_F(GlyphCache, ConcurrentBuildersShareOneEntryPerCharacter) {
  test::UseTestFonts();
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([] {
      TRef<TStringList> l = New<TStringList>();
      l->Add(u"abcabc");
      // The texts are dropped at once, yet their glyphs stay, because the storage keeps the
      // caches. Four threads with three rounds of six characters ask 72 times for what must end as
      // three entries.
      for (int r = 0; r < 3; ++r) AllocCachedVectorText(DEFFONTPARAMS, l.Get());
    });
  // The counts below are read without any locking here, so the builders have to be finished first.
  for (std::thread& t : threads) t.join();
  ASSERT_EQ(GLYPHSTORAGE->GetCount(), 1);
  EXPECT_EQ(GLYPHSTORAGE->GetFont(0)->GetCount(), 3);
}

TEST_F(GlyphCache, StreamsWithoutAKnownSizeAreCheckedToo) {
  const auto unsized = [](const TBytesWriter& w) {
    TRef<TUnsizedStream> m = New<TUnsizedStream>();
    m->WriteBuffer(w.B);
    m->SetPosition(0);
    return m;
  };
  TBytesWriter good;
  // With a size of -1 there is no number of bytes left to compare a count with, and a good stream
  // must still be read to its end.
  good.I32(1).I32(2).Units(u"K:").U16(u'k').I32(0).I32(1).I32(0).I32(1).I32(0).F32(3).I32(1);
  good.F32(1).F32(2).I32(pc_MoveTo);
  TRef<TGlyphCache> c = New<TGlyphCache>();
  ReadCacheFromStream(c.Get(), unsized(good).Get());
  EXPECT_EQ(c->FontID, u"K:");
  ASSERT_EQ(c->GetCount(), 1);
  EXPECT_EQ(c->GetGlyph(0)->Path.Count, 1);

  TBytesWriter huge;
  // The line count cannot be refused by the size here. The read must still end in the stream error
  // when the data runs out, not in an attempt to make room for two billion lines.
  huge.I32(2000000000).I32(1).I32(1).F32(0).F32(0).F32(0).F32(0);
  TRef<TVectorText> t;
  EXPECT_THROW(ReadFromStream(t, unsized(huge).Get(), nullptr), EStreamReadError);
}

}  // namespace
}  // namespace orv
