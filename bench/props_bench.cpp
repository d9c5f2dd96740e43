// Evaluation of a slide's descriptions per frame: 500 objects with four key frames and one field
// modifier each, the time advancing one 60 Hz frame per call.

#include <string>

#include <benchmark/benchmark.h>

#include "foundation/qxStream.h"
#include "show/props/qxZylObjectProps.h"
#include "storage/qxIni.h"

namespace orv {
namespace {

// Builds the slide as ini text in memory and parses it, so no file is needed. Nested objects are
// closed by their own "end" lines, which must stay balanced.
TRef<TIniFile> SlideTree(int objects) {
  std::string text = "[Slide]\n";
  for (int o = 0; o < objects; ++o) {
    text += "object O" + std::to_string(o) + ":Image\nGUID=g" + std::to_string(o) + "\n";
    for (int k = 0; k < 4; ++k) {
      // Keys fall at 0, 2500, 5000 and 7500 with opacity 0, 25, 50 and 75, so neighbouring keys
      // differ in every animated field.
      text += "object K:KeyPoint\nTime=" + std::to_string(k * 2500) + "\nOpacity=" + std::to_string(k * 25) +
              "\nPosition=" + std::to_string(k * 10) + "," + std::to_string(o) +
              "\nScaleX=" + std::to_string(100 + k) + "\nAngle=" + std::to_string(k * 30) +
              "\nZoom=" + std::to_string(100 + k * 20) + "\nOffsX=" + std::to_string(k * 3) + "\n";
      // Written before the key's own "end", so the modifier nests in the first key point.
      if (k == 0) text += "object M:Mod\ndst=Opacity\nfn=value*0.5+Pos.X\nend\n";
      text += "end\n";
    }
    text += "end\n";
  }
  TRef<TIniFile> root = New<TIniFile>();
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  // Writing leaves the position at the end; loading has to start from the first byte.
  stream->SetPosition(0);
  root->LoadFromStream(stream.Get());
  return root;
}

void BM_SetTimeSlide500(benchmark::State& state) {
  TRef<TIniFile> root = SlideTree(500);
  TRef<TZylObjectProps> props = New<TZylObjectProps>();
  // Parsing and loading stay outside the timed loop.
  props->Load(root->FindSection(u"Slide"), TZylSlideTimes{10000, 0, 0});
  double t = 0;
  for (auto _ : state) {
    props->SetTime(t, true);
    t += 16.7;
    // Wraps after 599 calls: 598 steps give 9986.6, the next 10003.3.
    if (t > 10000) t = 0;
    benchmark::DoNotOptimize(props->Items.GetItem(0)->Values[0]);
  }
}
BENCHMARK(BM_SetTimeSlide500);

}  // namespace
}  // namespace orv
