// Speed of the show trees at show size: a show-like INI text of about 50 MB (33,000 slide sections
// with idents, nested object blocks, comments, quotes and UTF-8) loaded, released and saved, beside
// memchr line splitting of the same bytes as the floor; the same content as JSON parsed and released,
// beside nlohmann::json and rapidjson (references linked only here, never into the player); and a
// 1,000-slide project loaded and released.
//
// Every figure of one tree comes from the same generated text, so their ratios hold within one run.
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include "bench/BenchRatio.h"
#include "bench/ShowTreeTexts.h"
#include "foundation/qxByteString.h"
#include "foundation/qxStream.h"
#include "storage/qxIni.h"
#include "storage/qxJSON.h"

namespace orv {
namespace {

using showtexts::MakeShowIni;
using showtexts::MakeShowJSON;

constexpr int kShowSlides = showtexts::kBenchShowSlides;
constexpr int kProjectSlides = 1000;

const std::string& ShowIni() {
  static const std::string text = MakeShowIni(kShowSlides);
  return text;
}

const std::string& ShowJSON() {
  static const std::string text = MakeShowJSON(kShowSlides);
  return text;
}

const std::string& ProjectIni() {
  static const std::string text = MakeShowIni(kProjectSlides);
  return text;
}

TRef<TMemoryStream> StreamOf(const std::string& text) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteAnsiString(text);
  stream->SetPosition(0);
  return stream;
}

TRef<TIniFile> LoadIni(TMemoryStream* stream) {
  stream->SetPosition(0);
  TRef<TIniFile> ini = New<TIniFile>();
  if (!ini->LoadFromStream(stream)) return nullptr;
  return ini;
}

void SetBytes(benchmark::State& state, size_t size) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  state.counters["text_MB"] = double(size) / 1e6;
}

// ---------------------------------------------------------------------------------------------
// INI

// The floor: every line of the text found with memchr, nothing built.
void BM_ShowLineSplit(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    const char* p = text->data();
    const char* end = p + text->size();
    size_t lines = 0;
    while (p < end) {
      const void* lf = std::memchr(p, '\n', size_t(end - p));
      p = lf ? static_cast<const char*>(lf) + 1 : end;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  SetBytes(state, text->size());
}

// The load alone: the tree is kept until the clock is stopped.
void BM_IniShowLoad(benchmark::State& state, const std::string* text) {
  TRef<TMemoryStream> stream = StreamOf(*text);
  for (auto _ : state) {
    TRef<TIniFile> ini = LoadIni(stream.Get());
    if (!ini) state.SkipWithError("the text did not load");
    state.PauseTiming();
    ini.Reset();
    state.ResumeTiming();
  }
  SetBytes(state, text->size());
}

// The release alone of a loaded tree.
void BM_IniShowRelease(benchmark::State& state, const std::string* text) {
  TRef<TMemoryStream> stream = StreamOf(*text);
  for (auto _ : state) {
    state.PauseTiming();
    TRef<TIniFile> ini = LoadIni(stream.Get());
    if (!ini) state.SkipWithError("the text did not load");
    state.ResumeTiming();
    ini.Reset();
  }
  SetBytes(state, text->size());
}

void BM_IniShowLoadRelease(benchmark::State& state, const std::string* text) {
  TRef<TMemoryStream> stream = StreamOf(*text);
  for (auto _ : state) {
    TRef<TIniFile> ini = LoadIni(stream.Get());
    if (!ini) state.SkipWithError("the text did not load");
  }
  SetBytes(state, text->size());
}

void BM_IniShowSave(benchmark::State& state, const std::string* text) {
  TRef<TMemoryStream> in = StreamOf(*text);
  TRef<TIniFile> ini = LoadIni(in.Get());
  TRef<TMemoryStream> out = New<TMemoryStream>();
  for (auto _ : state) {
    out->Clear();
    if (!ini->SaveToStream(out.Get(), true)) state.SkipWithError("the tree was not saved");
  }
  SetBytes(state, size_t(out->GetSize()));
}

// The save alone: the stream keeps its storage from the first save on and is written over, so the
// figure is the save's own and not that of a memory stream growing by doubling (a file takes the
// pieces as they come).
void BM_IniShowSaveKeptStream(benchmark::State& state, const std::string* text) {
  TRef<TMemoryStream> in = StreamOf(*text);
  TRef<TIniFile> ini = LoadIni(in.Get());
  TRef<TMemoryStream> out = New<TMemoryStream>();
  if (!ini->SaveToStream(out.Get(), true)) state.SkipWithError("the tree was not saved");
  for (auto _ : state) {
    out->SetPosition(0);
    if (!ini->SaveToStream(out.Get(), true)) state.SkipWithError("the tree was not saved");
  }
  SetBytes(state, size_t(out->GetSize()));
}

BENCHMARK_CAPTURE(BM_ShowLineSplit, show, &ShowIni())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IniShowLoad, show, &ShowIni())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IniShowRelease, show, &ShowIni())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IniShowLoadRelease, show, &ShowIni())->Unit(benchmark::kMillisecond);
// Loaded again and again, as a player reopening shows does: the released tree's memory is reused.
BENCHMARK_CAPTURE(BM_IniShowLoadRelease, show_again, &ShowIni())
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IniShowSave, show, &ShowIni())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IniShowSaveKeptStream, show, &ShowIni())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IniShowLoad, project1000, &ProjectIni())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IniShowRelease, project1000, &ProjectIni())->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// JSON

void BM_JSONShowParse(benchmark::State& state) {
  const TByteString text(ShowJSON());
  for (auto _ : state) {
    TRef<TJSONItem> root = ParseJSON(text);
    if (!root) state.SkipWithError("the text did not parse");
    state.PauseTiming();
    root.Reset();
    state.ResumeTiming();
  }
  SetBytes(state, ShowJSON().size());
}
BENCHMARK(BM_JSONShowParse)->Unit(benchmark::kMillisecond);

void BM_JSONShowRelease(benchmark::State& state) {
  const TByteString text(ShowJSON());
  for (auto _ : state) {
    state.PauseTiming();
    TRef<TJSONItem> root = ParseJSON(text);
    if (!root) state.SkipWithError("the text did not parse");
    state.ResumeTiming();
    root.Reset();
  }
  SetBytes(state, ShowJSON().size());
}
BENCHMARK(BM_JSONShowRelease)->Unit(benchmark::kMillisecond);

void BM_JSONShowParseRelease(benchmark::State& state) {
  const TByteString text(ShowJSON());
  for (auto _ : state) {
    TRef<TJSONItem> root = ParseJSON(text);
    if (!root) state.SkipWithError("the text did not parse");
  }
  SetBytes(state, ShowJSON().size());
}
BENCHMARK(BM_JSONShowParseRelease)->Unit(benchmark::kMillisecond);

void BM_NlohmannShowParseRelease(benchmark::State& state) {
  const std::string& text = ShowJSON();
  for (auto _ : state) {
    nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(doc.size());
  }
  SetBytes(state, text.size());
}
BENCHMARK(BM_NlohmannShowParseRelease)->Unit(benchmark::kMillisecond);

// Ours and nlohmann's parse + release in alternating order in the same iterations (ratio below 1:
// ours is faster). Trees larger than the kept blocks show here what fresh pages cost.
void BM_JSONShowAgainstNlohmann(benchmark::State& state) {
  const std::string& text = ShowJSON();
  const TByteString bytes(text);
  bool parsed = true;
  RunInterleaved(
      state, [&] { parsed = ParseJSON(bytes) && parsed; },
      [&] {
        nlohmann::json doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc.size());
      });
  if (!parsed) state.SkipWithError("the text did not parse");
  state.counters["text_MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_JSONShowAgainstNlohmann)->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_RapidjsonShowParseRelease(benchmark::State& state) {
  const std::string& text = ShowJSON();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) state.SkipWithError("rapidjson did not parse the text");
    benchmark::DoNotOptimize(doc.MemberCount());
  }
  SetBytes(state, text.size());
}
BENCHMARK(BM_RapidjsonShowParseRelease)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
