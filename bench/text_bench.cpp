// The scanline rasterizer against FreeType's own anti-aliased rasterizer (direct spans) on the same
// outlines: the glyphs of a DejaVu Sans paragraph at 72 px.
#include <benchmark/benchmark.h>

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

}  // namespace
}  // namespace orv
