// The golden-picture harness of testsupport, checked where the imaging subsystem it needs is linked.
#include "testsupport/GoldenPicture.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::MatchesFormula;
using test::MatchesReferenceFile;
using test::TPictureCompare;

// Inside the 12 x 9 bitmap no channel wraps: x = 11 gives 176 and 167, y = 8 gives 128 and alpha
// 136. Neighbouring pixels therefore differ, and a swapped channel or a transposed axis shows up
// as a mismatch.
TFColorA Gradient(int32_t x, int32_t y) {
  return TFColorA{uint8_t(x * 16), uint8_t(y * 16), uint8_t(255 - x * 8), uint8_t(128 + y)};
}

TRef<TSysBitmap> GradientBitmap() {
  TRef<TSysBitmap> b = AllocSysBitmap(12, 9, PF_BGRA8);
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x) b->Pixels32[y][x] = Gradient(x, y);
  return b;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Sends the pictures of failed comparisons to a temporary folder, so the deliberate failures here
// leave nothing in the real output folder. Update mode is switched off first, since a value
// inherited from the environment would let the expected failures pass.
class GoldenPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORV_TEST_OUTPUT_DIR", FOut.Path().c_str(), 1);
    unsetenv("ORV_UPDATE_GOLDEN");
  }
  void TearDown() override { unsetenv("ORV_TEST_OUTPUT_DIR"); }
  // Rebuilds the path the harness gives its output: suite, running test, then picture name. The
  // suite name is written out as text, so renaming the fixture means changing it here too.
  std::string Stem(const std::string& name) const {
    return FOut.Path() + "/GoldenPicture." + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "." + name;
  }
  test::TTempDir FRefs, FOut;
};

TEST_F(GoldenPicture, PngRoundTripKeepsEveryChannel) {
  TRef<TSysBitmap> b = GradientBitmap();
  const std::string ref = FRefs.File("gradient.png");
  ASSERT_TRUE(test::WritePngFile(b.Get(), ref));
  TRef<TSysBitmap> back = test::ReadPngFile(ref);
  ASSERT_TRUE(back);
  EXPECT_TRUE(MatchesFormula(back.Get(), Gradient, "roundtrip"));
  EXPECT_TRUE(MatchesReferenceFile(b.Get(), ref));
}

TEST_F(GoldenPicture, MismatchBeyondToleranceWritesThreePictures) {
  TRef<TSysBitmap> b = GradientBitmap();
  const std::string ref = FRefs.File("gradient.png");
  ASSERT_TRUE(test::WritePngFile(b.Get(), ref));
  // Green in row 4 is 64 and becomes 67, so a tolerance of 3 still accepts it and 2 does not.
  b->Pixels32[4][7].G = uint8_t(b->Pixels32[4][7].G + 3);
  EXPECT_TRUE(MatchesReferenceFile(b.Get(), ref, TPictureCompare{3}));
  ::testing::AssertionResult r = MatchesReferenceFile(b.Get(), ref, TPictureCompare{2});
  EXPECT_FALSE(r);
  // The message gives x before y, the reverse of the Pixels32[y][x] index.
  EXPECT_NE(std::string(r.message()).find("first at (7, 4)"), std::string::npos) << r.message();
  EXPECT_TRUE(Exists(Stem("gradient.actual.png")));
  EXPECT_TRUE(Exists(Stem("gradient.expected.png")));
  EXPECT_TRUE(Exists(Stem("gradient.diff.png")));
  // One bad pixel allowed.
  EXPECT_TRUE(MatchesReferenceFile(b.Get(), ref, TPictureCompare{2, 1}));
}

TEST_F(GoldenPicture, FormulaAlphaCanBeIgnored) {
  TRef<TSysBitmap> b = GradientBitmap();
  auto opaque = [](int32_t x, int32_t y) {
    TFColorA c = Gradient(x, y);
    c.A = 255;
    return c;
  };
  // The bitmap's alphas run from 128 to 136, so none equals 255 and only ignoring alpha can make
  // the comparison pass.
  EXPECT_FALSE(MatchesFormula(b.Get(), opaque, "alpha"));
  EXPECT_TRUE(MatchesFormula(b.Get(), opaque, "alpha", TPictureCompare{0, 0, true}));
}

TEST_F(GoldenPicture, MissingOrMisSizedReferenceFailsAndUpdateWritesIt) {
  TRef<TSysBitmap> b = GradientBitmap();
  const std::string ref = FRefs.File("new.png");
  EXPECT_FALSE(MatchesReferenceFile(b.Get(), ref));
  EXPECT_TRUE(Exists(Stem("new.actual.png")));
  setenv("ORV_UPDATE_GOLDEN", "1", 1);
  EXPECT_TRUE(MatchesReferenceFile(b.Get(), ref));
  // Leaving update mode makes the next call compare against the file just written instead of
  // writing it again.
  unsetenv("ORV_UPDATE_GOLDEN");
  EXPECT_TRUE(MatchesReferenceFile(b.Get(), ref));
  TRef<TSysBitmap> small = AllocSysBitmap(3, 3, PF_BGRA8);
  EXPECT_FALSE(MatchesReferenceFile(small.Get(), ref));
}

TEST_F(GoldenPicture, UpdateMakesTheDataFolderOfANewTestFolder) {
  TRef<TSysBitmap> b = GradientBitmap();
  // The test makes neither tests nor data itself.
  const std::string ref = FRefs.File("tests/data/first.png");
  setenv("ORV_UPDATE_GOLDEN", "1", 1);
  EXPECT_TRUE(MatchesReferenceFile(b.Get(), ref));
  unsetenv("ORV_UPDATE_GOLDEN");
  EXPECT_TRUE(MatchesReferenceFile(b.Get(), ref));
}

TEST_F(GoldenPicture, AFileThatCannotBeMadeIsAFailureNotACrash) {
  TRef<TSysBitmap> b = GradientBitmap();
  const std::string file = FRefs.File("plain");
  ASSERT_TRUE(test::WritePngFile(b.Get(), file));
  // A path below a plain file can never be created.
  EXPECT_FALSE(test::WritePngFile(b.Get(), file + "/below.png"));
  setenv("ORV_UPDATE_GOLDEN", "1", 1);
  // Update mode takes the writing path, so the failed write has to come back as a failed result.
  EXPECT_FALSE(MatchesReferenceFile(b.Get(), file + "/below.png"));
  unsetenv("ORV_UPDATE_GOLDEN");
}

}  // namespace
}  // namespace orv
