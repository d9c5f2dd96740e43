// Loads one INI or JSON text from a file again and again, each time building the tree and releasing
// it, and prints the time of every round in milliseconds on one line. It uses only calls that the
// storage code has had from its first version on, so the same source builds against an older tree of
// this repository and compare_showtrees.py can run both builds in turn on one core (it includes the
// shared text header by its own folder for that reason).
//
//   showtree_load ini|json FILE ROUNDS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ShowTreeTexts.h"
#include "foundation/qxByteString.h"
#include "foundation/qxStream.h"
#include "foundation/qxUnits.h"
#include "storage/qxIni.h"
#include "storage/qxJSON.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ini|json FILE ROUNDS\n", argv[0]);
    return 2;
  }
  const std::string_view kind = argv[1];
  std::string text;
  if (!orv::showtexts::ReadTextFile(argv[2], text)) return 2;
  const int rounds = std::atoi(argv[3]);
  // As every program of the system does: the unit starts tune the allocator, among other things.
  orv::SetProcessArguments(argc, argv);
  orv::RunUnitInitializations();
  bool ok = true;
  if (kind == "ini") {
    orv::TRef<orv::TMemoryStream> stream = orv::New<orv::TMemoryStream>();
    stream->WriteAnsiString(text);
    for (int r = 0; r < rounds; ++r) {
      const auto t0 = Clock::now();
      stream->SetPosition(0);
      orv::TRef<orv::TIniFile> ini = orv::New<orv::TIniFile>();
      ok = ini->LoadFromStream(stream.Get()) && ok;
      ini.Reset();
      std::printf("%.4f ", Ms(t0));
    }
  } else if (kind == "json") {
    const orv::TByteString bytes(text);
    for (int r = 0; r < rounds; ++r) {
      const auto t0 = Clock::now();
      orv::TRef<orv::TJSONItem> root = orv::ParseJSON(bytes);
      ok = root && ok;
      root.Reset();
      std::printf("%.4f ", Ms(t0));
    }
  } else {
    std::fprintf(stderr, "unknown kind %s\n", argv[1]);
    return 2;
  }
  std::printf("\n");
  orv::RunUnitFinalizations();
  if (!ok) std::fprintf(stderr, "the text did not load\n");
  return ok ? 0 : 1;
}
