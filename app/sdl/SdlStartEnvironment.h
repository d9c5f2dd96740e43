#pragma once
// What the libraries SDL loads read from the process's environment, settled before SDL starts and
// before the first OpenGL context exists. The graphics driver keeps a shader cache on disk in the
// user's cache folder; on a full file system Mesa's cache maps a file whose blocks were never
// allocated and the first write to it kills the process with SIGBUS. Where that folder cannot hold
// the cache, the driver is told to run without it, and the log says so once.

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
// Switches the driver's shader cache off for this process (and the programs it starts) where it
// cannot be kept, unless the user's environment already decides about it; says so once in the log.
// Main thread, before the first OpenGL context is made.
void SettleDriverShaderCache();

}  // namespace orv
