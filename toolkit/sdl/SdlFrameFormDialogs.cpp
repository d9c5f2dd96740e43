/*
 * Connects the toolkit's three dialog hooks to SDL dialogs and runs each one as a request and an
 * answer. The registered start function fills the hooks, after which a caller allocates dialogs
 * through them without naming these types. Each DoExecute copies the dialog's fields into a
 * TDialogRequest, hands it to RunDialogRequest and writes the answer back only if it was
 * confirmed, so a cancel leaves the fields as they stand at that point.
 */
#include "toolkit/sdl/SdlFrameFormDialogs.h"

#include "app/sdl/SdlFrameDialogs.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"

namespace orv {

namespace {

// The dialogs belong to the window of the services, with its root control as owner.
TRef<TFrameFormOpenDialog> AllocSdlOpenDialog(TFormServices* services) {
  // Null services give a null owner too, so the hook can be called without a window.
  return TRef<TFrameFormOpenDialog>(New<TSdlOpenDialog>(services, services ? services->Root : nullptr).Get());
}

TRef<TFrameFormSaveDialog> AllocSdlSaveDialog(TFormServices* services) {
  return TRef<TFrameFormSaveDialog>(New<TSdlSaveDialog>(services, services ? services->Root : nullptr).Get());
}

TRef<TFrameFormFolderDialog> AllocSdlFolderDialog(TFormServices* services) {
  return TRef<TFrameFormFolderDialog>(
      New<TSdlFolderDialog>(services, services ? services->Root : nullptr).Get());
}

void StartSdlFrameFormDialogs() {
  AllocOpenDialog = AllocSdlOpenDialog;
  AllocSaveDialog = AllocSdlSaveDialog;
  AllocFolderDialog = AllocSdlFolderDialog;
}

TUnitRegistration SdlFrameFormDialogsUnit(uo_SdlFrameFormDialogs, "SdlFrameFormDialogs",
                                          StartSdlFrameFormDialogs, nullptr);

}  // namespace

bool TSdlOpenDialog::DoExecute(TFrameControl* /*owner*/) {
  TDialogRequest r;
  r.Kind = TDialogRequest::Open;
  r.Multiple = Options.Contains(odo_AllowMultipleFiles);
  r.StartFolder = RemovePathDelimiter(InitialDir);
  r.StartName = FileName;
  r.Title = Title;
  TFilterItem item;
  int32_t pos = 1;
  ParseFilterItem(item, Filter, pos);
  // Only the first item of Filter is parsed, and a leading "*" restricts nothing, so then the
  // request carries no filter.
  if (item.Count > 0 && item.Extensions[0] != u"*") r.Filter = item;
  const TDialogAnswer a = RunDialogRequest(r);
  if (!a.Confirmed) return false;
  // A program that answers several paths to a single choice gives the first.
  for (size_t i = 0; i < a.Paths.size() && (r.Multiple || i == 0); ++i) Files.push_back(a.Paths[i]);
  return true;
}

bool TSdlSaveDialog::DoExecute(TFrameControl* /*owner*/) {
  TDialogRequest r;
  r.Kind = TDialogRequest::Save;
  // A folder inside FileName wins over InitialDir: "/a/b.x" starts in "/a", while a bare "b.x"
  // starts in InitialDir.
  r.StartFolder = ExtractFilePath(FileName, false);
  if (r.StartFolder.empty()) r.StartFolder = RemovePathDelimiter(InitialDir);
  r.StartName = ExtractFileName(FileName);
  r.Title = Title;
  int32_t pos = 1;
  // Unlike the open dialog, a "*" item is passed on here.
  ParseFilterItem(r.Filter, Filter, pos);
  const TDialogAnswer a = RunDialogRequest(r);
  if (!a.Confirmed) return false;
  FileName = DecodeSaveURL(PathToSaveURL(a.Paths[0]), DefaultExt);
  return true;
}

bool TSdlFolderDialog::DoExecute(TFrameControl* /*owner*/) {
  TDialogRequest r;
  r.Kind = TDialogRequest::Folder;
  r.StartFolder = RemovePathDelimiter(Folder);
  r.Title = Title;
  const TDialogAnswer a = RunDialogRequest(r);
  if (!a.Confirmed) return false;
  Folder = a.Paths[0];
  return true;
}

}  // namespace orv
