#pragma once
// CopyRowBytes: copies one row of pixels of a few kilobytes. Where the processor has the enhanced
// string move, "rep movsb" copies such rows about a fifth faster than the library's vector copy
// (rows below the library's own threshold for it). Sanitizer builds keep the library copy, which
// their checks see.

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define ORV_ROW_COPY_STRING_MOVE
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#undef ORV_ROW_COPY_STRING_MOVE
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#undef ORV_ROW_COPY_STRING_MOVE
#endif
#endif
#endif

namespace orv {

#if defined(ORV_ROW_COPY_STRING_MOVE)
// Whether the processor has the enhanced string move (asked once).
inline bool HasFastStringMove() {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 9)) != 0;
  }();
  return has;
}
#endif

inline void CopyRowBytes(void* dst, const void* src, size_t bytes) {
#if defined(ORV_ROW_COPY_STRING_MOVE)
  if (HasFastStringMove()) {
    asm volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(bytes) : : "memory");
    return;
  }
#endif
  std::memcpy(dst, src, bytes);
}

}  // namespace orv
