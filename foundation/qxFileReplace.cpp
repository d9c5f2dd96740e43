#include "foundation/qxFileReplace.h"

#include <cstdlib>

#include <sys/stat.h>

#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixFileNames.h"
#include "foundation/roDeroVidod.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace {

constexpr int kCreateAttempts = 16;

// Creates a new hidden file beside the target (never an existing one) and names it in tempName; nil
// and an empty tempName when none can be made.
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

TFileReplacement::~TFileReplacement() {
  Abandon();
}

TFileStream* TFileReplacement::Begin(const std::u16string& fileName, TFileAccessMode access) {
  Abandon();
  FTarget = ReplaceTarget(fileName);
  const std::string native = PosixPath(FTarget);
  struct stat st;
  FTargetExists = !native.empty() && stat(native.c_str(), &st) == 0;
  FHasMode = FTargetExists;
  FMode = FTargetExists ? PermissionBits(st.st_mode) : 0;
  FFile = CreateFileBeside(FTarget, FTempName, access);
  FStream = FFile;
  if (FFile && FHasMode) KeepPrivate();
  return FFile.Get();
}

TStream* TFileReplacement::BeginThrough(const std::u16string& fileName, TWriteFileProc openFile) {
  if (!Begin(fileName, am_Write)) return nullptr;
  // The file made above holds the name; the hook's stream takes over from it.
  FFile = nullptr;
  FStream = nullptr;
  FStream = openFile(FTempName, true);
  if (!FStream) Abandon();
  return FStream.Get();
}

void TFileReplacement::SetPermissions(uint32_t mode) {
  FHasMode = true;
  FMode = PermissionBits(mode);
  KeepPrivate();
}

void TFileReplacement::KeepPrivate() {
  if (FFile) {
    fchmod(FFile->Handle(), S_IRUSR | S_IWUSR);
  } else if (!FTempName.empty()) {
    const std::string native = PosixPath(FTempName);
    if (!native.empty()) chmod(native.c_str(), S_IRUSR | S_IWUSR);
  }
}

bool TFileReplacement::Commit() {
  if (!FStream) {
    Abandon();
    return false;
  }
  FFile = nullptr;
  FStream = nullptr;  // closes the file
  // A file system without permission bits keeps the file as it is.
  const std::string native = PosixPath(FTempName);
  if (FHasMode && !native.empty()) chmod(native.c_str(), FMode);
  if (!RenameFile(FTempName, FTarget)) {
    Abandon();
    return false;
  }
  FTempName.clear();
  return true;
}

void TFileReplacement::Abandon() {
  FFile = nullptr;
  FStream = nullptr;
  if (!FTempName.empty()) FileDelete(FTempName);
  FTempName.clear();
}

}  // namespace orv
