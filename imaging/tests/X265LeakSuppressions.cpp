// The HEIC fixtures are encoded with libheif's x265 encoder, which keeps a few allocations of its own
// for the life of the process (they are made once, not per image). Only those are not counted.

extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265.so\n";
}
