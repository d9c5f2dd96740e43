// Speed of the paths every show load runs: reading and writing project trees, looking up idents,
// hashing keys and reading JSON.
#include <string>

#include <benchmark/benchmark.h>

#include "foundation/qxByteString.h"
#include "foundation/qxByteStringUtils.h"
#include "foundation/qxStream.h"
#include "storage/qxIni.h"
#include "storage/qxJSON.h"

namespace orv {
namespace {

// A project-like text: sections of idents with nested objects.
std::string MakeProject(int slides) {
  std::string text = "[Main]\r\nversion=12\r\ncaption=Benchmark show\r\n\r\n";
  // Slides count from 1, as BM_IniFindSectionNum expects; with 10 objects in each, 2000 slides
  // give 20,000 objects.
  for (int s = 1; s <= slides; ++s) {
    text += "[Slide" + std::to_string(s) + "]\r\nduration=5000\r\nbackground=0,0,0\r\n";
    for (int o = 0; o < 10; ++o) {
      text += "object Photo" + std::to_string(o) + ":image\r\n  file=images/p" + std::to_string(o) +
              ".jpg\r\n  position=0.5,0.5,0\r\n  opacity=1\r\nend\r\n";
    }
    text += "\r\n";
  }
  return text;
}

TRef<TMemoryStream> StreamOf(const std::string& text) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteAnsiString(text);
  // Writing leaves the position at the end, so without this rewind a reader would find nothing to
  // load.
  stream->SetPosition(0);
  return stream;
}

void BM_IniLoad(benchmark::State& state) {
  const std::string text = MakeProject(int(state.range(0)));
  TRef<TMemoryStream> stream = StreamOf(text);
  for (auto _ : state) {
    // The one stream serves all iterations, and the load before has read it through.
    stream->SetPosition(0);
    // A fresh tree for each pass keeps loads from piling up in one; making and freeing it counts
    // in the time here.
    TRef<TIniFile> ini = New<TIniFile>();
    benchmark::DoNotOptimize(ini->LoadFromStream(stream.Get()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_IniLoad)->Arg(100)->Arg(2000);

// The load alone, without making and freeing the tree.
void BM_IniLoadOnly(benchmark::State& state) {
  const std::string text = MakeProject(int(state.range(0)));
  TRef<TMemoryStream> stream = StreamOf(text);
  for (auto _ : state) {
    state.PauseTiming();
    stream->SetPosition(0);
    TRef<TIniFile> ini = New<TIniFile>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(ini->LoadFromStream(stream.Get()));
    state.PauseTiming();
    // The tree is freed by hand while the clock stands still. Left to the end of the scope, it
    // would be freed after ResumeTiming and be counted.
    ini.Reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_IniLoadOnly)->Arg(100)->Arg(2000);

void BM_IniSave(benchmark::State& state) {
  TRef<TMemoryStream> in = StreamOf(MakeProject(int(state.range(0))));
  TRef<TIniFile> ini = New<TIniFile>();
  ini->LoadFromStream(in.Get());
  TRef<TMemoryStream> out = New<TMemoryStream>();
  for (auto _ : state) {
    // Emptying the stream makes each save start from nothing, so the size read after the loop is
    // that of a single save.
    out->Clear();
    benchmark::DoNotOptimize(ini->SaveToStream(out.Get(), true));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * out->GetSize());
}
BENCHMARK(BM_IniSave)->Arg(2000);

void BM_IniFindSectionNum(benchmark::State& state) {
  TRef<TMemoryStream> in = StreamOf(MakeProject(2000));
  TRef<TIniFile> ini = New<TIniFile>();
  ini->LoadFromStream(in.Get());
  int32_t n = 0;
  for (auto _ : state) {
    // Steps through 1 to 2000 and wraps: 0 gives 1, 1999 gives 2000, 2000 gives 1. Every number
    // asked for is thus a section of the text.
    n = n % 2000 + 1;
    benchmark::DoNotOptimize(ini->FindSectionNum(u"slide", n));
  }
}
BENCHMARK(BM_IniFindSectionNum);

void BM_FoldCaseHash(benchmark::State& state) {
  // Built once outside the loop, so only the hashing is timed.
  const TByteString key("BackgroundColorFilterMode");
  for (auto _ : state) benchmark::DoNotOptimize(key.GetUTF8HashFoldCase());
}
BENCHMARK(BM_FoldCaseHash);

void BM_JSONParse(benchmark::State& state) {
  std::string text = "{\"letters\":[";
  for (int i = 0; i < 1000; ++i) {
    // A comma goes before every element but the first, since JSON allows none after the last.
    if (i) text += ',';
    text += "{\"dx\":" + std::to_string(i) + ",\"alpha\":0.5,\"ease\":\"inOut\",\"rot\":[1,2,3]}";
  }
  text += "]}";
  const TByteString bytes(text);
  // The result is a temporary, so letting it go is timed along with the parsing.
  for (auto _ : state) benchmark::DoNotOptimize(ParseJSON(bytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JSONParse);

}  // namespace
}  // namespace orv
