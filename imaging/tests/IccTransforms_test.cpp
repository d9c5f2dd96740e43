/*
 * Tests colour conversion of bitmaps through a Little CMS library loaded at run time, and the
 * half-float helpers needed to read 16-bit results. SetLcmsDllPath chooses the library for the
 * whole process, GetLcmsDll hands out the current loader object, and ApplyICC or a
 * TICCColorTransform converts pixels through it. Because that choice is shared state, the IccTest
 * fixture resets it around its tests, and the test that also moves the program path runs in a
 * child process. A typical test builds a bitmap, takes its bytes with BytesOf, converts, and
 * compares the bytes with a snapshot or with a second conversion. Tests that need real colour
 * results stop at an assertion when no library loads.
 */
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/SysObj.h"
#include "foundation/roDeroVidod.h"
#include "imaging/SysBitmap.h"
#include "imaging/lcms/Lcms2.h"
#include "imaging/lcms/qxICCColorProfile.h"
#include "imaging/lcms/qxIccUtils.h"
#include "imaging/qxColorProfile.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TTempDir;

// Every test starts from the usual library places and leaves them so.
class IccTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLcmsDllPath({}); }
  void TearDown() override { SetLcmsDllPath({}); }
};

TRef<TSysBitmap> Bitmap32(int32_t w, int32_t h, TFColorA fill) {
  TRef<TSysBitmap> bmp = AllocSysBitmap(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) bmp->Pixels32[y][x] = fill;
  return bmp;
}

TRef<TSysBitmap> Bitmap24(int32_t w, int32_t h, TFColor fill) {
  TRef<TSysBitmap> bmp = AllocSysBitmap(w, h, PF_BGR8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) bmp->Pixels24[y][x] = fill;
  return bmp;
}

// Copies Width * PixelSize() bytes from each scan line, so any padding at the end of a row stays
// out of the comparisons. The result can be compared only between bitmaps of the same size and
// layout.
std::vector<uint8_t> BytesOf(TSysBitmap* bmp) {
  std::vector<uint8_t> bytes;
  const size_t row = size_t(bmp->Width) * size_t(bmp->PixelSize());
  for (int32_t y = 0; y < bmp->Height; ++y)
    bytes.insert(bytes.end(), bmp->ScanLines[y], bmp->ScanLines[y] + row);
  return bytes;
}

// A picture with varied colours and alphas.
TRef<TSysBitmap> Pattern32(int32_t w, int32_t h) {
  // The values depend on x and y alone and wrap at 256, so two calls with one size give equal
  // pictures. Tests rely on this to get an unconverted copy of a source.
  TRef<TSysBitmap> bmp = AllocSysBitmap(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      bmp->Pixels32[y][x] =
          TFColorA{uint8_t(x * 37 + y), uint8_t(y * 53 + 7), uint8_t(x * y * 11), uint8_t(x * 31 + y * 17)};
  return bmp;
}

TSharedBytes Data(const TRef<TColorProfile>& profile) {
  return profile->Data;
}

// Writes exactly size bytes: longer data is cut, shorter data is filled up with zeros. That lets a
// test hit a file size limit precisely with a real profile at the front.
void WriteBytes(const std::string& path, std::span<const uint8_t> bytes, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(std::min(bytes.size(), size)));
  for (size_t i = bytes.size(); i < size; ++i) out.put('\0');
}

TEST_F(IccTest, MissingLibraryLeavesEverythingAlone) {
  SetLcmsDllPath(u"/nonexistent-folder/liblcms2.so.2");
  EXPECT_FALSE(IsIccActive());
  EXPECT_EQ(GetIccDllPath(), u"");

  TRef<TSysBitmap> bmp = Pattern32(5, 4);
  const std::vector<uint8_t> before = BytesOf(bmp.Get());
  // The transform is built directly, so the ICC class itself is under test even though no library
  // is available to it.
  TRef<TColorTransform> transform = New<TICCColorTransform>(sRGB.Get(), AdobeRGB.Get());
  transform->ApplyProfile(bmp.Get());
  EXPECT_EQ(BytesOf(bmp.Get()), before);
  TRef<TSysBitmap> other = Pattern32(5, 4);
  transform->ApplyProfileEx(bmp.Get(), other.Get());
  EXPECT_EQ(BytesOf(bmp.Get()), before);
  EXPECT_EQ(transform->GetInfo(true), u"");
  EXPECT_EQ(GetProfileName(Data(AdobeRGB)), u"");
  EXPECT_FALSE(ApplyICC(bmp.Get(), bmp.Get(), TRect{0, 0, 5, 4}, TPoint{0, 0}, Data(AdobeRGB), Data(sRGB),
                        iccsStandard));

  // A failed load is remembered, also when a reload is asked for.
  TRef<TLcmsDll> first = GetLcmsDll(false);
  EXPECT_EQ(GetLcmsDll(false).Get(), first.Get());
  EXPECT_EQ(GetLcmsDll(true).Get(), first.Get());
}

TEST_F(IccTest, EntryPointsAllOrNone) {
  struct TCase {
    const char* Library;
    bool Loaded;
  };
  // The two libraries are built for the tests and their paths come in as macros. One counts as
  // loaded; the other must be refused as a whole.
  const TCase cases[] = {{ORV_LCMS_COMPLETE_LIBRARY, true}, {ORV_LCMS_PARTIAL_LIBRARY, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Library);
    SetLcmsDllPath(test::U(c.Library));
    TRef<TLcmsDll> dll = GetLcmsDll(false);
    EXPECT_EQ(dll->GetIsInited(), c.Loaded);
    EXPECT_EQ(IsIccActive(), c.Loaded);
    EXPECT_EQ(GetIccDllPath(), c.Loaded ? test::U(c.Library) : u"");
    EXPECT_EQ(dll->Handle != nullptr, c.Loaded);
    // A refused library must leave all eleven pointers null along with the handle, so that no
    // caller can meet a half-filled table.
    const void* entries[] = {reinterpret_cast<void*>(dll->cmsGetColorSpace),
                             reinterpret_cast<void*>(dll->cmsGetDeviceClass),
                             reinterpret_cast<void*>(dll->cmsGetProfileInfo),
                             reinterpret_cast<void*>(dll->cmsGetProfileInfoASCII),
                             reinterpret_cast<void*>(dll->cmsCloseProfile),
                             reinterpret_cast<void*>(dll->cmsOpenProfileFromMem),
                             reinterpret_cast<void*>(dll->cmsSetAdaptationState),
                             reinterpret_cast<void*>(dll->cmsCreateTransform),
                             reinterpret_cast<void*>(dll->cmsDoTransform),
                             reinterpret_cast<void*>(dll->cmsDeleteTransform),
                             reinterpret_cast<void*>(dll->cmsCreate_sRGBProfile)};
    for (const void* entry : entries) EXPECT_EQ(entry != nullptr, c.Loaded);
  }
  // The complete library opens no profile: transforms through it report failure and change nothing.
  SetLcmsDllPath(test::U(ORV_LCMS_COMPLETE_LIBRARY));
  TRef<TSysBitmap> bmp = Pattern32(3, 3);
  const std::vector<uint8_t> before = BytesOf(bmp.Get());
  EXPECT_FALSE(ApplyICC(bmp.Get(), bmp.Get(), TRect{0, 0, 3, 3}, TPoint{0, 0}, Data(AdobeRGB), Data(sRGB),
                        iccsStandard));
  EXPECT_EQ(BytesOf(bmp.Get()), before);
  // A loaded library is given up and loaded again on a reload.
  TRef<TLcmsDll> first = GetLcmsDll(false);
  // The first loader is still held here, so the second cannot be allocated at its address and
  // comparing the two pointers is meaningful.
  TRef<TLcmsDll> second = GetLcmsDll(true);
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_TRUE(second->GetIsInited());
}

void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

// Runs in a child process, because it moves the program's path.
TEST(LcmsLocation, PrivateCopyBesideAnInstallNeverInTheProgramFolder) {
  TTempDir dir;
  const std::string bin = dir.File("bin"), lib = dir.File("lib"), priv = dir.File("lib/orvandel-player");
  std::filesystem::create_directories(bin);
  // A library of the right name beside the program is never taken.
  CopyFile(ORV_LCMS_COMPLETE_LIBRARY, bin + "/liblcms2.so.2");
  // Failed checks leave the child as FAILED lines in its output, which the parent searches. The
  // final DONE line proves that the child got through all the steps and did not end early.
  const test::TChildResult result = test::RunInChild([&] {
    PROGRAMFILE = test::U(bin + "/player");
    auto check = [](bool ok, const char* what) {
      if (!ok) WriteStdOutLine(std::string("FAILED: ") + what);
    };
    // Neither a bundle nor ../lib/orvandel-player: no private copy; the system's library by soname.
    check(LcmsPrivateLibraryPath().empty(), "no private path without the lib folder");
    // The default path is worked out again by hand after the program path or the folders change;
    // SetLcmsDllPath({}) then makes the next GetLcmsDll choose afresh.
    DefLcmsDllPath = LcmsPrivateLibraryPath();
    SetLcmsDllPath({});
    TRef<TLcmsDll> dll = GetLcmsDll(false);
    check(dll->GetDllPath() == u"liblcms2.so.2", "soname load");
    // Opening a profile tells the two libraries apart: the system's one can read the sRGB data,
    // while the test library opens nothing. The same call further down therefore has to return
    // null once the private copy is in use.
    check(dll->OpenPropFile(sRGB->Data.Bytes(), 0, int64_t(sRGB->Data.size())) != nullptr,
          "the real library");

    // An installed program takes its private copy first.
    std::filesystem::create_directories(lib);
    // Only now does ../lib/orvandel-player exist relative to the bin folder, which turns the empty
    // private path of the first part into a real one.
    std::filesystem::create_directories(priv);
    CopyFile(ORV_LCMS_COMPLETE_LIBRARY, priv + "/liblcms2.so.2");
    const std::u16string want = test::U(priv + "/liblcms2.so.2");
    check(LcmsPrivateLibraryPath() == want, "private path");
    DefLcmsDllPath = LcmsPrivateLibraryPath();
    SetLcmsDllPath({});
    dll = GetLcmsDll(false);
    check(dll->GetDllPath() == want, "private copy loaded");
    check(dll->OpenPropFile(sRGB->Data.Bytes(), 0, int64_t(sRGB->Data.size())) == nullptr,
          "the private copy's code");

    // A private copy that is missing falls back to the soname. (The loader still held here would keep
    // the removed file mapped, and the dynamic loader would hand it out again by its path.)
    dll = nullptr;
    // Only the file is removed. DefLcmsDllPath still names it, so the load has to fail there first
    // and then move on to the soname.
    std::remove((priv + "/liblcms2.so.2").c_str());
    SetLcmsDllPath({});
    check(GetLcmsDll(false)->GetDllPath() == u"liblcms2.so.2", "fallback to the soname");
    SetLcmsDllPath({});
    WriteStdOutLine("DONE");
  });
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Output.find("FAILED"), std::string::npos) << result.Output;
  EXPECT_NE(result.Output.find("DONE"), std::string::npos) << result.Output;
}

TEST_F(IccTest, OpenPropFileCutsStartAndCount) {
  TRef<TLcmsDll> dll = GetLcmsDll(false);
  ASSERT_TRUE(dll->GetIsInited()) << "liblcms2-2 is needed (scripts/packages.txt)";
  // Ten zero bytes stand before the profile, so it can be opened only from offset 10, and a start
  // that is ignored or shifted makes the open fail.
  TBytes padded(10, 0);
  padded.insert(padded.end(), AdobeRGB->Data.Bytes().begin(), AdobeRGB->Data.Bytes().end());
  struct TCase {
    int64_t Start, Count;
    bool Opens;
  };
  // For a profile of n bytes the buffer holds n + 10. Start 10 with count n + 10 would run 10
  // bytes past the end, so the count is cut to n and the profile still opens.
  const TCase cases[] = {
      {10, int64_t(padded.size()), true},  // count cut to what is left after start
      {10, 1 << 20, true},
      {0, int64_t(padded.size()), false},    // the padding is no profile header
      {-5, 3, false},                        // start below 0 counts as 0
      {int64_t(padded.size()), 100, false},  // nothing left
      {10, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Start << " " << c.Count);
    cmsHPROFILE p = dll->OpenPropFile(padded, c.Start, c.Count);
    EXPECT_EQ(p != nullptr, c.Opens);
    // An opened handle belongs to the caller and has to be closed through the same loader that
    // opened it.
    if (p) dll->cmsCloseProfile(p);
  }
}

TEST_F(IccTest, SrgbToAdobeMovesGreenAndKeepsAlpha) {
  ASSERT_TRUE(IsIccActive()) << "liblcms2-2 is needed (scripts/packages.txt)";
  EXPECT_NE(GetIccDllPath(), u"");

  // Colours are given in the order blue, green, red, alpha. Row 0 is pure green with alphas 0,
  // 128, 255 and 0; row 1 is white with alphas 3, 73, 143 and 213, so both colours meet several
  // alphas.
  TRef<TSysBitmap> bmp = Bitmap32(4, 2, TFColorA{0, 255, 0, 0});
  for (int32_t x = 0; x < 4; ++x) bmp->Pixels32[1][x] = TFColorA{255, 255, 255, uint8_t(x * 70 + 3)};
  bmp->Pixels32[0][1].A = 128;
  bmp->Pixels32[0][2].A = 255;
  TRef<TColorTransform> transform = GetColorTransform(sRGB.Get(), AdobeRGB.Get());
  ASSERT_TRUE(transform);
  // The general factory has to deliver the ICC class here; another kind of transform could pass
  // some of the colour checks without using the library.
  EXPECT_TRUE(dynamic_cast<TICCColorTransform*>(transform.Get()));
  transform->ApplyProfile(bmp.Get());

  const uint8_t alphas[2][4] = {{0, 128, 255, 0}, {3, 73, 143, 213}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(bmp->Pixels32[y][x].A, alphas[y][x]) << x << "," << y;
  // sRGB green lies inside the wider Adobe gamut, near Adobe (R 144, G 255, B 60).
  const TFColorA green = bmp->Pixels32[0][0];
  // Red and blue get a window of 8 either way, because the exact bytes come from whichever library
  // version is installed.
  EXPECT_NEAR(green.R, 144, 8);
  EXPECT_GE(green.G, 250);
  EXPECT_NEAR(green.B, 60, 8);
  // Every pixel of one colour comes out alike, whatever its alpha; white stays (nearly) white.
  EXPECT_EQ(bmp->Pixels32[0][1].G, green.G);
  EXPECT_GE(bmp->Pixels32[1][2].R, 250);
  EXPECT_GE(bmp->Pixels32[1][2].G, 250);
  // True asks for the destination profile's name and false for the source's. The transform was
  // made from sRGB to Adobe RGB, so true gives the Adobe name.
  EXPECT_EQ(transform->GetInfo(true), u"Adobe RGB (1998)");
  EXPECT_NE(transform->GetInfo(false), u"");
  EXPECT_EQ(GetProfileName(Data(AdobeRGB)), u"Adobe RGB (1998)");
}

TEST_F(IccTest, AnyEightBitLayoutOnEitherSide) {
  ASSERT_TRUE(IsIccActive());
  TRef<TSysBitmap> src32 = Pattern32(6, 3);
  TRef<TSysBitmap> inPlace = Pattern32(6, 3);
  // ApplyICC takes the destination profile before the source profile, the reverse of the transform
  // constructors, which take the source first. Both calls in this test therefore convert from sRGB
  // to Adobe RGB. This in-place result is the yardstick for the mixed layouts below.
  ASSERT_TRUE(ApplyICC(inPlace.Get(), inPlace.Get(), TRect{0, 0, 6, 3}, TPoint{0, 0}, Data(AdobeRGB),
                       Data(sRGB), iccsStandard));

  // 32-bit into 24-bit gives the colours of the in-place conversion.
  TRef<TSysBitmap> dst24 = Bitmap24(6, 3, TFColor{1, 2, 3});
  TRef<TColorTransform> transform = New<TICCColorTransform>(sRGB.Get(), AdobeRGB.Get());
  transform->ApplyProfileEx(dst24.Get(), src32.Get());
  // 24-bit into 32-bit keeps the destination's alpha.
  TRef<TSysBitmap> src24 = Bitmap24(6, 3, TFColor{0, 0, 0});
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const TFColorA p = src32->Pixels32[y][x];
      // Copies the colours channel by channel without the alpha, so both sources hold the same
      // colours and must convert to the same values.
      src24->Pixels24[y][x] = TFColor{p.B, p.G, p.R};
    }
  // The fill makes both mistakes visible: a 9 left in a colour channel may mean a pixel was
  // skipped, and an alpha other than 77 means the destination's alpha was overwritten.
  TRef<TSysBitmap> dst32 = Bitmap32(6, 3, TFColorA{9, 9, 9, 77});
  ASSERT_TRUE(ApplyICC(dst32.Get(), src24.Get(), TRect{0, 0, 6, 3}, TPoint{0, 0}, Data(AdobeRGB), Data(sRGB),
                       iccsStandard));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      const TFColorA want = inPlace->Pixels32[y][x];
      const TFColor got24 = dst24->Pixels24[y][x];
      const TFColorA got32 = dst32->Pixels32[y][x];
      EXPECT_EQ((std::array<uint8_t, 3>{got24.B, got24.G, got24.R}),
                (std::array<uint8_t, 3>{want.B, want.G, want.R}));
      EXPECT_EQ((std::array<uint8_t, 4>{got32.B, got32.G, got32.R, got32.A}),
                (std::array<uint8_t, 4>{want.B, want.G, want.R, 77}));
    }
}

TEST_F(IccTest, RefusedInputsLeavePixelsUntouched) {
  ASSERT_TRUE(IsIccActive());
  TRef<TSysBitmap> bmp = Pattern32(4, 4);
  TRef<TSysBitmap> gray16 = AllocSysBitmap(4, 4, PF_GRAY16);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) gray16->Pixels16[y][x] = uint16_t(x * 1000 + y);
  const std::vector<uint8_t> before = BytesOf(bmp.Get());
  const std::vector<uint8_t> grayBefore = BytesOf(gray16.Get());
  // 600 bytes are more than the 128-byte header of an ICC profile, so this block is not refused
  // merely for being too short to hold one.
  const TSharedBytes garbage = TSharedBytes::Adopt(TBytes(600, 0x5A));
  const TRect all{0, 0, 4, 4};
  struct TCase {
    const char* What;
    TSysBitmap* Dest;
    TSysBitmap* Src;
    TRect Rect;
    TPoint Pos;
    TSharedBytes DestProfile;
    TSharedBytes SrcProfile;
  };
  // Right and bottom edges are exclusive. On the 4 x 4 bitmaps the rectangle from x = 4 starts
  // just past the last column, the one from 1 to 1 has no width, and source position -4 moves the
  // whole read window to columns -4 to -1.
  const TCase cases[] = {
      {"16-bit grey in place", gray16.Get(), gray16.Get(), all, {0, 0}, Data(AdobeRGB), Data(sRGB)},
      {"16-bit grey source", bmp.Get(), gray16.Get(), all, {0, 0}, Data(AdobeRGB), Data(sRGB)},
      {"16-bit grey destination", gray16.Get(), bmp.Get(), all, {0, 0}, Data(AdobeRGB), Data(sRGB)},
      {"rectangle outside", bmp.Get(), bmp.Get(), TRect{4, 0, 8, 4}, {0, 0}, Data(AdobeRGB), Data(sRGB)},
      {"empty rectangle", bmp.Get(), bmp.Get(), TRect{1, 1, 1, 3}, {0, 0}, Data(AdobeRGB), Data(sRGB)},
      {"source position outside", bmp.Get(), bmp.Get(), all, {-4, 0}, Data(AdobeRGB), Data(sRGB)},
      {"no destination profile", bmp.Get(), bmp.Get(), all, {0, 0}, nullptr, Data(sRGB)},
      {"no source profile", bmp.Get(), bmp.Get(), all, {0, 0}, Data(AdobeRGB), nullptr},
      {"unreadable profile", bmp.Get(), bmp.Get(), all, {0, 0}, garbage, Data(sRGB)},
      {"nil bitmap", nullptr, bmp.Get(), all, {0, 0}, Data(AdobeRGB), Data(sRGB)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_FALSE(ApplyICC(c.Dest, c.Src, c.Rect, c.Pos, c.DestProfile, c.SrcProfile, iccsStandard));
    // Both bitmaps are compared after each case, whichever role they had in it, so damage is
    // reported under the case that caused it.
    EXPECT_EQ(BytesOf(bmp.Get()), before);
    EXPECT_EQ(BytesOf(gray16.Get()), grayBefore);
  }
  EXPECT_EQ(GetProfileName(garbage), u"");
  EXPECT_EQ(GetProfileName(nullptr), u"");
}

TEST_F(IccTest, RectangleIsClippedAgainstBothBitmaps) {
  ASSERT_TRUE(IsIccActive());
  // One green pixel converted alone, in the same 24-bit layout, supplies the expected colour, so
  // the test does not depend on the exact numbers of the installed library.
  TRef<TSysBitmap> reference = Bitmap24(1, 1, TFColor{0, 255, 0});
  ASSERT_TRUE(ApplyICC(reference.Get(), reference.Get(), TRect{0, 0, 1, 1}, TPoint{0, 0}, Data(AdobeRGB),
                       Data(sRGB), iccsStandard));
  const TFColor converted = reference->Pixels24[0][0];

  // A 2 x 2 green source drawn at (3, 3) of a 4 x 4 grey destination, asked for 3 x 3 pixels: only
  // the pixel (3, 3) is inside both.
  TRef<TSysBitmap> src = Bitmap24(2, 2, TFColor{0, 255, 0});
  TRef<TSysBitmap> dst = Bitmap24(4, 4, TFColor{50, 50, 50});
  ASSERT_TRUE(ApplyICC(dst.Get(), src.Get(), TRect{3, 3, 6, 6}, TPoint{0, 0}, Data(AdobeRGB), Data(sRGB),
                       iccsPreview));
  // The clipped call ran at preview speed and the reference at standard speed, so this comparison
  // also expects both speeds to give equal bytes for this green.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      const TFColor p = dst->Pixels24[y][x];
      const TFColor want = (x == 3 && y == 3) ? converted : TFColor{50, 50, 50};
      EXPECT_EQ((std::array<uint8_t, 3>{p.B, p.G, p.R}), (std::array<uint8_t, 3>{want.B, want.G, want.R}))
          << x << "," << y;
    }
}

TEST_F(IccTest, HalfFloatDestinationFromEightBits) {
  ASSERT_TRUE(IsIccActive());
  TRef<TSysBitmap> src = Bitmap24(3, 1, TFColor{0, 255, 0});
  src->Pixels24[0][1] = TFColor{255, 255, 255};
  src->Pixels24[0][2] = TFColor{0, 0, 0};
  TRef<TSysBitmap> dst = AllocSysBitmap(3, 1, PF_BGRA16);
  // Each alpha gets its own bit pattern, so a lost, shared or moved alpha is noticed. The small
  // values in the colour channels have to be replaced.
  for (int32_t x = 0; x < 3; ++x) dst->GetPPixels64()[0][x] = TFColor16{1, 2, 3, uint16_t(0x1234 + x)};
  // sRGB to sRGB keeps the colours: the halves hold the 8-bit values over 255.
  ASSERT_TRUE(
      ApplyICC(dst.Get(), src.Get(), TRect{0, 0, 3, 1}, TPoint{0, 0}, Data(sRGB), Data(sRGB), iccsStandard));
  // The rows are in the order blue, green, red and follow the source pixels: green, white, black.
  // An 8-bit 255 becomes 1.0 and 0 stays 0.
  const float want[3][3] = {{0, 1, 0}, {1, 1, 1}, {0, 0, 0}};
  for (int32_t x = 0; x < 3; ++x) {
    const TFColor16 p = dst->GetPPixels64()[0][x];
    EXPECT_NEAR(HalfToFloat(p.B), want[x][0], 0.01) << x;
    EXPECT_NEAR(HalfToFloat(p.G), want[x][1], 0.01) << x;
    EXPECT_NEAR(HalfToFloat(p.R), want[x][2], 0.01) << x;
    // Alpha is compared as raw bits, since it must be left as it was and not pass through any
    // conversion.
    EXPECT_EQ(p.A, 0x1234 + x);
  }
}

TEST_F(IccTest, LoadProfileCheckSizeLimitAndContent) {
  ASSERT_TRUE(IsIccActive());
  TTempDir dir;
  struct TCase {
    const char* Name;
    TSharedBytes Bytes;
    size_t Size;
    bool Loads;
  };
  const TSharedBytes garbage = TSharedBytes::Adopt(TBytes(700, 0x33));
  const size_t limit = size_t(MaxIccProfileFileSize);
  // The padded and the too large file hold the same profile followed by zeros and differ by one
  // byte in length. Since the first loads, the second can only be refused for its size.
  const TCase cases[] = {
      {"adobe.icc", Data(AdobeRGB), Data(AdobeRGB).size(), true},
      {"padded.icc", Data(AdobeRGB), limit, true},
      {"toolarge.icc", Data(AdobeRGB), limit + 1, false},
      {"garbage.icc", garbage, garbage.size(), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(c.Name);
    WriteBytes(path, c.Bytes.Bytes(), c.Size);
    TRef<TColorProfile> profile = LoadProfileCheck(test::U(path));
    ASSERT_EQ(profile != nullptr, c.Loads);
    if (!profile) continue;
    EXPECT_EQ(profile->Name, test::U(path));
    // The profile keeps the bytes of the whole file, including the zeros after the real profile
    // data.
    EXPECT_EQ(profile->Data.size(), c.Size);
    // A loaded Adobe RGB file becomes an object of its own, unlike the sRGB data below, which is
    // recognised and replaced by the shared object.
    EXPECT_NE(profile.Get(), AdobeRGB.Get());
  }
  // sRGB data maps onto the shared sRGB; a missing file is nil.
  const std::string srgbPath = dir.File("srgb.icc");
  WriteBytes(srgbPath, Data(sRGB).Bytes(), Data(sRGB).size());
  EXPECT_EQ(LoadProfileCheck(test::U(srgbPath)).Get(), sRGB.Get());
  EXPECT_FALSE(LoadProfileCheck(test::U(dir.File("missing.icc"))));
  // Without the library nothing is read.
  SetLcmsDllPath(u"/nonexistent-folder/liblcms2.so.2");
  // This file loaded in the loop above and still exists, so a nil result can only come from the
  // missing library.
  EXPECT_FALSE(LoadProfileCheck(test::U(dir.File("adobe.icc"))));
}

// A transform object keeps the library's transforms it made: every layout pair it meets again must
// still convert exactly as a transform made for the call, and a library given up meanwhile must not
// be used any more.
TEST_F(IccTest, KeptTransformsConvertAsFreshOnesAndFollowTheLibrary) {
  ASSERT_TRUE(IsIccActive());
  TRef<TColorTransform> transform = New<TICCColorTransform>(sRGB.Get(), AdobeRGB.Get());
  const auto source24 = [] {
    TRef<TSysBitmap> src32 = Pattern32(7, 5);
    TRef<TSysBitmap> b = AllocSysBitmap(7, 5, PF_BGR8);
    b->Assign(src32.Get());
    return b;
  };
  struct TCase {
    const char* Name;
    TPixelFormat* DestFormat;
    bool FromSource32;
  };
  const TCase cases[] = {{"32 in place", PF_BGRA8, true},
                         {"24 in place", PF_BGR8, false},
                         {"32 into 24", PF_BGR8, true},
                         {"24 into half floats", PF_BGRA16, false}};
  // Converts one case from a new source picture and returns the resulting bytes. With fresh set it
  // goes through ApplyICC, otherwise through the one transform object that lives for the whole
  // test, so equal bytes mean that a kept transform behaves like a new one.
  const auto convert = [&](const TCase& c, bool fresh) {
    TRef<TSysBitmap> src = c.FromSource32 ? Pattern32(7, 5) : source24();
    const bool inPlace = c.DestFormat == src->PixelFormat;
    // In place, both references point to one bitmap. Otherwise the destination is newly allocated,
    // and since its alpha is not converted, comparing whole half-float pictures relies on two
    // allocations starting with the same alpha.
    TRef<TSysBitmap> dst = inPlace ? src : AllocSysBitmap(7, 5, c.DestFormat);
    if (fresh)
      EXPECT_TRUE(ApplyICC(dst.Get(), src.Get(), TRect{0, 0, 7, 5}, TPoint{0, 0}, Data(AdobeRGB), Data(sRGB),
                           iccsStandard));
    else if (inPlace)
      transform->ApplyProfile(dst.Get());
    else
      transform->ApplyProfileEx(dst.Get(), src.Get());
    return BytesOf(dst.Get());
  };
  // Round 0 lets the object meet each layout pair for the first time. Round 1 repeats them after
  // the others have been used, which would expose a kept transform filed under the wrong pair.
  for (int32_t round = 0; round < 2; ++round)
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.Name << ", round " << round);
      EXPECT_EQ(convert(c, false), convert(c, true));
    }

  // The object already holds transforms from the library that is now given up. An unchanged
  // picture shows that it noticed the switch and did not go on using them.
  const std::vector<uint8_t> untouched = BytesOf(Pattern32(7, 5).Get());
  SetLcmsDllPath(u"/nonexistent-folder/liblcms2.so.2");
  EXPECT_EQ(convert(cases[0], false), untouched);
  SetLcmsDllPath({});
  const std::vector<uint8_t> again = convert(cases[0], false);
  // After the library returns, the same object has to convert again; staying inactive after one
  // failure would leave the picture untouched.
  EXPECT_NE(again, untouched);
  EXPECT_EQ(again, convert(cases[0], true));
}

TEST_F(IccTest, TransformsOnFourThreadsAtOnce) {
  ASSERT_TRUE(IsIccActive());
  TRef<TSysBitmap> reference = Pattern32(64, 16);
  TRef<TColorTransform> shared = GetColorTransform(sRGB.Get(), AdobeRGB.Get());
  ASSERT_TRUE(shared);
  shared->ApplyProfile(reference.Get());
  // Converted on the main thread before the others start, so every thread is measured against a
  // result made without concurrency.
  const std::vector<uint8_t> want = BytesOf(reference.Get());

  // Each thread with a transform of its own, then all four sharing one.
  for (const bool share : {false, true}) {
    SCOPED_TRACE(share ? "one shared transform" : "a transform each");
    constexpr int32_t ThreadCount = 4, Rounds = 20;
    std::vector<std::vector<uint8_t>> results(ThreadCount);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing its own while the threads
    // run. Each thread writes only its own element of results, which was sized beforehand, so no
    // lock is needed.
    for (int32_t t = 0; t < ThreadCount; ++t)
      threads.emplace_back([&, t] {
        TRef<TColorTransform> own = share ? shared : GetColorTransform(sRGB.Get(), AdobeRGB.Get());
        for (int32_t r = 0; r < Rounds; ++r) {
          TRef<TSysBitmap> bmp = Pattern32(64, 16);
          own->ApplyProfile(bmp.Get());
          std::vector<uint8_t> got = BytesOf(bmp.Get());
          // The first round is stored in any case and later ones only when they differ. A single
          // wrong round among the 20 thus stays visible, because a later correct one does not
          // overwrite it.
          if (r == 0 || got != want) results[size_t(t)] = std::move(got);
        }
      });
    // The results may be read only after all threads have ended.
    for (std::thread& th : threads) th.join();
    for (int32_t t = 0; t < ThreadCount; ++t) EXPECT_EQ(results[size_t(t)], want) << "thread " << t;
  }
}

TEST(IccHook, NilProfileFailsTheAssertionAndStillMakesATransform) {
  // The failed assertion only writes a message and execution goes on, so the test captures the
  // output to see it.
  test::TStdOutCapture capture;
  TRef<TColorTransform> transform = CreateIccColorTransform(nullptr, AdobeRGB.Get());
  EXPECT_TRUE(capture.Contains("Assertion"));
  ASSERT_TRUE(transform);
  EXPECT_TRUE(dynamic_cast<TICCColorTransform*>(transform.Get()));
  // False asks for the source side, which is the nil profile, so there is no name to give.
  EXPECT_EQ(transform->GetInfo(false), u"");
  // Nothing happens to a bitmap through it.
  TRef<TSysBitmap> bmp = Pattern32(2, 2);
  const std::vector<uint8_t> before = BytesOf(bmp.Get());
  transform->ApplyProfile(bmp.Get());
  EXPECT_EQ(BytesOf(bmp.Get()), before);
}

TEST(IccFlags, SpeedAndSwitches) {
  struct TCase {
    TICCSpeed Speed;
    bool BlackPoint, Null;
    uint32_t Flags;
  };
  // The flags are combined by or. Preview gives 0x0800 and black point 0x2000; the last case adds
  // the null switch, whose bit is 0x0200, which makes 0x2A00.
  const TCase cases[] = {
      {iccsStandard, false, false, 0},        {iccsNoOptimize, false, false, 0x0100},
      {iccsMoreMemory, false, false, 0x0400}, {iccsPreview, false, false, 0x0800},
      {iccsStandard, true, false, 0x2000},    {iccsPreview, true, true, 0x2A00},
  };
  for (const TCase& c : cases) EXPECT_EQ(IccTransformFlags(c.Speed, c.BlackPoint, c.Null), c.Flags);
  // PF_RGB8 is described to the library in blue, green, red order, and premultiplied pixels get
  // the same type as plain 32-bit ones. Zero means that the layout has no type and cannot be
  // converted.
  EXPECT_EQ(IccPixelType(AllocSysBitmap(1, 1, PF_RGB8).Get()), TYPE_BGR_8);
  EXPECT_EQ(IccPixelType(AllocSysBitmap(1, 1, PF_PREMULRGBA8).Get()), TYPE_BGRA_8);
  EXPECT_EQ(IccPixelType(AllocSysBitmap(1, 1, PF_BGRA16).Get()), TYPE_BGRA_HALF_FLT);
  EXPECT_EQ(IccPixelType(AllocSysBitmap(1, 1, PF_RGB565).Get()), 0u);
}

TEST(IccSystemProfile, HookAnswersOrEmpty) {
  EXPECT_EQ(GetSystemIccProfile(), u"");
  // The hook is a global variable, so the old one is put back at the end for the tests that
  // follow.
  const TGetSystemICCFunc saved = GetSystemICC;
  // Returns a different text when it is given an argument, so the test also proves that the hook
  // is called with null.
  GetSystemICC = [](void* reserved) -> std::u16string { return reserved ? u"wrong" : u"/etc/display.icc"; };
  EXPECT_EQ(GetSystemIccProfile(), u"/etc/display.icc");
  GetSystemICC = saved;
}

TEST(HalfFloat, Conversions) {
  struct TCase {
    float Value;
    THalfFloat_ Half;
  };
  // 65504 is the largest finite half, and 65520, midway to the next step of 65536, already becomes
  // infinity. 1.9999 lies above the middle between 1.99902 and 2, so rounding carries into the
  // exponent and gives 0x4000. 6.1e-5 is about 1023.4 steps of 2^-24 and becomes the largest
  // subnormal, 0x03FF. Negative values that round to zero lose their sign.
  const TCase cases[] = {
      {65520.0f, 0x7C00},
      {65504.0f, 0x7BFF},
      {1.9999f, 0x4000},
      {-1e-10f, 0x0000},
      {0.0f, 0x0000},
      {-0.0f, 0x0000},
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
      {0.5f, 0x3800},
      {-65520.0f, 0xFC00},
      {1e6f, 0x7C00},
      {5.9604645e-8f, 0x0001},
      {6.1035156e-5f, 0x0400},
      {6.1e-5f, 0x03FF},
      {std::numeric_limits<float>::infinity(), 0x7C00},
      {-std::numeric_limits<float>::infinity(), 0xFC00},
  };
  for (const TCase& c : cases) EXPECT_EQ(FloatToHalf(c.Value), c.Half) << c.Value;
  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
  EXPECT_EQ(HalfToFloat(0xC000), -2.0f);
  EXPECT_TRUE(std::isinf(HalfToFloat(0x7C00)));
  EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
  // Reading keeps the sign of a negative zero, although FloatToHalf does not write one.
  EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
  // Every finite half survives the round trip exactly.
  for (uint32_t h = 0; h < 0x10000; ++h) {
    // An exponent field of all ones marks infinities and NaNs, which are left out of the exact
    // comparison.
    if ((h & 0x7C00) == 0x7C00) continue;
    // Negative zero is the one exception, as it comes back as 0. Other negative halves, from
    // 0x8001 on, keep their sign.
    EXPECT_EQ(FloatToHalf(HalfToFloat(THalfFloat_(h))), (h == 0x8000 ? 0 : h)) << h;
  }
  THalfFloat half;
  half.Init(0.25f);
  // 0.25 is 2^-2; with the exponent bias of 15 the field holds 13, and 13 shifted left by 10 bits
  // is 0x3400.
  EXPECT_EQ(half.Value, 0x3400);
  EXPECT_EQ(half.ToSingle(), 0.25f);
  // One of the four values overflows, so the test shows that it becomes infinity without
  // disturbing its neighbours.
  const float four[4] = {1.0f, -2.0f, 65520.0f, 0.5f};
  THalfFloat_ halves[4];
  Float4ToHalf4(four, halves);
  EXPECT_EQ(halves[0], 0x3C00);
  EXPECT_EQ(halves[1], 0xC000);
  EXPECT_EQ(halves[2], 0x7C00);
  EXPECT_EQ(halves[3], 0x3800);
}

}  // namespace
}  // namespace orv
