// Evaluation must not allocate: this file replaces the global allocation functions of the test
// program with counting ones that forward to malloc and free.

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "show/props/qxZylObjectProps.h"
#include "show/props/tests/PropsTestUtils.h"

// The replacements pair malloc with free by design; GCC sees only the inlined calls.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Gates the counter, so that allocations made while loading the slide or reporting results are
// left out.
std::atomic<bool> Counting{false};
std::atomic<int64_t> Allocations{0};

// malloc(0) may return null, which would look like a failure here, so a size of zero asks for one
// byte.
void* CountedAlloc(std::size_t size) {
  if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return CountedAlloc(size);
}
void* operator new[](std::size_t size) {
  return CountedAlloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The exception has to be caught here: leaving a noexcept function with it would end the
  // program.
  try {
    return CountedAlloc(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t align) {
  if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = std::size_t(align);
  // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 20
  // bytes at alignment 16 become 32.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return operator new(size, align);
}
// free also accepts memory from aligned_alloc, so the aligned and plain forms can share it.
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace orv {
namespace {

TEST(AnimatedValues, EvaluationAllocatesNothing) {
  std::string text = "[Slide]\n";
  for (int o = 0; o < 20; ++o) {
    text += "object O" + std::to_string(o) + ":Image\nGUID=g" + std::to_string(o) + "\n";
    for (int k = 0; k < 4; ++k) {
      text += "object K:KeyPoint\nTime=" + std::to_string(k * 1000) + "\nOpacity=" + std::to_string(k * 25) +
              "\nPosition=" + std::to_string(k * 10) + ",5\nZoom=" + std::to_string(100 + k * 50) +
              "\nOffsX=" + std::to_string(k) + "\n";
      if (k == 1) text += "object S:Mod\ndst=Pos.\nfn=smooth\nSmooth=30\nend\n";
      // The expression mixes arithmetic, another field and Rnd, and the factor 0 keeps Rnd from
      // changing the result.
      text += "object M:Mod\ndst=Opacity\nfn=value*0.5+Pos.X+Rnd*0\nend\n";
      text += "object T:Mod\ndst=Pos.T\nfn=QSplineGraph(value,0.42,0,0.58,1)\nend\n";
      text += "end\n";
    }
    text += "end\n";
  }
  test::TSlideFixture s = test::LoadSlide(text, TZylSlideTimes{5000, 0, 0});
  // One evaluation runs before counting starts, so work done only the first time is not held
  // against the later ones.
  s.Props->SetTime(0, true);
  Allocations = 0;
  Counting = true;
  // The sweep goes from -100 to about 6580, past the slide's 5000, and then back by 4000. That
  // covers times before the first key frame, between key frames and after the last, in both
  // directions.
  double t = -100;
  for (int i = 0; i < 400; ++i, t += 16.7) s.Props->SetTime(t, true);
  for (int i = 0; i < 100; ++i, t -= 40) s.Props->SetTime(t, true);
  // Counting stops before the check, because gtest may allocate by itself.
  Counting = false;
  EXPECT_EQ(Allocations.load(), 0);
  // The counter does see allocations.
  Counting = true;
  // If the replaced operators were not in use, the zero above would prove nothing. This allocation
  // shows that they are.
  std::string* probe = new std::string(100, 'x');
  Counting = false;
  delete probe;
  EXPECT_GT(Allocations.load(), 0);
}

}  // namespace
}  // namespace orv
