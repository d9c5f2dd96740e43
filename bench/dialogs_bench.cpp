// What the one-line editor promises about cost.
//
// A character typed at the end of a 5,000-character line, the caret's update included: goal at
// most 1.5 x one measure of the same line through the text layer (a text element made and its width
// asked). The editor measures the line once per edit, never once per caret query.
//
// Run with SDL_VIDEODRIVER=offscreen (or under an X server).

#include <string>

#include <benchmark/benchmark.h>

#include "app/qxApplication.h"
#include "dialogs/qxStdFrameEdit.h"
#include "render3d/Dev3DApp2.h"
#include "toolkit/qxDrawFormServices.h"

namespace orv {
namespace {

constexpr int32_t kLineLength = 5000;

bool StartWindows() {
  static const bool started = [] {
    if (!App && CreateQxApplication) CreateQxApplication();
    return App != nullptr && D3D() != nullptr;
  }();
  return started;
}

// Words of four letters and a blank, as typed text looks.
std::u16string Line() {
  std::u16string s;
  while (int32_t(s.size()) < kLineLength) s += u"word ";
  s.resize(size_t(kLineLength));
  return s;
}

struct TEditorWindow {
  TEditorWindow() {
    TRef<TFormServices> s = AllocFrameForm(ffs_Standard, false);
    Services = TRef<TDrawFormServices>(static_cast<TDrawFormServices*>(s.Get()));
    Services->FreeOnClose = false;
    Services->SetBoundsRect(TRect{0, 0, 400, 60});
    Services->GetForm()->SetClientSize(TSize{400, 60});
    Services->Show();
    Edit = AllocFrameEditText(Services->Root->AddFrame(), u"edit");
    Edit->SetBoundsRect(TRect{10, 10, 390, 34});
    Edit->SetFocus();
  }
  TRef<TDrawFormServices> Services;
  TRef<TFrameEditText> Edit;
};

void BM_TypeAtTheEndOfALongLine(benchmark::State& state) {
  if (!StartWindows()) {
    state.SkipWithError("no video");
    return;
  }
  TEditorWindow w;
  TFrameEditText* edit = w.Edit.Get();
  const std::u16string line = Line();
  TRef<TKeyboardData> key = New<TKeyboardData>();
  key->Key = 'x';
  key->Action = kPress;
  for (auto _ : state) {
    state.PauseTiming();
    // Back to the line of 5,000 characters, measured and the caret at its end, outside the history.
    edit->SetUndoOff(true);
    edit->SetText(line);
    edit->SetSel(kLineLength, kLineLength);
    edit->SetUndoOff(false);
    key->Handled = false;
    state.ResumeTiming();
    // The key as the focused editor receives it; the window's repaint is not the edit's cost.
    edit->DoKeyboard(key.Get());
    benchmark::DoNotOptimize(edit->fCaretX);
  }
  if (edit->GetText().size() != size_t(kLineLength) + 1) state.SkipWithError("the key was not typed");
  state.counters["scroll"] = double(edit->fScroll);
}
BENCHMARK(BM_TypeAtTheEndOfALongLine)->Unit(benchmark::kMicrosecond);

void BM_MeasureTheLineThroughTheTextLayer(benchmark::State& state) {
  if (!StartWindows()) {
    state.SkipWithError("no video");
    return;
  }
  TEditorWindow w;
  const std::u16string line = Line() + u"x";
  const TFontParams font = w.Edit->GetControlFont();
  TDrawFrame* frame = w.Edit->fFrame;
  int32_t width = 0;
  for (auto _ : state) {
    TRef<TTextElement> e = frame->AllocText(line, 1, int32_t(line.size()), font, rdoNone);
    width = e->GetTextWidth();
    benchmark::DoNotOptimize(width);
  }
  state.counters["width"] = double(width);
}
BENCHMARK(BM_MeasureTheLineThroughTheTextLayer)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
