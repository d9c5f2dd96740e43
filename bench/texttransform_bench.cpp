// Per-letter text animation: TTextTransformer.SetTime on a 2,000-glyph text (100 words of 20 glyphs
// on 10 lines), the time advancing on every call as it does frame by frame. The budget is 0.5 ms per
// call on one core, 3 % of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include "text/qxTextTransformer.h"

namespace orv {
namespace {

TRef<TTextTransformer> MakeText(const char* json) {
  TRef<TTextTransformer> t = AllocTextTransformer(TByteString(json));
  for (int32_t i = 0; i < 2000; ++i)
    t->AddItem(TPoint{(i % 200) * 12, (i / 200) * 30}, i / 200, i / 20, TFloatSize{11, 24});
  t->Finish();
  return t;
}

void Run(benchmark::State& state, const char* json) {
  TRef<TTextTransformer> t = MakeText(json);
  float time = 0;
  for (auto _ : state) {
    time += 1.0f / 4096;
    if (time >= 1) time -= 1;
    t->SetTime(time);
    benchmark::DoNotOptimize(t->Params[1999]);
  }
}

// Every glyph moves at every call: all in one group over the whole time, an eased style that pans
// and fades, mirrored on the way out.
void BM_SetTime_AllGlyphsMoving(benchmark::State& state) {
  Run(state,
      "{mod:3,in:{ord:1,dur:50,glstl:\"ZoomRotate\",gl:{g1:{dir:4,time:100}}},out:{effstl:\".eq\",dur:50}}");
}
BENCHMARK(BM_SetTime_AllGlyphsMoving);

// Glyphs of each word in turn, words from the centre out, lines in parallel.
void BM_SetTime_WordsAndGlyphsInTurn(benchmark::State& state) {
  Run(state,
      "{mod:3,in:{ord:3,dur:40,glstl:\"SlideUp\",wd:{gcnt:2,split:2,g1:{dir:2,time:300},g2:{dir:3,time:300}},"
      "gl:{g1:{dir:0,time:200}}},out:{effstl:\".rev\",dur:40}}");
}
BENCHMARK(BM_SetTime_WordsAndGlyphsInTurn);

}  // namespace
}  // namespace orv
