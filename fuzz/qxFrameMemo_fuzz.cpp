// Loads arbitrary bytes into a multi-line editor (LoadFromStream) in a window on SDL's offscreen
// driver and applies a few edits chosen by the input's first bytes: replacing ranges with text that
// holds every kind of line break and a surrogate pair, undo and redo, and a save read back. Checks
// what must hold for every text: the input client's length matches the paragraphs, every selection
// bound stays inside the text, every run is as wide as it measures alone, undoing every step gives
// back the loaded text, and the saved text loads back unchanged.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/qxApplication.h"
#include "foundation/qxStream.h"
#include "fuzz/FuzzSupport.h"
#include "render3d/Dev3DApp2.h"
#include "textedit/qxFrameMemo.h"
#include "toolkit/qxDrawFormServices.h"

namespace {

using namespace orv;
using orv::fuzz::Check;

constexpr size_t kMaxInput = size_t(1) << 14;

// Kept for the whole run and never freed: at exit the toolkit's units have already ended, and freeing
// a window then would reach their released state.
TDrawFormServices* Window = nullptr;
TFrameMemo* Memo = nullptr;

int32_t ExpectedLength() {
  int64_t n = 0;
  for (int32_t i = 0; i < Memo->GetCount(); ++i) n += int64_t(Memo->GetLines(i).size()) + 1;
  return int32_t(Memo->GetCount() > 1 ? n - 1 : n);
}

// Every run's width, however the paragraph measured it, is the width of the run measured alone.
bool RunWidthsHold() {
  for (int32_t i = 0; i < Memo->GetCount() && i < 64; ++i) {
    TFrameMultiline* line = Memo->GetMemoLine(i);
    if (!line) return false;
    for (int32_t r = 0; r < line->RunCount; ++r) {
      TTextElement* e = line->Elements[size_t(r)].Get();
      if (e && line->Runs[size_t(r)].Width != e->GetTextWidth()) return false;
    }
  }
  return true;
}

bool Inside(const TPoint& p) {
  return p.Y >= 0 && p.Y < Memo->GetCount() && p.X >= 0 && p.X <= int32_t(Memo->GetLines(p.Y).size());
}

}  // namespace

extern "C" void FuzzTargetSetUp() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  orv::AssertErrorProc = orv::fuzz::QuietAssert;
  if (!App && CreateQxApplication) CreateQxApplication();
  if (!App || !D3D()) return;
  TRef<TFormServices> s = AllocFrameForm(ffs_Standard, false);
  Window = static_cast<TDrawFormServices*>(s.Detach());
  Window->FreeOnClose = false;
  Window->SetBoundsRect(TRect{0, 0, 300, 200});
  Window->Show();
  Memo = AllocFrameMemo(Window->Root->AddFrame(), u"memo").Detach();
  Memo->SetBoundsRect(TRect{0, 0, 300, 200});
  Memo->SetWordWrap(true);
  Memo->SetFocus();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Memo || size > kMaxInput) return 0;
  Memo->LoadFromStream(fuzz::StreamOf({data, size}).Get());
  Check(Memo->GetCount() >= 1);
  Check(Memo->InputClient->GetTextLength() == ExpectedLength());
  Check(RunWidthsHold());
  const std::u16string loaded = Memo->GetText();
  static const std::u16string kInserts[] = {u"x", u"a\r\nb", u"\n\r", u"\r\r", u"\U0001F600", u""};
  for (size_t i = 0; i + 1 < size && i < 16; i += 2) {
    const int32_t length = Memo->InputClient->GetTextLength();
    const int32_t a = data[i] % (length + 1), b = data[i + 1] % (length + 1);
    Memo->InputClient->SetSelection(TextSelection(a, b));
    Check(Inside(Memo->SelStart) && Inside(Memo->SelLast));
    Memo->InDel(kInserts[(data[i] ^ data[i + 1]) % 6]);
    Check(Inside(Memo->SelStart) && Inside(Memo->SelLast));
    Check(Memo->InputClient->GetTextLength() == ExpectedLength());
  }
  while (Memo->Undo->Undo(false)) {
  }
  Check(Memo->GetText() == loaded);
  while (Memo->Undo->Undo(true)) {
  }
  const std::u16string edited = Memo->GetText();
  TRef<TMemoryStream> out = New<TMemoryStream>();
  Check(Memo->SaveToStream(out.Get(), true));
  out->SetPosition(0);
  Check(Memo->LoadFromStream(out.Get()));
  Check(Memo->GetText() == edited);
  return 0;
}
