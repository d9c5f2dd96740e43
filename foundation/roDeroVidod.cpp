/*
 * Holds the program's own paths, splits and joins path text, and tests, creates, renames and
 * deletes files and folders. The text functions work on strings alone and treat "/" as the
 * separator, except the two for presentation, which also accept a backslash. The disk functions
 * convert the path with PosixPath first and treat an empty result as failure. The program paths
 * are filled by a registered unit start and emptied at its end, so code that reads them has to run
 * between the two.
 */
#include "foundation/roDeroVidod.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixRetry.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/vuZivuvoRadez.h"

namespace orv {

std::u16string PROGRAMFILE;
std::u16string LAUNCHDIRECTORY;
std::u16string PROGRAMSTARTPATH;
std::u16string PROGRAMRESOURCESPATH;

namespace {

bool StatPath(std::u16string_view path, struct stat& st) {
  const std::string native = PosixPath(path);
  return !native.empty() && stat(native.c_str(), &st) == 0;
}

// Removes one entry of a tree walked children first; a non-zero answer stops the walk.
int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  // FTW_DP is a folder whose children have been visited, FTW_DNR one that could not be read; rmdir
  // removes either only if it is empty. Everything else, symbolic links included, is unlinked.
  if (type == FTW_DP || type == FTW_DNR) return rmdir(path) == 0 ? 0 : -1;
  return unlink(path) == 0 ? 0 : -1;
}

void FinalizeProgramPaths() {
  PROGRAMFILE = std::u16string();
  LAUNCHDIRECTORY = std::u16string();
  PROGRAMSTARTPATH = std::u16string();
  PROGRAMRESOURCESPATH = std::u16string();
}

TUnitRegistration ProgramPathsUnit(uo_roDeroVidod, "roDeroVidod", InitProgramPaths, FinalizeProgramPaths);

}  // namespace

void InitProgramPaths() {
  PROGRAMFILE = GetAppBundleName();
  // When the reported name is not a folder, a sibling folder with the extension ".app" is taken
  // instead if it exists: "/opt/show" becomes "/opt/show.app". Otherwise the name stays as
  // reported.
  if (!PROGRAMFILE.empty() && !FolderExists(PROGRAMFILE)) {
    const std::u16string bundle = ChangeFileExt(PROGRAMFILE, u".app");
    if (FolderExists(bundle)) PROGRAMFILE = bundle;
  }
  // For "/opt/show" the launch and start folders become "/opt" without a delimiter, while the
  // resources path becomes "/opt/show/" with one.
  LAUNCHDIRECTORY = ExtractFilePath(PROGRAMFILE, false);
  PROGRAMSTARTPATH = LAUNCHDIRECTORY;
  PROGRAMRESOURCESPATH = AddPathDelimiter(PROGRAMFILE);
  // A folder that cannot be entered leaves the current folder as it was; relative stored paths
  // resolve against PROGRAMSTARTPATH, which does not depend on the current folder.
  const std::string native = PosixPath(LAUNCHDIRECTORY);
  if (!native.empty()) {
    const int changed = chdir(native.c_str());
    static_cast<void>(changed);
  }
}

// ---------------------------------------------------------------------------------------------
// Path text

bool IsFullUnixPath(std::u16string_view path) {
  return !path.empty() && path[0] == u'/';
}

std::u16string ExtractFileDrive(std::u16string_view path) {
  return IsFullUnixPath(path) ? u"/" : u"";
}

int32_t GetFileDriveLen(std::u16string_view path) {
  return IsFullUnixPath(path) ? 1 : 0;
}

bool IsRootPath(std::u16string_view path) {
  return path == u"/" || path == u"//";
}

// Returns the 1-based position of the last dot in the last path element: 2 for "a.txt". The search
// stops at a "/", so the dot in "/a.b/c" does not count and the result is the length plus one, 7.
int32_t GetFileExtPos(std::u16string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (path[i - 1] == u'/') break;
    if (path[i - 1] == u'.') return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(path.size()) + 1;
}

int32_t GetFileExtLen(std::u16string_view path) {
  const int32_t len = static_cast<int32_t>(path.size());
  const int32_t pos = GetFileExtPos(path);
  // "a.txt" gives 5 - 2 + 1 = 4, the dot included. A name that merely ends in a dot has pos equal
  // to len and counts as having no extension.
  return pos < len ? len - pos + 1 : 0;
}

std::u16string ExtractFileExt(std::u16string_view path) {
  const int32_t extLen = GetFileExtLen(path);
  if (extLen == 0) return {};
  return std::u16string(
      path.substr(static_cast<size_t>(GetFileExtPos(path) - 1), static_cast<size_t>(extLen)));
}

std::u16string ChangeFileExt(std::u16string_view path, std::u16string_view ext) {
  // Keeps what stands before the dot, or the whole path when there is no extension. "a.txt" with
  // "png" or ".png" gives "a.png"; an empty ext removes the extension together with its dot.
  std::u16string result(path.substr(0, static_cast<size_t>(GetFileExtPos(path) - 1)));
  if (!ext.empty() && ext[0] != u'.') result += u'.';
  result += ext;
  return result;
}

bool CheckFileExt(std::u16string_view path, std::u16string_view ext) {
  // The extracted extension carries its dot, so ext must be given as ".png", not "png".
  return CompareString(ExtractFileExt(path), ext, true) == 0;
}

std::u16string ExtractFilePath(std::u16string_view path, bool keepDelimiter) {
  // From the second-to-last character backwards, so that one trailing "/" is ignored.
  for (size_t i = path.size() >= 2 ? path.size() - 1 : 0; i > 0; --i) {
    // "/a/b/" gives "/a/" or "/a". For "/a" the result is "/" with the delimiter and empty without
    // it.
    if (path[i - 1] == u'/') return std::u16string(path.substr(0, keepDelimiter ? i : i - 1));
  }
  return {};
}

std::u16string ExtractFileName(std::u16string_view path) {
  // Drops one trailing "/" so that "/a/b/" yields "b"; "/" alone yields an empty name.
  if (!path.empty() && path.back() == u'/') path.remove_suffix(1);
  const size_t slash = path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string AddPathDelimiter(std::u16string_view path) {
  std::u16string result(path);
  // An empty path becomes "/", unlike in CorrectLastDelim, which leaves it empty.
  if (result.empty() || result.back() != u'/') result += u'/';
  return result;
}

std::u16string RemovePathDelimiter(std::u16string_view path) {
  if (!path.empty() && path.back() == u'/') path.remove_suffix(1);
  return std::u16string(path);
}

bool IsLastDelimiter(std::u16string_view path) {
  return !path.empty() && path.back() == u'/';
}

void CorrectLastDelim(std::u16string& path, bool withDelimiter) {
  if (path.empty()) return;
  if (withDelimiter) {
    if (path.back() != u'/') path += u'/';
  } else if (path.back() == u'/') {
    path.pop_back();
  }
}

std::u16string FileName2CompareStr(std::u16string_view fileName) {
  return std::u16string(fileName);
}

bool CompareFileNames(std::u16string_view a, std::u16string_view b) {
  return CompareFold(a, b);
}

std::u16string SmartConcatPath(std::u16string_view a, std::u16string_view b) {
  if (a.empty()) return std::u16string(b);
  const bool endsWithDelimiter = a.back() == u'/';
  const bool startsWithDelimiter = !b.empty() && b[0] == u'/';
  std::u16string result(a);
  // Exactly one "/" ends up at the joint: "a/" and "/b" lose one, "a" and "b" gain one. An empty b
  // still adds it, so "a" becomes "a/".
  if (endsWithDelimiter && startsWithDelimiter) {
    result.pop_back();
  } else if (!endsWithDelimiter && !startsWithDelimiter) {
    result += u'/';
  }
  result += b;
  return result;
}

std::u16string SmartConcatPathEx(std::span<const std::u16string> parts, bool withDelimiter) {
  std::u16string result;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Only the end of each part is looked at. A part that begins with "/" keeps it, so "a" and
    // "/b" give "a//b".
    result += i + 1 < parts.size() || withDelimiter ? AddPathDelimiter(parts[i]) : parts[i];
  }
  return result;
}

std::u16string SmartConcatPathEx(std::initializer_list<std::u16string> parts, bool withDelimiter) {
  return SmartConcatPathEx(std::span<const std::u16string>(parts.begin(), parts.size()), withDelimiter);
}

// Compares upper-case copies but cuts the result from the original target, so it relies on
// WideUpperCase keeping every character's position. Base "/a/b" and target "/a/c/d" share "/a/",
// so common is 3; the one "/" left in "/a/b/" gives "../", and the result is "../c/d".
std::u16string ExtractRelativePath(std::u16string_view baseFolder, std::u16string_view target) {
  std::u16string base = WideUpperCase(baseFolder);
  if (!base.empty() && base.back() != u'/') base += u'/';
  const std::u16string upperTarget = WideUpperCase(target);
  // The position (1-based) of the last "/" of the common part.
  size_t common = 0;
  size_t i = 0;
  while (i < base.size() && i < upperTarget.size() && base[i] == upperTarget[i]) {
    if (base[i] == u'/') common = i + 1;
    ++i;
  }
  // Covers a target that is the base or one of its parents written without the final "/". For
  // "/a/b" against "/a/b/" common becomes 5 and the result is empty; without this step it would be
  // "../b".
  if (i == upperTarget.size() && i < base.size() && base[i] == u'/') common = i + 1;
  std::u16string result;
  for (size_t j = common; j < base.size(); ++j)
    if (base[j] == u'/') result += u"../";
  if (common < target.size()) result += target.substr(common);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Files and folders

bool FileExists(std::u16string_view path) {
  struct stat st;
  // Anything that is not a folder counts, devices and pipes included; RegularFileExists is the
  // narrower test. Links are followed, so a dangling one does not exist here.
  return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool FolderExists(std::u16string_view path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool RegularFileExists(std::u16string_view path) {
  struct stat st;
  return StatPath(path, st) && S_ISREG(st.st_mode);
}

std::u16string FileReadErrorText(std::u16string_view path) {
  const std::string native = PosixPath(path);
  if (native.empty()) return UTF8ToWideString(std::generic_category().message(ENOENT));
  // O_NONBLOCK keeps the open of a named pipe from waiting for a writer. The file is opened but
  // not read, so a folder that may be opened also gives an empty text.
  const int fd = RetryOnInterrupt([&] { return open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return UTF8ToWideString(std::generic_category().message(errno));
  close(fd);
  return std::u16string();
}

bool ForceCreateFolder(std::u16string_view path) {
  return ForceCreateFolderMode(path, 0777);
}

bool NSDeleteFolder(std::u16string_view path) {
  const std::string native = PosixPath(path);
  struct stat st;
  // lstat looks at the entry itself, so a dangling link can be deleted too.
  if (native.empty() || lstat(native.c_str(), &st) != 0) return false;
  // FTW_DEPTH visits children before their folder, which rmdir needs to find empty. FTW_PHYS does
  // not follow links, so a link to a folder is removed and its target keeps its contents. The walk
  // holds at most 16 folders open and stops at the first failure; what was removed by then stays
  // removed.
  return nftw(native.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool ForceDeleteFolder(std::u16string_view path) {
  return NSDeleteFolder(path);
}

bool DeleteEmptyFolder(std::u16string_view path) {
  // This test follows links but rmdir does not, so a link to a folder passes here and then gives
  // false.
  if (!FolderExists(path)) return false;
  return rmdir(PosixPath(path).c_str()) == 0;
}

void FileDelete(std::u16string_view path) {
  const std::string native = PosixPath(path);
  if (native.empty()) return;
  // Linux answers EISDIR when unlink meets a folder; rmdir then removes it only if it is empty.
  // Other failures are not reported.
  if (unlink(native.c_str()) != 0 && errno == EISDIR) rmdir(native.c_str());
}

bool RenameFile(std::u16string_view oldPath, std::u16string_view newPath) {
  const std::string from = PosixPath(oldPath);
  const std::string to = PosixPath(newPath);
  // rename replaces an existing file at the new path and fails when the two paths are on different
  // file systems.
  return !from.empty() && !to.empty() && rename(from.c_str(), to.c_str()) == 0;
}

std::u16string GetCurrentPath(bool withDelimiter) {
  std::u16string path = PosixCurrentFolder();
  CorrectLastDelim(path, withDelimiter);
  return path;
}

bool CreateForkedFile(std::u16string_view path) {
  const std::string native = PosixPath(path);
  if (native.empty()) return false;
  // O_EXCL makes the existence test and the creation one step: an existing file is left untouched
  // and the result is false.
  const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  close(fd);
  return true;
}

namespace {

// The last separator before the path's last character, as an index; npos when there is none.
size_t LastPresentationSeparator(std::u16string_view path) {
  // Shorter paths have no separator before their last character, and the subtraction below would
  // wrap on an empty one.
  if (path.size() < 2) return std::u16string_view::npos;
  return path.substr(0, path.size() - 1).find_last_of(u"/\\");
}

}  // namespace

std::u16string ExtractFn4Presentation(std::u16string_view path) {
  if (path.empty()) return {};
  std::u16string_view p = path;
  // One trailing separator of either kind is ignored, so "a\b\" and "a/b" both show as "b".
  if (p.back() == u'/' || p.back() == u'\\') p.remove_suffix(1);
  const size_t sep = p.find_last_of(u"/\\");
  return std::u16string(sep == std::u16string_view::npos ? p : p.substr(sep + 1));
}

std::u16string ExtractFilePath4Presentation(std::u16string_view path, bool withDelimiter) {
  const size_t sep = LastPresentationSeparator(path);
  if (sep == std::u16string_view::npos) return {};
  // For "a\b\" the separator found is at index 1, giving "a\" or "a"; the path's own separator is
  // kept as written.
  return std::u16string(path.substr(0, withDelimiter ? sep + 1 : sep));
}

}  // namespace orv
