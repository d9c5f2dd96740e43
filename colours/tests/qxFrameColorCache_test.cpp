// The recent colours: order, duplicates, the bound on their number, capacity growth, and the mirror
// in a bound section, including sections written by hand or broken.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "colours/qxFrameColorHelper.h"
#include "storage/qxIni.h"
#include "testsupport/TestStrings.h"

namespace orv {
namespace {

TFColorA Grey(uint8_t v) {
  return FColorA(v, v, v, 255);
}

std::vector<TFColorA> Colors(const TColorCache* cache) {
  std::vector<TFColorA> out;
  for (int32_t i = 0; i < cache->Count(); ++i) out.push_back(cache->GetColor(i));
  return out;
}

// The section's idents as "Id=Value", sorted (the mirror keeps no order of its own).
std::vector<std::string> Lines(TIniList* section) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < section->Count(); ++i) {
    TIniItem* item = section->GetItem(i);
    out.push_back(test::Utf8(item->GetName()) + "=" + test::Utf8(item->GetValue()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TRef<TIniList> Section(std::initializer_list<std::pair<std::u16string, std::u16string>> items) {
  TRef<TIniList> section = New<TIniList>();
  for (const auto& [id, value] : items) section->SetString(id, value);
  return section;
}

TEST(ColorCache, KnownColourMovesToTheFrontWithoutADuplicate) {
  TRef<TColorCache> cache = New<TColorCache>();
  EXPECT_TRUE(cache->AddColor(CLA_RED, 16));
  EXPECT_TRUE(cache->AddColor(CLA_GREEN, 16));
  EXPECT_TRUE(cache->AddColor(CLA_BLUE, 16));
  EXPECT_EQ(Colors(cache.Get()), (std::vector<TFColorA>{CLA_BLUE, CLA_GREEN, CLA_RED}));

  EXPECT_FALSE(cache->AddColor(CLA_RED, 16));
  EXPECT_EQ(Colors(cache.Get()), (std::vector<TFColorA>{CLA_RED, CLA_BLUE, CLA_GREEN}));

  // The front colour added again changes nothing.
  EXPECT_FALSE(cache->AddColor(CLA_RED, 16));
  EXPECT_EQ(Colors(cache.Get()), (std::vector<TFColorA>{CLA_RED, CLA_BLUE, CLA_GREEN}));

  // Alpha makes another colour, even fully transparent ones of different channels.
  const TFColorA halfRed = FColorA(255, 0, 0, 128);
  EXPECT_TRUE(cache->AddColor(halfRed, 16));
  EXPECT_TRUE(cache->AddColor(FColorA(1, 2, 3, 0), 16));
  EXPECT_TRUE(cache->AddColor(FColorA(4, 5, 6, 0), 16));
  EXPECT_EQ(Colors(cache.Get()), (std::vector<TFColorA>{FColorA(4, 5, 6, 0), FColorA(1, 2, 3, 0), halfRed,
                                                        CLA_RED, CLA_BLUE, CLA_GREEN}));
}

TEST(ColorCache, FullCacheDropsTheOldest) {
  TRef<TColorCache> cache = New<TColorCache>();
  for (int32_t i = 0; i < 16; ++i) cache->AddColor(Grey(uint8_t(i)), 16);
  ASSERT_EQ(cache->Count(), 16);
  EXPECT_EQ(cache->GetColor(15), Grey(0));

  EXPECT_TRUE(cache->AddColor(CLA_RED, 16));
  EXPECT_EQ(cache->Count(), 16);
  EXPECT_EQ(cache->GetColor(0), CLA_RED);
  EXPECT_EQ(cache->GetColor(1), Grey(15));
  EXPECT_EQ(cache->GetColor(15), Grey(1));

  // A colour still held moves to the front and nothing is dropped.
  EXPECT_FALSE(cache->AddColor(Grey(1), 16));
  EXPECT_EQ(cache->Count(), 16);
  EXPECT_EQ(cache->GetColor(0), Grey(1));
  EXPECT_EQ(cache->GetColor(1), CLA_RED);
  EXPECT_EQ(cache->GetColor(15), Grey(2));

  // A smaller bound than the count: the oldest slot is overwritten, the count is not cut.
  EXPECT_TRUE(cache->AddColor(CLA_BLUE, 4));
  EXPECT_EQ(cache->Count(), 16);
  EXPECT_EQ(cache->GetColor(0), CLA_BLUE);
  EXPECT_EQ(cache->GetColor(15), Grey(3));
}

TEST(ColorCache, NoRoomAtAllKeepsTheCacheEmpty) {
  TRef<TColorCache> cache = New<TColorCache>();
  EXPECT_TRUE(cache->AddColor(CLA_RED, 0));
  EXPECT_EQ(cache->Count(), 0);
  EXPECT_EQ(cache->Capacity(), 0);
}

TEST(ColorCache, CapacityStartsAtSixteenAndDoubles) {
  TRef<TColorCache> cache = New<TColorCache>();
  EXPECT_EQ(cache->Capacity(), 0);
  EXPECT_EQ(cache->AllocItem(), 0);
  EXPECT_EQ(cache->Capacity(), 16);
  for (int32_t i = 1; i < 16; ++i) EXPECT_EQ(cache->AllocItem(), i);
  EXPECT_EQ(cache->Capacity(), 16);
  EXPECT_EQ(cache->AllocItem(), 16);
  EXPECT_EQ(cache->Capacity(), 32);
  EXPECT_EQ(cache->Count(), 17);
  // New slots are empty.
  EXPECT_EQ(cache->GetColor(16), CLA_TRANSPARENT);
}

TEST(ColorCache, OutOfRangeIndicesAndNegativeCounts) {
  TRef<TColorCache> cache = New<TColorCache>();
  cache->AddColor(CLA_RED, 16);
  cache->SetColor(1, CLA_BLUE);
  cache->SetColor(-1, CLA_BLUE);
  EXPECT_EQ(Colors(cache.Get()), (std::vector<TFColorA>{CLA_RED}));
  EXPECT_EQ(cache->GetColor(-1), CLA_TRANSPARENT);
  EXPECT_EQ(cache->GetColor(1), CLA_TRANSPARENT);

  cache->SetCount(-3);
  EXPECT_EQ(cache->Count(), 0);
  EXPECT_EQ(cache->GetColor(0), CLA_TRANSPARENT);
  // A slot that comes back after a cut does not bring its old colour with it.
  cache->SetCount(1);
  EXPECT_EQ(cache->GetColor(0), CLA_TRANSPARENT);
}

TEST(ColorCache, ReadsABoundSection) {
  TRef<TIniList> section = Section({{u"Count", u"2"}, {u"Color0", u"-1"}});
  TRef<TColorCache> cache = New<TColorCache>();
  cache->AddColor(CLA_RED, 16);
  cache->AddColor(CLA_GREEN, 16);
  cache->AddColor(CLA_BLUE, 16);
  cache->SetIniSec(section.Get());
  EXPECT_EQ(Colors(cache.Get()), (std::vector<TFColorA>{CLA_WHITE, CLA_TRANSPARENT}));
  // Reading writes nothing.
  EXPECT_EQ(Lines(section.Get()), (std::vector<std::string>{"Color0=-1", "Count=2"}));
}

TEST(ColorCache, MirrorsEveryChangeIntoTheBoundSection) {
  TRef<TIniList> section = New<TIniList>();
  TRef<TColorCache> cache = New<TColorCache>();
  cache->SetIniSec(section.Get());

  cache->AddColor(CLA_RED, 16);
  cache->AddColor(FColorA(1, 2, 3, 4), 16);
  // Bytes blue, green, red, alpha from the lowest: 0x04010203 and 0xFFFF0000.
  EXPECT_EQ(Lines(section.Get()),
            (std::vector<std::string>{"Color0=67174915", "Color1=4294901760", "Count=2"}));

  cache->AddColor(CLA_RED, 16);
  EXPECT_EQ(Lines(section.Get()),
            (std::vector<std::string>{"Color0=4294901760", "Color1=67174915", "Count=2"}));

  cache->SetCount(3);
  EXPECT_EQ(Lines(section.Get()),
            (std::vector<std::string>{"Color0=4294901760", "Color1=67174915", "Color2=0", "Count=3"}));

  cache->SetCount(1);
  EXPECT_EQ(Lines(section.Get()), (std::vector<std::string>{"Color0=4294901760", "Count=1"}));

  // A second cache reads back what the first one wrote.
  TRef<TColorCache> reader = New<TColorCache>();
  cache->AddColor(FColorA(1, 2, 3, 4), 16);
  reader->SetIniSec(section.Get());
  EXPECT_EQ(Colors(reader.Get()), (std::vector<TFColorA>{FColorA(1, 2, 3, 4), CLA_RED}));

  // Unbound, the colours stay and the section hears of nothing more.
  cache->SetIniSec(nullptr);
  cache->AddColor(CLA_BLUE, 16);
  EXPECT_EQ(Colors(cache.Get()), (std::vector<TFColorA>{CLA_BLUE, FColorA(1, 2, 3, 4), CLA_RED}));
  EXPECT_EQ(Lines(section.Get()),
            (std::vector<std::string>{"Color0=67174915", "Color1=4294901760", "Count=2"}));
}

struct TBrokenSection {
  const char* name;
  std::u16string count;
  bool withItems;
  int32_t expectedCount;
};

class ColorCacheBrokenSection : public testing::TestWithParam<TBrokenSection> {};

TEST_P(ColorCacheBrokenSection, ReadsWhatItCanWithinTheBound) {
  const TBrokenSection& c = GetParam();
  TRef<TIniList> section = Section({{u"Count", c.count}});
  if (c.withItems) {
    section->SetString(u"Color0", u"green");
    section->SetString(u"Color1", u"4294967296");  // one past 32 bits: the low 32 bits are 0
    section->SetString(u"Color2", u"16711935");    // 0x00FF00FF
  }
  TRef<TColorCache> cache = New<TColorCache>();
  cache->AddColor(CLA_RED, 16);
  cache->SetIniSec(section.Get());
  ASSERT_EQ(cache->Count(), c.expectedCount);
  // Items that are no number or missing read as 0; only the third item holds a colour.
  for (int32_t i = 0; i < c.expectedCount; ++i) {
    const bool magenta = c.withItems && i == 2;
    ASSERT_EQ(cache->GetColor(i), magenta ? FColorA(255, 0, 255, 0) : CLA_TRANSPARENT) << i;
  }
  // The cache goes on working from there.
  cache->AddColor(CLA_BLUE, 16);
  EXPECT_EQ(cache->GetColor(0), CLA_BLUE);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, ColorCacheBrokenSection,
    testing::Values(TBrokenSection{"NotANumber", u"many", true, 0},
                    TBrokenSection{"Negative", u"-5", true, 0}, TBrokenSection{"Missing", u"", false, 0},
                    TBrokenSection{"ItemsMissing", u"4", false, 4},
                    TBrokenSection{"ItemsBroken", u"3", true, 3},
                    TBrokenSection{"Enormous", u"9223372036854775807", true, kMaxColorCacheRead},
                    TBrokenSection{"BeyondThirtyTwoBits", u"4294967298", true, kMaxColorCacheRead}),
    [](const testing::TestParamInfo<TBrokenSection>& info) { return std::string(info.param.name); });

TEST(ColorCache, OneCacheForTheProcess) {
  TRef<TColorCache> saved(ColorCache());
  ASSERT_NE(ColorCache(), nullptr);
  EXPECT_EQ(ColorCache(), saved.Get());

  TRef<TColorCache> other = New<TColorCache>();
  other->AddColor(CLA_NAVY, 16);
  SetColorCache(other);
  EXPECT_EQ(ColorCache(), other.Get());
  // Setting the same cache again keeps it.
  SetColorCache(TRef<TColorCache>(ColorCache()));
  EXPECT_EQ(ColorCache()->GetColor(0), CLA_NAVY);

  SetColorCache(saved);
  EXPECT_EQ(ColorCache(), saved.Get());
}

}  // namespace
}  // namespace orv
