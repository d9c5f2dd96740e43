// Compiled into the test programs that open GL contexts (app/ and render3d/), not into the shared
// test library: the leak checker finds its suppressions only in the program itself.
// The GL contexts of the window tests come from Mesa, which keeps a few allocations for the life of
// the process and unloads its driver when SDL quits video. The driver and its loader stay loaded
// here so the leak report can name them, and their own allocations are not counted.
// Programs that measure text in the installed fonts (fuzz targets; tests use their own font set)
// define ORV_SUPPRESS_FONTCONFIG_LEAKS: fontconfig keeps its configuration for the life of the process.

#include <initializer_list>

#include <dlfcn.h>

namespace {

struct TKeepMesaLoaded {
  TKeepMesaLoaded() {
    for (const char* lib :
         {"libEGL_mesa.so.0", "libglapi.so.0", "swrast_dri.so", "kms_swrast_dri.so",
          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
      dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  }
} KeepMesaLoaded;

}  // namespace

// The leak checker of g++ 12 follows the dynamic TLS blocks that __tls_get_addr hands out. Mesa's
// driver and LLVM take such blocks, and the checker sizes LLVM's wrongly on this C library: at exit it
// can meet an entry that points nowhere and crash while it scans (which entry depends on the
// process's memory layout, so a test fails or passes with its environment, its working folder or the
// length of its command line). Without the interception those blocks are not scanned; what the
// driver and LLVM allocate is left out of the report anyway.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}

extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n"
         "leak:kms_swrast_dri.so\n"
         "leak:libEGL_mesa.so\n"
         "leak:libglapi.so\n"
         "leak:libLLVM\n"
#ifdef ORV_SUPPRESS_FONTCONFIG_LEAKS
         "leak:libfontconfig.so\n"
#endif
      ;
}
