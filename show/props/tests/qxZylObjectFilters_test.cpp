/*
 * Runs the bitmap colour filters from INI text to pixels: each block of a section becomes a
 * filter, the filters are linked into a chain, and Transform applies the chain to a small BGRA
 * bitmap whose channels are then compared. Further cases check how a chain is classified, when a
 * filter accepts its block again, and how chains are keyed, reversed and cut. A filter stays tied
 * to the block it was read from, so edits made on one side are looked for on the other. The parsed
 * root stays in scope for as long as its filters are used.
 */
#include "show/props/qxZylObjectFilters.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// An identity ramp of 256 x height pixels, with a recognisable alpha.
TRef<TSysBitmap> Ramp(int32_t height = 1) {
  // The three colour channels hold the column number, so column x of a result shows what a filter
  // makes of level x. Alpha 7 marks pixels that have not been written, since processed ones come
  // out with 255.
  TRef<TSysBitmap> bmp = AllocSysBitmap(256, height, PF_BGRA8);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < 256; ++x) bmp->Pixels32[y][x] = TFColorA{uint8_t(x), uint8_t(x), uint8_t(x), 7};
  return bmp;
}

// The filters of the blocks of section "S", chained as a key frame chains them.
TRef<TObjectFilter> ChainOf(TIniFile* root) {
  // The section must exist in the text, because s is used without a check.
  TIniList* s = root->FindSection(u"S");
  TRef<TObjectFilter> chain;
  // Each filter is bound in front of the chain built so far, so the head belongs to the last block
  // and Next leads back to earlier ones. Pixels still pass the blocks in text order, as the
  // "invert then levels" case shows.
  for (int32_t i = 0; i < GetCount(s->Objects()); ++i)
    chain = BindTo(GetObjectFilter(s->Objects()->GetItem(i)), std::move(chain));
  return chain;
}

TEST(ObjectFilters, TransformLookUpRamps) {
  // Expected maps an input level to the level wanted in all three colour channels, which is enough
  // because the ramp and the results are grey. The lambdas capture nothing, so they convert to
  // plain function pointers.
  struct Case {
    const char* Name;
    std::string Blocks;
    int (*Expected)(int c);
  };
  // Min and Max both 10 make a step: 10 gives 0 and 11 gives 255. Inverted first, 245 becomes 10
  // and so 0, while 244 becomes 11 and so 255. In the grey colorization, level 255 works out at
  // 265 and needs the cut to 255. BRIGHT and contrast are spelt in other cases to show that keys
  // are found regardless of case.
  const Case cases[] = {
      {"levels step", "object Levels:Filter\nMin=10\nMed=0\nMax=10\nend\n",
       [](int c) { return c <= 10 ? 0 : 255; }},
      {"levels default", "object Levels:Filter\nend\n", [](int c) { return c; }},
      {"bright contrast 0", "object BrightContrast:Filter\nBright=0\nContrast=0\nend\n",
       [](int c) { return c; }},
      {"contrast -100", "object BrightContrast:Filter\ncontrast=-100\nend\n", [](int) { return 127; }},
      {"brightness 10", "object BrightContrast:Filter\nBRIGHT=10\nend\n",
       [](int c) { return c + 10 > 255 ? 255 : c + 10; }},
      {"invert", "object Invert:Filter\nend\n", [](int c) { return 255 - c; }},
      {"invert twice", "object Invert:Filter\nend\nobject Invert:Filter\nend\n", [](int c) { return c; }},
      {"invert then levels", "object Invert:Filter\nend\nobject Levels:Filter\nMin=10\nMax=10\nend\n",
       [](int c) { return 255 - c <= 10 ? 0 : 255; }},
      {"disabled invert", "object Invert:Filter\nDisable=1\nend\n", [](int c) { return c; }},
      {"colorization amount 0", "object Colorization:Filter\nAmount=0\nColor=10,200,30\nend\n",
       [](int c) { return c; }},
      {"colorization grey", "object Colorization:Filter\nAmount=100\nColor=128,128,128\nend\n",
       [](int c) { return std::min(((128 * ((c * 68275) >> 16)) >> 7), 255); }},
      {"hsl zero", "object HSL:Filter\nend\n", [](int c) { return c; }},
      {"hsl lightness -100", "object HSL:Filter\nLightness=-100\nend\n", [](int) { return 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TIniFile> root = test::LoadIniText("[S]\n" + c.Blocks);
    TRef<TObjectFilter> chain = ChainOf(root.Get());
    ASSERT_TRUE(chain);
    // The bitmap has two rows but Transform is asked for 256 x 1, so row 1 shows what a filter
    // kind does beyond the requested area.
    TRef<TSysBitmap> bmp = Ramp(2);
    Transform(chain.Get(), bmp.Get(), 256, 1);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        const TFColorA p = bmp->Pixels32[y][x];
        // Only linear kinds fill the rows below the processed one.
        const bool processed = y == 0 || chain->GetTypeInt() == ft_Linear;
        // A row that was not processed must still hold the ramp, where the level equals the
        // column.
        const int e = processed ? c.Expected(x) : x;
        ASSERT_EQ(p.B, e) << x << "," << y;
        ASSERT_EQ(p.G, e) << x << "," << y;
        ASSERT_EQ(p.R, e) << x << "," << y;
        // Linear kinds fill the rows below from row 0; the others leave them alone.
        // A disabled filter leaves the bitmap alone.
        ASSERT_EQ(p.A, !chain->Disabled && processed ? 255 : 7) << x << "," << y;
      }
  }
}

// White checks the upper clamp: with the sum of the grey case above, 255 gives 265, which must be
// cut to 255. Amount is left out of the block, so its default applies.
TEST(ObjectFilters, ColorizationWhiteStaysWhite) {
  TRef<TIniFile> root = test::LoadIniText("[S]\nobject Colorization:Filter\nColor=#808080\nend\n");
  TRef<TObjectFilter> f = ChainOf(root.Get());
  TRef<TSysBitmap> bmp = AllocSysBitmap(2, 1, PF_BGRA8);
  bmp->Pixels32[0][0] = TFColorA{255, 255, 255, 0};
  // The members are in the order B, G, R, A, so the third one is red.
  bmp->Pixels32[0][1] = TFColorA{0, 0, 255, 0};
  Transform(f.Get(), bmp.Get(), 2, 1);
  EXPECT_EQ(bmp->Pixels32[0][0], (TFColorA{255, 255, 255, 255}));
  // Pure red: lum = (255 * 13933) >> 16 = 54, t = (128 * 54) >> 7 = 54 on every channel.
  EXPECT_EQ(bmp->Pixels32[0][1], (TFColorA{54, 54, 54, 255}));
}

// The smallest filter that reports ft_Value. It needs no block, and serves to put a value filter
// in front of a cube chain.
class TValueFilter : public TObjectFilter {
 public:
  bool Init_() override { return true; }
  TFilterType GetTypeInt() override { return ft_Value; }
};

// The type of a chain depends on its enabled links: Levels with HSL is ft_Cube, while Levels with
// a disabled HSL stays ft_Linear. No chain at all is ft_None.
TEST(ObjectFilters, ChainTypes) {
  TRef<TIniFile> root = test::LoadIniText(
      "[S]\nobject Levels:Filter\nend\nobject HSL:Filter\nend\n[T]\nobject Levels:Filter\nend\nobject "
      "HSL:Filter\nDisable=1\nend\n");
  TRef<TObjectFilter> chain = ChainOf(root.Get());
  EXPECT_EQ(GetFilterType(chain.Get()), ft_Cube);
  EXPECT_EQ(GetFilterType(nullptr), ft_None);
  // ChainOf reads only section S, so the chain for T is bound by hand in the same order.
  TIniList* t = root->FindSection(u"T");
  TRef<TObjectFilter> second = BindTo(GetObjectFilter(t->Objects()->GetItem(0)), nullptr);
  second = BindTo(GetObjectFilter(t->Objects()->GetItem(1)), std::move(second));
  EXPECT_TRUE(second->Disabled);
  EXPECT_EQ(second->GetTypeInt(), ft_Linear);  // a disabled HSL reports what follows it
  EXPECT_EQ(GetFilterType(second.Get()), ft_Linear);
  // A value modifier followed by a cube filter.
  test::TStdOutCapture out;
  // The capture is set up first, so that a message printed while binding or classifying is caught.
  // The move hands the chain to mixed, and chain must not be used afterwards.
  TRef<TObjectFilter> mixed = BindTo(TRef<TObjectFilter>(New<TValueFilter>()), std::move(chain));
  EXPECT_EQ(GetFilterType(mixed.Get()), ft_Cube);
  EXPECT_TRUE(out.Contains("Error: Value filters can`t be combined"));
}

// UpdateSrc returns true when the filter can go on with the block and false when a new filter is
// needed. A revision changed directly in the block is refused, while one counted by the filter's
// own SetParam is accepted.
TEST(ObjectFilters, RebindKeepsStateUntilRevisionChanges) {
  TRef<TIniFile> root = test::LoadIniText("[S]\nobject Levels:Filter\nid=abc\n$rev=2\nMin=10\nMax=10\nend\n");
  TIniList* block = root->FindSection(u"S")->Objects()->GetItem(0);
  TRef<TObjectFilter> f = GetObjectFilter(block);
  ASSERT_TRUE(f);
  // The cast relies on the block being named Levels.
  auto* levels = static_cast<TLevelsGenerator*>(f.Get());
  EXPECT_EQ(f->Id.ToString(), u"abc");
  EXPECT_EQ(f->Rev, 2);
  EXPECT_EQ(levels->Table[11], 255);
  // Same id and revision: bound again, nothing re-read.
  block->GetIdent(u"Max")->SetInt(255);
  EXPECT_TRUE(UpdateSrc(f.Get(), block));
  EXPECT_EQ(levels->Table[11], 255);
  // A new revision is refused by the old filter and read by a new one.
  block->GetIdent(u"$rev")->SetInt(3);
  EXPECT_FALSE(UpdateSrc(f.Get(), block));
  TRef<TObjectFilter> g = GetObjectFilter(block);
  // With Min 10 and Max 255, level 11 lies one step into a range of 245: 255 / 245 = 1.04, stored
  // as 1.
  EXPECT_EQ(static_cast<TLevelsGenerator*>(g.Get())->Table[11], 1);
  // Editing counts the revision, so binding again re-initialises.
  EXPECT_EQ(g->SetParam(2, u"10"), 1);
  EXPECT_EQ(g->SetParam(2, u"10"), 0);
  EXPECT_EQ(GetData(block->FindIdent(u"$rev")).ToString(), u"4");
  EXPECT_TRUE(UpdateSrc(g.Get(), block));
  EXPECT_EQ(static_cast<TLevelsGenerator*>(g.Get())->Table[11], 255);
  EXPECT_EQ(g->GetParam(2), u"10");
  EXPECT_EQ(g->GetParam(7), u"");
}

// The block's name picks the filter class regardless of case, so "invert" gives a TInvertColor
// with the caption "Invert". An empty id is replaced by a new one that is also written to the
// block, so that a later bind finds the same id.
TEST(ObjectFilters, NewBlocksGetAnIdAndUnknownKindsNothing) {
  TRef<TIniFile> root =
      test::LoadIniText("[S]\nobject invert:Filter\nid=\nend\nobject Sharpen:Filter\nend\n");
  TObjectList* objects = root->FindSection(u"S")->Objects();
  TRef<TObjectFilter> f = GetObjectFilter(objects->GetItem(0));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->ClassName(), "TInvertColor");
  EXPECT_EQ(f->Id.GetLen(), 38);
  EXPECT_TRUE(objects->GetItem(0)->FindIdent(u"id")->Data.IsEqual(f->Id));
  EXPECT_EQ(f->GetCaption(), u"Invert");
  // An unknown name gives a null filter, so callers have to check the result.
  EXPECT_FALSE(GetObjectFilter(objects->GetItem(1)));
  EXPECT_TRUE(f->GetExpanded());
  f->SetExpanded(false);
  EXPECT_FALSE(f->GetExpanded());
}

TEST(ObjectFilters, RevisionKeysAndUids) {
  TRef<TIniFile> root = test::LoadIniText(
      "[S]\nobject Invert:Filter\nid=a\n$rev=2\nend\nobject Levels:Filter\nid=b\n$rev=5\nend\n[Z]\nobject "
      "Invert:Filter\nid=z\nend\n");
  TRef<TObjectFilter> chain = ChainOf(root.Get());
  // The list revision is the sum over the chain, here 2 + 5 = 7. A sum of zero gives an empty
  // string, just as a missing chain does.
  EXPECT_EQ(GetFilterListRevision(chain.Get()).ToString(), u"7");
  TRef<TObjectFilter> zero = GetObjectFilter(root->FindSection(u"Z")->Objects()->GetItem(0));
  EXPECT_TRUE(GetFilterListRevision(zero.Get()).IsEmpty());
  EXPECT_TRUE(GetFilterListRevision(nullptr).IsEmpty());
  // The caller keeps uid between calls. UpdUID compares it with the new key, stores that key and
  // returns true only if the two differ, so an unchanged chain gives false.
  TByteString uid;
  EXPECT_TRUE(UpdUID(chain.Get(), uid));  // head is the Levels block "b", revision 5
  EXPECT_EQ(uid.ToString(), u"b5");
  EXPECT_FALSE(UpdUID(chain.Get(), uid));
  EXPECT_TRUE(UpdUID(nullptr, uid));
  EXPECT_TRUE(uid.IsEmpty());
  EXPECT_FALSE(UpdUID(nullptr, uid));
  // Reversing and cutting.
  TRef<TObjectFilter> inverted = InvertFiltersList(std::move(chain));
  EXPECT_EQ(inverted->Id.ToString(), u"a");
  // CutTail detaches what follows the given filter and hands it to the caller, leaving a chain of
  // one.
  TRef<TObjectFilter> tail = CutTail(inverted.Get());
  EXPECT_EQ(tail->Id.ToString(), u"b");
  EXPECT_FALSE(inverted->Next);
  // FreeFilters also clears the reference passed to it.
  FreeFilters(tail);
  EXPECT_FALSE(tail);
}

TEST(ObjectFilters, ColorizationPresetsAndParams) {
  TRef<TIniFile> root = test::LoadIniText("[S]\nobject Colorisation2:Filter\nend\n");
  TIniList* block = root->FindSection(u"S")->Objects()->GetItem(0);
  TRef<TObjectFilter> f = GetObjectFilter(block);
  auto* c = static_cast<TColorizationGenerator*>(f.Get());
  EXPECT_EQ(f->GetParamsCount(), 2);
  EXPECT_EQ(f->GetParamsInfo()[1].Max, 100);
  // A preset writes its colour into the block and adds its name to the caption.
  EXPECT_TRUE(c->ApplyPreset(1));
  EXPECT_EQ(GetString(block, u"Color", u""), u"155,130,99");
  EXPECT_EQ(f->GetCaption(), u"Colorisation2: Sepia");
  // Parameter 1 is the amount. Changing it by hand removes the Preset key as well, which is
  // reported as 2, and the caption falls back to the bare name.
  EXPECT_EQ(f->SetParam(1, u"50"), 2);
  EXPECT_FALSE(block->FindIdent(u"Preset"));
  EXPECT_EQ(f->GetCaption(), u"Colorisation2");
  // Colour multiply at half strength: c + floor(128 * ((C * c >> 8) - c) / 256).
  UpdateSrc(f.Get(), block);
  TRef<TSysBitmap> bmp = AllocSysBitmap(1, 1, PF_BGRA8);
  bmp->Pixels32[0][0] = TFColorA{200, 200, 200, 0};
  Transform(f.Get(), bmp.Get(), 1, 1);
  // Blue: 99 * 200 >> 8 = 77, 77 - 200 = -123, half of it is -61.5, floored to -62, giving 138.
  // Rounding towards zero would give 139. Green and red reach 150 and 160 the same way from 130
  // and 155.
  EXPECT_EQ(bmp->Pixels32[0][0], (TFColorA{138, 150, 160, 255}));
}

}  // namespace
}  // namespace orv
