// The replacement allocation functions behind TAllocationProbe; they forward to malloc and free and
// keep their counts only while a probe watches.

#include "testsupport/AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

// The replacements pair malloc with free by design; GCC sees only the inlined calls.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Initialized at compile time like the counters below, so operator new can read it even during the
// construction of other globals.
std::atomic<bool> Watching{false};
// Can drop below 0, because blocks from before the start may be freed while a probe watches.
std::atomic<int64_t> Live{0};
std::atomic<int64_t> Peak{0};
std::atomic<int64_t> FailSize{0};
std::atomic<int64_t> Failed{0};

// An align of 0 asks for plain malloc. Failure is a null result here; the callers decide whether
// to throw.
void* Allocate(std::size_t size, std::size_t align) {
  if (Watching.load(std::memory_order_relaxed)) {
    const int64_t failFrom = FailSize.load(std::memory_order_relaxed);
    // The size as requested is compared, and a refused request never enters Live: with 1000 set,
    // 999 passes and 1000 fails.
    if (failFrom > 0 && int64_t(size) >= failFrom) {
      Failed.fetch_add(1, std::memory_order_relaxed);
      return nullptr;
    }
  }
  // The size is rounded up to a multiple of the alignment: 100 bytes at 64 become 128. A plain
  // request for 0 bytes takes 1, so that it still gets a pointer of its own.
  void* p =
      align ? std::aligned_alloc(align, (size + align - 1) / align * align) : std::malloc(size ? size : 1);
  if (p && Watching.load(std::memory_order_relaxed)) {
    // Counts the usable size, the same measure Release subtracts, so a block cancels out exactly.
    // fetch_add answers the old total, hence the second addition.
    const int64_t now = Live.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed) +
                        int64_t(malloc_usable_size(p));
    int64_t peak = Peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has stored a higher one.
    while (now > peak && !Peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
  }
  return p;
}

void* AllocateOrThrow(std::size_t size, std::size_t align = 0) {
  if (void* p = Allocate(size, align)) return p;
  throw std::bad_alloc();
}

void Release(void* p) {
  if (!p) return;
  // The size must be asked for before the block is freed.
  if (Watching.load(std::memory_order_relaxed))
    Live.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return AllocateOrThrow(size, std::size_t(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateOrThrow(size, std::size_t(align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return Allocate(size, std::size_t(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return Allocate(size, std::size_t(align));
}
// Memory from malloc and aligned_alloc both goes back through free, so every form of delete can
// share Release and ignore the size or alignment it is given.
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  Release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(p);
}

namespace orv::test {

TAllocationProbe::TAllocationProbe() {
  // The counters are reset before watching starts; the other way round, an allocation on another
  // thread could be counted and then wiped.
  Live = 0;
  Peak = 0;
  FailSize = 0;
  Failed = 0;
  Watching = true;
}

TAllocationProbe::~TAllocationProbe() {
  Watching = false;
  FailSize = 0;
}

int64_t TAllocationProbe::PeakBytes() const {
  return Peak.load();
}

void TAllocationProbe::FailFrom(int64_t bytes) {
  FailSize = bytes;
}

int64_t TAllocationProbe::Failures() const {
  return Failed.load();
}

}  // namespace orv::test
