#include "foundation/qxFileReplace.h"

#include <cstdlib>

#include <sys/stat.h>

#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixFileNames.h"
#include "foundation/roDeroVidod.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace {

constexpr mode_t kPermissionBits = 0777;
constexpr int kCreateAttempts = 16;

}  // namespace

std::u16string ReplaceTarget(const std::u16string& fileName) {
  const std::string native = PosixPath(fileName);
  struct stat st;
  if (native.empty() || lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return fileName;
  char* resolved = realpath(native.c_str(), nullptr);
  if (!resolved) return fileName;
  std::u16string target = PosixToString(std::string_view(resolved));
  std::free(resolved);
  return target;
}

std::u16string NameBeside(const std::u16string& target) {
  const std::u16string guid = GUID2Str(CreateGUID());
  return ExtractFilePath(target, true) + u"." + ExtractFileName(target) + u"." + guid.substr(1, 36) + u".tmp";
}

TRef<TFileStream> CreateFileBeside(const std::u16string& target, std::u16string& tempName,
                                   TFileAccessMode access) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    tempName = NameBeside(target);
    try {
      return New<TFileStream>(tempName, access, dm_DenyWrite, om_CreateNew);
    } catch (const EFileOpenError&) {
      // A name taken meanwhile tries another; a folder that takes no file ends the attempts.
      const std::u16string folder = ExtractFilePath(target, false);
      if (!FolderExists(folder.empty() ? std::u16string(u".") : folder)) break;
    }
  }
  tempName.clear();
  return nullptr;
}

bool CommitBeside(const std::u16string& tempName, const std::u16string& target) {
  const std::string from = PosixPath(tempName);
  const std::string to = PosixPath(target);
  struct stat st;
  if (!from.empty() && !to.empty() && stat(to.c_str(), &st) == 0)
    chmod(from.c_str(), st.st_mode & kPermissionBits);
  if (RenameFile(tempName, target)) return true;
  FileDelete(tempName);
  return false;
}

}  // namespace orv
