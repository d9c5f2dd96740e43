#pragma once
// Blocks for the objects of a tree being built.
//
// A reader that builds a large tree makes millions of small objects in a row, and the tree is later
// released as a whole. Taken one by one from the general heap, each object costs a search of the
// heap's free lists, a page fault now and then, and on release a merge with its free neighbours; the
// objects of one tree also end up scattered among older ones. While a TObjectBlockScope is open on a
// thread, the object root takes that thread's objects from large blocks instead, one after the
// other. A block counts the objects it holds and is given up when the last of them is released (on
// whichever thread) and its scope has moved on; a freed place is not given out again. Given-up blocks
// of the largest size are kept for the next tree: as many as the largest tree so far took (at
// least 64 MB, at most the bound of SetKeptObjectBlockBound); the rest go back to the system.
//
// Nothing changes for the objects: they are zero-filled, enter the live-object list and the leak
// report, and are released one by one as before. An object that outlives the rest of its tree keeps
// its block alive, so scopes belong around the building of trees, whose objects go together.
//
// Under the address sanitizer a released object's bytes are poisoned, so reading it afterwards is
// still caught.

#include <cstddef>
#include <cstdint>
#include <new>

namespace orv {

// While it is open, objects of the object root made on this thread come from blocks of its own.
// Scopes nest: an inner scope uses its own blocks until it closes. expectedBytes is the size of the
// text being read: it sets the first block's size, and a text shorter than the smallest block (16 kB)
// takes no blocks at all, so the objects of a small tree, which may well be kept one by one
// (a value read into a list), come from the general heap as outside any scope.
class TObjectBlockScope {
 public:
  explicit TObjectBlockScope(int64_t expectedBytes);
  ~TObjectBlockScope();
  TObjectBlockScope(const TObjectBlockScope&) = delete;
  TObjectBlockScope& operator=(const TObjectBlockScope&) = delete;

  // The objects taken from this scope's blocks so far.
  int64_t ObjectCount() const { return FTotal; }

 private:
  friend void* TakeObjectMemory(std::size_t bytes, void*& block, bool zero);

  // Zero-filled when zero is set.
  void* Take(std::size_t bytes, void*& block, bool zero);
  // Seals the current block and opens the next one; false when the system has no memory left. Out
  // of line: once per block, not per object.
  [[gnu::noinline]] bool NextBlock();
  void Seal();

  TObjectBlockScope* FOuter;
  bool FActive;
  struct TObjectBlock* FBlock = nullptr;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  int64_t FTaken = 0;   // objects taken from the current block
  bool FFresh = false;  // the current block came zero-filled from the system
  int64_t FTotal = 0;
  std::size_t FNextSize;
  std::size_t FLargeBlocks = 0;  // blocks of the largest size taken
};

// Held by the object root while it releases an object (and with it whatever that object owns): the
// objects given back to blocks meanwhile are settled with their blocks in one step per block when
// the outermost batch ends, instead of one shared counter update per object.
class TObjectReleaseBatch {
 public:
  // Every object's release opens one, so both steps are in line.
  TObjectReleaseBatch() { ++tPending.Depth; }
  ~TObjectReleaseBatch() {
    if (--tPending.Depth == 0 && tPending.Block) SettlePending();
  }
  TObjectReleaseBatch(const TObjectReleaseBatch&) = delete;
  TObjectReleaseBatch& operator=(const TObjectReleaseBatch&) = delete;

 private:
  friend void GiveBackObjectMemory(void* block, void* memory, std::size_t bytes);

  // The open batches of the thread, and the objects given back to one block meanwhile: settled with
  // the block at once when the outermost batch ends or the next object belongs to another block.
  struct TPending {
    int32_t Depth;
    void* Block;
    int64_t Count;
  };
  static constinit thread_local TPending tPending;

  static void SettlePending();
};

// Blocks that hold objects or belong to an open scope, for the tests and the leak hunt; released
// blocks kept for reuse do not count.
int64_t ObjectBlocksInUse();

// The most bytes of released blocks kept for the next tree (1 GB unless set); a lower bound
// gives the excess back to the system at once. Any thread.
void SetKeptObjectBlockBound(int64_t bytes);
int64_t KeptObjectBlockBound();
// Bytes of released blocks kept for the next tree, for the tests.
int64_t KeptObjectBlockBytes();

// 16-byte aligned memory of bytes from the open scope of this thread (zero-filled unless zero is
// false), and in block the block to give it back to; nil when no scope is open or the object is too
// large for a block.
void* TakeObjectMemory(std::size_t bytes, void*& block, bool zero = true);
// Gives back memory of bytes taken from block; the last one returns the block to the system once
// its scope has moved on.
void GiveBackObjectMemory(void* block, void* memory, std::size_t bytes);

// Zero-filled, 16-byte aligned memory of bytes for an object: from the open scope's blocks when it
// fits one, else from the general heap. Nil when the heap has none left. Given back with
// FreeObjectMemory on any thread.
void* AllocObjectMemory(std::size_t bytes);
// The same for an array that a tree's objects keep, not zero-filled: its owner fills it.
void* AllocArrayMemory(std::size_t bytes);
void FreeObjectMemory(void* memory);
// The bytes asked for when memory was allocated.
std::size_t ObjectMemorySize(const void* memory);
// As AllocArrayMemory (not zero-filled), but always from the general heap: for values that may well
// outlive the tree they were read into (a block would stay alive for each of them). Given back with
// FreeObjectMemory.
void* AllocHeapMemory(std::size_t bytes);

// Allocator of such values (the shared byte arrays of texts): small ones take the pieces the thread
// gave back before instead of the C library's bins.
template <class T>
struct THeapPieceAllocator {
  using value_type = T;
  THeapPieceAllocator() = default;
  template <class U>
  THeapPieceAllocator(const THeapPieceAllocator<U>& /*other*/) {}
  T* allocate(std::size_t n) {
    void* memory = AllocHeapMemory(n * sizeof(T));
    if (!memory) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* p, std::size_t /*n*/) { FreeObjectMemory(p); }
  template <class U>
  bool operator==(const THeapPieceAllocator<U>& /*other*/) const {
    return true;
  }
};

// Allocator of the arrays of a tree's lists: they are made with the tree's objects and go with them,
// so while a scope is open they come from its blocks as well. Such an array keeps its block alive
// as an object does; a list that grows later, outside the scope, takes the general heap.
template <class T>
struct TObjectArrayAllocator {
  using value_type = T;
  TObjectArrayAllocator() = default;
  template <class U>
  TObjectArrayAllocator(const TObjectArrayAllocator<U>& /*other*/) {}
  T* allocate(std::size_t n) {
    void* memory = AllocArrayMemory(n * sizeof(T));
    if (!memory) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* p, std::size_t /*n*/) { FreeObjectMemory(p); }
  template <class U>
  bool operator==(const TObjectArrayAllocator<U>& /*other*/) const {
    return true;
  }
};

}  // namespace orv
