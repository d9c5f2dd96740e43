/*
 * Checks how system bitmaps are allocated, viewed, copied, filled and read. A TSysDirectWrapper
 * holds a TDirectBitmap and exposes its storage through scan lines and typed views, while a
 * TCropBitmap exposes part of another system bitmap in the same way; writes through either reach
 * the shared pixels. Copies accept direct and system sources, so several tests run the same
 * expectations over both kinds. Failed checks are looked for as messages on standard output, after
 * which the object is still usable as an empty bitmap or the copy still takes place.
 */
#include "imaging/SysBitmap.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

TEST(SysBitmapAlloc, ChainGivesWrappersAndDirectBitmaps) {
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    // With no class requested, the general allocator must give the same kind of object as the
    // direct call, so both ways share the checks below.
    TRef<TBitmap> bmp = way == 0 ? AllocBitmap(10, 10, PF_BGRA8, nullptr, nullptr, nullptr)
                                 : TRef<TBitmap>(AllocDirectSysBitmap(10, 10, PF_BGRA8));
    auto* wrapper = dynamic_cast<TSysDirectWrapper*>(bmp.Get());
    ASSERT_NE(wrapper, nullptr);
    ASSERT_TRUE(wrapper->Bitmap);
    EXPECT_EQ(wrapper->Bitmap->Width, 10);
    EXPECT_EQ(wrapper->Bitmap->Height, 10);
    EXPECT_EQ(wrapper->ClassType(), ClassOf<TSysDirectWrapper>());
    // Written through the view and read from the inner bitmap: the two share one storage, and no
    // copy back is needed.
    wrapper->Pixels32[4][3] = TFColorA{1, 2, 3, 4};
    EXPECT_EQ(wrapper->Bitmap->Rows32[4][3], (TFColorA{1, 2, 3, 4}));
    // A pitch of 0 means that rows cannot be found by adding a multiple of it; they have to be
    // reached through ScanLines or the typed views.
    EXPECT_EQ(wrapper->RowPitch, 0);
  }
  TRef<TBitmap> direct = AllocBitmap(3, 2, PF_BGR8, ClassOf<TDirectBitmap>(), nullptr, nullptr);
  EXPECT_EQ(direct->ClassType(), ClassOf<TDirectBitmap>());
  // The result is tested for descent from TSysBitmap and not for an exact class, so callers should
  // not rely on the concrete type.
  TRef<TSysBitmap> sys = AllocSysBitmap(TSize{3, 2}, PF_BGR8);
  ASSERT_TRUE(sys);
  EXPECT_TRUE(InheritsFrom(sys->ClassType(), ClassOf<TSysBitmap>()));
  // A crop needs a source bitmap to look at, so requesting that class from the allocator yields
  // null instead of another kind of bitmap.
  EXPECT_EQ(AllocBitmap(3, 2, PF_BGR8, ClassOf<TCropBitmap>(), nullptr, nullptr), nullptr);
  // A source is converted into the new bitmap; the callback is set.
  bool called = false;
  // The assignment inside the lambda also returns true, which lets the copy go on. The source is
  // black without alpha, so the converted pixels must get alpha 255.
  TRef<TBitmap> copy =
      AllocBitmap(3, 2, PF_BGRA8, ClassOf<TSysBitmap>(), sys.Get(), [&](float) { return called = true; });
  ASSERT_TRUE(copy);
  EXPECT_TRUE(called);
  EXPECT_EQ(static_cast<TSysBitmap*>(copy.Get())->Pixels32[1][2], (TFColorA{0, 0, 0, 255}));
}

TEST(SysBitmapViews, CropIsAViewOnTheSource) {
  TRef<TSysDirectWrapper> src = AllocDirectSysBitmap(10, 10, PF_BGRA8);
  src->Pixels32[2][2] = TFColorA{9, 8, 7, 6};
  // The rectangle excludes its right and bottom edge: 2 to 6 gives width 4, and 2 to 5 gives
  // height 3.
  TRef<TCropBitmap> crop = New<TCropBitmap>(Rect(2, 2, 6, 5), TRef<TSysBitmap>(src));
  EXPECT_EQ(crop->Width, 4);
  EXPECT_EQ(crop->Height, 3);
  EXPECT_EQ(crop->Pixels32[0][0], (TFColorA{9, 8, 7, 6}));
  // The first crop row starts in source row 2, two pixels of four bytes further on. Likewise crop
  // pixel (3, 2) is source pixel (5, 4) in the write below.
  EXPECT_EQ(crop->ScanLines[0], src->ScanLines[2] + 8);
  crop->Pixels32[2][3] = TFColorA{1, 1, 1, 1};
  EXPECT_EQ(src->Pixels32[4][5], (TFColorA{1, 1, 1, 1}));
  EXPECT_EQ(crop->RefObject.Get(), src.Get());
  // The crop keeps its source alive.
  TSysDirectWrapper* raw = src.Get();
  // After this the crop holds the one remaining reference. The raw pointer stays valid just as
  // long as the crop lives, which the count of 1 confirms.
  src = nullptr;
  EXPECT_EQ(crop->Pixels32[0][0], (TFColorA{9, 8, 7, 6}));
  EXPECT_EQ(raw->RefCount(), 1);
  test::TStdOutCapture out;
  // The rectangle has nothing in common with the 10 x 10 source. The constructor reports this and
  // leaves an object with zero size and no scan lines, so later loops over its rows do nothing.
  TRef<TCropBitmap> outside = New<TCropBitmap>(Rect(20, 20, 30, 30), TRef<TSysBitmap>(raw));
  EXPECT_TRUE(out.Contains("Assertion: TCropBitmap.Create - Bitmap is Empty"));
  EXPECT_EQ(outside->Width, 0);
  EXPECT_EQ(outside->Height, 0);
  EXPECT_TRUE(outside->ScanLines.empty());
}

TEST(SysBitmapViews, WrapperChecks) {
  test::TStdOutCapture out;
  // A null bitmap is reported instead of dereferenced, and the wrapper has height 0.
  TRef<TSysDirectWrapper> none = New<TSysDirectWrapper>(TRef<TDirectBitmap>());
  EXPECT_TRUE(out.Contains("Assertion: TSysDirectWrapper.Create - Bitmap not Assigned"));
  EXPECT_EQ(none->Height, 0);
  // Without clearing, the output of the first wrapper would still be in the capture while the
  // second is checked.
  out.Clear();
  TRef<TSysDirectWrapper> empty = New<TSysDirectWrapper>(New<TDirectBitmap>(0, 0, PF_BGRA8));
  EXPECT_TRUE(out.Contains("Assertion: TSysDirectWrapper.Create - Bitmap is Empty"));
  // Typed views follow the pixel size.
  struct TCase {
    TPixelFormat* Format;
    bool P16, P24, P32;
  };
  for (const TCase& c : std::vector<TCase>{{PF_GRAY8, false, false, false},
                                           {PF_RGB565, true, false, false},
                                           {PF_BGR8, false, true, false},
                                           {PF_BGRA8, false, false, true},
                                           {PF_BGRA16, true, false, false}}) {
    TRef<TSysDirectWrapper> w = AllocDirectSysBitmap(2, 2, c.Format);
    // The byte view exists for each format listed, while at most one wider view is set. PF_BGRA16
    // gets the 16-bit view, although it is not a 16-bit pixel like PF_RGB565. Code must test a
    // view before indexing it.
    EXPECT_TRUE(bool(w->Pixels8));
    EXPECT_EQ(bool(w->Pixels16), c.P16);
    EXPECT_EQ(bool(w->Pixels24), c.P24);
    EXPECT_EQ(bool(w->Pixels32), c.P32);
  }
}

TEST(SysBitmapAssign, PremultiplyModes) {
  TRef<TDirectBitmap> src = New<TDirectBitmap>(2, 1, PF_BGRA8);
  // Alpha 254 separates the two divisors: 255 * 254 / 255 = 254, but 255 * 254 / 256 = 253 after
  // truncation. The second pixel cannot do so, since 200 * 128 gives 100 with either one.
  src->Rows32[0][0] = TFColorA{255, 255, 255, 254};
  src->Rows32[0][1] = TFColorA{200, 100, 50, 128};
  // The wrapper shares the pixels of src, so both source kinds below start from identical data.
  TRef<TSysDirectWrapper> sysSrc = New<TSysDirectWrapper>(TRef<TDirectBitmap>(src));
  struct TCase {
    int32_t Mode;
    TFColorA First, Second;
    bool Reported;
  };
  // Mode 0 copies unchanged; 255 and 256 multiply the colour channels by alpha and divide by that
  // number, leaving alpha itself alone. Another value such as 128 is reported, and the pixels are
  // then copied as with mode 0.
  const std::vector<TCase> cases = {
      {0, {255, 255, 255, 254}, {200, 100, 50, 128}, false},
      {255, {254, 254, 254, 254}, {100, 50, 25, 128}, false},
      {256, {253, 253, 253, 254}, {100, 50, 25, 128}, false},
      {128, {255, 255, 255, 254}, {200, 100, 50, 128}, true},
  };
  for (const TCase& c : cases) {
    for (TBitmap* source : {static_cast<TBitmap*>(src.Get()), static_cast<TBitmap*>(sysSrc.Get())}) {
      SCOPED_TRACE(std::to_string(c.Mode) + " from " + source->ClassName());
      TRef<TSysDirectWrapper> dst = AllocDirectSysBitmap(2, 1, PF_BGRA8);
      // A new capture for each combination, so a message from the invalid mode cannot count for
      // another case.
      test::TStdOutCapture out;
      dst->AssignPixels(Rect(0, 0, 2, 1), source, TPoint{0, 0}, c.Mode);
      EXPECT_EQ(out.Contains("Assertion: Invalid APremultiply parameter Value"), c.Reported);
      EXPECT_EQ(dst->Pixels32[0][0], c.First);
      EXPECT_EQ(dst->Pixels32[0][1], c.Second);
    }
  }
  // A destination without alpha ignores the mode.
  TRef<TSysDirectWrapper> rgb = AllocDirectSysBitmap(2, 1, PF_BGR8);
  // The colours arrive unmultiplied although the source has alpha: the format of the destination
  // decides whether the mode applies.
  rgb->AssignPixels(Rect(0, 0, 2, 1), src.Get(), TPoint{0, 0}, 256);
  EXPECT_EQ(rgb->Pixels24[0][1], (TFColor{200, 100, 50}));
}

TEST(SysBitmapAssign, ProgressStopsTheCopy) {
  TRef<TDirectBitmap> src = New<TDirectBitmap>(3, 4, PF_BGR8);
  for (auto& row : src->Rows24) row.assign(3, TFColor{5, 6, 7});
  TRef<TSysDirectWrapper> sysSrc = New<TSysDirectWrapper>(TRef<TDirectBitmap>(src));
  // The callback runs before each row, so a stop at the first call copies nothing, and a stop at
  // the third leaves rows 0 and 1 copied.
  for (int32_t stopAt : {0, 2}) {
    for (TBitmap* source : {static_cast<TBitmap*>(src.Get()), static_cast<TBitmap*>(sysSrc.Get())}) {
      TRef<TSysDirectWrapper> dst = AllocDirectSysBitmap(3, 4, PF_BGRA8);
      std::vector<float> calls;
      // The callback is set on the destination, which drives the copy.
      dst->OnProgress = [&](float p) {
        calls.push_back(p);
        return int32_t(calls.size()) <= stopAt;
      };
      dst->Assign(source);
      for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(dst->Pixels32[y][1], y < stopAt ? (TFColorA{5, 6, 7, 255}) : (TFColorA{0, 0, 0, 0})) << y;
      // There are stopAt calls that allow a row, one that refuses, and the final one: 2 calls for
      // stopAt 0 and 4 for stopAt 2.
      ASSERT_EQ(calls.size(), size_t(stopAt + 2));
      EXPECT_EQ(calls.front(), 0.0f);
      EXPECT_EQ(calls.back(), 1.0f);  // the final call comes after a stop as well
    }
  }
}

TEST(SysBitmapAssign, ClipsAndConvertsRowToRow) {
  TRef<TSysDirectWrapper> src = AllocDirectSysBitmap(4, 4, PF_BGRA8);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) src->Pixels32[y][x] = TFColorA{uint8_t(x), uint8_t(y), 0, 255};
  TRef<TSysDirectWrapper> dst = AllocDirectSysBitmap(3, 3, PF_BGR8);
  // Clipping on the left moves the source start as well: destination x = 0 lies one pixel inside
  // the rectangle and reads source x = 1. Row 1 reads source row 0, so destination (1, 2) is
  // source (2, 1). Row 0 and column 2 lie outside and stay black.
  dst->AssignPixels(Rect(-1, 1, 2, 5), src.Get(), TPoint{0, 0}, 0);
  EXPECT_EQ(dst->Pixels24[1][0], (TFColor{1, 0, 0}));
  EXPECT_EQ(dst->Pixels24[2][1], (TFColor{2, 1, 0}));
  EXPECT_EQ(dst->Pixels24[0][0], (TFColor{0, 0, 0}));
  EXPECT_EQ(dst->Pixels24[1][2], (TFColor{0, 0, 0}));
  // A direct bitmap copies from a system bitmap through the typed reads.
  TRef<TDirectBitmap> direct = New<TDirectBitmap>(4, 4, PF_BGRA8);
  direct->Assign(src.Get());
  EXPECT_EQ(direct->Rows32[3][2], (TFColorA{2, 3, 0, 255}));
}

TEST(SysBitmapFill, FillRectThroughTheConverter) {
  TRef<TSysDirectWrapper> wide = AllocDirectSysBitmap(2000, 2, PF_BGRA8);
  EXPECT_TRUE(wide->FillRect(Rect(0, 1, 2000, 2), TFColorA{1, 2, 3, 4}));
  // A fatal assertion, so a failure ends the test at the first wrong pixel instead of printing up
  // to 2000 messages.
  for (int32_t x = 0; x < 2000; ++x) ASSERT_EQ(wide->Pixels32[1][x], (TFColorA{1, 2, 3, 4})) << x;
  EXPECT_EQ(wide->Pixels32[0][0], (TFColorA{0, 0, 0, 0}));
  struct TCase {
    TPixelFormat* Format;
    std::vector<uint8_t> Pixel;
  };
  // Expected bytes in memory order, low byte first for the 16-bit formats: full red and blue give
  // 0xF81F in 565 and 0x7C1F in 555. PF_GRAY8 stores 77, the alpha of the colour, just as
  // PF_ALPHA8 does.
  const std::vector<TCase> cases = {
      {PF_RGB565, {0x1F, 0xF8}}, {PF_RGB555, {0x1F, 0x7C}}, {PF_ALPHA8, {77}},
      {PF_GRAY8, {77}},          {PF_BGR8, {255, 0, 255}},  {PF_RGBA8, {255, 0, 255, 77}},
  };
  for (const TCase& c : cases) {
    TRef<TSysDirectWrapper> bmp = AllocDirectSysBitmap(1001, 1, c.Format);
    // Pixel 0 lies outside the rectangle and must stay zero; pixels 1 and 1000 are the first and
    // last ones filled, so both ends of the run are checked.
    EXPECT_TRUE(bmp->FillRect(Rect(1, 0, 1001, 1), TFColorA{255, 0, 255, 77}));
    const int32_t bpp = c.Format->BytesPerPixel;
    const uint8_t* row = bmp->ScanLines[0];
    EXPECT_EQ(std::vector<uint8_t>(row, row + bpp), std::vector<uint8_t>(size_t(bpp), 0));
    EXPECT_EQ(std::vector<uint8_t>(row + bpp, row + 2 * bpp), c.Pixel);
    EXPECT_EQ(std::vector<uint8_t>(row + 1000 * bpp, row + 1001 * bpp), c.Pixel);
  }
  // The rectangle starts exactly at the width, so nothing is left after clipping, and the result
  // is false.
  EXPECT_FALSE(wide->FillRect(Rect(2000, 0, 2100, 2), TFColorA{1, 1, 1, 1}));
}

TEST(SysBitmapPixels, GetPixelsClampsToRowAndBuffer) {
  TRef<TSysDirectWrapper> bmp = AllocDirectSysBitmap(4, 1, PF_BGR8);
  for (int32_t x = 0; x < 4; ++x) bmp->Pixels24[0][x] = TFColor{uint8_t(x), 0, 0};
  std::vector<uint8_t> buf(7, 0xEE);
  // The result counts bytes. From x = 1 the row still has three pixels, but the 7-byte buffer has
  // room for 6 bytes after offset 1, so the third is left out.
  EXPECT_EQ(bmp->GetPixels(buf, 1, 1, 0, 10), 6);  // two whole pixels fit from byte 1
  EXPECT_EQ(buf, (std::vector<uint8_t>{0xEE, 1, 0, 0, 2, 0, 0}));
  // Column 4 is one past the end of the row, so there is nothing to copy.
  EXPECT_EQ(bmp->GetPixels(buf, 0, 4, 0, 1), 0);
  std::vector<TFColor> colors(3, TFColor{9, 9, 9});
  // Here the offset counts colours, not bytes. Five pixels are asked for, but the row has two left
  // from x = 2 and the buffer two free places, so element 0 keeps its old value.
  bmp->GetPixels24(colors, 1, 2, 0, 5);
  EXPECT_EQ(colors[0], (TFColor{9, 9, 9}));
  EXPECT_EQ(colors[1], (TFColor{2, 0, 0}));
  EXPECT_EQ(colors[2], (TFColor{3, 0, 0}));
  test::TStdOutCapture out;
  std::vector<TFColorA> wrong(2);
  // The bitmap has three bytes per pixel, so reading it as 32-bit colours is reported.
  bmp->GetPixels32(wrong, 0, 0, 0, 1);
  EXPECT_TRUE(out.Contains("Assertion: TSysDirectWrapper.GetPixels32 - Invalid Pixel Format"));
}

}  // namespace
}  // namespace orv
