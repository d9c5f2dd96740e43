#pragma once
// The open, save and folder dialogs on Linux: the desktop's dialog program (zenity, else kdialog)
// runs as a child, started with an argument vector and never through a shell, while the application
// keeps pumping its messages as a modal run does. The environment variable named by
// DIALOG_PROGRAM_VARIABLE may name another program that speaks zenity's (or, when its file name is
// "kdialog", kdialog's) arguments. The program answers plain paths.
//
// The dialog objects callers make are the toolkit's (toolkit/qxDesktopDialogs): they read their
// fields into a TDialogRequest (app/qxDialogRequests) and run it through the RunDialogRequest hook,
// which this unit fills. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "app/qxDialogRequests.h"
#include "foundation/SysObj.h"

namespace orv {

inline constexpr const char* DIALOG_PROGRAM_VARIABLE = "ORV_DIALOG_PROGRAM";

// The program to run: the variable's value when set and found, else zenity, else kdialog on PATH;
// empty when there is none. A set variable whose program is missing is named in one log line.
std::string FindDialogProgram();
// Runs the program with Args (Args[0] is the program), pumping the application's messages while it
// runs; the lines it printed when it ended with code 0.
TDialogAnswer RunDialogProgram(const std::vector<std::string>& args);

// Runs the dialog program FindDialogProgram names with the request's arguments; an answer not
// Started, named in one log line, when there is none. The unit's start puts it in the
// RunDialogRequest hook.
TDialogAnswer RunSdlDialogRequest(const TDialogRequest& request);

}  // namespace orv
