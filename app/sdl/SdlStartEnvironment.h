#pragma once
// What the libraries SDL loads read from the process's environment, settled at this unit's start,
// before SDL starts and before the first OpenGL context exists; the programs the process starts
// inherit it.
// - The graphics driver keeps a shader cache on disk in the user's cache folder; on a full file
//   system Mesa's cache maps a file whose blocks were never allocated and the first write to it kills
//   the process with SIGBUS. Where that folder cannot hold the cache, the driver is told to run
//   without it, and the application's start says so once in the log.
// - Without a session bus the D-Bus libraries (SDL's, and GLib's in a dialog program) start one of
//   their own for the X display, dbus-launch with its dbus-daemon, which outlive the program until the
//   X server ends. Where no session bus can be reached, the bus address is set to one that connects
//   nowhere, so that nothing is started.

#include <string>

namespace orv {

// Where the driver would keep its shader cache when it can; empty when that cannot be told (no
// cache folder and no home folder). Mesa's order: MESA_SHADER_CACHE_DIR, the deprecated
// MESA_GLSL_CACHE_DIR, XDG_CACHE_HOME, the user's home folder from the password database.
std::string DriverShaderCacheFolder();
// Why the driver's shader cache could not be kept in Folder (a folder that is something else, one
// that cannot be made or written, a file system without room for the cache's index); empty when it
// can. Nothing is left behind in Folder.
std::string DriverShaderCacheProblem(const std::string& folder);
// Whether the session bus can be reached without starting one: DBUS_SESSION_BUS_ADDRESS names it,
// or the user's runtime folder holds its socket.
bool SessionBusReachable();
// Says in the log, once, what the unit's start changed for the driver (nothing when it changed
// nothing). Main thread, after the log's options are read.
void LogStartEnvironment();

}  // namespace orv
