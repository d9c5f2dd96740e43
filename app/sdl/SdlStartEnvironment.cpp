#include "app/sdl/SdlStartEnvironment.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/zuVed.h"

namespace orv {

namespace {

// The index Mesa maps from its cache folder: a count and 65536 keys of 20 bytes. The driver sizes
// it without allocating its blocks, so it must fit on the file system before the driver starts.
constexpr off_t kCacheIndexSize = 8 + 65536 * 20;

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeFromPasswordDatabase() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buffer(size_t(size), '\0');
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (size_t(1) << 20))
    buffer.resize(buffer.size() * 2);
  return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

// Space for the index on the file system of Folder, asked for with a file that has no name, so that
// nothing stays behind whatever happens to the process. An empty answer: there is room.
std::string ProbeRoom(const std::string& folder) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, gone before it is used.
    std::string name = folder + "/.orvandel-cache-probe-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
  }
  if (fd < 0) return "it cannot be written (" + ErrorText(errno) + ")";
  const auto closeProbe = MakeScopeGuard([fd] { close(fd); });
  const int rc = posix_fallocate(fd, 0, kCacheIndexSize);
  if (rc != 0) return "no room for the cache (" + ErrorText(rc) + ")";
  return {};
}

}  // namespace

std::string DriverShaderCacheFolder() {
  for (const char* name : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME"}) {
    const std::string folder = EnvText(name);
    if (!folder.empty()) return folder;
  }
  const std::string home = HomeFromPasswordDatabase();
  return home.empty() ? std::string() : home + "/.cache";
}

std::string DriverShaderCacheProblem(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return "it is not a folder";
    // The driver's own sub-folder, where the index is, when it has one already.
    const std::string own = folder + "/mesa_shader_cache";
    struct stat ownInfo {};
    if (stat(own.c_str(), &ownInfo) == 0 && !S_ISDIR(ownInfo.st_mode)) return "it is not a folder";
    return ProbeRoom(S_ISDIR(ownInfo.st_mode) ? own : folder);
  }
  if (errno != ENOENT && errno != ENOTDIR) return "it cannot be reached (" + ErrorText(errno) + ")";
  // The driver makes the folder when its parent is there; the parent's file system holds it.
  const size_t slash = folder.find_last_of('/');
  const std::string parent = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : folder.substr(0, slash);
  struct stat parentInfo {};
  if (stat(parent.c_str(), &parentInfo) != 0 || !S_ISDIR(parentInfo.st_mode))
    return "it does not exist and cannot be made";
  return ProbeRoom(parent);
}

namespace {

// What the unit's start did to the driver's cache, for the log.
std::string DriverCacheNote;

void SettleDriverShaderCache() {
  // The user's own choice stands.
  if (std::getenv("MESA_SHADER_CACHE_DISABLE") || std::getenv("MESA_GLSL_CACHE_DISABLE")) return;
  const std::string folder = DriverShaderCacheFolder();
  // Without a folder the driver finds none either and keeps no cache.
  if (folder.empty()) return;
  const std::string problem = DriverShaderCacheProblem(folder);
  if (problem.empty()) return;
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  DriverCacheNote = "The graphics driver's shader cache is off: \"" + folder + "\": " + problem;
}

void SettleSessionBus() {
  // No transport of that name exists: both D-Bus libraries fail to connect and start nothing.
  if (!SessionBusReachable()) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

void InitSdlStartEnvironment() {
  SettleDriverShaderCache();
  SettleSessionBus();
}

TUnitRegistration SdlStartEnvironmentUnit(uo_SdlStartEnvironment, "SdlStartEnvironment",
                                          InitSdlStartEnvironment, nullptr);

}  // namespace

bool SessionBusReachable() {
  if (!EnvText("DBUS_SESSION_BUS_ADDRESS").empty()) return true;
  const std::string runtime = EnvText("XDG_RUNTIME_DIR");
  struct stat info {};
  return !runtime.empty() && stat((runtime + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

void LogStartEnvironment() {
  if (DriverCacheNote.empty()) return;
  Log()->Str(UTF8ToWideString(DriverCacheNote));
  DriverCacheNote.clear();
}

}  // namespace orv
