// What the standard controls promise about cost.
//
// Bidirectional text: splitting, resolving and reordering the runs of a 100 KB text of Hebrew and
// Latin words: goal at most 1 x ICU's ubidi_setPara and ubidi_getVisualRun over the same text.
//
// Painting a window of 100 styled buttons and check boxes: goal at most 1.5 x drawing the same state
// pictures, icons and caption images on the window's surface directly, from one control.
//
// Run with SDL_VIDEODRIVER=offscreen (or under an X server).

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unicode/ubidi.h>

#include "app/qxApplication.h"
#include "render3d/Dev3DApp2.h"
#include "toolkit/qxBiDiUtils.h"
#include "toolkit/qxDev3DDrawer.h"
#include "toolkit/qxDrawFormServices.h"
#include "toolkit/qxStdStyledControls.h"

namespace orv {
namespace {

// About 100 KB of UTF-16: Hebrew and Latin words, numbers and punctuation.
std::u16string MixedText() {
  // Right-to-left and left-to-right words stand beside a number with a comma and words ending in
  // punctuation, so the text has direction changes and neutral characters to resolve.
  static const std::u16string words[] = {u"\u05E9\u05DC\u05D5\u05DD",
                                         u"world",
                                         u"\u05E2\u05D5\u05DC\u05DD",
                                         u"show",
                                         u"12,5",
                                         u"\u05D9\u05E4\u05D4,",
                                         u"slide.",
                                         u"2024"};
  std::u16string text;
  // The size is doubled because each UTF-16 unit takes two bytes, so the loop stops at 51,200
  // units or a few more, as the last word is never cut.
  for (size_t i = 0; text.size() * 2 < 100 * 1024; ++i) {
    // The i / 3 term shifts the stride of 7, so the order repeats after 24 words instead of 8: the
    // first indices are 0, 7, 6, 6, 5, 4.
    text += words[(i * 7 + i / 3) % 8];
    text += u' ';
  }
  return text;
}

// Text2Run hands each run to collect, which appends it to runs through the data pointer;
// ResolveRuns and Reorder then work on that same vector.
void BM_BiDiRunsResolvedAndReordered(benchmark::State& state) {
  const std::u16string text = MixedText();
  std::vector<TRun> runs;
  std::vector<int32_t> order;
  const TOnRun collect =
      TOnRun::FromProc([](void* data, int32_t, int32_t,
                          const TRun& run) { static_cast<std::vector<TRun>*>(data)->push_back(run); },
                       &runs);
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so later iterations reuse the storage; without it the
    // runs of every pass would pile up.
    runs.clear();
    Text2Run(text, 1, int32_t(text.size()), collect);
    ResolveRuns(runs, 0, int32_t(runs.size()), rdoNone);
    order.resize(runs.size());
    Reorder(runs, 0, int32_t(runs.size()), order);
    benchmark::DoNotOptimize(order.data());
  }
  state.counters["runs"] = double(runs.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}
BENCHMARK(BM_BiDiRunsResolvedAndReordered)->Unit(benchmark::kMicrosecond);

void BM_BiDiIcuReference(benchmark::State& state) {
  const std::u16string text = MixedText();
  UErrorCode error = U_ZERO_ERROR;
  // Room for the whole text is reserved before the timed loop, while the 0 leaves the run storage
  // to be sized by ICU when needed.
  UBiDi* bidi = ubidi_openSized(int32_t(text.size()), 0, &error);
  int32_t runs = 0;
  for (auto _ : state) {
    // ICU functions return at once when handed a failure code, so each pass starts from a clear
    // one.
    error = U_ZERO_ERROR;
    // The default level takes the paragraph direction from the first strong character; the text
    // opens with a Hebrew word, so the paragraph is right-to-left.
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), UBIDI_DEFAULT_LTR,
                  nullptr, &error);
    runs = ubidi_countRuns(bidi, &error);
    int32_t start = 0, length = 0;
    for (int32_t i = 0; i < runs; ++i) benchmark::DoNotOptimize(ubidi_getVisualRun(bidi, i, &start, &length));
  }
  ubidi_close(bidi);
  if (U_FAILURE(error)) state.SkipWithError("ICU failed");
  state.counters["runs"] = double(runs);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}
BENCHMARK(BM_BiDiIcuReference)->Unit(benchmark::kMicrosecond);

// The static initialiser runs once per process, so both painting benchmarks share one application
// and one answer, and a failed start is not tried again.
bool StartWindows() {
  static const bool started = [] {
    if (!App && CreateQxApplication) CreateQxApplication();
    return App != nullptr && D3D() != nullptr;
  }();
  return started;
}

TRef<TDrawFormServices> BenchWindow() {
  TRef<TFormServices> s = AllocFrameForm(ffs_Standard, false);
  // The cast is unchecked: it relies on AllocFrameForm giving a TDrawFormServices for
  // ffs_Standard.
  TRef<TDrawFormServices> services(static_cast<TDrawFormServices*>(s.Get()));
  services->FreeOnClose = false;
  services->SetBoundsRect(TRect{0, 0, 1000, 500});
  services->GetForm()->SetClientSize(TSize{1000, 500});
  return services;
}

// Shows the window and updates it once before timing starts. The surface is looked up only after
// Show, and a drawer of another type keeps its present interval.
void Settle(TDrawFormServices* services) {
  services->Show();
  TDevDrawSurface* s = services->GetForm()->GetSurface();
  // Presents are paced to the display; the benchmark measures the work of a pass.
  if (auto* d = s ? dynamic_cast<TDev3DDrawer*>(s->Drawer.Get()) : nullptr) d->Screen->PresentInterval = 0;
  services->Update();
}

// 50 styled buttons and 50 styled check boxes.
struct TControlsWindow {
  TControlsWindow() {
    Services = BenchWindow();
    for (int32_t i = 0; i < 50; ++i) {
      // Ten columns 98 apart and five rows 90 apart: button 49 lands at x 892, y 370 and its check
      // box at y 410, inside the 1000 x 500 client area.
      const int32_t x = 10 + (i % 10) * 98, y = 10 + (i / 10) * 90;
      TRef<TFrameButton> b = ALLOCFRAMEBUTTON(Services->Root->AddFrame(), u"");
      b->GetCaption()->SetText(u"Button " + IntToStr(i));
      b->SetOrigin(x, y);
      Buttons.push_back(TRef<TStyledButton>(static_cast<TStyledButton*>(b.Get())));
      TRef<TFrameCheckBox> c = ALLOCFRAMECHECKBOX(Services->Root->AddFrame(), u"");
      c->GetCaption()->SetText(u"Option " + IntToStr(i));
      // Even numbers are checked, so the window holds 25 boxes of each state.
      c->SetChecked(i % 2 == 0);
      c->SetOrigin(x, y + 40);
      Boxes.push_back(TRef<TStyledCheckBox>(static_cast<TStyledCheckBox*>(c.Get())));
    }
    // Settling comes last, so the update runs with all 100 controls in place.
    Settle(Services.Get());
  }
  TRef<TDrawFormServices> Services;
  std::vector<TRef<TStyledButton>> Buttons;
  std::vector<TRef<TStyledCheckBox>> Boxes;
};

// One control drawing the pictures the controls above drew, where they drew them.
class TDirectPainter : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  // The reference keeps the image alive for as long as the painter may draw it.
  struct TPicture {
    TRef<TImage> Image;
    TPoint At;
  };
  struct TText {
    TRef<TTextElement> Element;
    TPoint At;
  };
  // Pictures go first and texts after them, so captions lie on top of the button images.
  void DoPaint(TDrawSurface* surface) override {
    const TRect all{0, 0, GetWidth(), GetHeight()};
    for (const TPicture& p : Pictures) surface->DrawImage(p.Image.Get(), all, p.At.X, p.At.Y);
    for (const TText& t : Texts) surface->TextElementOut(t.Element.Get(), t.At, all);
  }
  std::vector<TPicture> Pictures;
  std::vector<TText> Texts;
};

void BM_PaintStyledControls(benchmark::State& state) {
  if (!StartWindows()) {
    state.SkipWithError("no video");
    return;
  }
  TControlsWindow w;
  for (auto _ : state) w.Services->DesktopRefresh(nullptr);
  state.counters["controls"] = double(w.Buttons.size() + w.Boxes.size());
}
BENCHMARK(BM_PaintStyledControls)->Unit(benchmark::kMillisecond);

// Builds the styled window first, collects its images and caption elements with their places, and
// then times a second window whose single control draws them.
void BM_PaintTheSamePicturesDirectly(benchmark::State& state) {
  if (!StartWindows()) {
    state.SkipWithError("no video");
    return;
  }
  TControlsWindow source;
  TRef<TDrawFormServices> services = BenchWindow();
  TRef<TDirectPainter> painter = New<TDirectPainter>(services->Root->AddFrame());
  painter->SetBoundsRect(TRect{0, 0, 1000, 500});
  // A caption's place adds up three offsets: the control's origin, the caption's origin within it
  // and the text's position within the caption. A caption without a text element is left out.
  auto addText = [&](TFrameCaption* caption, TPoint origin) {
    TTextElement* e = caption->TextElement.Get();
    const TPoint o = caption->GetOrigin();
    if (e)
      painter->Texts.push_back({TRef<TTextElement>(e), TPoint{origin.X + o.X + caption->TextPos.X,
                                                              origin.Y + o.Y + caption->TextPos.Y}});
  };
  for (const TRef<TStyledButton>& b : source.Buttons) {
    const TPoint o = b->GetOrigin();
    if (b->View && b->View->NeedImage()) painter->Pictures.push_back({TRef<TImage>(b->View->NeedImage()), o});
    addText(b->GetCaption(), o);
  }
  for (const TRef<TStyledCheckBox>& c : source.Boxes) {
    const TPoint o = c->GetOrigin();
    // Each box adds the unchecked icon and then the icon of its current state over it, so a box in
    // state cbs_Unchecked adds the same icon twice.
    for (TCheckBoxState s : {cbs_Unchecked, c->State})
      if (TImage* icon = c->Style->GetIcon(s, true)) painter->Pictures.push_back({TRef<TImage>(icon), o});
    addText(c->GetCaption(), o);
  }
  // The lists are filled before this, so the first update already draws every picture.
  Settle(services.Get());
  for (auto _ : state) services->DesktopRefresh(nullptr);
  // With nothing left out this is 50 button images, 100 icons and 100 captions, 250 in all,
  // against the 100 controls counted by the other benchmark.
  state.counters["pictures"] = double(painter->Pictures.size() + painter->Texts.size());
}
BENCHMARK(BM_PaintTheSamePicturesDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
