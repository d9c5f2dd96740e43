// The editor-side pictures as carried: the compiled bytes are the committed files, every BMP has
// the 32-bit bottom-up layout at the size its users expect, every PNG its signature and size.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "resources/qxFrameMediaControlsRes.h"
#include "resources/qxFrameTrackListThemeRes.h"
#include "resources/qxGroupCheckListBoxRes.h"
#include "resources/tests/ResourceTestSupport.h"

namespace orv {
namespace {

// Copies the carried bytes into a std::string, so that whole files compare with == and the header
// checks can cut out pieces with substr.
std::string Bytes(const TByteString& s) {
  const std::span<const uint8_t> b = GetBytes(s);
  return std::string(b.begin(), b.end());
}

// The inner uint8_t casts matter where char is signed: a byte of 0x80 or more would otherwise be
// sign-extended and fill the higher bits. The caller makes sure that four bytes exist from at
// onwards.
uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}
// PNG stores its numbers with the high byte first, so the bytes 00 00 00 20 give 32. BMP fields go
// through Le32 instead.
uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}

// One expected picture: the name of the committed file, the carried string and the size in pixels
// that its header must state.
struct TCarried {
  const char* file;
  const TByteString* bytes;
  int32_t width, height;
};

TEST(EditorImages, CompiledBytesAreTheCommittedFilesAtTheirSizes) {
  const TCarried all[] = {
      {"DelNormal.bmp", &DEL_NORMAL, 11, 11},
      {"DelHot.bmp", &DEL_HOT, 11, 11},
      {"DelPressed.bmp", &DEL_PRESSED, 13, 13},
      {"MediaButtons.bmp", &MEDIABUTTONS_BMP, 114, 17},
      {"MediaButtons3.bmp", &MEDIABUTTONS3_BMP, 308, 20},
      {"MediaTrack.bmp", &MEDIATRACK_BMP, 10, 16},
      {"MediaTrack125.bmp", &MEDIATRACK125_BMP, 12, 20},
      {"MediaTrack150.bmp", &MEDIATRACK150_BMP, 14, 24},
      {"TrackBarNorm.bmp", &TRACKBAR_NORM_BMP, 11, 19},
      {"TrackBarHot.bmp", &TRACKBAR_HOT_BMP, 11, 19},
      {"CropLeft.bmp", &CROP_LEFT_BMP, 8, 15},
      {"Remove.png", &REMOVE_PNG, 32, 32},
      {"SlideBlank.png", &SLIDE_BLANK_PNG, 64, 64},
      {"Mute.png", &MUTE_PNG, 16, 16},
      {"Lock.png", &LOCK_PNG, 12, 14},
      {"Link.png", &LINK_PNG, 14, 11},
      {"EvnDot.png", &EVN_DOT_PNG, 7, 7},
      {"MargTracker.png", &MARG_TRACKER_PNG, 9, 8},
  };
  for (const TCarried& c : all) {
    SCOPED_TRACE(c.file);
    const std::string bytes = Bytes(*c.bytes);
    // A difference here ends the whole test, not just this picture, so the header checks below run
    // on bytes already known to equal the file's.
    ASSERT_EQ(bytes, test::ResourceFile(c.file));
    ASSERT_GT(bytes.size(), 30u);
    // The first two bytes choose the format. A PNG begins with the byte 0x89, so it cannot pass
    // for a bitmap.
    if (bytes.substr(0, 2) == "BM") {
      EXPECT_EQ(Le32(bytes, 2), bytes.size());
      EXPECT_EQ(Le32(bytes, 10), 54u);  // data offset
      EXPECT_EQ(Le32(bytes, 14), 40u);  // information header
      EXPECT_EQ(int32_t(Le32(bytes, 18)), c.width);
      EXPECT_EQ(int32_t(Le32(bytes, 22)), c.height);  // positive: rows bottom-up
      EXPECT_EQ(uint8_t(bytes[26]), 1);
      EXPECT_EQ(uint8_t(bytes[28]), 32);
      EXPECT_EQ(Le32(bytes, 30), 0u);  // no compression
      // At four bytes a pixel a row is already a multiple of four bytes long, so no row padding
      // enters the sum.
      EXPECT_EQ(bytes.size(), size_t(54 + 4 * c.width * c.height));
    } else {
      EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
      EXPECT_EQ(bytes.substr(12, 4), "IHDR");
      // IHDR is the first chunk: 8 bytes of signature, 4 of length and 4 of name put the width at
      // byte 16, the height at 20 and the colour type at 25.
      EXPECT_EQ(int32_t(Be32(bytes, 16)), c.width);
      EXPECT_EQ(int32_t(Be32(bytes, 20)), c.height);
      EXPECT_EQ(uint8_t(bytes[25]), 6);  // RGBA
    }
  }
  // Worked sizes of the formula above: 54 + 4 * 11 * 11 = 538 here and 54 + 4 * 13 * 13 = 730 for
  // the pressed picture.
  EXPECT_EQ(Bytes(DEL_NORMAL).size(), 538u);
  EXPECT_EQ(Bytes(DEL_PRESSED).size(), 730u);
}

}  // namespace
}  // namespace orv
