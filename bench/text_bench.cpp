// The scanline rasterizer against FreeType's own anti-aliased rasterizer on the same outlines: the
// glyphs of a DejaVu Sans paragraph at 72 px as one path (direct spans), and, as the glyph cache
// meets them, single glyphs each into its own bitmap and the whole line, at 12, 48 and 200 px with
// FreeType's outline made before the timing; and the single glyphs' outline building alone, the
// part of our time that comes before any sweep.
#include <algorithm>
#include <cmath>
#include <utility>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "text/ft/ftFontLibrary.h"
#include "text/ft/ftTextElement2.h"
#include "text/qxRasterizer.h"
#include "text/qxRasterizerUtils.h"

namespace orv {
namespace {

constexpr int32_t W = 4096, H = 96;

// The paragraph's glyph outlines laid out on one line, y down, baseline at 72.
const TPath& Paragraph() {
  static const TPath path = [] {
    FtUseFontConfigFile(ORV_SOURCE_DIR "/text/tests/data/fonts.conf");
    const std::u16string text =
        u"The quick brown fox jumps over the lazy dog; Sphinx of black quartz, judge my vow.";
    TRef<TTextElement2> e =
        New<TTextElement2>(FontParams(u"DejaVu Sans", 72, {}, CL_BLACK, CL_WHITE, true), text, false);
    TPath all;
    float pen = 0;
    for (int32_t d = 0; d < e->GetGlyphCount(); ++d) {
      const TPath& g = e->Paths[d];
      if (g.Count > 2)
        for (int32_t i = 0; i < g.Count; ++i)
          AddPathItem(all, g.Items[i].Pt.X + pen, 72 - g.Items[i].Pt.Y, g.Items[i].Cmd);
      pen += float(e->Glyphs[d].TextSize.Advance);
      if (pen > W - 80) break;
    }
    return all;
  }();
  return path;
}

// The player's rasterizer with its own curve flattening, coverage summed in the callback as the
// FreeType spans are.
struct TSum {
  int64_t Sum = 0;
  void Row(TOutline*, int32_t, int32_t x1, int32_t x2, std::vector<uint16_t>& cover) {
    for (int32_t x = x1; x <= x2; ++x) Sum += cover[x];
  }
};

void BM_PlayerRasterizer(benchmark::State& state) {
  const TPath& p = Paragraph();
  TRef<TRasterHelper> h = New<TRasterHelper>();
  TSum sum;
  h->BeginPaint(W, H);
  h->Outline->OnScanline = TOnScanline::Of<&TSum::Row>(&sum);
  for (auto _ : state) {
    h->AddPath(p, false);
    benchmark::DoNotOptimize(sum.Sum);
  }
  h->EndPaint();
  // Both must cover the same ink: coverage in pixels, 256 per full pixel here, 255 in FreeType.
  state.counters["ink_px"] = double(sum.Sum) / 256.0 / double(state.iterations());
}
BENCHMARK(BM_PlayerRasterizer);

void BM_FreeTypeRasterizer(benchmark::State& state) {
  const TPath& p = Paragraph();
  int64_t sum = 0;
  for (auto _ : state) {
    sum = FtRasterizeReference(p, W, H);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["ink_px"] = double(sum) / 255.0;
}
BENCHMARK(BM_FreeTypeRasterizer);

const std::u16string Pangram =
    u"The quick brown fox jumps over the lazy dog; Sphinx of black quartz, judge my vow.";

// One glyph moved into its own bitmap (y down, a pixel of margin) with FreeType's outline of it.
struct TGlyphCase {
  TPath Path;
  int32_t W = 0, H = 0;
  std::unique_ptr<TFtReferenceOutline> Ft;
};

std::vector<TGlyphCase> PangramGlyphs(int32_t size) {
  FtUseFontConfigFile(ORV_SOURCE_DIR "/text/tests/data/fonts.conf");
  TRef<TTextElement2> e =
      New<TTextElement2>(FontParams(u"DejaVu Sans", size, {}, CL_BLACK, CL_WHITE, true), Pangram, false);
  std::vector<TGlyphCase> out;
  for (int32_t d = 0; d < e->GetGlyphCount(); ++d) {
    const TPath& g = e->Paths[d];
    if (g.Count <= 2) continue;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int32_t i = 0; i < g.Count; ++i) {
      minX = std::min(minX, g.Items[i].Pt.X);
      maxX = std::max(maxX, g.Items[i].Pt.X);
      minY = std::min(minY, g.Items[i].Pt.Y);
      maxY = std::max(maxY, g.Items[i].Pt.Y);
    }
    TGlyphCase c;
    const float left = std::floor(minX) - 1, top = std::ceil(maxY) + 1;
    for (int32_t i = 0; i < g.Count; ++i)
      AddPathItem(c.Path, g.Items[i].Pt.X - left, top - g.Items[i].Pt.Y, g.Items[i].Cmd);
    c.W = int32_t(std::ceil(maxX) - left) + 1;
    c.H = int32_t(top - std::floor(minY)) + 1;
    c.Ft = std::make_unique<TFtReferenceOutline>(c.Path, c.H);
    out.push_back(std::move(c));
  }
  return out;
}

// The width and height of the largest glyph's bitmap: one canvas serves them all.
std::pair<int32_t, int32_t> LargestGlyph(const std::vector<TGlyphCase>& glyphs) {
  int32_t w = 1, h = 1;
  for (const TGlyphCase& g : glyphs) {
    w = std::max(w, g.W);
    h = std::max(h, g.H);
  }
  return {w, h};
}

// Coverage into an 8-bit bitmap, as FreeType's grey bitmaps hold it.
// With Digest on, a hash of every run and cell value, which tells two builds' coverage apart.
struct TGreySink {
  uint8_t* Pixels = nullptr;
  int32_t W = 0;
  bool Digest = false;
  uint32_t Hash = 2166136261u;
  void Mix(uint32_t v) { Hash = (Hash ^ v) * 16777619u; }
  void Row(TOutline*, int32_t row, int32_t x1, int32_t x2, std::vector<uint16_t>& cover) {
    uint8_t* p = Pixels + size_t(row) * size_t(W);
    for (int32_t x = x1; x <= x2; ++x) p[x] = uint8_t(std::min<int>(cover[x], 255));
    if (!Digest) return;
    Mix(uint32_t(row));
    Mix(uint32_t(x1));
    Mix(uint32_t(x2));
    for (int32_t x = x1; x <= x2; ++x) Mix(cover[x]);
  }
};

int64_t InkOf(const std::vector<uint8_t>& pixels) {
  int64_t n = 0;
  for (uint8_t v : pixels) n += v;
  return n;
}

// Arg: the size in pixels. ratio = our median time over all glyphs / FreeType's.
void BM_SingleGlyphsAgainstFreeType(benchmark::State& state) {
  const std::vector<TGlyphCase> glyphs = PangramGlyphs(int32_t(state.range(0)));
  const auto [maxW, maxH] = LargestGlyph(glyphs);
  std::vector<uint8_t> ours(size_t(maxW) * size_t(maxH)), ft(ours.size());
  TRef<TRasterHelper> h = New<TRasterHelper>();
  TGreySink sink;
  h->BeginPaint(maxW, maxH);
  h->Outline->OnScanline = TOnScanline::Of<&TGreySink::Row>(&sink);
  int64_t inkOurs = 0, inkFt = 0;
  auto runOurs = [&] {
    for (const TGlyphCase& g : glyphs) {
      std::fill(ours.begin(), ours.begin() + ptrdiff_t(g.W) * g.H, uint8_t(0));
      sink.Pixels = ours.data();
      sink.W = g.W;
      h->AddPath(g.Path, false);
      benchmark::DoNotOptimize(ours[0]);
    }
  };
  auto runFt = [&] {
    for (const TGlyphCase& g : glyphs) {
      g.Ft->RenderBitmap(ft.data(), g.W, g.H);
      benchmark::DoNotOptimize(ft[0]);
    }
  };
  // Both must cover the same ink.
  sink.Digest = true;
  for (const TGlyphCase& g : glyphs) {
    std::fill(ours.begin(), ours.end(), uint8_t(0));
    sink.Pixels = ours.data();
    sink.W = g.W;
    h->AddPath(g.Path, false);
    g.Ft->RenderBitmap(ft.data(), g.W, g.H);
    inkOurs += InkOf(ours);
    inkFt += InkOf(std::vector<uint8_t>(ft.begin(), ft.begin() + ptrdiff_t(g.W) * g.H));
  }
  sink.Digest = false;
  RunInterleaved(state, runOurs, runFt);
  h->EndPaint();
  state.counters["cover_digest"] = double(sink.Hash);
  state.counters["glyphs"] = double(glyphs.size());
  state.counters["ink_ratio"] = inkFt ? double(inkOurs) / double(inkFt) : 0;
}
BENCHMARK(BM_SingleGlyphsAgainstFreeType)->Arg(12)->Arg(48)->Arg(200)->Unit(benchmark::kMicrosecond);

// What the single glyphs cost before any sweep: the raster helper's transform, curve flattening
// and edge set-up of every glyph (no callback, so nothing is rasterized) against FreeType's whole
// render of the same glyphs. Arg: the size in pixels; ratio as above.
void BM_SingleGlyphOutlinesAgainstFreeType(benchmark::State& state) {
  const std::vector<TGlyphCase> glyphs = PangramGlyphs(int32_t(state.range(0)));
  const auto [maxW, maxH] = LargestGlyph(glyphs);
  std::vector<uint8_t> ft(size_t(maxW) * size_t(maxH));
  TRef<TRasterHelper> h = New<TRasterHelper>();
  h->BeginPaint(maxW, maxH);
  h->Outline->OnScanline = TOnScanline();  // the outline is built, the sweep returns at once
  int64_t edges = 0;
  RunInterleaved(
      state,
      [&] {
        edges = 0;
        for (const TGlyphCase& g : glyphs) {
          h->AddPath(g.Path, false);
          edges += h->Outline->Count;
        }
        benchmark::DoNotOptimize(edges);
      },
      [&] {
        for (const TGlyphCase& g : glyphs) {
          g.Ft->RenderBitmap(ft.data(), g.W, g.H);
          benchmark::DoNotOptimize(ft[0]);
        }
      });
  h->EndPaint();
  state.counters["edges"] = double(edges);
}
BENCHMARK(BM_SingleGlyphOutlinesAgainstFreeType)->Arg(12)->Arg(48)->Arg(200)->Unit(benchmark::kMicrosecond);

// The pangram on one line as one path (FreeType's slow case), direct spans on both sides. The line
// ends with the last glyph that fits in 4,096 pixels: FreeType's rasterizer gives up on rows with more
// cells than its pool holds (a whole pangram at 200 px) and would draw less ink than ours.
void BM_LongLineAgainstFreeType(benchmark::State& state) {
  constexpr float MaxLine = 4096;
  const int32_t size = int32_t(state.range(0));
  TRef<TTextElement2> e =
      New<TTextElement2>(FontParams(u"DejaVu Sans", size, {}, CL_BLACK, CL_WHITE, true), Pangram, false);
  TPath line;
  float pen = 0;
  const float baseline = float(size);
  for (int32_t d = 0; d < e->GetGlyphCount(); ++d) {
    const float advance = float(e->Glyphs[d].TextSize.Advance);
    if (pen + advance > MaxLine) break;
    const TPath& g = e->Paths[d];
    if (g.Count > 2)
      for (int32_t i = 0; i < g.Count; ++i)
        AddPathItem(line, g.Items[i].Pt.X + pen, baseline - g.Items[i].Pt.Y, g.Items[i].Cmd);
    pen += advance;
  }
  const int32_t w = int32_t(pen) + 2, hgt = size + size / 2;
  const TFtReferenceOutline ft(line, hgt);
  TRef<TRasterHelper> h = New<TRasterHelper>();
  TSum sum;
  h->BeginPaint(w, hgt);
  h->Outline->OnScanline = TOnScanline::Of<&TSum::Row>(&sum);
  int64_t ftSum = 0;
  RunInterleaved(
      state, [&] { h->AddPath(line, false); }, [&] { ftSum = ft.RenderSpans(w, hgt); });
  h->EndPaint();
  state.counters["ink_ratio"] =
      ftSum ? (double(sum.Sum) / 256.0 / double(state.iterations())) / (double(ftSum) / 255.0) : 0;
}
BENCHMARK(BM_LongLineAgainstFreeType)->Arg(12)->Arg(48)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
