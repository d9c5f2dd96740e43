#pragma once
// Where the toolkit's file dialogs come from. Portable code makes the desktop's file dialogs only
// through the hooks below; a unit that provides dialogs fills them at its start:
//   qxDesktopDialogs   AllocOpenDialog, AllocSaveDialog, AllocFolderDialog (the desktop's own
//                      dialogs, shown through the application layer's RunDialogRequest hook)
// The classes such a unit derives from: TFrameFormOpenDialog, TFrameFormSaveDialog and
// TFrameFormFolderDialog (qxFrameDialogs). A hook that no back end filled is named on standard error
// after the unit starts (and fails every test run). Each entry: its contract, then the threads that
// may call it.

#include "foundation/SysObj.h"

namespace orv {

class TFormServices;
class TFrameFormFolderDialog;
class TFrameFormOpenDialog;
class TFrameFormSaveDialog;

// The desktop's dialog of each kind for the window of Services, with the services' root control as
// its owner; nil until a back end fills the hook. Main thread.
using TAllocOpenDialogFunc = TRef<TFrameFormOpenDialog> (*)(TFormServices* services);
using TAllocSaveDialogFunc = TRef<TFrameFormSaveDialog> (*)(TFormServices* services);
using TAllocFolderDialogFunc = TRef<TFrameFormFolderDialog> (*)(TFormServices* services);
extern TAllocOpenDialogFunc AllocOpenDialog;
extern TAllocSaveDialogFunc AllocSaveDialog;
extern TAllocFolderDialogFunc AllocFolderDialog;

}  // namespace orv
