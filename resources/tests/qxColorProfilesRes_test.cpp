/*
 * Checks the carried ICC profiles against one table of expectations, which all the tests here walk
 * through. The first test ties the bytes to the committed files, the second takes the header, tag
 * table, tone curve and colorants apart, and the third looks for the sRGB marker near the start.
 * The bytes are read through GetBytes while the tests run, so the resource strings must have been
 * filled by then.
 */
#include "resources/qxColorProfilesRes.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace orv {
namespace {

// A file that cannot be opened yields an empty string, which the comparing test rejects before it
// compares anything.
std::string ResourceFile(const std::string& name) {
  std::ifstream in(std::string(ORV_RESOURCES_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ICC numbers are stored with the high byte first. There is no range check here: the caller must
// know that pos + 3 lies inside the data.
uint32_t BigEndian32(std::span<const uint8_t> d, size_t pos) {
  return uint32_t(d[pos]) << 24 | uint32_t(d[pos + 1]) << 16 | uint32_t(d[pos + 2]) << 8 | d[pos + 3];
}

std::string Sig(std::span<const uint8_t> d, size_t pos) {
  return std::string(d.begin() + long(pos), d.begin() + long(pos) + 4);
}

// What one profile must look like. CurveEntries is compared for a "curv" curve only, so the 0 in
// the "para" rows is never looked at.
struct TProfileCase {
  const TByteString* Data;
  const char* File;
  uint32_t Version;
  // Type of the red tone curve: "curv" or "para", and the entries of a curv table (1 for a gamma).
  const char* CurveType;
  uint32_t CurveEntries;
};

// The table holds the addresses of the strings, not their contents, so it does not matter whether
// it is built before or after they are filled. Versions carry the major number in the top byte and
// the minor one in the next four bits: 0x04200000 is 4.2.
const TProfileCase Profiles[] = {
    {&SRGB_ICM, "sRGB.icc", 0x02100000, "curv", 1024},
    {&ADOBERGB1998_ICC, "AdobeRGB1998.icc", 0x02100000, "curv", 1},
    {&REC2020_V4_ICC, "Rec2020.icc", 0x04200000, "para", 0},
    {&REC2020_G24_V4_ICC, "Rec2020-g24.icc", 0x04200000, "para", 0},
    {&FUNKY_ICC, "FunkyRGB.icc", 0x02400000, "curv", 129},
    {&REC2020_REC1886_ICC, "Rec2020-Rec1886.icc", 0x04300000, "curv", 256},
};

TEST(CarriedProfiles, CompiledBytesAreTheCommittedFiles) {
  for (const TProfileCase& c : Profiles) {
    SCOPED_TRACE(c.File);
    const std::string file = ResourceFile(c.File);
    ASSERT_FALSE(file.empty());
    const std::span<const uint8_t> data = GetBytes(*c.Data);
    EXPECT_EQ(std::string(data.begin(), data.end()), file);
  }
}

// What a colour engine relies on: a consistent header, a tag table inside the data, and the tags of
// a matrix/curve display profile.
TEST(CarriedProfiles, WellFormedDisplayProfiles) {
  for (const TProfileCase& c : Profiles) {
    SCOPED_TRACE(c.File);
    const std::span<const uint8_t> d = GetBytes(*c.Data);
    // The header takes 128 bytes and the tag count 4 more, so from here on the fixed offsets up to
    // 131 can be read without further checks.
    ASSERT_GE(d.size(), 132u);
    EXPECT_EQ(BigEndian32(d, 0), d.size());
    EXPECT_EQ(d.size() % 4, 0u);
    EXPECT_EQ(BigEndian32(d, 8), c.Version);
    EXPECT_EQ(Sig(d, 12), "mntr");
    EXPECT_EQ(Sig(d, 16), "RGB ");
    EXPECT_EQ(Sig(d, 20), "XYZ ");
    EXPECT_EQ(Sig(d, 36), "acsp");
    const uint32_t count = BigEndian32(d, 128);
    // A tag entry is 12 bytes: name, offset and size. Nine tags, for example, end at 132 + 12 * 9
    // = 240. The test stops here if the table would run past the data, as the loop below reads all
    // of it.
    ASSERT_LE(132 + 12 * size_t(count), d.size());
    std::map<std::string, std::pair<uint32_t, uint32_t>> tags;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = 132 + 12 * size_t(i);
      const uint32_t off = BigEndian32(d, at + 4), size = BigEndian32(d, at + 8);
      EXPECT_EQ(off % 4, 0u);
      // Adding as size_t keeps a huge offset plus size from wrapping round in 32 bits and passing
      // as small.
      ASSERT_LE(size_t(off) + size, d.size());
      tags[Sig(d, at)] = {off, size};
    }
    for (const char* t : {"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"})
      EXPECT_TRUE(tags.count(t)) << t;
    // Version 4 display profiles state their colours relative to D50 and record the adaptation
    // from the real white in "chad", so the tag is asked of them alone.
    if (c.Version >= 0x04000000) {
      EXPECT_TRUE(tags.count("chad"));
    }
    const uint32_t trc = tags["rTRC"].first;
    EXPECT_EQ(Sig(d, trc), c.CurveType);
    if (std::string(c.CurveType) == "curv") {
      // A curve starts with its type name and four reserved bytes, which puts the entry count of a
      // "curv" at offset 8.
      EXPECT_EQ(BigEndian32(d, trc + 8), c.CurveEntries);
    }
    // The three colorants add up to the D50 white of the connection space (within the rounding of
    // the fixed-point numbers).
    for (int32_t k = 0; k < 3; ++k) {
      // The numbers follow an 8-byte type header, four bytes for each component. They are signed,
      // since a colorant of a wide gamut may be negative, and are summed in 64 bits so that the
      // sum cannot overflow.
      int64_t sum = 0;
      for (const char* t : {"rXYZ", "gXYZ", "bXYZ"})
        sum += int32_t(BigEndian32(d, tags[t].first + 8 + 4 * k));
      // For example 0.9642 * 65536 = 63189.8, rounded to 63190. The tolerance of 3 units allows
      // for the separate rounding of the three colorants.
      const int64_t d50[3] = {63190, 65536, 54061};  // 0.9642, 1.0, 0.8249 in s15Fixed16
      EXPECT_NEAR(double(sum), double(d50[k]), 3.0) << "component " << k;
    }
  }
}

// Tests both directions: the sRGB profile must have the text within its first 512 bytes, and the
// others must not have it there.
TEST(CarriedProfiles, OnlyTheSRGBProfileCarriesTheMarkerEarly) {
  for (const TProfileCase& c : Profiles) {
    const std::span<const uint8_t> d = GetBytes(*c.Data);
    const std::string head(d.begin(), d.begin() + long(std::min<size_t>(d.size(), 512)));
    EXPECT_EQ(head.find("sRGB IEC61966-2.1") != std::string::npos, c.Data == &SRGB_ICM) << c.File;
  }
}

}  // namespace
}  // namespace orv
