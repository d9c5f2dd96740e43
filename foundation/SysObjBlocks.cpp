#include "foundation/SysObjBlocks.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ORV_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ORV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ORV_POISON(p, n) ((void)(p), (void)(n))
#define ORV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers see (and the leak checker scans) only memory from their own heap.
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif

namespace orv {

// The head of a block; the objects follow it. Live counts the objects not yet given back, plus
// kOpenBias while the block is its scope's current one (the scope counts what it takes without
// touching the shared counter and settles when it moves on).
struct alignas(16) TObjectBlock {
  std::atomic<int64_t> Live;
  std::size_t Size;
  bool Mapped;
};

namespace {

constexpr int64_t kOpenBias = int64_t(1) << 62;
constexpr std::size_t kSmallestBlock = 16 * 1024;
// The size of a huge page: a block this large is mapped on its own and may be backed by one.
constexpr std::size_t kLargestBlock = 2 * 1024 * 1024;
// Larger objects take the general heap: a block should hold many.
constexpr std::size_t kLargestObject = 4 * 1024;
// Released blocks kept: at least 64 MB of them, more when a larger tree was made (up to the bound),
// so that loading such a tree again does not have the system map and clear its pages anew.
constexpr std::size_t kCachedBlocks = 32;
constexpr int64_t kDefaultKeptBound = int64_t(1024) * 1024 * 1024;

thread_local TObjectBlockScope* tOpenScope = nullptr;

std::size_t RoundUp16(std::size_t n) {
  return (n + 15) & ~std::size_t(15);
}

// A block of size bytes aligned to its size, so the kernel may back it with one huge page.
void* MapAlignedBlock(std::size_t size) {
  void* raw = mmap(nullptr, size * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + size - 1) & ~uintptr_t(size - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t tail = aligned + size;
  if (tail < start + size * 2) munmap(reinterpret_cast<void*>(tail), start + size * 2 - tail);
  void* block = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

// Released large blocks kept for the next tree, so that a tree loaded again and again does not have
// the system map and clear its memory each time.
struct TBlockCache {
  std::mutex Lock;
  std::vector<TObjectBlock*> Blocks;
  std::size_t LargestTree = 0;  // the most largest-size blocks one scope has taken
  int64_t Bound = kDefaultKeptBound;
  std::size_t Capacity() const {
    return std::min(std::max(kCachedBlocks, LargestTree),
                    std::size_t(std::max<int64_t>(Bound, 0)) / kLargestBlock);
  }
};

TBlockCache& BlockCache() {
  static TBlockCache* cache = new TBlockCache;
  return *cache;
}

TObjectBlock* CachedBlock() {
  TBlockCache& cache = BlockCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  if (cache.Blocks.empty()) return nullptr;
  TObjectBlock* block = cache.Blocks.back();
  cache.Blocks.pop_back();
  return block;
}

bool KeepBlock(TObjectBlock* block) {
  TBlockCache& cache = BlockCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  if (cache.Blocks.size() >= cache.Capacity()) return false;
  cache.Blocks.push_back(block);
  return true;
}

std::atomic<int64_t> gBlocksInUse{0};

void NoteTreeBlocks(std::size_t count) {
  TBlockCache& cache = BlockCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  cache.LargestTree = std::max(cache.LargestTree, count);
}

void DropBlock(TObjectBlock* block) {
  const std::size_t size = block->Size;
  ORV_UNPOISON(block, size);
  const bool mapped = block->Mapped;
  block->~TObjectBlock();
  if (mapped)
    munmap(block, size);
  else
    std::free(block);
}

TObjectBlock* NewBlock(std::size_t size, bool& fresh) {
  TObjectBlock* block = size == kLargestBlock ? CachedBlock() : nullptr;
  fresh = block == nullptr;
  if (!block) {
    void* memory = kMapLargeBlocks && size == kLargestBlock ? MapAlignedBlock(size) : nullptr;
    const bool mapped = memory != nullptr;
    if (!memory) memory = std::calloc(1, size);
    if (!memory) return nullptr;
    block = new (memory) TObjectBlock;
    block->Size = size;
    block->Mapped = mapped;
  }
  block->Live.store(kOpenBias, std::memory_order_relaxed);
  ORV_POISON(block + 1, size - sizeof(TObjectBlock));
  gBlocksInUse.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void FreeBlock(TObjectBlock* block) {
  gBlocksInUse.fetch_sub(1, std::memory_order_relaxed);
  const std::size_t size = block->Size;
  // A kept block stays poisoned until it is taken again.
  if (size == kLargestBlock && KeepBlock(block)) return;
  DropBlock(block);
}

// Takes count from the block's counter; the one that brings it to zero frees the block.
void Settle(TObjectBlock* block, int64_t count) {
  if (block->Live.fetch_sub(count, std::memory_order_acq_rel) == count) FreeBlock(block);
}

}  // namespace

TObjectBlockScope::TObjectBlockScope(int64_t expectedBytes)
    : FOuter(tOpenScope), FActive(expectedBytes >= int64_t(kSmallestBlock)) {
  const auto expected = static_cast<std::size_t>(std::clamp<int64_t>(expectedBytes, 1, kLargestBlock));
  FNextSize = std::clamp(std::bit_ceil(expected), kSmallestBlock, kLargestBlock);
  tOpenScope = this;
}

TObjectBlockScope::~TObjectBlockScope() {
  Seal();
  tOpenScope = FOuter;
}

void TObjectBlockScope::Seal() {
  if (!FBlock) return;
  TObjectBlock* block = std::exchange(FBlock, nullptr);
  FNext = FEnd = nullptr;
  Settle(block, kOpenBias - std::exchange(FTaken, 0));
}

bool TObjectBlockScope::NextBlock() {
  Seal();
  TObjectBlock* next = NewBlock(FNextSize, FFresh);
  if (!next) return false;
  if (FNextSize == kLargestBlock) NoteTreeBlocks(++FLargeBlocks);
  FNextSize = std::min(FNextSize * 2, kLargestBlock);
  FBlock = next;
  FNext = reinterpret_cast<char*>(next + 1);
  FEnd = reinterpret_cast<char*>(next) + next->Size;
  return true;
}

void* TObjectBlockScope::Take(std::size_t bytes, void*& block, bool zero) {
  bytes = RoundUp16(bytes);
  if (!FActive || bytes > kLargestObject) return nullptr;
  if (std::size_t(FEnd - FNext) < bytes && !NextBlock()) return nullptr;
  void* memory = FNext;
  FNext += bytes;
  ++FTaken;
  ++FTotal;
  ORV_UNPOISON(memory, bytes);
  // A new block comes zero-filled from the system; a kept one still holds the bytes of earlier objects.
  if (zero && !FFresh) std::memset(memory, 0, bytes);
  block = FBlock;
  return memory;
}

namespace {

// Memory handed out carries a header just before it: the size asked for (the leak report gives the
// objects' sizes) and the block it was taken from (nil for the general heap).
struct TMemoryHeader {
  std::size_t Size;
  void* Block;
};
static_assert(sizeof(TMemoryHeader) == 16, "memory stays 16-byte aligned");

}  // namespace

namespace {

// Small pieces of the general heap given back on this thread, kept for the next ones of their size.
// A small tree (a preset, a value list) makes its few hundred objects at once and releases them at
// once: more than the C library's own per-thread cache keeps, and the rest cost it a search of its
// bins on every allocation and a merge with the free neighbours on every release.
constexpr std::size_t kCacheStep = 16;
constexpr std::size_t kCachedClasses = 16;  // pieces of up to 256 bytes, header included
constexpr int32_t kCachedPerClass = 256;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCacheSmallPieces = false;  // a reused piece would hide a read after its release
#elif defined(__SANITIZE_THREAD__)
// The thread checker forgets a lock only when its memory goes back to the heap (a mutex's destructor
// does not tell it): a reused piece would hand an old object's lock order to the new one's lock.
constexpr bool kCacheSmallPieces = false;
#else
constexpr bool kCacheSmallPieces = true;
#endif

// Trivially destructible, so that it stays readable while the thread's other objects go.
struct TSmallPieces {
  void* Heads[kCachedClasses];
  int32_t Counts[kCachedClasses];
  bool Closed;
  bool Registered;
};
thread_local TSmallPieces tSmall{};

struct TSmallPiecesRelease {
  ~TSmallPiecesRelease() {
    tSmall.Closed = true;
    for (void*& head : tSmall.Heads) {
      while (head) {
        void* next = *static_cast<void**>(head);
        std::free(head);
        head = next;
      }
    }
  }
};
thread_local TSmallPiecesRelease tSmallRelease;

// The thread's end gives its kept pieces back to the heap: the first piece kept registers that.
[[gnu::noinline]] void RegisterSmallPieces() {
  (void)&tSmallRelease;
  tSmall.Registered = true;
}

// The class of a piece of total bytes, or kCachedClasses when it is too large to keep.
std::size_t PieceClass(std::size_t total) {
  return kCacheSmallPieces ? std::min((total - 1) / kCacheStep, kCachedClasses) : kCachedClasses;
}

// A piece of total bytes, zero-filled when zero is set.
void* TakeHeapPiece(std::size_t total, bool zero) {
  const std::size_t cls = PieceClass(total);
  if (cls == kCachedClasses) return zero ? std::calloc(1, total) : std::malloc(total);
  TSmallPieces& cache = tSmall;
  if (void* piece = cache.Heads[cls]) {
    cache.Heads[cls] = *static_cast<void**>(piece);
    --cache.Counts[cls];
    if (zero) std::memset(piece, 0, (cls + 1) * kCacheStep);
    return piece;
  }
  return zero ? std::calloc(1, (cls + 1) * kCacheStep) : std::malloc((cls + 1) * kCacheStep);
}

void GiveBackHeapPiece(void* piece, std::size_t total) {
  const std::size_t cls = PieceClass(total);
  TSmallPieces& cache = tSmall;
  if (cls == kCachedClasses || cache.Closed || cache.Counts[cls] >= kCachedPerClass) {
    std::free(piece);
    return;
  }
  if (!cache.Registered) RegisterSmallPieces();
  *static_cast<void**>(piece) = cache.Heads[cls];
  cache.Heads[cls] = piece;
  ++cache.Counts[cls];
}

}  // namespace

namespace {

// An object's memory (zero-filled) or an array's (as it comes).
void* AllocTreeMemory(std::size_t bytes, bool zero) {
  void* block = nullptr;
  void* memory = TakeObjectMemory(bytes + sizeof(TMemoryHeader), block, zero);
  if (!memory) memory = TakeHeapPiece(bytes + sizeof(TMemoryHeader), zero);
  if (!memory) return nullptr;
  auto* header = static_cast<TMemoryHeader*>(memory);
  header->Size = bytes;
  header->Block = block;
  return header + 1;
}

}  // namespace

void* AllocObjectMemory(std::size_t bytes) {
  return AllocTreeMemory(bytes, true);
}

void* AllocArrayMemory(std::size_t bytes) {
  return AllocTreeMemory(bytes, false);
}

void* AllocHeapMemory(std::size_t bytes) {
  void* memory = TakeHeapPiece(bytes + sizeof(TMemoryHeader), false);
  if (!memory) return nullptr;
  auto* header = static_cast<TMemoryHeader*>(memory);
  header->Size = bytes;
  header->Block = nullptr;
  return header + 1;
}

void FreeObjectMemory(void* memory) {
  if (!memory) return;
  auto* header = static_cast<TMemoryHeader*>(memory) - 1;
  if (header->Block)
    GiveBackObjectMemory(header->Block, header, header->Size + sizeof(TMemoryHeader));
  else
    GiveBackHeapPiece(header, header->Size + sizeof(TMemoryHeader));
}

std::size_t ObjectMemorySize(const void* memory) {
  return (static_cast<const TMemoryHeader*>(memory) - 1)->Size;
}

int64_t ObjectBlocksInUse() {
  return gBlocksInUse.load(std::memory_order_relaxed);
}

void SetKeptObjectBlockBound(int64_t bytes) {
  std::vector<TObjectBlock*> excess;
  {
    TBlockCache& cache = BlockCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    cache.Bound = std::max<int64_t>(bytes, 0);
    while (cache.Blocks.size() > cache.Capacity()) {
      excess.push_back(cache.Blocks.back());
      cache.Blocks.pop_back();
    }
  }
  for (TObjectBlock* block : excess) DropBlock(block);
}

int64_t KeptObjectBlockBound() {
  TBlockCache& cache = BlockCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  return cache.Bound;
}

int64_t KeptObjectBlockBytes() {
  TBlockCache& cache = BlockCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  return int64_t(cache.Blocks.size()) * int64_t(kLargestBlock);
}

void* TakeObjectMemory(std::size_t bytes, void*& block, bool zero) {
  TObjectBlockScope* scope = tOpenScope;
  return scope ? scope->Take(bytes, block, zero) : nullptr;
}

[[gnu::noinline]] void GiveBackObjectMemory(void* block, void* memory, std::size_t bytes) {
  ORV_POISON(memory, bytes);
  auto* owner = static_cast<TObjectBlock*>(block);
  TObjectReleaseBatch::TPending& pending = TObjectReleaseBatch::tPending;
  if (pending.Depth == 0) {
    Settle(owner, 1);
    return;
  }
  if (pending.Block != owner) {
    if (pending.Block) Settle(static_cast<TObjectBlock*>(pending.Block), pending.Count);
    pending.Block = owner;
    pending.Count = 0;
  }
  ++pending.Count;
}

constinit thread_local TObjectReleaseBatch::TPending TObjectReleaseBatch::tPending{0, nullptr, 0};

void TObjectReleaseBatch::SettlePending() {
  Settle(static_cast<TObjectBlock*>(std::exchange(tPending.Block, nullptr)),
         std::exchange(tPending.Count, 0));
}

}  // namespace orv
