#include "resources/qxMusIcoRes.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

uint32_t BigEndian32(std::span<const uint8_t> d, size_t pos) {
  return uint32_t(d[pos]) << 24 | uint32_t(d[pos + 1]) << 16 | uint32_t(d[pos + 2]) << 8 | d[pos + 3];
}

// The chunk names in file order; stops at a chunk that runs past the data.
std::vector<std::string> ChunkNames(std::span<const uint8_t> d) {
  std::vector<std::string> names;
  size_t pos = 8;
  while (pos + 12 <= d.size()) {
    const size_t len = BigEndian32(d, pos);
    if (pos + 12 + len > d.size()) break;
    names.emplace_back(d.begin() + long(pos) + 4, d.begin() + long(pos) + 8);
    pos += 12 + len;
  }
  return names;
}

TEST(MusicIcon, PngWithItsChunksInOrder) {
  const std::span<const uint8_t> d = GetBytes(MUSICO_PNG);
  ASSERT_GT(d.size(), 33u);
  EXPECT_EQ(std::string(d.begin(), d.begin() + 8), "\x89PNG\r\n\x1a\n");
  // IHDR: 256 x 256, 8 bits a channel, colour type 6 (RGBA), not interlaced.
  EXPECT_EQ(std::string(d.begin() + 12, d.begin() + 16), "IHDR");
  EXPECT_EQ(BigEndian32(d, 16), 256u);
  EXPECT_EQ(BigEndian32(d, 20), 256u);
  EXPECT_EQ(d[24], 8);
  EXPECT_EQ(d[25], 6);
  EXPECT_EQ(d[28], 0);
  const std::vector<std::string> expected = {"IHDR", "pHYs", "iCCP", "cHRM", "IDAT", "IEND"};
  EXPECT_EQ(ChunkNames(d), expected);
}

}  // namespace
}  // namespace orv
