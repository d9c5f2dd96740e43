/*
 * Answers where the program's resources, settings, caches and documents live, and copies folder
 * trees. Most lookups end in GetSystemFolder or, through GetSignificantDir, in the XDG
 * directories, and WithDelimiter or AddPathDelimiter then settles the trailing slash. The bundle
 * lookups start from the program's own path instead. Copying is separate from all this:
 * NSCopyFolder converts the two paths and CopyTree recurses, passing regular files to
 * CopyFileContent.
 */
#include "foundation/wpSystemFolders.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FoundationPorting.h"
#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixRetry.h"
#include "foundation/qxFileReplace.h"
#include "foundation/roDeroVidod.h"

#ifndef ORV_APP_ID
#define ORV_APP_ID ""
#endif

namespace orv {

namespace {

std::u16string WithDelimiter(std::u16string path, bool withDelimiter) {
  CorrectLastDelim(path, withDelimiter);
  return path;
}

// A folder of the bundle, or of the installation of a program without a bundle.
std::u16string BundleFolder(std::u16string_view name, std::u16string_view installed) {
  // A program path that is itself a folder marks a bundle. Otherwise the installed name is tried
  // beside the executable's folder: with the executable in /opt/x/bin and the name share/y, the
  // candidate is /opt/x/share/y. If that folder does not exist, the executable's own folder is the
  // answer.
  if (FolderExists(PROGRAMFILE))
    return AddPathDelimiter(PROGRAMRESOURCESPATH) + u"Contents/" + std::u16string(name);
  const std::u16string exeFolder = ExtractFilePath(PROGRAMFILE, false);
  if (!installed.empty()) {
    const std::u16string prefix = ExtractFilePath(exeFolder, true);
    if (!prefix.empty()) {
      const std::u16string candidate = prefix + std::u16string(installed);
      if (FolderExists(candidate)) return candidate;
    }
  }
  return exeFolder;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = RetryOnInterrupt([&] { return write(fd, data, size); });
    // A write may take only part of the data: if 40000 of 65536 bytes go out, the loop goes on
    // with the other 25536. Zero counts as failure, since repeating it might never end.
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool CopyFileContent(const std::string& from, const std::string& to, const struct stat& st) {
  // O_NOFOLLOW makes the open fail if a symbolic link has taken the file's place since CopyTree
  // looked at it.
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  // O_EXCL refuses a target that already exists, so nothing is overwritten. Mode 0600 keeps the
  // copy private to its owner until the source's bits are set below.
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    close(in);
    return false;
  }
  std::vector<char> buffer(65536);
  bool ok = true;
  for (;;) {
    const ssize_t n = RetryOnInterrupt([&] { return read(in, buffer.data(), buffer.size()); });
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buffer.data(), size_t(n))) {
      ok = false;
      break;
    }
  }
  if (ok) ok = fchmod(out, PermissionBits(st.st_mode)) == 0;
  if (ok) {
    // The times are set after the last write, because writing would move the modification time
    // again.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = futimens(out, times) == 0;
  }
  // Some file systems report a failed write only at close, so its result counts towards success.
  if (close(out) != 0) ok = false;
  close(in);
  return ok;
}

bool CopyTree(const std::string& from, const std::string& to) {
  struct stat st;
  // lstat describes a link itself, so links are copied as links and the recursion does not follow
  // them out of the tree or round a loop.
  if (lstat(from.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    // The one extra byte reveals a cut target: for a size of 12 the buffer holds 13, so 12 bytes
    // read are complete and 13 are refused. A link that reports size 0 gets room for 255.
    std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = readlink(from.c_str(), target.data(), target.size());
    if (n < 0 || size_t(n) >= target.size()) return false;
    return symlink(std::string(target.data(), size_t(n)).c_str(), to.c_str()) == 0;
  }
  if (S_ISREG(st.st_mode)) return CopyFileContent(from, to, st);
  // A pipe, socket or device makes the whole copy fail; what was copied before it stays in place.
  if (!S_ISDIR(st.st_mode)) return false;

  // The copy stays writable while it is filled and gets the source's bits at the end.
  if (mkdir(to.c_str(), 0700) != 0) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(from.c_str()), closedir);
  if (!dir) return false;
  bool ok = true;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!CopyTree(from + "/" + name, to + "/" + name)) {
      ok = false;
      break;
    }
  }
  if (ok) {
    // Adding entries changes a folder's modification time, so the times wait until the children
    // are done.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 &&
         chmod(to.c_str(), PermissionBits(st.st_mode)) == 0;
  }
  return ok;
}

// The user's folder of the directory code with a trailing "/", then the application id unless
// withoutAppID is set.
std::u16string ApplicationFolder(uint64_t directory, bool withoutAppID) {
  const std::u16string folder = GetSignificantDir(directory, SD_USERDOMAIN);
  // An unknown folder stays empty, so the application id alone is not returned as if it were a
  // path.
  if (folder.empty()) return {};
  return AddPathDelimiter(folder) + (withoutAppID ? std::u16string() : GetAppID());
}

}  // namespace

// The flag has no effect, because the root path is already its own trailing delimiter.
std::u16string GetSystemRoot(bool /*withDelimiter*/) {
  return u"/";
}

std::u16string GetTempFolder(bool withDelimiter, bool useAppCache) {
  std::u16string folder = useAppCache ? GetAppCacheDir(false) : GetSystemFolder(FT_TEMPORARY);
  if (folder.empty()) folder = u"/var/tmp";
  return WithDelimiter(std::move(folder), withDelimiter);
}

std::u16string GetAppDataFolder(bool common, bool withDelimiter) {
  return GetAppDataFolderEx(common ? adft_Common : adft_SharedUser, withDelimiter);
}

// The type is ignored, so both kinds that GetAppDataFolder can ask for lead to the same
// preferences folder.
std::u16string GetAppDataFolderEx(TAppDataFolderType /*type*/, bool withDelimiter) {
  return WithDelimiter(GetSystemFolder(FT_PREFERENCES), withDelimiter);
}

std::u16string GetDocumentsFolder(bool shared, bool withDelimiter) {
  return WithDelimiter(GetSystemFolder(shared ? FT_SHAREDUSERDATA : FT_DOCUMENTS), withDelimiter);
}

std::u16string GetUserFolder(TUserFolderType /*type*/, bool withDelimiter) {
  return WithDelimiter(GetSignificantDir(SD_DOCUMENTS, SD_USERDOMAIN), withDelimiter);
}

std::u16string GetBundleResourcesDir() {
  return BundleFolder(u"Resources", u"share/orvandel-player");
}

std::u16string GetBundleFrameworksDir() {
  return BundleFolder(u"Frameworks", u"lib/orvandel-player");
}

std::u16string GetBundleMacOSDir() {
  return BundleFolder(u"MacOS", u"");
}

std::u16string GetAppID() {
  const std::u16string id = UTF8ToWideHook(ORV_APP_ID);
  return id.empty() ? std::u16string(DEFAULT_APP_ID) : id;
}

std::u16string GetSignificantDir(uint64_t directory, uint64_t domainMask) {
  // Only the user bit is tested: a mask that combines it with other domains is still answered with
  // the user's folder, and a mask without it gives an empty path.
  if ((domainMask & SD_USERDOMAIN) == 0) return {};
  switch (directory) {
    case SD_DOCUMENTS:
      return GetXdgDocumentsDir();
    case SD_CACHES:
      return GetXdgCacheHome();
    case SD_APPSUPPORT:
      return GetXdgDataHome();
    default:
      return {};
  }
}

std::u16string GetAppSupportDir(bool withoutAppID) {
  return ApplicationFolder(SD_APPSUPPORT, withoutAppID);
}

std::u16string GetAppCacheDir(bool withoutAppID) {
  return ApplicationFolder(SD_CACHES, withoutAppID);
}

std::u16string GetHomeDir() {
  const std::u16string home = GetUserHomePath();
  return home.empty() ? home : AddPathDelimiter(home);
}

std::u16string GetLocalizedNameForFolder(std::u16string_view path) {
  const std::u16string name = ExtractFileName(path);
  // A path with no last name, such as "/", is shown whole rather than as an empty label.
  return name.empty() ? std::u16string(path) : name;
}

std::u16string GetGroupContainerForSandbox() {
  return {};
}

// The destination must not exist yet, but its parent must, because CopyTree creates just the last
// folder and fails on one already there.
bool NSCopyFolder(std::u16string_view source, std::u16string_view destination) {
  const std::string from = PosixPath(source);
  const std::string to = PosixPath(destination);
  if (from.empty() || to.empty()) return false;
  return CopyTree(from, to);
}

}  // namespace orv
