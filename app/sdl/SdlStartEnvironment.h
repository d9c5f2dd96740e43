#pragma once
// What the libraries SDL loads read from the process's environment, settled at this unit's start,
// before SDL starts and before the first OpenGL context exists; the programs the process starts
// inherit it.
// - A write past the file-size limit of the process (ulimit -f) fails with an error the program
//   handles: SIGXFSZ, whose default ends the process at the first such write (the cache's index, a
//   log file, a temporary file), is ignored. The programs the process starts get it back.
// - The graphics driver keeps a shader cache on disk in the user's cache folder and maps its index
//   from there; it sizes the index without allocating its blocks, so a file system that is full, or
//   fills while the show plays, kills the process with SIGBUS at the driver's first write to one. The
//   index is made here with all its blocks; where that cannot be done, the driver is told to run
//   without the cache, and the application's start says so once in the log.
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
// Makes the driver's cache index in Folder at its full size with all its blocks, and the folders it
// lies in where they are missing; why the cache cannot be kept there (a folder that is something
// else, one that cannot be made or written, a file system without room or a file-size limit too small
// for the index), else empty. On a failure nothing made here is left behind.
std::string PrepareDriverShaderCache(const std::string& folder);
// Whether the session bus can be reached without starting one: DBUS_SESSION_BUS_ADDRESS names it,
// or the user's runtime folder holds its socket.
bool SessionBusReachable();
// Says in the log, once, what the unit's start changed for the driver (nothing when it changed
// nothing). Main thread, after the log's options are read.
void LogStartEnvironment();

}  // namespace orv
