#include "toolkit/qxDesktopDialogs.h"

#include "app/AppPorting.h"
#include "app/qxApplication.h"
#include "app/qxDialogRequests.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"

namespace orv {

namespace {

// The dialogs belong to the window of the services, with its root control as owner.
TRef<TFrameFormOpenDialog> AllocDesktopOpenDialog(TFormServices* services) {
  return TRef<TFrameFormOpenDialog>(
      New<TDesktopOpenDialog>(services, services ? services->Root : nullptr).Get());
}

TRef<TFrameFormSaveDialog> AllocDesktopSaveDialog(TFormServices* services) {
  return TRef<TFrameFormSaveDialog>(
      New<TDesktopSaveDialog>(services, services ? services->Root : nullptr).Get());
}

TRef<TFrameFormFolderDialog> AllocDesktopFolderDialog(TFormServices* services) {
  return TRef<TFrameFormFolderDialog>(
      New<TDesktopFolderDialog>(services, services ? services->Root : nullptr).Get());
}

// A dialog without a title of its own carries the caption of the window it belongs to, else the
// application's title, else the program's name: the desktop's dialog program would otherwise name
// itself.
std::u16string DialogTitle(TFormServices* services, const std::u16string& title) {
  if (!title.empty()) return title;
  if (services && !services->GetCaption().empty()) return services->GetCaption();
  if (App && !App->GetTitle().empty()) return App->GetTitle();
  return ChangeFileExt(ExtractFileName(PROGRAMFILE), u"");
}

void StartDesktopDialogs() {
  AllocOpenDialog = AllocDesktopOpenDialog;
  AllocSaveDialog = AllocDesktopSaveDialog;
  AllocFolderDialog = AllocDesktopFolderDialog;
}

TUnitRegistration DesktopDialogsUnit(uo_qxDesktopDialogs, "qxDesktopDialogs", StartDesktopDialogs, nullptr);

}  // namespace

bool TDesktopOpenDialog::DoExecute(TFrameControl* /*owner*/) {
  TDialogRequest r;
  r.Kind = TDialogRequest::Open;
  r.Multiple = Options.Contains(odo_AllowMultipleFiles);
  r.StartFolder = RemovePathDelimiter(InitialDir);
  r.StartName = FileName;
  r.Title = DialogTitle(FormServices, Title);
  TFilterItem item;
  int32_t pos = 1;
  ParseFilterItem(item, Filter, pos);
  if (item.Count > 0 && item.Extensions[0] != u"*") r.Filter = item;
  const TDialogAnswer a = RunDialogRequest(r);
  if (!a.Confirmed) return false;
  // A program that answers several paths to a single choice gives the first.
  for (size_t i = 0; i < a.Paths.size() && (r.Multiple || i == 0); ++i) Files.push_back(a.Paths[i]);
  return true;
}

bool TDesktopSaveDialog::DoExecute(TFrameControl* /*owner*/) {
  TDialogRequest r;
  r.Kind = TDialogRequest::Save;
  r.StartFolder = ExtractFilePath(FileName, false);
  if (r.StartFolder.empty()) r.StartFolder = RemovePathDelimiter(InitialDir);
  r.StartName = ExtractFileName(FileName);
  r.Title = DialogTitle(FormServices, Title);
  int32_t pos = 1;
  ParseFilterItem(r.Filter, Filter, pos);
  const TDialogAnswer a = RunDialogRequest(r);
  if (!a.Confirmed) return false;
  FileName = DecodeSaveURL(PathToSaveURL(a.Paths[0]), DefaultExt);
  return true;
}

bool TDesktopFolderDialog::DoExecute(TFrameControl* /*owner*/) {
  TDialogRequest r;
  r.Kind = TDialogRequest::Folder;
  r.StartFolder = RemovePathDelimiter(Folder);
  r.Title = DialogTitle(FormServices, Title);
  const TDialogAnswer a = RunDialogRequest(r);
  if (!a.Confirmed) return false;
  Folder = a.Paths[0];
  return true;
}

}  // namespace orv
