// A fuzz target without libFuzzer: its initialiser once, then the target once on each file named on
// the command line, a folder standing for the files in it (sorted by name). The main build's tests
// link every target with it, so that the targets compile and link with the project's own compiler
// and run over their seed corpus in every test run (FuzzTargets.cmake). A property that does not
// hold ends the run as in libFuzzer, with a trap; a file that cannot be read ends it with status 1,
// and so does a run that had no input at all (nothing named, or only empty folders): a target whose
// corpus is missing or empty would otherwise pass without running once.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The files Argument names: itself, or the regular files of the folder it names.
std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& argument) {
  std::error_code error;
  if (!std::filesystem::is_directory(argument, error)) return {argument};
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(argument, error))
    if (entry.is_regular_file(error)) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  // The unit starts make the program's folder the current one: names given relative to the folder
  // the program was started in are resolved first.
  std::vector<std::filesystem::path> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(std::filesystem::absolute(argv[i]));
  if (arguments.empty()) {
    std::fprintf(stderr, "no input: name the seed files or the corpus folder to run\n");
    return 1;
  }
  LLVMFuzzerInitialize(&argc, &argv);
  int ran = 0;
  for (const std::filesystem::path& argument : arguments) {
    for (const std::filesystem::path& input : InputsOf(argument)) {
      std::ifstream file(input, std::ios::binary);
      if (!file) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return 1;
      }
      const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      // An empty input still has an address, as libFuzzer gives it.
      const uint8_t none = 0;
      LLVMFuzzerTestOneInput(bytes.empty() ? &none : reinterpret_cast<const uint8_t*>(bytes.data()),
                             bytes.size());
      ++ran;
    }
  }
  if (ran == 0) {
    std::fprintf(stderr,
                 "no input ran: the folders named hold no file (a seed corpus must hold at least one)\n");
    return 1;
  }
  std::printf("%d inputs ran\n", ran);
  return 0;
}
