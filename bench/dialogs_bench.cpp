// What the one-line editor promises about cost.
//
// A character typed at the end of a 5,000-character line, the caret's update included: goal at
// most 1.5 x one measure of the same line through the text layer (a text element made and its width
// asked). The editor measures the line once per edit, never once per caret query.
//
// Filling a list box with 10,000 text rows between Lock and Unlock: goal at most 1.5 x measuring the
// same 10,000 captions alone through the text layer (the rows are laid out once, at Unlock). Page
// Down through that list: goal at most 0.01 x the fill per key.
//
// Run with SDL_VIDEODRIVER=offscreen (or under an X server).

#include <string>

#include <benchmark/benchmark.h>

#include "app/qxApplication.h"
#include "dialogs/qxFrameListBox.h"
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

constexpr int32_t kRows = 10000;

std::u16string RowText(int32_t i) {
  std::u16string s = u"Row number ";
  for (char c : std::to_string(i)) s += char16_t(c);
  return s;
}

struct TListWindow {
  TListWindow() {
    TRef<TFormServices> s = AllocFrameForm(ffs_Standard, false);
    Services = TRef<TDrawFormServices>(static_cast<TDrawFormServices*>(s.Get()));
    Services->FreeOnClose = false;
    Services->SetBoundsRect(TRect{0, 0, 300, 400});
    Services->GetForm()->SetClientSize(TSize{300, 400});
    Services->Show();
    Box = AllocFrameListBox(Services->Root->AddFrame(), u"box");
    Box->SetBoundsRect(TRect{10, 10, 290, 390});
  }
  void Fill() {
    TFrameList* list = Box->List.Get();
    list->Lock();
    for (int32_t i = 0; i < kRows; ++i) list->AddString(RowText(i));
    list->Unlock();
  }
  TRef<TDrawFormServices> Services;
  TRef<TFrameListBox> Box;
};

void BM_FillAListOfTenThousandRows(benchmark::State& state) {
  if (!StartWindows()) {
    state.SkipWithError("no video");
    return;
  }
  TListWindow w;
  for (auto _ : state) {
    state.PauseTiming();
    w.Box->List->ClearItems();
    state.ResumeTiming();
    w.Fill();
  }
  if (w.Box->List->GetCount() != kRows || w.Box->List->ContentHeight <= 0) state.SkipWithError("not filled");
}
BENCHMARK(BM_FillAListOfTenThousandRows)->Unit(benchmark::kMillisecond);

void BM_MeasureTenThousandCaptions(benchmark::State& state) {
  if (!StartWindows()) {
    state.SkipWithError("no video");
    return;
  }
  TListWindow w;
  TFrameListItem* row = w.Box->List->AddString(u"x");
  const TFontParams font = row->GetControlFont();
  TDrawFrame* frame = row->fFrame;
  for (auto _ : state) {
    int32_t sum = 0;
    for (int32_t i = 0; i < kRows; ++i) {
      const std::u16string text = RowText(i);
      TRef<TTextElement> e = frame->AllocText(text, 1, int32_t(text.size()), font, rdoNone);
      sum += e->GetTextWidth();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_MeasureTenThousandCaptions)->Unit(benchmark::kMillisecond);

void BM_PageDownInTenThousandRows(benchmark::State& state) {
  if (!StartWindows()) {
    state.SkipWithError("no video");
    return;
  }
  TListWindow w;
  w.Fill();
  TFrameList* list = w.Box->List.Get();
  list->SetFocus();
  list->SetActiveItem(list->GetItem(0));
  TRef<TKeyboardData> key = New<TKeyboardData>();
  key->Key = 34;
  key->Action = kDown;
  for (auto _ : state) {
    // Back to the top when the end is reached.
    if (list->GetItemIndex() == kRows - 1) {
      state.PauseTiming();
      list->SetActiveItem(list->GetItem(0));
      state.ResumeTiming();
    }
    // The key as the focused list receives it; the window's repaint is not the list's cost.
    key->Handled = false;
    list->PerformKeyboard(key.Get());
  }
  state.counters["row"] = double(list->GetItemIndex());
}
BENCHMARK(BM_PageDownInTenThousandRows)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
