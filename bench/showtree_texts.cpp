// Writes the texts of the show-tree comparison to a file, at about a given size (BYTES 0: the show
// text of showtree_bench itself).
//
//   showtree_texts project|show|json BYTES FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "bench/ShowTreeTexts.h"

int main(int argc, char** argv) {
  using namespace orv::showtexts;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s project|show|json BYTES FILE\n", argv[0]);
    return 2;
  }
  const std::string_view kind = argv[1];
  const auto bytes = std::size_t(std::strtoull(argv[2], nullptr, 10));
  const auto slides = [bytes](auto make) { return bytes ? SlidesForSize(make, bytes) : kBenchShowSlides; };
  std::string text;
  if (kind == "project")
    text = MakeProjectIni(slides(MakeProjectIni));
  else if (kind == "show")
    text = MakeShowIni(slides(MakeShowIni));
  else if (kind == "json")
    text = MakeShowJSON(slides(MakeShowJSON));
  else {
    std::fprintf(stderr, "unknown kind %s\n", argv[1]);
    return 2;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out.write(text.data(), std::streamsize(text.size()));
  return out ? 0 : 1;
}
