// Counts the frames a program presents, for the program tests: loaded with LD_PRELOAD into the player,
// it stands in for SDL_GL_SwapWindow, passes every call on to SDL and adds one to a count of 64 bits
// kept in the file ORV_PRESENT_COUNT, which the test reads whenever it likes (every window of the
// process counts). Without the variable, or when the file cannot be mapped, it counts nothing. No
// SDL header: the window is passed on as it came.
//
// Built without the sanitizers, so that it needs nothing of their run time; a program built with
// AddressSanitizer is then started with "verify_asan_link_order=0", since this library comes before
// the sanitizer's in the list of loaded libraries.

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using TSwapFn = void (*)(void*);
using TCount = std::atomic<uint64_t>;
static_assert(TCount::is_always_lock_free && sizeof(TCount) == sizeof(uint64_t),
              "the count is shared as 8 bytes");

TCount* MapCount() {
  const char* path = std::getenv("ORV_PRESENT_COUNT");
  if (!path || !*path) return nullptr;
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  void* map = MAP_FAILED;
  if (ftruncate(fd, sizeof(uint64_t)) == 0)
    map = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return map == MAP_FAILED ? nullptr : static_cast<TCount*>(map);
}

}  // namespace

// SDL's own declaration, without its header.
extern "C" void SDL_GL_SwapWindow(void* window);

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(void* window) {
  static const TSwapFn next = reinterpret_cast<TSwapFn>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  static TCount* const count = MapCount();
  if (next) next(window);
  if (count) count->fetch_add(1, std::memory_order_relaxed);
}
