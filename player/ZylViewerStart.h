#pragma once
// The player program's start sequence, between the unit starts and the unit ends: floating-point
// traps masked, no leak report, the display test, the log and colour options, the foreign still
// picture decoder, the application, display sleep blocked, the main window's run loop, the log's
// epilogue. Nothing that escapes it is printed.
//
// Main thread.

#include <cstdint>
#include <string>

namespace orv::ZylViewerX {

// Runs the sequence; the process's exit status (the application's exit code).
int32_t RunPlayer();
// One line to the global log.
void Log(const std::u16string& text);
// A diagnostic the player does not call: opens the file through the file-reading hook and reads 16
// bytes, logging how each step went.
void CheckRead(const std::u16string& fileName);

}  // namespace orv::ZylViewerX
