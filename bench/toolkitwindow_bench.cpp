// What a toolkit window promises about cost, on a window of SDL's offscreen driver drawn through
// OpenGL. Repainting one changed 80 x 24 control of a 1280 x 800 window: goal at most 0.1 x
// repainting the whole window (512 such controls). Drawing a text element again in colours it was
// drawn in: goal at most 0.05 x its first drawing, which renders the text.
//
// Run with SDL_VIDEODRIVER=offscreen (or under an X server).

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/qxApplication.h"
#include "render3d/Dev3DApp2.h"
#include "text/qxTextServices.h"
#include "toolkit/qxDev3DDrawer.h"
#include "toolkit/qxDrawFormServices.h"
#include "toolkit/qxImageTextElement.h"

namespace orv {
namespace {

bool StartWindows() {
  static const bool started = [] {
    if (!App && CreateQxApplication) CreateQxApplication();
    return App != nullptr && D3D() != nullptr;
  }();
  return started;
}

// A control that fills itself and writes its caption.
class TCell : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void DoPaint(TDrawSurface* surface) override {
    surface->FillRect(TRect{0, 0, GetWidth(), GetHeight()}, Color);
    if (Caption) surface->TextElementOut(Caption.Get(), TPoint{4, 4}, TRect{0, 0, GetWidth(), GetHeight()});
  }
  TFColorA Color{200, 200, 200, 255};
  TRef<TTextElement> Caption;
};

struct TBenchWindow {
  TBenchWindow() {
    TRef<TFormServices> s = AllocFrameForm(ffs_Standard, false);
    Services = TRef<TDrawFormServices>(static_cast<TDrawFormServices*>(s.Get()));
    Services->FreeOnClose = false;
    Services->SetBoundsRect(TRect{0, 0, 1280, 800});
    Services->GetForm()->SetClientSize(TSize{1280, 800});
    TFontParams font;
    if (FONTUTILS) FONTUTILS->GetDefFont(font);
    font.Colors = FontColors(TFColor{0, 0, 0}, TFColor{200, 200, 200}, false);
    for (int32_t y = 0; y + 24 <= 800; y += 25)
      for (int32_t x = 0; x + 80 <= 1280; x += 80) {
        TRef<TCell> c = New<TCell>(Services->Root->AddFrame());
        c->SetBoundsRect(TRect{x, y, x + 80, y + 24});
        const std::u16string text = u"Cell " + IntToStr(int32_t(Cells.size()));
        c->Caption = c->fFrame->AllocText(text, 1, int32_t(text.size()), font, rdoNone);
        Cells.push_back(c);
      }
    Services->Show();
    // Presents are paced to the display; the benchmark measures the work of a pass.
    if (TDev3DDrawer* d = Drawer()) d->Screen->PresentInterval = 0;
    Services->Update();
  }
  TDev3DDrawer* Drawer() {
    TDevDrawSurface* s = Services->GetForm()->GetSurface();
    return s ? dynamic_cast<TDev3DDrawer*>(s->Drawer.Get()) : nullptr;
  }
  TRef<TDrawFormServices> Services;
  std::vector<TRef<TCell>> Cells;
};

void BM_RepaintWholeWindow(benchmark::State& state) {
  if (!StartWindows()) {
    state.SkipWithError("no video");
    return;
  }
  TBenchWindow w;
  for (auto _ : state) {
    w.Services->DesktopRefresh(nullptr);
  }
  state.counters["controls"] = double(w.Cells.size());
}
BENCHMARK(BM_RepaintWholeWindow)->Unit(benchmark::kMillisecond);

void BM_RepaintOneControl(benchmark::State& state) {
  if (!StartWindows()) {
    state.SkipWithError("no video");
    return;
  }
  TBenchWindow w;
  TCell* cell = w.Cells[w.Cells.size() / 2].Get();
  uint8_t shade = 0;
  for (auto _ : state) {
    cell->Color = TFColorA{shade, 100, 100, 255};
    ++shade;
    cell->Refresh();
    w.Services->Update();
  }
}
BENCHMARK(BM_RepaintOneControl)->Unit(benchmark::kMillisecond);

TFontParams BenchFont() {
  TFontParams font;
  if (FONTUTILS) FONTUTILS->GetDefFont(font);
  font.Size = 13;
  font.Colors = FontColors(TFColor{0, 0, 0}, TFColor{255, 255, 255}, false);
  return font;
}

void BM_TextFirstDrawing(benchmark::State& state) {
  const TFontParams font = BenchFont();
  const std::u16string text = u"Next slide in 3 seconds";
  TPoint origin{};
  for (auto _ : state) {
    TRef<TTextElement> e =
        qxImageTextElement::AllocImageTextElement(text, 1, int32_t(text.size()), font, rdoNone);
    benchmark::DoNotOptimize(static_cast<TImageTextElement*>(e.Get())->GetRunImage(0, origin));
  }
}
BENCHMARK(BM_TextFirstDrawing)->Unit(benchmark::kMicrosecond);

void BM_TextDrawnAgain(benchmark::State& state) {
  const TFontParams font = BenchFont();
  const std::u16string text = u"Next slide in 3 seconds";
  TRef<TTextElement> e =
      qxImageTextElement::AllocImageTextElement(text, 1, int32_t(text.size()), font, rdoNone);
  auto* element = static_cast<TImageTextElement*>(e.Get());
  TPoint origin{};
  element->GetRunImage(0, origin);
  for (auto _ : state) benchmark::DoNotOptimize(element->GetRunImage(0, origin));
}
BENCHMARK(BM_TextDrawnAgain)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv
