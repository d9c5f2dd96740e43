// The leak checker of g++ 12 follows the dynamic TLS blocks that __tls_get_addr hands out. Mesa's
// driver and LLVM take such blocks; after the driver's threads end, the checker can meet a stale
// entry and crash while it scans (which entry depends on the process's memory layout, so a test
// fails or passes with the length of its command line). Without the interception those blocks are
// not scanned; the driver's own allocations are already left out of the report.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
