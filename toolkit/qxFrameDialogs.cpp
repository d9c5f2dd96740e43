#include "toolkit/qxFrameDialogs.h"

namespace orv {

TAllocOpenDialogFunc AllocOpenDialog = nullptr;
TAllocSaveDialogFunc AllocSaveDialog = nullptr;
TAllocFolderDialogFunc AllocFolderDialog = nullptr;

bool TFrameFormOpenDialog::Execute() {
  Files.clear();
  const bool confirmed = DoExecute(Owner) && !Files.empty();
  FileName = confirmed ? Files.front() : std::u16string();
  return confirmed;
}

}  // namespace orv
