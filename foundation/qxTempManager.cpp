#include "foundation/qxTempManager.h"

#include <cstdint>
#include <mutex>
#include <string>

#include <sys/stat.h>

#include "foundation/SysObj.h"
#include "foundation/posix/posixFileAPI.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/qxStrings.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/reDezoVuvuvIr.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/wpSystemFolders.h"
#include "foundation/ziZevod.h"
#include "foundation/zuVed.h"

namespace orv {

std::u16string VENDORTEMPNAME = u"TARVEL_TEMP_ROOT1";

namespace {

// A GUID clash is practically impossible; the bound only stops an endless loop when the root
// cannot hold new folders or lock files at all.
constexpr int32_t kMaxAllocAttempts = 16;
constexpr uint32_t kPrivateMode = 0700;
constexpr char16_t kLockExt[] = u".lock";
constexpr char16_t kLockMask[] = u"*.lock";

// One folder held by this process.
class THeldTempDir : public TRefObject {
 public:
  void Dispose() override {
    Lock = nullptr;
    TRefObject::Dispose();
  }

  std::u16string Path;  // as allocated, without a trailing "/"
  bool HasLockFile = false;
  TRef<TFileStream> Lock;  // the open, locked lock file; nil after a failed removal
};

// Allocation and release are normally made on one thread, but a lock costs nothing here and keeps
// two allocating threads from building the root twice.
std::mutex TempDirLock;
std::u16string VendorTempRoot;
// Keyed by the case-folded path (so a release in other letter case finds its folder), sorted; the
// objects are the THeldTempDir entries, one reference each. Nil until the first use.
TStringList* HeldDirs = nullptr;

std::string UTF8(std::u16string_view s) {
  return WideStringToUTF8(s);
}

// The path still names the file that is open on handle: a sweeper that took the lock of a file that
// another sweeper has meanwhile deleted must not act on it.
bool IsSameFile(const TFileStream* stream, const std::u16string& path) {
  struct stat opened;
  struct stat named;
  const std::string native = PosixPath(path);
  return stream && stream->IsOpen() && fstat(stream->Handle(), &opened) == 0 && !native.empty() &&
         stat(native.c_str(), &named) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The lock file, opened and locked without waiting; nil when it is missing or another process (or
// another open in this one) holds its lock.
TRef<TFileStream> TryLockFile(const std::u16string& lockPath) {
  try {
    TRef<TFileStream> lock = New<TFileStream>(lockPath, am_Read, dm_DenyReadWrite, om_OpenExisting);
    if (IsSameFile(lock.Get(), lockPath)) return lock;
  } catch (const EFileOpenError&) {
  }
  return nullptr;
}

// Deletes the folder and then its lock file while the lock is held. A folder that cannot be deleted
// keeps its lock file, so that a later sweep finds it again; a lock file without a folder goes. True
// when the folder was deleted.
bool RemoveFolderUnderLock(const std::u16string& folder, const std::u16string& lockPath,
                           TRef<TFileStream>& lock) {
  bool removed = false;
  if (FolderExists(folder)) {
    removed = ForceDeleteFolder(folder);
    if (removed) FileDelete(lockPath);
  } else {
    FileDelete(lockPath);
  }
  lock = nullptr;
  return removed;
}

// The listing handler of the sweep, called for each lock file of the root.
bool SweepStaleTempDir(TRefObject* /*sender*/, int32_t /*index*/, const TFileParams& params,
                       bool& /*cancel*/) {
  try {
    if (params.IsFolder) return false;
    const std::u16string lockPath = SmartConcatPath(VendorTempRoot, params.Name);
    TRef<TFileStream> lock = TryLockFile(lockPath);
    if (!lock) return false;  // held by a running process of the program
    return RemoveFolderUnderLock(ChangeFileExt(lockPath, u""), lockPath, lock);
  } catch (...) {
    // A folder that cannot be swept stays for a later sweep: the answer says so.
    return false;
  }
}

std::u16string GetVendorTempRootLocked() {
  if (HeldDirs) return VendorTempRoot;
  TRef<TStringList> held = New<TStringList>();
  held->SetSorted(true);
  HeldDirs = held.Detach();

  VendorTempRoot = GetTempFolder(true, true);
  if (!VENDORTEMPNAME.empty()) {
    VendorTempRoot = AddPathDelimiter(VendorTempRoot + VENDORTEMPNAME);
    if (!ForceCreateFolderMode(VendorTempRoot, kPrivateMode))
      ORV_ASSERT_FAIL("VendorTemp Create Error: " + UTF8(VendorTempRoot));
    try {
      ReadFiles(nullptr, VendorTempRoot, kLockMask, SweepStaleTempDir);
    } catch (...) {
      // Stale folders stay for the next run's sweep; the folders of this one are made all the same.
      LogCaughtException("qxTempManager.SweepStaleTempDirs");
    }
  }
  if (!FolderExists(VendorTempRoot)) ORV_ASSERT_FAIL("Temp Path not Found");
  return VendorTempRoot;
}

// Makes the candidate folder; false when it exists already or cannot be made.
bool MakeTempFolder(const std::u16string& root, const std::u16string& candidate) {
  if (FolderExists(candidate)) return false;
  if (!ForceCreateFolderMode(root, kPrivateMode)) return false;
  const std::string native = PosixPath(candidate);
  return !native.empty() && mkdir(native.c_str(), kPrivateMode) == 0;
}

// The new lock file of a folder, created and locked without waiting. Nil when it cannot be made, or
// when a sweep of another process got in between and took the folder away.
TRef<TFileStream> CreateLockFile(const std::u16string& folder) {
  const std::u16string lockPath = folder + kLockExt;
  try {
    TRef<TFileStream> lock = New<TFileStream>(lockPath, am_ReadWrite, dm_DenyReadWrite, om_CreateAlways);
    if (IsSameFile(lock.Get(), lockPath) && FolderExists(folder)) return lock;
  } catch (const EFileOpenError&) {
  }
  return nullptr;
}

bool RemoveTempDir(THeldTempDir* entry) {
  const std::u16string lockPath = entry->Path + kLockExt;
  if (!entry->HasLockFile) return FolderExists(entry->Path) && ForceDeleteFolder(entry->Path);
  if (!entry->Lock) {
    // An earlier removal failed and gave the lock up; take it again unless someone sweeps it now.
    if (FileExists(lockPath)) {
      entry->Lock = TryLockFile(lockPath);
      if (!entry->Lock) return false;
    } else {
      return FolderExists(entry->Path) && ForceDeleteFolder(entry->Path);
    }
  }
  return RemoveFolderUnderLock(entry->Path, lockPath, entry->Lock);
}

void ReleaseAllTempDirs() {
  std::lock_guard<std::mutex> guard(TempDirLock);
  if (HeldDirs) {
    for (int32_t i = 0; i < HeldDirs->GetCount(); ++i) {
      if (auto* entry = dynamic_cast<THeldTempDir*>(HeldDirs->GetObject(i))) {
        try {
          RemoveTempDir(entry);
        } catch (...) {
          // A folder that cannot be removed is swept by a later run; the others go all the same.
          LogCaughtException("qxTempManager.ReleaseAllTempDirs");
        }
      }
    }
    HeldDirs->ClearEx(true);
    FreeAndNil(HeldDirs);
  }
  VendorTempRoot = std::u16string();
  VENDORTEMPNAME = std::u16string();
}

TUnitRegistration TempManagerUnit(uo_qxTempManager, "qxTempManager", nullptr, ReleaseAllTempDirs);

}  // namespace

std::u16string GetVendorTempRoot() {
  std::lock_guard<std::mutex> guard(TempDirLock);
  return GetVendorTempRootLocked();
}

std::u16string AllocTempDir(bool withDelimiter, bool bracketForm) {
  std::lock_guard<std::mutex> guard(TempDirLock);
  const std::u16string root = GetVendorTempRootLocked();
  const bool useLocks = !VENDORTEMPNAME.empty();
  for (int32_t attempt = 0; attempt < kMaxAllocAttempts; ++attempt) {
    std::u16string name = GUID2Str(CreateGUID());
    if (bracketForm) {
      name.front() = u'[';
      name.back() = u']';
    }
    const std::u16string candidate = root + name;
    if (!MakeTempFolder(root, candidate)) continue;
    TRef<TFileStream> lock;
    if (useLocks) {
      lock = CreateLockFile(candidate);
      if (!lock) {
        // Without its lock the folder would never be swept: it goes again, while it is still empty.
        DeleteEmptyFolder(candidate);
        continue;
      }
    }
    TRef<THeldTempDir> entry = New<THeldTempDir>();
    entry->Path = candidate;
    entry->HasLockFile = useLocks;
    entry->Lock = std::move(lock);
    HeldDirs->AddEx(FoldCase(candidate, 1, int32_t(candidate.size())), entry.Detach());
    return withDelimiter ? candidate + u'/' : candidate;
  }
  ORV_ASSERT_FAIL("AllocTempDir: no temporary folder could be made in " + UTF8(root));
  return {};
}

bool ReleaseTempDir(std::u16string_view path) {
  std::lock_guard<std::mutex> guard(TempDirLock);
  if (!HeldDirs) return false;
  const std::u16string folder = RemovePathDelimiter(path);
  int32_t index = -1;
  if (!HeldDirs->Find(FoldCase(folder, 1, int32_t(folder.size())), index)) return false;
  auto* entry = dynamic_cast<THeldTempDir*>(HeldDirs->GetObject(index));
  if (!entry || !RemoveTempDir(entry)) return false;
  HeldDirs->Delete(index);
  Free(entry);
  return true;
}

}  // namespace orv
