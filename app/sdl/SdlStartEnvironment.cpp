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

#include "foundation/posix/posixProcess.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/zuVed.h"

namespace orv {

namespace {

// The index Mesa maps from its cache folder: a count and 65536 keys of 20 bytes, in the folder's
// sub-folder of the driver. The driver sizes the file with ftruncate, which allocates none of its
// blocks: once the file system is full, its first write to a block never written kills the process
// with SIGBUS. So the index is made here at its full size with every block allocated, before the
// driver starts; the driver then finds it as it wants it and never extends it. A file system that
// fills later only refuses the driver's new cache files, an error it handles.
constexpr off_t kCacheIndexSize = 8 + 65536 * 20;
constexpr char kDriverFolder[] = "/mesa_shader_cache";
constexpr char kIndexName[] = "/index";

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

// What the preparation of the index made, taken back when the index cannot be had, so that nothing
// is left behind where the cache stays off.
class TMadeForIndex {
 public:
  TMadeForIndex() = default;
  TMadeForIndex(const TMadeForIndex&) = delete;
  TMadeForIndex& operator=(const TMadeForIndex&) = delete;
  ~TMadeForIndex() {
    if (FKept) return;
    if (!FFile.empty()) unlink(FFile.c_str());
    for (auto folder = FFolders.rbegin(); folder != FFolders.rend(); ++folder) rmdir(folder->c_str());
  }
  void Folder(const std::string& path) { FFolders.push_back(path); }
  void File(const std::string& path) { FFile = path; }
  void Keep() { FKept = true; }

 private:
  std::vector<std::string> FFolders;
  std::string FFile;
  bool FKept = false;
};

// Path as a folder, made when it is missing and its parent is there, as the driver would make it;
// why not, else empty.
std::string EnsureFolder(const std::string& path, TMadeForIndex& made) {
  if (mkdir(path.c_str(), 0755) == 0) {
    made.Folder(path);
    return {};
  }
  const int error = errno;
  if (error == ENOENT || error == ENOTDIR) return "it does not exist and cannot be made";
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? std::string() : "it is not a folder";
  if (error != EEXIST) return "it cannot be written (" + ErrorText(error) + ")";
  return "it cannot be reached (" + ErrorText(errno) + ")";
}

// The driver's index in Folder at its full size with all its blocks; why it cannot be, else empty.
std::string PrepareIndex(const std::string& folder) {
  TMadeForIndex made;
  std::string problem = EnsureFolder(folder, made);
  if (!problem.empty()) return problem;
  const std::string own = folder + kDriverFolder;
  problem = EnsureFolder(own, made);
  if (!problem.empty()) return problem;
  const std::string index = own + kIndexName;
  int fd = open(index.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0)
    made.File(index);
  else if (errno == EEXIST)
    fd = open(index.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return "it cannot be written (" + ErrorText(errno) + ")";
  const auto closeIndex = MakeScopeGuard([fd] { close(fd); });
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return "its index is not a file";
  // Allocates what is not allocated yet, and leaves the data there as it is.
  const int rc = posix_fallocate(fd, 0, kCacheIndexSize);
  if (rc != 0) return "no room for the cache (" + ErrorText(rc) + ")";
  made.Keep();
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

std::string PrepareDriverShaderCache(const std::string& folder) {
  return PrepareIndex(folder);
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
  const std::string problem = PrepareDriverShaderCache(folder);
  if (problem.empty()) return;
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  DriverCacheNote = "The graphics driver's shader cache is off: \"" + folder + "\": " + problem;
}

void SettleSessionBus() {
  // No transport of that name exists: both D-Bus libraries fail to connect and start nothing.
  if (!SessionBusReachable()) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

void InitSdlStartEnvironment() {
  // Before the first write the start makes: the cache's index below may already pass the limit.
  IgnoreFileSizeSignal();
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
