// Speed of opening a show with its show source ready: a project of 1,000 slides, each with its
// transition object, opened through GetFileShow (a project folder) and through GetExeShow (a packed
// show) until the source has built its slide table and transition pool; beside them the bare parse
// of the same project text into an INI tree.
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "foundation/qxStream.h"
#include "foundation/qxUTF8.h"
#include "foundation/wpZLibPack.h"
#include "show/loading/qxZylLoader2.h"

namespace orv {
namespace {

// Sets the slide count in the generated project and the count SourceReady expects, so the two
// change together.
constexpr int SlideCount = 1000;

std::string ProjectText() {
  // Each entry is the body of one slide's transition object. The first line has no indent because
  // the loop below writes it, and the closing end is added there too, so an entry must finish with
  // its own line break.
  static const char* const families[] = {
      "ref=dissolve\r\n  time=1000\r\n",
      "ref=push\r\n  time=800\r\n  direction=1010\r\n",
      "ref=default\r\n",
      "ref=hourhand\r\n  time=1200\r\n  action=11\r\n  direction=111111111\r\n  smoothline=0.4\r\n",
      "ref=mosaic\r\n  time=900\r\n  cols=8\r\n  rows=6\r\n",
      "ref=curling\r\n  time=1500\r\n  action=10\r\n  direction=11110000\r\n  color=255,0,0\r\n",
  };
  std::string text =
      "[Main]\r\nZylVersion=12\r\nopt_exefn=/home/user/Shows/out/Bench.run\r\nopt_repeat=repeat\r\n"
      "object TheEffect:AnEffect\r\n  time=1000\r\n"
      "  object push1:Push\r\n    stdidx=9\r\n    key=direction\r\n    direction=1111\r\n  end\r\n"
      "  object swap1:Swap\r\n    stdidx=13\r\n    key=direction\r\n    direction=1100\r\n  end\r\n"
      "  object flip1:Flip\r\n    stdidx=12\r\n    key=direction\r\n    direction=0011\r\n  end\r\n"
      "end\r\n[Times]\r\nopt_slidescount=" +
      std::to_string(SlideCount) + "\r\n";
  // Slides are numbered from 1, so the positions run from 5000 for slide 1 to 5,000,000 for slide
  // 1000. SourceReady checks the show's length against that last value.
  for (int s = 1; s <= SlideCount; ++s)
    text += "opt_synchpos" + std::to_string(s) + "=" + std::to_string(s * 5000) + "\r\n";
  for (int s = 1; s <= SlideCount; ++s) {
    // Every tenth slide pauses, 100 of the 1000. The transition is picked by s % 6: slide 1 gets
    // push, slide 5 curling and slide 6 dissolve.
    text += "[Slide" + std::to_string(s) + "]\r\nslideid=S" + std::to_string(s) +
            "\r\nPers_EndAction=" + (s % 10 == 0 ? "pause" : "timer") +
            "\r\nobject Photo:Image\r\n  ImageIndex=1\r\n  ImageName=images/p" + std::to_string(s) +
            ".jpg\r\nend\r\nobject TheEffect:AnEffect\r\n  " + families[s % 6] + "end\r\n";
  }
  return text;
}

// Appends the value as eight bytes, lowest first: 258 becomes 02 01 and six zero bytes. The
// unsigned cast keeps the shift free of sign bits.
void PutInt64(std::string& out, int64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(char(uint8_t(uint64_t(v) >> (8 * i))));
}

// A packed show holding only the deflated project: its directory, deflated, and the trailer.
std::string Pack(const std::string& project) {
  const std::string item = DeflateStr(project);
  std::string file = item;
  // The entry's start is 0 because the project is the first thing in the file, and its size is the
  // deflated one, not the length of the text.
  const std::string dir = "[Project.zyl]\r\n_ps=0\r\n_sz=" + std::to_string(item.size()) +
                          "\r\n_pm=1\r\n[$protection$]\r\nzylversion=1\r\n";
  // Taken before the directory is appended, so it is the position where the directory starts, here
  // equal to item.size().
  const int64_t offset = int64_t(file.size());
  file += DeflateStr(dir);
  PutInt64(file, offset);
  file += ".dne";
  return file;
}

std::u16string WriteTemp(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  // The name may contain a folder, as the project's does, so the parent is created first.
  std::filesystem::create_directories(path.parent_path());
  FILE* f = std::fopen(path.string().c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return UTF8ToWideString(path.string());
}

struct TBenchShow {
  std::string Text;
  std::u16string ProjectFile;
  std::u16string PackedFile;
};

const TBenchShow& BenchShow() {
  // Built on the first call and then shared by the benchmarks. They call this ahead of their
  // loops, so generating, packing and writing the files stays out of the measured time.
  static const TBenchShow show = [] {
    TBenchShow out;
    out.Text = ProjectText();
    out.ProjectFile = WriteTemp("orv_bench_source/Project.zyl", out.Text);
    out.PackedFile = WriteTemp("orv_bench_source.orvandel", Pack(out.Text));
    return out;
  }();
  return show;
}

// Runs inside the timed loops, so the GetSource call is part of what is measured. A null locator
// or source counts as incomplete, and false tells the caller to leave its loop.
bool SourceReady(benchmark::State& state, TZylShowLocator* locator) {
  TZylSource* source = locator ? locator->GetSource() : nullptr;
  if (source && source->SlidesCount == SlideCount && source->ShowLength == SlideCount * 5000.0 &&
      !source->RandomEffects.empty())
    return true;
  state.SkipWithError("the show source is not complete");
  return false;
}

void BM_GetFileShowWithSource(benchmark::State& state) {
  const TBenchShow& show = BenchShow();
  for (auto _ : state) {
    TRef<TZylShowLocator> locator = GetFileShow(show.ProjectFile);
    if (!SourceReady(state, locator.Get())) break;
    benchmark::DoNotOptimize(locator.Get());
  }
}
BENCHMARK(BM_GetFileShowWithSource)->Unit(benchmark::kMillisecond);

void BM_GetExeShowWithSource(benchmark::State& state) {
  const TBenchShow& show = BenchShow();
  for (auto _ : state) {
    // The message is not reported; a failed open shows up through SourceReady.
    std::u16string error;
    TRef<TZylShowLocator> locator = GetExeShow(show.PackedFile, error);
    if (!SourceReady(state, locator.Get())) break;
    benchmark::DoNotOptimize(locator.Get());
  }
}
BENCHMARK(BM_GetExeShowWithSource)->Unit(benchmark::kMillisecond);

void BM_ProjectBareIniParse(benchmark::State& state) {
  const TBenchShow& show = BenchShow();
  for (auto _ : state) {
    // A new tree and stream for each pass, so every parse starts from an empty tree. The text
    // comes from memory, without the file access of the other two benchmarks.
    TRef<TIniFile> ini = New<TIniFile>();
    TRef<TStringStream> stream = New<TStringStream>(show.Text);
    if (!ini->LoadFromStream(stream.Get())) state.SkipWithError("the project did not parse");
    benchmark::DoNotOptimize(ini.Get());
  }
}
BENCHMARK(BM_ProjectBareIniParse)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
