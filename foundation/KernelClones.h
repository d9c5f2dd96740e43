#pragma once
// ORV_KERNEL_CLONES(targets...): an inner loop compiled once more for a wider instruction set, the
// build picked when the program is loaded. The pick is made by a resolver that runs while the
// program is being loaded, before ThreadSanitizer's run time is up, and a resolver built with the
// sanitizer's calls in it crashes there: under ThreadSanitizer the loops keep their plain build.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORV_NO_KERNEL_CLONES
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ORV_NO_KERNEL_CLONES
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ORV_NO_KERNEL_CLONES)
#define ORV_KERNEL_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define ORV_KERNEL_CLONES(...)
#endif
