#include "foundation/SysObjBlocks.h"

#include <atomic>
#include <cstring>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/SysObj.h"
#include "foundation/wpExceptions.h"

namespace orv {
namespace {

constexpr int64_t kLargeText = 2 * 1024 * 1024;
// The shortest text whose tree takes blocks; its first block has the smallest size.
constexpr int64_t kSmallText = 16 * 1024;

std::atomic<int> gPlainAlive{0};

// An object with bytes that its constructor does not set: they must be zero.
class TPlain : public TRefObject {
 public:
  uint8_t Bytes[200];
  TRef<TPlain> Child;

  TPlain() { gPlainAlive.fetch_add(1); }

 protected:
  ~TPlain() override { gPlainAlive.fetch_sub(1); }
};

class TBig : public TRefObject {
 public:
  uint8_t Bytes[8000];
};

class TFailing : public TRefObject {
 public:
  TFailing() { throw Exception("no"); }
};

bool AllZero(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (bytes[i]) return false;
  return true;
}

// A chain of count objects, each holding the next, made inside a scope.
TRef<TPlain> MakeChain(int count, int64_t expectedBytes, uint8_t fill) {
  TObjectBlockScope scope(expectedBytes);
  TRef<TPlain> head = New<TPlain>();
  TPlain* last = head.Get();
  for (int i = 1; i < count; ++i) {
    last->Child = New<TPlain>();
    last = last->Child.Get();
  }
  for (TPlain* p = head.Get(); p; p = p->Child.Get()) std::memset(p->Bytes, fill, sizeof p->Bytes);
  EXPECT_EQ(scope.ObjectCount(), count);
  return head;
}

TEST(ObjectBlocks, ObjectsOfAScopeAreZeroFilledAndTheirBlocksGoWithThem) {
  const int64_t before = ObjectBlocksInUse();
  const int objectsBefore = gPlainAlive.load();
  // Enough objects for several of the largest blocks; the second round reuses the blocks the first
  // gave up, which still hold its bytes.
  for (uint8_t fill : {uint8_t(0xAB), uint8_t(0xCD)}) {
    TRef<TPlain> head;
    {
      TObjectBlockScope scope(kLargeText);
      head = New<TPlain>();
      TPlain* last = head.Get();
      for (int i = 1; i < 30000; ++i) {
        last->Child = New<TPlain>();
        last = last->Child.Get();
        ASSERT_TRUE(AllZero(last->Bytes, sizeof last->Bytes)) << "object " << i;
        EXPECT_EQ(last->InstanceSize(), int32_t(sizeof(TPlain)));
      }
      EXPECT_EQ(scope.ObjectCount(), 30000);
    }
    for (TPlain* p = head.Get(); p; p = p->Child.Get()) std::memset(p->Bytes, fill, sizeof p->Bytes);
    EXPECT_GT(ObjectBlocksInUse(), before + 1);
    EXPECT_EQ(gPlainAlive.load(), objectsBefore + 30000);
    // Released without recursion, so a long chain cannot exhaust the stack.
    while (head) head = TRef<TPlain>(head->Child.Get());
  }
  EXPECT_EQ(ObjectBlocksInUse(), before);
  EXPECT_EQ(gPlainAlive.load(), objectsBefore);
}

TEST(ObjectBlocks, AnObjectThatOutlivesItsTreeKeepsOnlyItsBlock) {
  const int64_t before = ObjectBlocksInUse();
  TRef<TPlain> kept;
  {
    TRef<TPlain> tree = MakeChain(50, kSmallText, 0x11);  // one block of the smallest size
    kept = TRef<TPlain>(tree->Child->Child.Get());
    EXPECT_EQ(ObjectBlocksInUse(), before + 1);
    TRef<TPlain> rest(kept->Child.Get());
    kept->Child = nullptr;
    tree.Reset();
    EXPECT_EQ(ObjectBlocksInUse(), before + 1) << "the kept object still lives in the block";
    EXPECT_EQ(kept->Bytes[0], 0x11);
  }
  kept.Reset();
  EXPECT_EQ(ObjectBlocksInUse(), before);
}

TEST(ObjectBlocks, ScopesNestAndOutsideThemObjectsTakeTheHeap) {
  const int64_t before = ObjectBlocksInUse();
  TRef<TPlain> outerObj, innerObj, smallObj, heapObj;
  {
    TObjectBlockScope outer(kSmallText);
    outerObj = New<TPlain>();
    {
      TObjectBlockScope inner(kSmallText);
      innerObj = New<TPlain>();
      EXPECT_EQ(inner.ObjectCount(), 1);
      EXPECT_EQ(ObjectBlocksInUse(), before + 2);
    }
    {
      // A small text's tree takes the heap, also inside a scope that has blocks.
      TObjectBlockScope small(kSmallText - 1);
      smallObj = New<TPlain>();
      EXPECT_EQ(small.ObjectCount(), 0);
    }
    outerObj->Child = New<TPlain>();
    EXPECT_EQ(outer.ObjectCount(), 2);
  }
  heapObj = New<TPlain>();
  EXPECT_EQ(ObjectBlocksInUse(), before + 2);
  innerObj.Reset();
  EXPECT_EQ(ObjectBlocksInUse(), before + 1);
  outerObj.Reset();
  EXPECT_EQ(ObjectBlocksInUse(), before);
}

using TSlots = std::vector<TPlain*, TObjectArrayAllocator<TPlain*>>;

TEST(ObjectBlocks, ArraysOfATreeComeFromItsBlocksAndKeepThemAlive) {
  const int64_t before = ObjectBlocksInUse();
  TSlots slots;
  {
    TObjectBlockScope scope(kSmallText);
    slots.resize(16);
    EXPECT_EQ(scope.ObjectCount(), 1) << "the array is taken from the scope's block";
    EXPECT_EQ(ObjectBlocksInUse(), before + 1);
  }
  EXPECT_EQ(ObjectBlocksInUse(), before + 1) << "the array still lives in the block";
  for (TPlain* slot : slots) EXPECT_EQ(slot, nullptr);
  slots.resize(4096);  // outside the scope it grows in the general heap, and gives its block back
  EXPECT_EQ(ObjectBlocksInUse(), before);
  TSlots().swap(slots);
  EXPECT_EQ(ObjectBlocksInUse(), before);
}

// Pieces of the general heap are kept per thread for reuse; whoever gets one gets it zero-filled,
// whichever thread gave it back.
TEST(ObjectBlocks, HeapPiecesComeBackZeroFilled) {
  constexpr int kCount = 300;
  constexpr std::size_t kSizes[] = {8, 40, 200, 240, 1000};
  for (const std::size_t size : kSizes) {
    std::vector<void*> pieces;
    for (int i = 0; i < kCount; ++i) {
      void* piece = AllocObjectMemory(size);
      ASSERT_NE(piece, nullptr);
      EXPECT_EQ(ObjectMemorySize(piece), size);
      std::memset(piece, 0xA5, size);
      pieces.push_back(piece);
    }
    // Half go back on another thread, half on this one; then this thread takes as many again.
    std::thread other([&] {
      for (int i = 0; i < kCount / 2; ++i) FreeObjectMemory(pieces[size_t(i)]);
    });
    other.join();
    for (int i = kCount / 2; i < kCount; ++i) FreeObjectMemory(pieces[size_t(i)]);
    pieces.clear();
    for (int i = 0; i < kCount; ++i) {
      auto* piece = static_cast<uint8_t*>(AllocObjectMemory(size));
      ASSERT_NE(piece, nullptr);
      for (std::size_t b = 0; b < size; ++b) ASSERT_EQ(piece[b], 0) << "size " << size << " byte " << b;
      pieces.push_back(piece);
    }
    for (void* piece : pieces) FreeObjectMemory(piece);
  }
}

TEST(ObjectBlocks, LargeObjectsAndFailedConstructionsLeaveNothingBehind) {
  const int64_t before = ObjectBlocksInUse();
  {
    TObjectBlockScope scope(kSmallText);
    TRef<TBig> big = New<TBig>();
    EXPECT_TRUE(AllZero(big->Bytes, sizeof big->Bytes));
    EXPECT_EQ(big->InstanceSize(), int32_t(sizeof(TBig)));
    EXPECT_EQ(scope.ObjectCount(), 0) << "too large for a block";
    EXPECT_THROW(New<TFailing>(), Exception);
    EXPECT_EQ(scope.ObjectCount(), 1);
  }
  EXPECT_EQ(ObjectBlocksInUse(), before);
}

// Trees made on some threads are released on others, while their scopes are still open and after;
// every block must go exactly once (the sanitizers see a block freed twice or lost).
TEST(ObjectBlocks, TreesReleasedOnOtherThreads) {
  const int64_t before = ObjectBlocksInUse();
  const int objectsBefore = gPlainAlive.load();
  constexpr int kThreads = 4;
  constexpr int kTrees = 40;
  // Each thread hands the tail of every tree it makes to its neighbour through these slots.
  std::vector<std::atomic<TPlain*>> slots(kThreads * kTrees);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&slots, t] {
      const int neighbour = (t + 1) % kThreads;
      for (int i = 0; i < kTrees; ++i) {
        TObjectBlockScope scope(kSmallText);
        TRef<TPlain> tree = MakeChain(50, kSmallText, uint8_t(t));
        for (int j = 0; j < 3; ++j) (void)New<TPlain>();  // made and released inside the scope
        TRef<TPlain> tail(tree->Child.Get());
        tree->Child = nullptr;
        slots[size_t(t * kTrees + i)].store(tail.Detach());
        tree.Reset();  // while its scope is open
        // The neighbour's tails that have arrived so far, released here.
        for (int k = 0; k <= i; ++k) Free(slots[size_t(neighbour * kTrees + k)].exchange(nullptr));
      }
    });
  }
  for (auto& th : threads) th.join();
  for (auto& slot : slots) Free(slot.exchange(nullptr));
  EXPECT_EQ(ObjectBlocksInUse(), before);
  EXPECT_EQ(gPlainAlive.load(), objectsBefore);
}

class TMid : public TRefObject {
 public:
  uint8_t Bytes[4000];
};

// A tree of the given number of largest-size blocks, made in one scope; released by the caller.
std::vector<TRef<TMid>> MakeWideTree(int64_t blocks) {
  const int64_t before = ObjectBlocksInUse();
  TObjectBlockScope scope(kLargeText);
  std::vector<TRef<TMid>> tree;
  while (ObjectBlocksInUse() < before + blocks) tree.push_back(New<TMid>());
  tree.push_back(New<TMid>());
  return tree;
}

TEST(ObjectBlocks, ReleasedBlocksAreKeptForATreeAsLargeAsTheLargestUpToTheBound) {
  constexpr int64_t kBlock = 2 * 1024 * 1024;
  const int64_t bound = KeptObjectBlockBound();
  SetKeptObjectBlockBound(200 * kBlock);
  // Beyond the 64 MB kept for any tree: every block of the tree waits for the next one.
  MakeWideTree(48).clear();
  EXPECT_GE(KeptObjectBlockBytes(), 48 * kBlock);
  // The next tree of that size takes them back.
  {
    std::vector<TRef<TMid>> again = MakeWideTree(48);
    EXPECT_LE(KeptObjectBlockBytes(), 2 * kBlock);
    EXPECT_TRUE(AllZero(again.back()->Bytes, sizeof again.back()->Bytes));
  }
  // A lower bound gives the excess back at once and holds for the trees that follow.
  SetKeptObjectBlockBound(8 * kBlock);
  EXPECT_EQ(KeptObjectBlockBytes(), 8 * kBlock);
  MakeWideTree(20).clear();
  EXPECT_EQ(KeptObjectBlockBytes(), 8 * kBlock);
  SetKeptObjectBlockBound(bound);
}

// Several threads hold large trees at once and then release them, each its neighbour's: however the
// releases interleave, the blocks kept for later never pass the bound and every other block goes.
TEST(ObjectBlocks, TheKeptBlocksStayWithinTheBoundWhileTreesOfSeveralThreadsGo) {
  constexpr int64_t kBlock = 2 * 1024 * 1024;
  constexpr int kThreads = 4;
  constexpr int kObjectsPerTree = 4 * int(kBlock / sizeof(TMid));  // more than four blocks
  const int64_t bound = KeptObjectBlockBound();
  const int64_t before = ObjectBlocksInUse();
  SetKeptObjectBlockBound(6 * kBlock);
  std::vector<std::vector<TRef<TMid>>> trees(kThreads);
  std::latch made(kThreads);
  std::latch counted(1);  // no tree goes before the blocks of all of them are counted
  std::atomic<int64_t> inUseWhileAllAlive{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      {
        TObjectBlockScope scope(kLargeText);
        for (int i = 0; i < kObjectsPerTree; ++i) trees[size_t(t)].push_back(New<TMid>());
      }
      made.arrive_and_wait();
      if (t == 0) {
        inUseWhileAllAlive.store(ObjectBlocksInUse());
        counted.count_down();
      }
      counted.wait();
      trees[size_t((t + 1) % kThreads)].clear();
      EXPECT_LE(KeptObjectBlockBytes(), 6 * kBlock);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_GE(inUseWhileAllAlive.load(), before + kThreads * 4);
  EXPECT_EQ(ObjectBlocksInUse(), before);
  EXPECT_EQ(KeptObjectBlockBytes(), 6 * kBlock);
  SetKeptObjectBlockBound(bound);
}

class TLocked : public TRefObject {
 public:
  std::mutex Lock;
};

// Objects with a lock of their own, released and made again: the new ones may take the memory of the
// old ones, but not their locks' history. The thread checker learns that a lock has ended only when
// its memory goes back to the heap (the lock's destructor tells it nothing); a piece kept for reuse
// would make the new pair's opposite lock order a cycle with the old pair's and report a deadlock.
TEST(ObjectBlocks, ObjectsMadeAgainDoNotInheritTheLockOrderOfReleasedOnes) {
  for (int round = 0; round < 2; ++round) {
    TRef<TLocked> first = New<TLocked>();
    TRef<TLocked> second = New<TLocked>();
    // The first round locks in making order, the second the other way round.
    TLocked* outer = round == 0 ? first.Get() : second.Get();
    TLocked* inner = round == 0 ? second.Get() : first.Get();
    std::lock_guard outerGuard(outer->Lock);
    std::lock_guard innerGuard(inner->Lock);
    EXPECT_NE(outer, inner);
  }
}

#if defined(__SANITIZE_ADDRESS__)
TEST(ObjectBlocksDeathTest, AReleasedObjectCannotBeRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TObjectBlockScope scope(kSmallText);
        TPlain* obj = New<TPlain>().Get();  // released when the holder goes
        volatile uint8_t b = obj->Bytes[3];
        (void)b;
      },
      "use-after-poison");
}
#endif

}  // namespace
}  // namespace orv
