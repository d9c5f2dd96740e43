// What the multi-line editor promises about cost.
//
// A character typed in the middle of a 1,000-paragraph document: goal at most 0.02 x laying the
// whole document out again (every paragraph measured anew, as after a font change). Only the edited
// paragraph is measured again; the others are only stacked.
//
// Loading 1 MB of UTF-8 text with word wrap: goal at most 1.5 x measuring the same lines through the
// text layer alone (a text element per line and its width).
//
// Run with SDL_VIDEODRIVER=offscreen (or under an X server).

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/qxApplication.h"
#include "bench/BenchRatio.h"
#include "foundation/qxStream.h"
#include "render3d/Dev3DApp2.h"
#include "textedit/qxFrameMemo.h"
#include "toolkit/qxDrawFormServices.h"

namespace orv {
namespace {

constexpr int32_t kParagraphs = 1000;
constexpr size_t kLoadBytes = size_t(1) << 20;

bool StartWindows() {
  static const bool started = [] {
    if (!App && CreateQxApplication) CreateQxApplication();
    return App != nullptr && D3D() != nullptr;
  }();
  return started;
}

// A line of words, as prose looks, with a number that changes from line to line.
std::string LineOf(int32_t i) {
  std::string s = "Paragraph " + std::to_string(i) + " holds a few words of ordinary text to wrap";
  return s;
}

struct TMemoWindow {
  TMemoWindow() {
    TRef<TFormServices> s = AllocFrameForm(ffs_Standard, false);
    Services = TRef<TDrawFormServices>(static_cast<TDrawFormServices*>(s.Get()));
    Services->FreeOnClose = false;
    Services->SetBoundsRect(TRect{0, 0, 500, 400});
    Services->GetForm()->SetClientSize(TSize{500, 400});
    Services->Show();
    Memo = AllocFrameMemo(Services->Root->AddFrame(), u"memo");
    Memo->SetBoundsRect(TRect{10, 10, 490, 390});
    Memo->SetWordWrap(true);
    Memo->SetFocus();
  }
  bool Load(const std::string& text) {
    TRef<TMemoryStream> in = New<TMemoryStream>();
    in->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    in->SetPosition(0);
    return Memo->LoadFromStream(in.Get());
  }
  TRef<TDrawFormServices> Services;
  TRef<TFrameMemo> Memo;
};

void BM_TypeInTheMiddleAgainstWholeLayout(benchmark::State& state) {
  if (!StartWindows()) {
    state.SkipWithError("no video");
    return;
  }
  TMemoWindow w;
  std::string text;
  for (int32_t i = 0; i < kParagraphs; ++i) text += LineOf(i) + "\r\n";
  w.Load(text);
  TFrameMemo* memo = w.Memo.Get();
  TRef<TKeyboardData> key = New<TKeyboardData>();
  key->Key = 'x';
  key->Action = kPress;
  const TFontParams font = memo->Font;
  auto type = [&] {
    memo->SetCaretPos(TPoint{10, kParagraphs / 2});
    key->Handled = false;
    memo->DoKeyboard(key.Get());
  };
  // The whole document measured and laid out again.
  auto layout = [&] { memo->SetFont(font); };
  RunInterleaved(state, type, layout);
  state.counters["paragraphs"] = double(memo->GetCount());
}
BENCHMARK(BM_TypeInTheMiddleAgainstWholeLayout)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LoadAMegabyteAgainstTheTextLayer(benchmark::State& state) {
  if (!StartWindows()) {
    state.SkipWithError("no video");
    return;
  }
  TMemoWindow w;
  std::string text;
  std::vector<std::u16string> lines;
  for (int32_t i = 0; text.size() < kLoadBytes; ++i) {
    const std::string line = LineOf(i);
    text += line + "\r\n";
    lines.emplace_back(line.begin(), line.end());
  }
  const TFontParams font = w.Memo->Font;
  TDrawFrame* frame = w.Memo->fFrame;
  auto load = [&] { w.Load(text); };
  auto measure = [&] {
    int64_t total = 0;
    for (const std::u16string& line : lines) {
      TRef<TTextElement> e = frame->AllocText(line, 1, int32_t(line.size()), font, rdoNone);
      total += e->GetTextWidth();
    }
    benchmark::DoNotOptimize(total);
  };
  RunInterleaved(state, load, measure);
  state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_LoadAMegabyteAgainstTheTextLayer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orv
