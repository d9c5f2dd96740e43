/*
 * Finds the folders a program needs (home, XDG bases, documents, temporary files, its own bundle)
 * and creates missing ones on request. Paths are held as UTF-16; PosixPath turns them into native
 * bytes for system calls, and PosixToString brings native text back. A path that cannot be
 * determined comes back empty, so callers test for that before appending to it. GetSystemFolder
 * may create the folder it returns, whereas the GetXdg functions only work out a path.
 */
#include "foundation/posix/posixFileAPI.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/posix/posixFileNames.h"
#include "foundation/posix/posixRetry.h"
#include "foundation/qxUnits.h"

namespace orv {

// The current folder at the moment InitFileAPI ran; a later change of folder does not alter it.
// Empty when it could not be read.
std::u16string INITIALPATH;

namespace {

constexpr uint32_t kPrivateMode = 0700;
// The process's umask still takes bits away from this when mkdir applies it.
constexpr uint32_t kPublicMode = 0777;

// stat follows symbolic links, so a link to a folder counts as one. A path that PosixPath rejects
// is no folder.
bool IsFolder(std::u16string_view path) {
  const std::string native = PosixPath(path);
  struct stat st;
  return !native.empty() && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The path without trailing "/" (the root stays "/").
std::u16string StripTrailingSlashes(std::u16string path) {
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  return path;
}

std::u16string EnvValue(const char* name) {
  // An unset variable and an empty one look the same to the callers.
  const char* value = std::getenv(name);
  return value ? PosixToString(std::string_view(value)) : std::u16string();
}

// An XDG base folder: the variable when it holds an absolute path, else home + the default.
std::u16string XdgBase(const char* variable, std::u16string_view fallback) {
  const std::u16string value = EnvValue(variable);
  if (!value.empty() && value[0] == u'/') return StripTrailingSlashes(value);
  const std::u16string home = GetUserHomePath();
  if (home.empty()) return {};
  // A home of "/" is dropped before joining, so ".config" gives "/.config" and not "//.config".
  return (home == u"/" ? std::u16string() : home) + u"/" + std::u16string(fallback);
}

// The whole content of a small text file; empty when it cannot be read.
std::string ReadSmallFile(const std::string& native) {
  std::string content;
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char chunk[4096];
  for (;;) {
    const ssize_t n = RetryOnInterrupt([&] { return read(fd, chunk, sizeof chunk); });
    // The size is tested before the chunk is added, so the content can pass 1 MB by one chunk at
    // most. A read error ends the loop too, and what was read so far is returned.
    if (n <= 0 || content.size() > (1u << 20)) break;
    content.append(chunk, size_t(n));
  }
  close(fd);
  return content;
}

// The value of XDG_DOCUMENTS_DIR in the text of user-dirs.dirs: the last assignment of the form
// "$HOME/Path" or "/Path" (quoted, with backslash escapes); empty when there is none.
std::u16string ParseDocumentsDir(const std::string& text, const std::u16string& home) {
  static constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  std::u16string result;
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    std::string_view line(text.data() + lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // The key includes the "=", so a line with a blank before it does not match; comment lines
    // drop out here as well.
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    std::string value;
    if (!line.empty() && line.front() == '"') {
      bool closed = false;
      for (size_t i = 1; i < line.size(); ++i) {
        // The character after a backslash is taken as it stands, so an escaped quote does not
        // close the value.
        if (line[i] == '\\' && i + 1 < line.size()) {
          value += line[++i];
        } else if (line[i] == '"') {
          closed = true;
          break;
        } else {
          value += line[i];
        }
      }
      // A line without its closing quote is skipped, and an earlier valid assignment stays in
      // force.
      if (!closed) continue;
    } else {
      value = std::string(line);
    }
    std::u16string path;
    // The slash is part of the test so that a longer variable name beginning with $HOME is not
    // taken for it. With the home "/home/u", "$HOME/Docs" loses its first 5 characters and becomes
    // "/home/u/Docs".
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
      if (home.empty()) continue;
      path = (home == u"/" ? std::u16string() : home) + PosixToString(std::string_view(value).substr(5));
    } else if (!value.empty() && value[0] == '/') {
      path = PosixToString(value);
    } else {
      continue;
    }
    result = StripTrailingSlashes(path);
  }
  return result;
}

std::u16string UserTempFolder() {
  const std::u16string tmpdir = EnvValue("TMPDIR");
  // TMPDIR counts only when it is absolute and names an existing folder; otherwise a private "tmp"
  // in the cache folder is used, and created if need be.
  if (!tmpdir.empty() && tmpdir[0] == u'/' && IsFolder(tmpdir)) return StripTrailingSlashes(tmpdir);
  const std::u16string cache = GetXdgCacheHome();
  if (cache.empty()) return {};
  const std::u16string folder = cache + u"/tmp";
  return ForceCreateFolderMode(cache, kPrivateMode) && ForceCreateFolderMode(folder, kPrivateMode)
             ? folder
             : std::u16string();
}

std::u16string Created(const std::u16string& folder, uint32_t mode) {
  return !folder.empty() && ForceCreateFolderMode(folder, mode) ? folder : std::u16string();
}

void FinalizeFileAPI() {
  INITIALPATH = std::u16string();
}

TUnitRegistration FileAPIUnit(uo_macFileAPI, "posixFileAPI", InitFileAPI, FinalizeFileAPI);

}  // namespace

std::string PosixPath(std::u16string_view path) {
  std::string native = StringToPosix(path);
  if (!native.empty() && native.back() == '\0') native.pop_back();
  // A C call would stop at an inner zero and act on a shorter, different path, so such a path is
  // refused as a whole.
  if (native.find('\0') != std::string::npos) return {};
  return native;
}

std::u16string PosixCurrentFolder() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only a buffer that is too small is worth another try, and the doubling stops once it has
    // passed 1 MB.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return PosixToString(std::string_view(buffer.data()));
}

std::u16string GetSystemFolder(uint32_t folderType) {
  switch (folderType) {
    case FT_TEMPORARY:
      return UserTempFolder();
    case FT_PREFERENCES:
      return Created(GetXdgConfigHome(), kPrivateMode);
    case FT_DOCUMENTS:
    case FT_SHAREDUSERDATA:
      return Created(GetXdgDocumentsDir(), kPublicMode);
    case FT_USERHOME:
      return Created(GetUserHomePath(), kPrivateMode);
    default:
      return {};
  }
}

std::u16string GetPreferencesPath() {
  const std::u16string folder = GetXdgConfigHome();
  // Unlike FT_PREFERENCES in GetSystemFolder, this does not create the folder.
  return IsFolder(folder) ? folder : std::u16string();
}

std::u16string GetExecutableFile() {
  std::vector<char> buffer(1024);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink adds no terminating zero and cuts a long target silently. A completely filled
    // buffer may therefore hold a cut path: 1024 bytes in the first buffer lead to another try
    // with 2048.
    if (size_t(n) < buffer.size()) return PosixToString(std::string_view(buffer.data(), size_t(n)));
    if (buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string FindProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // The default applies only when PATH is unset; an empty PATH finds nothing.
  const std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = dir + "/" + name;
    // Empty entries, as between two colons, are skipped and do not stand for the current folder.
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::string();
}

// Looks at the last three slashes: "/opt/X/Contents/bin/x" gives "/opt/X", because the folder two
// levels above the file is named Contents. With another name there, or too few levels as in
// "/usr/bin/x", the executable's own path is returned.
std::u16string BundleOfExecutable(std::u16string_view executable) {
  const size_t exeSlash = executable.rfind(u'/');
  if (exeSlash == std::u16string_view::npos || exeSlash == 0) return std::u16string(executable);
  const size_t dirSlash = executable.rfind(u'/', exeSlash - 1);
  if (dirSlash == std::u16string_view::npos || dirSlash == 0) return std::u16string(executable);
  const size_t contentsSlash = executable.rfind(u'/', dirSlash - 1);
  if (contentsSlash == std::u16string_view::npos || contentsSlash == 0) return std::u16string(executable);
  if (executable.substr(contentsSlash + 1, dirSlash - contentsSlash - 1) != u"Contents")
    return std::u16string(executable);
  return std::u16string(executable.substr(0, contentsSlash));
}

std::u16string GetAppBundleName() {
  std::u16string bundle = EnvValue(BUNDLE_OVERRIDE_VARIABLE);
  if (bundle.empty()) return BundleOfExecutable(GetExecutableFile());
  if (bundle[0] != u'/') {
    // A relative override is resolved against the folder current at this call, not against
    // INITIALPATH.
    const std::u16string current = PosixCurrentFolder();
    if (current.empty()) return {};
    bundle = (current == u"/" ? std::u16string() : current) + u"/" + bundle;
  }
  return StripTrailingSlashes(bundle);
}

std::u16string GetUserHomePath() {
  const std::u16string home = EnvValue("HOME");
  if (!home.empty()) return StripTrailingSlashes(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no size, hence the fixed starting size; ERANGE below
  // doubles it.
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    const int err = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (err == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // A user without an entry is reported with err 0 and found nil, so both are tested.
    if (err != 0 || !found || !found->pw_dir || !found->pw_dir[0]) return {};
    // The entry's strings lie in the local buffer, so the path is converted before the function
    // returns.
    return StripTrailingSlashes(PosixToString(std::string_view(found->pw_dir)));
  }
}

std::u16string GetXdgConfigHome() {
  return XdgBase("XDG_CONFIG_HOME", u".config");
}

std::u16string GetXdgDataHome() {
  return XdgBase("XDG_DATA_HOME", u".local/share");
}

std::u16string GetXdgCacheHome() {
  return XdgBase("XDG_CACHE_HOME", u".cache");
}

std::u16string GetXdgStateHome() {
  return XdgBase("XDG_STATE_HOME", u".local/state");
}

std::u16string GetXdgDocumentsDir() {
  const std::u16string home = GetUserHomePath();
  const std::u16string config = GetXdgConfigHome();
  if (!config.empty()) {
    const std::u16string fromFile =
        ParseDocumentsDir(ReadSmallFile(PosixPath(config + u"/user-dirs.dirs")), home);
    // Tested before home: an absolute path in the file is good even when no home folder is known.
    if (!fromFile.empty()) return fromFile;
  }
  if (home.empty()) return {};
  return (home == u"/" ? std::u16string() : home) + u"/Documents";
}

bool ForceCreateFolderMode(std::u16string_view path, uint32_t mode) {
  if (path.empty()) return false;
  // A folder that already exists keeps its permissions; the mode applies only to folders made
  // here.
  if (IsFolder(path)) return true;
  std::u16string folder(path);
  if (folder.back() == u'/') folder.pop_back();
  // The parent: up to the last "/" before the last character, without it.
  std::u16string parent;
  // For "/a/b/c" the parent is "/a/b". For "/a" or a bare name it stays empty, and mkdir is tried
  // directly.
  for (size_t i = folder.size() >= 2 ? folder.size() - 1 : 0; i > 0; --i) {
    if (folder[i - 1] == u'/') {
      parent = folder.substr(0, i - 1);
      break;
    }
  }
  // Missing parents are made first, from the top down and with the same mode, because mkdir
  // creates only the last level.
  if (!parent.empty() && parent != u"/" && !IsFolder(parent) && !ForceCreateFolderMode(parent, mode))
    return false;
  const std::string native = PosixPath(folder);
  if (native.empty()) return false;
  if (mkdir(native.c_str(), mode_t(mode)) == 0) return true;
  // Another thread or process may have made the folder since the test above; that counts as
  // success, but a file of that name does not.
  return errno == EEXIST && IsFolder(folder);
}

void InitFileAPI() {
  INITIALPATH = PosixCurrentFolder();
}

}  // namespace orv
