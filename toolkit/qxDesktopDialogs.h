#pragma once
// The toolkit's file dialogs as the desktop shows them: each reads its fields into a dialog request
// (app/qxDialogRequests), has the application layer's back end run it (the RunDialogRequest hook:
// on Linux the desktop's dialog program, run application-modal) and reads the answer back. The
// unit's start fills AllocOpenDialog, AllocSaveDialog and AllocFolderDialog with them. Main thread
// only.

#include <string>

#include "toolkit/qxFrameDialogs.h"

namespace orv {

class TDesktopOpenDialog : public TFrameFormOpenDialog {
 public:
  using TFrameFormOpenDialog::TFrameFormOpenDialog;
  // The files chosen go to Files; a program that answers several paths to a single choice gives the
  // first. The first filter entry restricts the choice unless its first pattern is any file.
  bool DoExecute(TFrameControl* owner) override;

  // The dialog window's title; empty: the caption of the dialog's window (else the application's
  // title, else the program's name).
  std::u16string Title;
};

class TDesktopSaveDialog : public TFrameFormSaveDialog {
 public:
  using TFrameFormSaveDialog::TFrameFormSaveDialog;
  // Starts at FileName's folder (InitialDir when it has none) with its name proposed; the chosen
  // path gets DefaultExt when it has no extension. A cancel keeps FileName.
  bool DoExecute(TFrameControl* owner) override;

  std::u16string Title;
};

class TDesktopFolderDialog : public TFrameFormFolderDialog {
 public:
  using TFrameFormFolderDialog::TFrameFormFolderDialog;
  // A cancel keeps Folder.
  bool DoExecute(TFrameControl* owner) override;

  std::u16string Title;
};

}  // namespace orv
