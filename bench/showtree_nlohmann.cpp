// nlohmann::json as a program of its own runs it: the same rounds as showtree_load json, without the
// project's foundation (and so with the C library's allocator left at its defaults).
//
//   showtree_nlohmann FILE ROUNDS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "ShowTreeTexts.h"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE ROUNDS\n", argv[0]);
    return 2;
  }
  std::string text;
  if (!orv::showtexts::ReadTextFile(argv[1], text)) return 2;
  const int rounds = std::atoi(argv[2]);
  size_t items = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    {
      nlohmann::json doc = nlohmann::json::parse(text);
      items += doc.size();
    }
    std::printf("%.4f ", std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::printf("\n");
  return items > 0 ? 0 : 1;
}
