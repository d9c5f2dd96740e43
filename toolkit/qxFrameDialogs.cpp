/*
 * Defines the desktop's dialog hooks, nil until filled, and the open dialog's run.
 */
#include "toolkit/qxFrameDialogs.h"

#include "foundation/qxUnits.h"

namespace orv {

TAllocOpenDialogFunc AllocOpenDialog = nullptr;
TAllocSaveDialogFunc AllocSaveDialog = nullptr;
TAllocFolderDialogFunc AllocFolderDialog = nullptr;

namespace {

const TPortingHook AllocOpenDialogFilled("AllocOpenDialog", [] { return AllocOpenDialog != nullptr; });
const TPortingHook AllocSaveDialogFilled("AllocSaveDialog", [] { return AllocSaveDialog != nullptr; });
const TPortingHook AllocFolderDialogFilled("AllocFolderDialog", [] { return AllocFolderDialog != nullptr; });

}  // namespace

bool TFrameFormOpenDialog::Execute() {
  Files.clear();
  const bool confirmed = DoExecute(Owner) && !Files.empty();
  // DoExecute still finds the proposed name in FileName; afterwards a cancelled or empty choice
  // clears it, so a caller that needs the proposal must keep its own copy.
  FileName = confirmed ? Files.front() : std::u16string();
  return confirmed;
}

}  // namespace orv
