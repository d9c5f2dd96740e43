/*
 * Tests how text bitmaps are prepared and drawn, with show items supplied by a fake stream hook.
 * GetSizeForTextBitmapStore asks the show for the cached text, falls back to installed fonts, and
 * fills the values from which a TTextBitmapStore is built; GetBitmap then renders it. Glyph
 * outlines go into the global GLYPHSTORAGE, shared by texts in the same font, so the fixture
 * clears it around each test. The cases cover single and per-glyph mode, damaged items, extreme
 * outlines and concurrent loading.
 */
#include "text/qxTextImage.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxRectUtils.h"
#include "imaging/qxPixelFormat.h"
#include "storage/qxIni.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "text/tests/FontTestSetup.h"

namespace orv {
namespace {

// The show seen through the accessor hook: a map from item names to bytes, with the names asked.
struct TFakeShow {
  std::map<std::u16string, std::vector<uint8_t>> Items;
  std::vector<std::u16string> Asked;
  std::mutex Lock;  // loader threads ask at once

  // The accessor is just this object's address under another type. It may be handed only to code
  // that passes it on to the hook, where FakeGetStream casts it back; using it as a real
  // TFileAccessor would be undefined.
  TFileAccessor* Accessor() { return reinterpret_cast<TFileAccessor*>(this); }
  void Put(const std::u16string& name, TMemoryStream* m) {
    const auto b = m->Bytes();
    // Takes a copy of the bytes, so the stream can be released or changed afterwards.
    Items[name] = std::vector<uint8_t>(b.begin(), b.end());
  }
};

TRef<TStream> FakeGetStream(TFileAccessor* accessor, const std::u16string& name) {
  auto* show = reinterpret_cast<TFakeShow*>(accessor);
  std::lock_guard<std::mutex> guard(show->Lock);
  // Noted before the lookup, so requests for absent items are recorded too.
  show->Asked.push_back(name);
  const auto it = show->Items.find(name);
  if (it == show->Items.end()) return nullptr;
  TRef<TMemoryStream> m = New<TMemoryStream>();
  m->WriteBuffer(it->second);
  // Writing leaves the position at the end; without the rewind a reader would find no bytes.
  m->SetPosition(0);
  return m;
}

struct TInk {
  // The start values form an empty box that any pixel will shrink or extend. A bitmap without ink
  // keeps Right at -1, which tests use as the sign of nothing drawn.
  int32_t Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;  // inclusive
  // Both edges belong to the ink, hence the 1: columns 3 to 5 are three pixels wide.
  int32_t Width() const { return Right - Left + 1; }
  int32_t Height() const { return Bottom - Top + 1; }
};

TInk InkOf(TBitmap* b) {
  TInk r;
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x)
      if (test::PixelAt(b, x, y).A > 0) {
        r.Left = std::min(r.Left, x);
        r.Right = std::max(r.Right, x);
        r.Top = std::min(r.Top, y);
        r.Bottom = std::max(r.Bottom, y);
      }
  return r;
}

std::u16string Ident(const std::u16string& font, const std::vector<std::u16string>& lines, double scale,
                     TFontStyleSet style = {}, bool perGlyph = false) {
  TTextParams p = DEFTEXTPARAMS;
  p.FontName = font;
  p.Scale = scale;
  p.Style = style;
  TRef<TStringList> l = New<TStringList>();
  for (const auto& s : lines) l->Add(s);
  // Upper case letters are marked before the ident is written, so a text "A" is asked for as
  // "<A>".
  TRef<TStringList> marked = MarkUpperCase(l.Get());
  return TxtParamsToString(marked.Get(), p, TTextTransformParams{perGlyph});
}

std::u16string ItemName(const std::u16string& ident) {
  // Takes the same steps as the request: long ident to short ident, then to an INI value. The
  // short ident has no scale, so idents that differ only in scale share one item.
  const TByteString v = Text2IniValue(LongIdentToShortIdent(ident));
  return test::Wide(std::string(v.Bytes().begin(), v.Bytes().end()));
}

class TextBitmapStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saves the hook in place, so that TearDown can put it back and later tests see the original.
    FPrevious = FileAccessorGetStreamHook;
    FileAccessorGetStreamHook = FakeGetStream;
    // The storage is global and outlives a test; a font left there would be found and not asked
    // from the show.
    GLYPHSTORAGE->Clear();
  }
  void TearDown() override {
    FileAccessorGetStreamHook = FPrevious;
    GLYPHSTORAGE->Clear();
  }

  // A show with the text "A A" (or Text) in the font NoSuchFont: a square for "A" in its glyph cache
  // (ink 10 .. 70 across, 10 .. 70 above the baseline, at size 100); the underline 5 .. 9 below it.
  void PutSquareFont(const std::u16string& ident, const std::u16string& text = u"A A") {
    TRef<TCachedVectorText> t = New<TCachedVectorText>(1);
    t->Metrics = TFontMetrics{80, 20, -5, 4, 30, 4};
    // Characters stand 80 units apart, so in "A A" the second square begins at 160 + 10.
    for (size_t i = 0; i < text.size(); ++i) t->Lines[0]->Add(u"NoSuchFont:", text[i], int32_t(i) * 80, 100);
    TRef<TMemoryStream> m = New<TMemoryStream>();
    WriteToStream(t.Get(), m.Get());
    Show.Put(ItemName(ident), m.Get());

    TRef<TGlyphCache> c = New<TGlyphCache>();
    c->FontID = u"NoSuchFont:";
    TGlyphData* a = c->Add();
    a->Info.GlyphID = TGlyphID{u"", u'A', 100};
    a->Info.TextSize = TTextSize{10, 60, 10, 80};
    a->Info.FontSize = TFontSize{70, 0, 70, {0, 0, 0}};
    // Y grows downwards from the baseline, so -70 is the top edge and -10 the bottom edge. The
    // closing item repeats the start point.
    for (auto [x, y, cmd] : std::vector<std::tuple<float, float, int32_t>>{{10, -70, pc_MoveTo},
                                                                           {70, -70, pc_LineTo},
                                                                           {70, -10, pc_LineTo},
                                                                           {10, -10, pc_LineTo},
                                                                           {10, -70, pc_Close}})
      AddPathItem(a->Path, x, y, cmd);
    // The space advances by 80 but has no outline, so it is known to the cache and still draws
    // nothing.
    TGlyphData* space = c->Add();
    space->Info.GlyphID = TGlyphID{u"", u' ', 100};
    space->Info.TextSize = TTextSize{0, 0, 80, 80};
    TRef<TMemoryStream> cm = New<TMemoryStream>();
    WriteCacheToStream(c.Get(), cm.Get());
    // The item's name is a fixed prefix followed by the font id, whose colon stays even without a
    // style.
    Show.Put(u"VectTextCache: NoSuchFont:", cm.Get());
  }

  TRef<TTextBitmapStore> MakeStore(const std::u16string& ident) {
    TRef<TVectorText> vt;
    TTextParams params;
    TTextTransformParams transform;
    // This call must come first, because it fills vt, params and transform, which the constructor
    // then receives. Read errors are thrown from here, before a store exists.
    const TSize size = GetSizeForTextBitmapStore(ident, Show.Accessor(), vt, params, transform);
    return New<TTextBitmapStore>(ident, size, PF_BGRA8, vt, nullptr, params, transform.PerGlyph);
  }

  // A new fixture object is made for each test, so the items and the recorded names start empty.
  TFakeShow Show;

 private:
  TFileAccessorGetStreamFunc FPrevious = nullptr;
};

TEST_F(TextBitmapStore, WithoutTheItemTheTextComesFromTheInstalledFonts) {
  test::UseTestFonts();
  const std::u16string ident = Ident(u"Arial", {u"Hi", u"a\\b"}, 0.5);
  TRef<TVectorText> vt;
  TTextParams params;
  // Starts as true, so the false checked below must have been read from the ident.
  TTextTransformParams transform{true};
  const TSize size = GetSizeForTextBitmapStore(ident, Show.Accessor(), vt, params, transform);
  // Asked under the short ident as one INI value: case marks kept, backslash doubled, line break \n.
  ASSERT_FALSE(Show.Asked.empty());
  EXPECT_EQ(test::Utf8(Show.Asked[0]), "VectTxt2: Arial::\"<H>i\\na\\\\b\"");
  EXPECT_FALSE(transform.PerGlyph);
  EXPECT_DOUBLE_EQ(params.Scale, 0.5);
  ASSERT_TRUE(vt);
  ASSERT_EQ(vt->LineCount, 2);
  EXPECT_EQ(vt->GetGlyphsCount(0), 2);
  EXPECT_EQ(vt->GetGlyphsCount(1), 3);
  const TFloatSize z = vt->GetBmpSize(0.5, 0);
  // The bitmap size is the text's size at this scale, rounded up so that a partly covered last
  // pixel is not cut off.
  EXPECT_EQ(size.cx, int32_t(std::ceil(z.CX)));
  EXPECT_EQ(size.cy, int32_t(std::ceil(z.CY)));

  int32_t index = -1;
  // Drawing from installed fonts fills the global storage too: one cache under the font id,
  // holding the characters of both lines.
  TGlyphCache* c = GLYPHSTORAGE->FindFont(u"Arial:", index);
  ASSERT_NE(c, nullptr);
  for (char16_t ch : std::u16string(u"Hia\\b")) EXPECT_NE(c->FindGlyph(ch, index), nullptr);

  TRef<TTextBitmapStore> store =
      New<TTextBitmapStore>(ident, size, PF_BGRA8, vt, nullptr, params, transform.PerGlyph);
  TBitmap* b = store->GetBitmap(0, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width, size.cx);
  EXPECT_GT(InkOf(b).Width(), 10);
}

TEST_F(TextBitmapStore, ShowGlyphCacheDrawsAFontTheSystemLacks) {
  const std::u16string ident = Ident(u"NoSuchFont", {u"A"}, 0.5);
  PutSquareFont(ident, u"A");
  TRef<TTextBitmapStore> store = MakeStore(ident);
  EXPECT_EQ(test::Utf8(Show.Asked.at(0)), "VectTxt2: NoSuchFont::\"<A>\"");
  EXPECT_EQ(test::Utf8(Show.Asked.at(1)), "VectTextCache: NoSuchFont:");
  int32_t index = -1;
  EXPECT_NE(GLYPHSTORAGE->FindFont(u"NoSuchFont:", index), nullptr);

  TBitmap* b = store->GetBitmap(0, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  const TInk ink = InkOf(b);
  // The square is 60 units wide, which at scale 0.5 gives 30 pixels. One pixel of play allows for
  // edges that fall between pixels.
  EXPECT_NEAR(ink.Width(), 30, 1);
  EXPECT_NEAR(ink.Height(), 30, 1);
  // White, the coverage in alpha, on a transparent background: the square's pixels fully covered,
  // none outside it.
  EXPECT_TRUE(test::MatchesFormula(
      b,
      [&](int32_t x, int32_t y) {
        // The ink box measured above serves as the expected shape, so a hole or a half-covered
        // pixel inside it fails the check.
        const bool inside = x >= ink.Left && x <= ink.Right && y >= ink.Top && y <= ink.Bottom;
        return TFColorA{255, 255, 255, uint8_t(inside ? 255 : 0)};
      },
      "square"));

  // A second text in the font finds the cache in the storage and does not ask the show again.
  Show.Asked.clear();
  const std::u16string other = Ident(u"NoSuchFont", {u"A"}, 1);
  PutSquareFont(other, u"A");
  MakeStore(other);
  // The one request is for the text item. The show offers the glyph cache again, but the font is
  // already in the storage.
  EXPECT_EQ(Show.Asked.size(), 1u);
}

TEST_F(TextBitmapStore, WithoutTheShowsCacheAnAbsentGlyphDrawsNothing) {
  const std::u16string ident = Ident(u"NoSuchFont", {u"A"}, 0.5);
  PutSquareFont(ident, u"A");
  // Removes the glyph cache and leaves the text item, so positions are known but the outline of
  // "A" is not.
  Show.Items.erase(u"VectTextCache: NoSuchFont:");
  TRef<TTextBitmapStore> store = MakeStore(ident);
  TBitmap* b = store->GetBitmap(0, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  // A bitmap is still made; it just holds no ink.
  EXPECT_EQ(InkOf(b).Right, -1);
}

TEST_F(TextBitmapStore, UnderlineOnlyInSingleMode) {
  TFontStyleSet u{};
  u.Include(fs_Underline);
  int32_t plainBottom = 0;
  for (const bool underline : {false, true}) {
    // Each round starts without the font, so it loads the cache the same way as the other.
    GLYPHSTORAGE->Clear();
    const std::u16string ident = Ident(u"NoSuchFont", {u"A A"}, 0.5, underline ? u : TFontStyleSet{});
    PutSquareFont(ident);
    TRef<TTextBitmapStore> store = MakeStore(ident);
    TBitmap* drawn = store->GetBitmap(0, nullptr, nullptr);
    EXPECT_TRUE(test::MatchesReference(drawn, underline ? "squares_underlined.png" : "squares.png"));
    const TInk ink = InkOf(drawn);
    if (!underline) {
      plainBottom = ink.Bottom;
    } else {
      // The band lies 5 to 9 font units below the baseline, the squares end 10 units above it.
      EXPECT_GE(ink.Bottom, plainBottom + 6);
      EXPECT_LE(ink.Bottom, plainBottom + 11);
    }
  }

  // The same underlined text, now with the per-glyph flag set in the ident.
  const std::u16string ident = Ident(u"NoSuchFont", {u"A A"}, 0.5, u, true);
  PutSquareFont(ident);
  TRef<TTextBitmapStore> store = MakeStore(ident);
  ASSERT_TRUE(store->Store.Transform.PerGlyph);
  TBitmap* placeholder = store->GetBitmap(0, nullptr, nullptr);
  ASSERT_NE(placeholder, nullptr);
  // In per-glyph mode level 0 gives just this small placeholder; the drawn glyphs are in Tiles.
  EXPECT_EQ(placeholder->Width, 8);
  EXPECT_EQ(placeholder->Height, 8);
  // One tile per inked glyph: the space has none; no tile carries the underline.
  ASSERT_EQ(store->Tiles.size(), 2u);
  ASSERT_EQ(store->Items.GetCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(store->Tiles[i]);
    EXPECT_NE(store->Tiles[i].Get(), store->Items.GetItem(i)->Image.Get());
    TBitmap* tile = store->Tiles[i]->GetOriginalBitmap();
    ASSERT_NE(tile, nullptr);
    const TInk ink = InkOf(tile);
    EXPECT_NEAR(ink.Width(), 30, 1);
    EXPECT_NEAR(ink.Height(), 30, 1);
  }
  // Glyph counts characters, including those without ink: A is 0, the space 1 and the second A 2.
  EXPECT_EQ(store->Items.GetItem(1)->Glyph, 2);
}

TEST_F(TextBitmapStore, BlackBoxSizeAndLineRectangles) {
  const std::u16string ident = Ident(u"NoSuchFont", {u"A A"}, 0.5);
  PutSquareFont(ident);
  TVectorTextStore s;
  EXPECT_FALSE(s.CheckID(ident));
  s.Init(ident, Show.Accessor());
  EXPECT_TRUE(s.CheckID(ident));
  // The whole ident is compared, so one added blank makes it a different text.
  EXPECT_FALSE(s.CheckID(ident + u" "));
  // A scale of 0 stands for the text's own scale, here 0.5, so the first two boxes must agree.
  const TFloatRect zero = s.GetBlackBox(0), own = s.GetBlackBox(0.5), other = s.GetBlackBox(2);
  EXPECT_EQ(zero.Left, own.Left);
  EXPECT_EQ(zero.Top, own.Top);
  EXPECT_EQ(zero.Right, own.Right);
  EXPECT_EQ(zero.Bottom, own.Bottom);
  EXPECT_NE(other.Right, own.Right);
  // 100 font units at scale 0.5 make 50.
  EXPECT_DOUBLE_EQ(s.GetFontHeight(), 50);
  EXPECT_EQ(s.GetSize().CX, float(s.Size.cx));

  TRef<TTextBitmapStore> store =
      New<TTextBitmapStore>(ident, s.Size, PF_BGRA8, s.VectorText, nullptr, s.TextParams, false);
  // The bitmap store holds its own reference to the vector text, so clearing s must not take the
  // text away from it.
  s.Clear();
  EXPECT_FALSE(s.CheckID(ident));
  EXPECT_EQ(s.Ident, u"");
  EXPECT_TRUE(store->Store.VectorText);

  // The line rectangles are a by-product of rendering, so the tag is absent until the first
  // GetBitmap.
  EXPECT_EQ(TBitmapStore::FindTag<TRectListWrapper>(store.Get()), nullptr);
  ASSERT_NE(store->GetBitmap(0, nullptr, nullptr), nullptr);
  const auto* tag = TBitmapStore::FindTag<TRectListWrapper>(store.Get());
  ASSERT_NE(tag, nullptr);
  ASSERT_EQ(tag->List.Count, 1);
  // The ink runs from 10 to 230 units, 220 in all, which is 110 pixels at scale 0.5.
  EXPECT_GT(tag->List.Rects[0].Right - tag->List.Rects[0].Left, 100);
  // Only level 0 is rendered from the text; a request for level 1 brings no bitmap.
  EXPECT_FALSE(store->GetOriginal(1).Bitmap);
  // Each render of level 0 leaves the rectangles of its own lines, and only those.
  EXPECT_TRUE(store->GetOriginal(0).Bitmap);
  ASSERT_NE(store->GetTags(), nullptr);
  // Level 0 has now been rendered more than once, and the count of 1 shows that the old tag was
  // replaced.
  EXPECT_EQ(store->GetTags()->Count(), 1);
}

TEST_F(TextBitmapStore, BrokenItemsRaiseTheReadError) {
  const std::u16string good = Ident(u"NoSuchFont", {u"A"}, 2);
  PutSquareFont(good, u"A");
  TVectorTextStore s;
  s.Init(good, Show.Accessor());
  // A successful load first gives Size a value, so the zeros checked after the failure must come
  // from a reset.
  EXPECT_GT(s.Size.cx, 0);

  // Without this the font would be found in the storage, and the damaged cache would not be read
  // at all.
  GLYPHSTORAGE->Clear();
  const std::u16string ident = Ident(u"NoSuchFont", {u"A"}, 1);
  PutSquareFont(ident, u"A");
  // A reference into the map, so the two writes below change the item that the hook will serve.
  std::vector<uint8_t>& cache = Show.Items[u"VectTextCache: NoSuchFont:"];
  cache[0] = 0xFF;
  cache[3] = 0x7F;  // two billion glyphs
  EXPECT_THROW(s.Init(ident, Show.Accessor()), EStreamReadError);
  EXPECT_EQ(s.Size.cx, 0);
  EXPECT_EQ(s.Size.cy, 0);

  // The text item itself is now cut to three bytes, so reading fails before any glyph cache is
  // needed.
  Show.Items[ItemName(ident)] = {1, 0, 0};
  EXPECT_THROW(s.Init(ident, Show.Accessor()), EStreamReadError);
}

// Outlines and scales come from the show: odd commands and coordinates that are no numbers render
// what they can; an outline or a scale that would make a giant bitmap renders nothing. None crashes.
TEST_F(TextBitmapStore, HostileOutlinesAndScalesRenderSafely) {
  using TItems = std::vector<std::tuple<float, float, int32_t>>;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The flag tells whether a bitmap is expected. The first outline mixes NaN, infinity, an unknown
  // command 77 and curve commands without their following points. The second has finite numbers,
  // but its extent would need an enormous bitmap.
  const std::vector<std::pair<TItems, bool>> outlines = {
      {{{10, -70, pc_MoveTo},
        {nan, -70, pc_LineTo},
        {70, inf, 77},
        {70, -10, pc_LineTo},
        {5, 5, pc_Close},
        {10, 10, pc_CubicTo},
        {20, 20, pc_QuadTo}},
       true},
      {{{10, -70, pc_MoveTo}, {1e30f, -1e30f, pc_LineTo}, {10, -10, pc_LineTo}, {10, -70, pc_Close}}, false},
  };
  for (const bool perGlyph : {false, true})
    for (const auto& [items, renders] : outlines) {
      // The font from the previous round would otherwise be reused, and the new outline would go
      // untested.
      GLYPHSTORAGE->Clear();
      const std::u16string ident = Ident(u"NoSuchFont", {u"A"}, 0.5, {}, perGlyph);
      // Supplies the text item and a regular glyph cache; the cache is replaced below by one with
      // the outline under test.
      PutSquareFont(ident, u"A");
      TRef<TGlyphCache> c = New<TGlyphCache>();
      c->FontID = u"NoSuchFont:";
      TGlyphData* a = c->Add();
      a->Info.GlyphID = TGlyphID{u"", u'A', 100};
      a->Info.TextSize = TTextSize{10, 60, 10, 80};
      a->Info.FontSize = TFontSize{70, 0, 70, {0, 0, 0}};
      for (auto [x, y, cmd] : items) AddPathItem(a->Path, x, y, cmd);
      TRef<TMemoryStream> cm = New<TMemoryStream>();
      WriteCacheToStream(c.Get(), cm.Get());
      Show.Put(u"VectTextCache: NoSuchFont:", cm.Get());
      TRef<TTextBitmapStore> store = MakeStore(ident);
      // Takes up whatever rendering prints for the odd commands, which keeps it out of the test
      // log.
      test::TStdOutCapture out;
      EXPECT_EQ(store->GetBitmap(0, nullptr, nullptr) != nullptr, renders) << perGlyph << renders;
    }

  // A scale that asks for more pixels than any image may have renders nothing.
  GLYPHSTORAGE->Clear();
  const std::u16string giant = Ident(u"NoSuchFont", {u"A"}, 100000);
  PutSquareFont(giant, u"A");
  TRef<TTextBitmapStore> store = MakeStore(giant);
  // The product is formed in 64 bits because it would overflow an int32_t: 80 units at scale
  // 100000 are already 8 million pixels across.
  EXPECT_GT(int64_t(store->Store.Size.cx) * store->Store.Size.cy, int64_t(1) << 28);
  test::TStdOutCapture out;
  // The store can be built with such a size; it is the rendering that declines and returns null.
  EXPECT_EQ(store->GetBitmap(0, nullptr, nullptr), nullptr);
}

// Loader threads that meet a font at once add one cache of it to the storage.
TEST_F(TextBitmapStore, ConcurrentLoadersAddOneCachePerFont) {
  const std::u16string ident = Ident(u"NoSuchFont", {u"A A"}, 0.5);
  PutSquareFont(ident);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&] {
      for (int r = 0; r < 3; ++r) {
        // Each load has its own TVectorTextStore, so the threads share only the fake show and the
        // global storage.
        TVectorTextStore s;
        s.Init(ident, Show.Accessor());
      }
    });
  // The lambdas capture locals by reference, so the threads must end before the test leaves this
  // scope.
  for (std::thread& t : threads) t.join();
  // Twelve loads, three in each of four threads, must leave a single font.
  ASSERT_EQ(GLYPHSTORAGE->GetCount(), 1);
  // The two glyphs are "A" and the space. Repeated loads must not add them again.
  EXPECT_EQ(GLYPHSTORAGE->GetFont(0)->GetCount(), 2);
}

}  // namespace
}  // namespace orv
