/*
 * Checks nine-patch drawing pixel by pixel on small in-memory bitmaps. Each drawing test builds a
 * source picture, turns it into a patch with a bitmap of its own, draws that into a target
 * rectangle and compares the result with hand-worked colours or with a second drawing made another
 * way. Insets are passed as left, top, right, bottom, and the right and bottom edges of rectangles
 * are exclusive. Later tests cover refused input, colour replacement, the growing patch list, and
 * images made by stacking several patches.
 */
#include "imaging/qxNinePatchUtils.h"

#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// An opaque picture whose pixel (x, y) is blue x, green y, red 10 x + y.
TRef<TDirectBitmap> Numbered(int32_t w, int32_t h) {
  // Rows32 is indexed row first. FColorA takes red first, while the brace-initialised TFColorA and
  // TFColor values further down list blue first, so FColorA(10, 0, 1, 255) and TFColorA{1, 0, 10,
  // 255} are the same pixel.
  TRef<TDirectBitmap> bmp = New<TDirectBitmap>(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      bmp->Rows32[size_t(y)][size_t(x)] = FColorA(uint8_t(10 * x + y), y, x, 255);
  return bmp;
}

TRef<TDirectBitmap> Filled(int32_t w, int32_t h, const TFColorA& c) {
  TRef<TDirectBitmap> bmp = New<TDirectBitmap>(w, h, PF_BGRA8);
  bmp->FillRect(TRect{0, 0, w, h}, c);
  return bmp;
}

// Copies the picture row by row into one vector, row y starting at y * Width, so that two bitmaps
// can be compared with a single EXPECT_EQ.
std::vector<TFColorA> Pixels(TBitmap* bmp) {
  std::vector<TFColorA> out(size_t(bmp->Width) * size_t(bmp->Height));
  for (int32_t y = 0; y < bmp->Height; ++y) bmp->GetPixels32(out, y * bmp->Width, 0, y, bmp->Width);
  return out;
}

TEST(NinePatch, OwnSizeReproducesThePicture) {
  TRef<TDirectBitmap> pic = Numbered(7, 5);
  // With insets 2, 1, 3, 2 the centre is columns 2 to 3 and rows 1 to 2, so this pixel lies inside
  // it. The target starts out transparent, so drawing over it has to give back the source colour
  // and alpha unchanged.
  pic->Rows32[2][3] = FColorA(1, 2, 3, 100);  // a partly transparent centre pixel
  T9Patch patch;
  Init9Patch(patch, pic.Get(), 2, 1, 3, 2);
  EXPECT_FALSE(patch.Flags.Contains(pf_monocenter));
  EXPECT_EQ(patch.Bounds.Right, 7);
  EXPECT_EQ(patch.Bounds.Bottom, 5);
  TRef<TDirectBitmap> dst = New<TDirectBitmap>(9, 8, PF_BGRA8);
  // The target measures 9 - 2 = 7 by 8 - 3 = 5, the picture's own size, so no zone is stretched.
  // Column 0 to 1 and rows 0 to 2 stay outside it and must remain transparent.
  Draw9PatchBitmap(dst.Get(), TRect{2, 3, 9, 8}, patch);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 9; ++x) {
      const TFColorA expected =
          x >= 2 && y >= 3 ? pic->Rows32[size_t(y - 3)][size_t(x - 2)] : CLA_TRANSPARENT;
      EXPECT_EQ(dst->Rows32[size_t(y)][size_t(x)], expected) << x << "," << y;
    }
  // The patch keeps its own copy: the source may change or go.
  pic->FillRect(TRect{0, 0, 7, 5}, CLA_TRANSPARENT);
  pic = nullptr;
  EXPECT_EQ(patch.Bitmap->Rows32[0][1], FColorA(10, 0, 1, 255));
}

TEST(NinePatch, NarrowTargetMakesBorderColumnsMeetHalfWay) {
  // Insets 2 and 2 in a 3-pixel-wide target at x = 10: the middle is (10 + 2 + 13 - 2) / 2 = 11.
  TRef<TDirectBitmap> pic = Numbered(6, 1);
  T9Patch patch;
  Init9Patch(patch, pic.Get(), 2, 0, 2, 0);
  TRef<TDirectBitmap> dst = New<TDirectBitmap>(14, 1, PF_BGRA8);
  Draw9PatchBitmap(dst.Get(), TRect{10, 0, 13, 1}, patch);
  EXPECT_EQ(dst->Rows32[0][10], pic->Rows32[0][0]);  // the left border shrunk to its first column
  // Source columns 4 and 5 are the two columns of the right inset. They fill target columns 11 and
  // 12, while 13 is the exclusive right edge and stays untouched.
  EXPECT_EQ(dst->Rows32[0][11], pic->Rows32[0][4]);  // the right border kept whole
  EXPECT_EQ(dst->Rows32[0][12], pic->Rows32[0][5]);
  EXPECT_EQ(dst->Rows32[0][13], CLA_TRANSPARENT);
}

TEST(NinePatch, StretchSamplesBilinearlyInsideEachZone) {
  // No insets: the whole picture is the centre. (0, 255) stretched to 3 gives the midpoint 127.
  TRef<TDirectBitmap> pic = New<TDirectBitmap>(2, 1, PF_BGRA8);
  pic->Rows32[0][0] = FColorA(0, 0, 0, 255);
  pic->Rows32[0][1] = FColorA(0, 0, 255, 255);
  T9Patch patch;
  Init9Patch(patch, pic.Get(), 0, 0, 0, 0);
  TRef<TDirectBitmap> dst = New<TDirectBitmap>(3, 2, PF_BGRA8);
  // The outer target pixels fall exactly on the outer source pixels, so column 1 samples at 0.5
  // and 127.5 is cut to 127. The single source row serves both target rows.
  Draw9PatchBitmap(dst.Get(), TRect{0, 0, 3, 2}, patch);
  for (int32_t y = 0; y < 2; ++y) {
    EXPECT_EQ(dst->Rows32[size_t(y)][0].B, 0);
    EXPECT_EQ(dst->Rows32[size_t(y)][1].B, 127);
    EXPECT_EQ(dst->Rows32[size_t(y)][2].B, 255);
  }

  // Edges never take pixels of the neighbouring zones: a red border around a green centre.
  TRef<TDirectBitmap> framed = Filled(5, 5, FColorA(255, 0, 0, 255));
  framed->FillRect(TRect{1, 1, 4, 4}, FColorA(0, 255, 0, 255));
  // One blue pixel keeps the centre from being a single colour, so it has to be stretched rather
  // than filled.
  framed->Rows32[2][2] = FColorA(0, 0, 255, 255);
  Init9Patch(patch, framed.Get(), 1, 1, 1, 1);
  TRef<TDirectBitmap> big = New<TDirectBitmap>(20, 11, PF_BGRA8);
  Draw9PatchBitmap(big.Get(), TRect{0, 0, 20, 11}, patch);
  for (int32_t x = 0; x < 20; ++x) {
    EXPECT_EQ(big->Rows32[0][size_t(x)], FColorA(255, 0, 0, 255)) << x;
    EXPECT_EQ(big->Rows32[10][size_t(x)], FColorA(255, 0, 0, 255)) << x;
  }
  // The centre zone covers columns 1 to 18 and rows 1 to 9. Its corners map onto the green corner
  // pixels of the source centre, so any red here would have leaked in from the border.
  EXPECT_EQ(big->Rows32[1][1], FColorA(0, 255, 0, 255));
  EXPECT_EQ(big->Rows32[9][18], FColorA(0, 255, 0, 255));
  EXPECT_EQ(big->Rows32[5][1].R, 0);
}

TEST(NinePatch, OnePixelCentreColumnRepeats) {
  TRef<TDirectBitmap> pic = Numbered(3, 4);
  T9Patch patch;
  Init9Patch(patch, pic.Get(), 1, 0, 1, 0);
  EXPECT_FALSE(patch.Flags.Contains(pf_monocenter));  // the centre column changes down the rows
  TRef<TDirectBitmap> dst = New<TDirectBitmap>(12, 4, PF_BGRA8);
  Draw9PatchBitmap(dst.Get(), TRect{0, 0, 12, 4}, patch);
  for (int32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(dst->Rows32[size_t(y)][0], pic->Rows32[size_t(y)][0]);
    // One column at each side leaves target columns 1 to 10 for the centre. A centre one pixel
    // wide has no second column to blend with, so source column 1 repeats.
    for (int32_t x = 1; x < 11; ++x) EXPECT_EQ(dst->Rows32[size_t(y)][size_t(x)], pic->Rows32[size_t(y)][1]);
    EXPECT_EQ(dst->Rows32[size_t(y)][11], pic->Rows32[size_t(y)][2]);
  }
}

TEST(NinePatch, MonoCentreDrawsLikeAStretchedOne) {
  TRef<TDirectBitmap> pic = Numbered(5, 5);
  pic->FillRect(TRect{1, 1, 4, 4}, FColorA(10, 20, 30, 128));
  T9Patch patch;
  Init9Patch(patch, pic.Get(), 1, 1, 1, 1);
  ASSERT_TRUE(patch.Flags.Contains(pf_monocenter));
  T9Patch stretched = patch;
  // Clearing the flags takes the single-colour shortcut away, so the same pixels go through
  // ordinary stretching and give a reference for the shortcut.
  stretched.Flags = T9PatchFlags{};
  // The background is opaque and the centre has alpha 128, so a shortcut that overwrote pixels
  // instead of blending them would differ from the reference.
  TRef<TDirectBitmap> a = Filled(11, 9, FColorA(200, 100, 50, 255));
  TRef<TDirectBitmap> b = Filled(11, 9, FColorA(200, 100, 50, 255));
  Draw9PatchBitmap(a.Get(), TRect{1, 0, 11, 9}, patch);
  Draw9PatchBitmap(b.Get(), TRect{1, 0, 11, 9}, stretched);
  EXPECT_EQ(Pixels(a.Get()), Pixels(b.Get()));
  EXPECT_NE(a->Rows32[4][5], FColorA(200, 100, 50, 255));  // the centre was drawn, composited

  // A transparent mono centre leaves what lies beneath.
  pic->FillRect(TRect{1, 1, 4, 4}, CLA_TRANSPARENT);
  Init9Patch(patch, pic.Get(), 1, 1, 1, 1);
  ASSERT_TRUE(patch.Flags.Contains(pf_monocenter));
  TRef<TDirectBitmap> c = Filled(11, 9, FColorA(200, 100, 50, 255));
  Draw9PatchBitmap(c.Get(), TRect{0, 0, 11, 9}, patch);
  // Row 4, column 5 lies well inside the centre, which spans columns 1 to 9 and rows 1 to 7 of
  // this target.
  EXPECT_EQ(c->Rows32[4][5], FColorA(200, 100, 50, 255));
}

TEST(NinePatch, ClipRectDrawsExactlyItsPart) {
  TRef<TDirectBitmap> pic = Numbered(6, 6);
  // A translucent pixel in the centre makes the comparison sensitive to blending, so a pixel drawn
  // twice or not at all would show.
  pic->Rows32[3][3].A = 90;
  T9Patch patch;
  Init9Patch(patch, pic.Get(), 2, 2, 2, 2);
  const TFColorA back = FColorA(7, 8, 9, 255);
  TRef<TDirectBitmap> full = Filled(16, 12, back);
  TRef<TDirectBitmap> half = Filled(16, 12, back);
  Draw9PatchBitmap(full.Get(), TRect{1, 1, 15, 11}, patch);
  // The centre zone runs from column 3 to 12, so the clip's left edge at 8 cuts through the middle
  // of a stretch. Sampling must still be reckoned from the whole target rectangle; starting afresh
  // at the clip edge would shift the colours. The clip also reaches past the bitmap at the top,
  // right and bottom, and has to be cut down to it.
  Draw9PatchBitmapEx(half.Get(), TRect{1, 1, 15, 11}, TRect{8, -5, 40, 40}, patch);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x)
      EXPECT_EQ(half->Rows32[size_t(y)][size_t(x)], x >= 8 ? full->Rows32[size_t(y)][size_t(x)] : back)
          << x << "," << y;
  // A clip outside the bitmap draws nothing.
  TRef<TDirectBitmap> none = Filled(16, 12, back);
  Draw9PatchBitmapEx(none.Get(), TRect{1, 1, 15, 11}, TRect{20, 0, 30, 12}, patch);
  EXPECT_EQ(Pixels(none.Get()), Pixels(Filled(16, 12, back).Get()));
}

TEST(NinePatch, InitConvertsAndRefusesEmptySources) {
  TRef<TDirectBitmap> rgb = New<TDirectBitmap>(4, 3, PF_BGR8);
  rgb->Rows24[1][2] = TFColor{1, 2, 3};
  T9Patch patch;
  // The source part is 4 - 1 = 3 wide and 3 - 1 = 2 high, so the marked pixel at column 2, row 1
  // moves to column 1, row 0. The negative top inset is taken as 0.
  Init9PatchEx(patch, rgb.Get(), TRect{1, 1, 4, 3}, 1, -4, 1, 0);
  ASSERT_TRUE(patch.Bitmap);
  EXPECT_EQ(patch.Bitmap->PixelFormat, PF_BGRA8);
  EXPECT_EQ(patch.Bounds.Right, 3);
  EXPECT_EQ(patch.Bounds.Bottom, 2);
  EXPECT_EQ(patch.Bitmap->Rows32[0][1], (TFColorA{1, 2, 3, 255}));
  EXPECT_EQ(patch.Insets.Top, 0);

  test::TStdOutCapture out;
  // This rectangle lies wholly outside the 4 x 3 source. The patch still holds the previous
  // picture, so the checks below also prove that a refused call empties it instead of leaving old
  // contents.
  Init9PatchEx(patch, rgb.Get(), TRect{5, 5, 6, 6}, 0, 0, 0, 0);
  EXPECT_TRUE(out.Contains("Assertion"));
  EXPECT_FALSE(patch.Bitmap);
  EXPECT_EQ(patch.Bounds.Right, 0);

  // The patch is filled again so that Free9Patch has a bitmap to let go.
  Init9Patch(patch, rgb.Get(), 0, 0, 0, 0);
  Free9Patch(patch);
  EXPECT_FALSE(patch.Bitmap);
  TRef<TDirectBitmap> dst = Filled(3, 3, FColorA(1, 1, 1, 255));
  Draw9PatchBitmap(dst.Get(), TRect{0, 0, 3, 3}, patch);  // an empty patch draws nothing
  EXPECT_EQ(dst->Rows32[1][1], FColorA(1, 1, 1, 255));
}

TEST(NinePatch, WrongDestinationFormatIsReported) {
  T9Patch patch;
  // The temporary picture is gone at the end of this statement; the patch stays usable because it
  // holds its own copy.
  Init9Patch(patch, Numbered(3, 3).Get(), 1, 1, 1, 1);
  TRef<TDirectBitmap> rgb = New<TDirectBitmap>(3, 3, PF_BGR8);
  test::TStdOutCapture out;
  Draw9PatchBitmap(rgb.Get(), TRect{0, 0, 3, 3}, patch);
  EXPECT_TRUE(out.Contains("Assertion"));
  EXPECT_EQ(rgb->Rows24[1][1], (TFColor{0, 0, 0}));
}

TEST(NinePatch, ReplaceColorsFirstMatchWinsAndAlphaStays) {
  TRef<TDirectBitmap> pic = New<TDirectBitmap>(3, 1, PF_BGRA8);
  pic->Rows32[0][0] = FColorA(10, 0, 0, 255);
  pic->Rows32[0][1] = FColorA(10, 0, 0, 40);
  pic->Rows32[0][2] = FColorA(0, 20, 0, 255);
  T9Patch patch;
  Init9Patch(patch, pic.Get(), 0, 0, 0, 0);
  const std::vector<TFColorA> before = Pixels(patch.Bitmap.Get());
  // With no source colours there is nothing to match, even though a replacement is given.
  Replace9PatchColors(patch, {}, std::vector<TFColor>{TFColor{1, 1, 1}}, 0);
  EXPECT_EQ(Pixels(patch.Bitmap.Get()), before);

  // The first two pairs look for the same red, so a result of 5 rather than 6 shows that the
  // search ends at the first match. A pixel already replaced is not matched again.
  const std::vector<TFColor> from = {TFColor{0, 0, 10}, TFColor{0, 0, 10}, TFColor{0, 20, 0}};
  const std::vector<TFColor> to = {TFColor{5, 5, 5}, TFColor{6, 6, 6}, TFColor{7, 7, 7}};
  T9Patch limited = patch;
  // The copy needs a bitmap of its own, because replacing colours writes into the patch's pixels
  // and the first call would otherwise spoil the second case.
  limited.Bitmap = New<TDirectBitmap>(3, 1, PF_BGRA8);
  limited.Bitmap->Assign(patch.Bitmap.Get());
  Replace9PatchColors(patch, from, to, 0);
  EXPECT_EQ(patch.Bitmap->Rows32[0][0], (TFColorA{5, 5, 5, 255}));
  EXPECT_EQ(patch.Bitmap->Rows32[0][1], (TFColorA{5, 5, 5, 40}));
  EXPECT_EQ(patch.Bitmap->Rows32[0][2], (TFColorA{7, 7, 7, 255}));
  // A limit of 2 leaves out the third pair, so green stays as it was; the limit of 0 above used
  // the whole list.
  Replace9PatchColors(limited, from, to, 2);
  EXPECT_EQ(limited.Bitmap->Rows32[0][2], FColorA(0, 20, 0, 255));
}

TEST(NinePatchList, GrowsByDoublingAndFreesItems) {
  T9PatchList list;
  EXPECT_EQ(Alloc9PatchListItem(list), 0);
  // Items is the room set aside and Count the part in use: four slots come with the first item,
  // and the fifth item doubles them to eight.
  EXPECT_EQ(list.Items.size(), 4u);
  for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(Alloc9PatchListItem(list), i);
  EXPECT_EQ(list.Items.size(), 4u);
  EXPECT_EQ(Alloc9PatchListItem(list), 4);
  EXPECT_EQ(list.Items.size(), 8u);
  EXPECT_EQ(list.Count, 5);
  Init9Patch(list.Items[2], Numbered(2, 2).Get(), 0, 0, 0, 0);
  Free9PatchList(list);
  EXPECT_EQ(list.Count, 0);
  // Freeing empties the slots and resets Count but keeps the room for later items.
  EXPECT_EQ(list.Items.size(), 8u);
  EXPECT_FALSE(list.Items[2].Bitmap);
}

TEST(NinePatchImage, PatchesStackInOrder) {
  EXPECT_FALSE(Get9PatchImage(0, 5, {}, 0, u"x"));
  EXPECT_FALSE(Get9PatchImage(5, 0, {}, 0, u"x"));

  T9PatchList list;
  Init9Patch(list.Items.emplace_back(), Filled(2, 2, FColorA(255, 0, 0, 255)).Get(), 0, 0, 0, 0);
  Init9Patch(list.Items.emplace_back(), Filled(2, 2, FColorA(0, 0, 255, 128)).Get(), 0, 0, 0, 0);
  // The items were appended directly rather than through Alloc9PatchListItem, so Count has to be
  // set by hand.
  list.Count = 2;
  TRef<TImage> img = Get9PatchListImage(4, 3, list);
  ASSERT_TRUE(img);
  TBitmap* bmp = img->GetOriginalBitmap();
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->Width, 4);
  TFColorA expected = FColorA(255, 0, 0, 255);
  DrawFColorAToFColorA(expected, FColorA(0, 0, 255, 128));
  for (const TFColorA& p : Pixels(bmp)) EXPECT_EQ(p, expected);

  // A count of 1 stops after the first patch, so no blue may appear.
  TRef<TImage> first = Get9PatchImage(4, 3, list.Items, 1, u"first");
  ASSERT_TRUE(first);
  for (const TFColorA& p : Pixels(first->GetOriginalBitmap())) EXPECT_EQ(p, FColorA(255, 0, 0, 255));
  // An empty list still gives an image of the wanted size, fully transparent, unlike a zero width
  // or height, which gives none.
  T9PatchList empty;
  TRef<TImage> blank = Get9PatchListImage(2, 2, empty);
  ASSERT_TRUE(blank);
  for (const TFColorA& p : Pixels(blank->GetOriginalBitmap())) EXPECT_EQ(p, CLA_TRANSPARENT);
}

}  // namespace
}  // namespace orv
