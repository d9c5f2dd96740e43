// The program side of the thread checker's own test. "client": the program rewrites a buffer the fake
// driver's thread still reads (a race with a frame of the program: it must be reported). "own": the
// driver's threads race among themselves (listed: it must not be reported). The sanitizer's reports
// go to standard error; the test counts them.
#include <cstring>
#include <vector>

#include "testsupport/tests/tsan/FakeDriver.h"

namespace {

__attribute__((noinline)) void ProjectRewritesClientBuffer(std::vector<int>& buffer) {
  for (int& v : buffer) v = 7;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "client") == 0) {
    std::vector<int> buffer(64, 1);
    fake_driver_read_client_buffer(buffer.data(), int(buffer.size()));
    ProjectRewritesClientBuffer(buffer);
    fake_driver_finish();
    return 0;
  }
  if (std::strcmp(argv[1], "own") == 0) {
    fake_driver_own_race();
    return 0;
  }
  return 2;
}
