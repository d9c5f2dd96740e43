#include "app/qxClipbrd.h"

#include "foundation/qxUnits.h"

namespace orv {

TClipbrd* Clipboard = nullptr;

namespace {

const TPortingHook ClipboardFilled("Clipboard", [] { return Clipboard != nullptr; });

void FinalizeClipbrd() {
  FreeAndNil(Clipboard);
}

TUnitRegistration ClipbrdUnit(uo_qxClipbrd, "qxClipbrd", nullptr, FinalizeClipbrd);

}  // namespace

TClipbrd::TClipbrd() : TEvents(this, 16) {
  Timer.Init();
  Timer.SetOnTimer(TTimerProc::Of<&TClipbrd::OnTimer>(this));
  Timer.SetInterval(100);
}

void TClipbrd::InitRevision() {
  // One below the counter, so that the first check reports a change.
  RevisionID = GetRevisionID() - 1;
}

void TClipbrd::Dispose() {
  Timer.Free();
  TEvents::Dispose();
}

bool TClipbrd::GetDataEx(TDataExFormat, std::string&) {
  return false;
}

bool TClipbrd::CheckUpdate() {
  const int32_t id = GetRevisionID();
  if (id == RevisionID) return false;
  RevisionID = id;
  Perform(CHANGE_EVENT, nullptr);
  return true;
}

void TClipbrd::SetText(const std::u16string& text) {
  SetAsWideText(text);
  AsyncUpdate();
}

bool TClipbrd::SetImage(TImage* image) {
  if (!image || image->Params.Size.cx < 1 || image->Params.Size.cy < 1 || !CanHoldImages()) return false;
  if (!SetImageInt(image)) return false;
  AsyncUpdate();
  return true;
}

bool TClipbrd::SetBitmap(TBitmap* bitmap, const std::u16string& name) {
  if (!bitmap || !AllocImageFromBitmap) return false;
  // The wrapper takes a reference of its own, so the caller's bitmap stays the caller's.
  TRef<TImage> image = AllocImageFromBitmap(TRef<TBitmap>(bitmap), name);
  return SetImage(image.Get());
}

void TClipbrd::AsyncUpdate() {
  AsyncPending = true;
  Timer.SetEnabled(true);
}

void TClipbrd::CheckLater() {
  CheckLaterFlag = true;
  Timer.SetEnabled(true);
}

bool TClipbrd::CheckTextPrefixRetry(bool& found, const std::u16string& text, bool flag) {
  found = CheckTextPrefix(text, flag);
  return true;
}

void TClipbrd::OnTimer(TTimerEvent*) {
  bool notify = CheckLaterFlag;
  CheckLaterFlag = false;
  if (AsyncPending) {
    AsyncPending = false;
    // CheckUpdate has raised the event already when the counter moved.
    if (CheckUpdate()) notify = false;
  }
  if (notify) Perform(CHANGE_EVENT, nullptr);
  // A listener may have asked for another tick.
  if (!CheckLaterFlag) Timer.SetEnabled(false);
}

}  // namespace orv
