#include "foundation/RepeatLimiter.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

using TLimiter = TRepeatLimiter<std::string>;

// What the record keeps, as "key=count" in key order.
std::vector<std::string> Kept(const TLimiter& limiter) {
  std::vector<std::string> kept;
  limiter.ForEach([&kept](const std::string& key, const TLimiter::TEntry& entry) {
    kept.push_back(key + "=" + std::to_string(entry.Count));
  });
  std::sort(kept.begin(), kept.end());
  return kept;
}

// Each key's count as the record answers it (0 when it was not counted), and what the record keeps
// afterwards: a full record forgets the keys whose counts do not matter, keeps the others, and counts
// no new key while every key it keeps is one to keep.
TEST(RepeatLimiter, CountsKeysWithinItsBound) {
  struct TCase {
    const char* Name;
    size_t Limit;
    uint64_t KeptPast;
    std::vector<std::string> Keys;
    std::vector<uint64_t> Counts;
    std::vector<std::string> Kept;
  };
  const TCase cases[] = {
      {"each key counted apart", 8, 1, {"a", "b", "a", "a", "c"}, {1, 1, 2, 3, 1}, {"a=3", "b=1", "c=1"}},
      {"no count kept: a full record starts afresh",
       3,
       TLimiter::kNeverKept,
       {"a", "a", "b", "c", "d", "a"},
       {1, 2, 1, 1, 1, 1},
       {"a=1", "d=1"}},
      {"a full record forgets the keys counted at most KeptPast times",
       3,
       1,
       {"a", "a", "b", "c", "d", "a", "b"},
       {1, 2, 1, 1, 1, 3, 1},
       {"a=3", "b=1", "d=1"}},
      {"a key counted exactly KeptPast times is forgotten",
       2,
       2,
       {"a", "a", "b", "c", "a"},
       {1, 2, 1, 1, 1},
       {"a=1", "c=1"}},
      {"a record full of keys to keep counts no new one",
       2,
       1,
       {"a", "a", "b", "b", "c", "c", "a", "b"},
       {1, 2, 1, 2, 0, 0, 3, 3},
       {"a=3", "b=3"}},
      {"no room at all", 0, TLimiter::kNeverKept, {"a", "a"}, {0, 0}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLimiter limiter(c.Limit, c.KeptPast);
    std::vector<uint64_t> counts;
    for (const std::string& key : c.Keys) {
      const TLimiter::TEntry* entry = limiter.Count(key);
      counts.push_back(entry ? entry->Count : 0);
    }
    EXPECT_EQ(counts, c.Counts);
    EXPECT_EQ(Kept(limiter), c.Kept);
    EXPECT_LE(limiter.Size(), c.Limit);
  }
}

// Clearing forgets every key, also the ones kept: the record then has room for new keys again.
TEST(RepeatLimiter, ClearForgetsEveryKey) {
  TLimiter limiter(2, 1);
  for (const char* key : {"a", "a", "b", "b"}) limiter.Count(key);
  ASSERT_EQ(limiter.Count("c"), nullptr);
  limiter.Clear();
  EXPECT_EQ(limiter.Size(), 0u);
  for (const char* key : {"c", "d", "e"}) {
    SCOPED_TRACE(key);
    const TLimiter::TEntry* entry = limiter.Count(key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Count, 1u);
  }
  EXPECT_EQ(Kept(limiter), (std::vector<std::string>{"e=1"}));  // c and d counted once: forgotten for e
}

// What the caller keeps with a key lasts while the key is counted and starts afresh once the key was
// forgotten.
TEST(RepeatLimiter, NotesLastAsLongAsTheirKey) {
  TRepeatLimiter<std::string, std::string> limiter(2, TRepeatLimiter<std::string, std::string>::kNeverKept);
  auto* first = limiter.Count("a");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Note, "");
  first->Note = "noted";
  limiter.Count("b");
  auto* again = limiter.Count("a");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Count, 2u);
  EXPECT_EQ(again->Note, "noted");
  limiter.Count("c");  // full: every key goes
  auto* afresh = limiter.Count("a");
  ASSERT_NE(afresh, nullptr);
  EXPECT_EQ(afresh->Count, 1u);
  EXPECT_EQ(afresh->Note, "");
}

}  // namespace
}  // namespace orv
