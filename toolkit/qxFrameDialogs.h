#pragma once
// The file dialogs as the toolkit and the player see them: open file(s), save a file, choose a
// folder. Each is a short-lived object holding the dialog's parameters and, after Execute, its
// results; the desktop's dialog unit derives the real dialogs and fills the three allocator hooks of
// ToolkitPorting.h when it starts, so callers make dialogs without knowing the desktop.
//
// Filter text: pairs of a description and a pattern list separated by "|", the patterns of a list
// separated by ";" ("Shows|*.zyl|All Files|*.*"); a pattern is an extension, optionally written with
// a leading "*" and "."; a first pattern "*" means any file. The desktop offers the extensions of the
// first pair.
//
// Main thread only; Execute runs modally.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxSets.h"
#include "toolkit/ToolkitPorting.h"
#include "toolkit/qxFormServices.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

enum TOpenDialogOption : uint8_t { odo_AllowMultipleFiles };
using TOpenDialogOptions = TSet<TOpenDialogOption, 32>;

class TFrameFormOpenDialog : public TRefObject {
 public:
  TFrameFormOpenDialog(TFormServices* services, TFrameControl* owner)
      : FormServices(services), Owner(owner) {}

  // Empties Files and runs the dialog; true only when the user confirmed with at least one file.
  // FileName becomes the first chosen file, else empty.
  bool Execute();
  // Runs the desktop's dialog; true when the user confirmed.
  virtual bool DoExecute(TFrameControl* owner) = 0;

  TFormServices* FormServices = nullptr;  // not owned
  TFrameControl* Owner = nullptr;         // the window's root control; not owned
  std::vector<std::u16string> Files;      // in the order the desktop reported them
  TOpenDialogOptions Options;
  std::u16string FileName;  // before: the name proposed; after: the first chosen file
  std::u16string InitialDir;
  std::u16string Filter;
};

class TFrameFormSaveDialog : public TRefObject {
 public:
  TFrameFormSaveDialog(TFormServices* services, TFrameControl* owner)
      : FormServices(services), Owner(owner) {}

  bool Execute() { return DoExecute(Owner); }
  virtual bool DoExecute(TFrameControl* owner) = 0;

  TFormServices* FormServices = nullptr;  // not owned
  TFrameControl* Owner = nullptr;         // not owned
  std::u16string FileName;                // before: the proposed path and name; after: the chosen path
  std::u16string Filter;
  std::u16string InitialDir;  // shown when FileName has no folder part
  std::u16string DefaultExt;  // given to a chosen name without an extension
};

class TFrameFormFolderDialog : public TRefObject {
 public:
  TFrameFormFolderDialog(TFormServices* services, TFrameControl* owner)
      : FormServices(services), Owner(owner) {}

  bool Execute() { return DoExecute(Owner); }
  virtual bool DoExecute(TFrameControl* owner) = 0;

  TFormServices* FormServices = nullptr;  // not owned
  TFrameControl* Owner = nullptr;         // not owned
  std::u16string Folder;                  // before: shown first; after: the chosen folder
};

}  // namespace orv
