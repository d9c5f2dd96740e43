/*
 * Tests how a slide number leads to its [SlideN] section, directly or through an order table. A
 * project with a ProjectFilePath gets a table whose entry n holds the index of the slide shown at
 * place n; a lookup grows the table when n lies beyond it. Projects with the same path share one
 * table, so each test here uses paths of its own. Other tests run lookups from several threads,
 * shuffle a list of pairs and read a time through its interface.
 */
#include "show/loading/qxZylSlideRandom.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"
#include "show/loading/qxZylTimings2.h"
#include "show/loading/qxZylTypes2.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

TEST(SlideOrder, PlainNumberingWithoutAProjectPath) {
  TRef<TIniFile> ini = Project("[Main]\n[Slide1]\na=1\n[Slide5]\nb=2\n");
  // Slide numbers start at 0 and section names at 1, so 0 gives Slide1 and 4 gives Slide5. Gaps
  // and negative numbers give null.
  EXPECT_EQ(GetSlideSection(ini.Get(), 0), ini->FindSection(u"Slide1"));
  EXPECT_EQ(GetSlideSection(ini.Get(), 4), ini->FindSection(u"Slide5"));
  EXPECT_EQ(GetSlideSection(ini.Get(), 1), nullptr);
  EXPECT_EQ(GetSlideSection(ini.Get(), -1), nullptr);
  EXPECT_EQ(GetSlideRandomList(ini.Get()), nullptr);
}

TEST(SlideOrder, TablesGrowAndAreSharedByPath) {
  TRef<TIniFile> a =
      Project("[Main]\nProjectFilePath=/shows/order-test.zyl\n[Times]\nopt_slidescount=3\n[Slide6]\nx=1\n");
  TRef<TIniFile> b = Project("[Main]\nProjectFilePath=/shows/order-test.zyl\n");
  TSlideRandomList* table = GetSlideRandomList(a.Get());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->Pairs.size(), 3u);
  // The table starts with the 3 entries of opt_slidescount. Asking for slide 5 grows it to 6, and
  // each new entry points to its own place.
  EXPECT_EQ(GetSlideSection(a.Get(), 5), a->FindSection(u"Slide6"));
  ASSERT_EQ(table->Pairs.size(), 6u);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(table->Pairs[size_t(i)].Index, i);
  EXPECT_EQ(GetSlideRandomList(b.Get()), table);
  EXPECT_EQ(GetSlideSection(b.Get(), 5), nullptr);  // b has no such section

  table->Pairs[1].Index = 4;  // an order moved by hand
  table->Pairs[4].Index = 1;
  EXPECT_EQ(GetSlideSection(a.Get(), 4), nullptr);  // "Slide2"
  // Entry 4 gets its own index back, and entry 1, which held the 4, takes the 1 in exchange. The
  // table so stays a permutation: no slide is lost or doubled.
  RestoreSlideIndex(a.Get(), 4);
  EXPECT_EQ(table->Pairs[4].Index, 4);
  EXPECT_EQ(table->Pairs[1].Index, 1);
  RestoreSlideIndex(a.Get(), 2);  // already in place
  EXPECT_EQ(table->Pairs[2].Index, 2);
}

// The order table has one entry per slide of the show: a damaged count gives no more entries than
// the show can have slides.
TEST(SlideOrder, DamagedCountsGiveTablesWithinTheCap) {
  struct TCase {
    int64_t Count;
    size_t Entries;
  };
  const TCase cases[] = {{-5, 0}, {0, 0}, {4, 4}, {int64_t(MaxSlidesCount) + 1, size_t(MaxSlidesCount)}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Count);
    // The count is part of the path; with one path for all cases they would share the first table
    // and its size.
    TRef<TIniFile> ini = Project("[Main]\nProjectFilePath=/shows/damaged-count" + std::to_string(c.Count) +
                                 ".zyl\n[Times]\nopt_slidescount=" + std::to_string(c.Count) + "\n");
    TSlideRandomList* table = GetSlideRandomList(ini.Get());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Pairs.size(), c.Entries);
  }
}

TEST(SlideOrder, ConcurrentGrowthKeepsEveryEntry) {
  TRef<TIniFile> ini = Project("[Main]\nProjectFilePath=/shows/threads.zyl\n");
  auto ask = [&](int32_t from) {
    // One thread asks for the even numbers and the other for the odd ones, so both keep growing
    // the same table. The highest number is 1999, which makes 2000 entries. The answers are null,
    // as the project has no slide sections.
    for (int32_t n = from; n < 2000; n += 2) GetSlideSection(ini.Get(), n);
  };
  std::thread t1(ask, 0);
  std::thread t2(ask, 1);
  t1.join();
  t2.join();
  // Pairs is read directly below, so both threads have to be joined before this.
  TSlideRandomList* table = GetSlideRandomList(ini.Get());
  ASSERT_EQ(table->Pairs.size(), 2000u);
  for (int32_t i = 0; i < 2000; ++i) ASSERT_EQ(table->Pairs[size_t(i)].Index, i);
}

// The loader, the music threads and the main thread read one project at once.
TEST(SlideOrder, FourThreadsReadSectionsAndKeysOfOneProject) {
  std::string text = "[Main]\nProjectFilePath=/shows/four-readers.zyl\n[Times]\nopt_slidescount=1000\n";
  // Each value encodes its slide and key, so a read from the wrong place shows up: key5 of Slide3
  // is 3 * 10 + 5 = 35.
  for (int32_t k = 1; k <= 1000; ++k) {
    text += "[Slide" + std::to_string(k) + "]\nslideid=s" + std::to_string(k) + "\n";
    for (int32_t j = 0; j < 8; ++j)
      text += "key" + std::to_string(j) + "=" + std::to_string(k * 10 + j) + "\n";
  }
  TRef<TIniFile> ini = Project(text);
  // The threads only count mismatches; the one check follows after all are joined.
  std::atomic<int32_t> wrong{0};
  auto reader = [&](uint32_t seed) {
    for (int32_t i = 0; i < 2000; ++i) {
      // Unsigned arithmetic wraps without undefined behaviour, and seed is each thread's own copy,
      // so the readers share nothing but the project and the counter.
      seed = seed * 1664525u + 1013904223u;
      const int32_t n = int32_t(seed >> 8) % 1000;
      const int32_t j = int32_t(seed >> 24) % 8;
      TIniSection* s = GetSlideSection(ini.Get(), n);
      // The names are asked for in another case than the text has, so the lookup has to ignore
      // case as well.
      if (!s || s->GetString(u"SLIDEID", u"") != u"s" + IntToStr(n + 1) ||
          s->FindIdentNum(u"Key", j)->ToInt(-1) != (n + 1) * 10 + j)
        ++wrong;
    }
  };
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) threads.emplace_back(reader, 1 + t * 104729);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(SlideOrder, RandomizedPairsKeepTheirIndicesWithSortedKeys) {
  TPair pairs[50];
  for (int32_t i = 0; i < 50; ++i) pairs[i].Index = i;
  RandomizePairsList(pairs, 50);
  std::vector<int32_t> indices;
  for (int32_t i = 0; i < 50; ++i) {
    indices.push_back(pairs[i].Index);
    EXPECT_GE(pairs[i].Key, 0);
    EXPECT_LT(pairs[i].Key, 1000000);
    if (i > 0) {
      // Two pairs may draw the same key, so neighbours may be equal. Index moves along with its
      // key, and that is what shuffles the list.
      EXPECT_LE(pairs[i - 1].Key, pairs[i].Key);
    }
  }
  // Sorted, the indices must be 0 to 49 again, which shows that the shuffle lost and repeated
  // none.
  std::sort(indices.begin(), indices.end());
  for (int32_t i = 0; i < 50; ++i) EXPECT_EQ(indices[size_t(i)], i);
}

TEST(ShowTime, TimingAnswersTheTimeWritten) {
  TRef<TTiming> timing = New<TTiming>(1500.0);
  ITiming* view = timing.Get();
  EXPECT_EQ(view->GetTime(), 1500.0);
  // Written after the interface pointer was taken: GetTime has to read the field on each call and
  // not a value kept from construction.
  timing->Time = 2500.5;
  EXPECT_EQ(view->GetTime(), 2500.5);
}

}  // namespace
}  // namespace orv
