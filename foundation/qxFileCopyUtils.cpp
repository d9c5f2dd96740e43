/*
 * Copies single files and whole folder trees, reporting progress and asking its handlers before
 * overwriting a file or taking a folder entry. CopyFolder prepares the work list and starts
 * RecCopyFolder, which at each level lists the folder, descends into the subfolders and then hands
 * the files to CopyFile. CopyFile checks both ends, lets CopyBlocks move the data into a
 * TFileReplacement and commits that only after all blocks succeeded. The buffer, counters, work
 * list and walk path belong to the copier and are shared by these steps; CopyFolder resets the
 * counters, while CopyFile only adds to CopiedBytes.
 */
#include "foundation/qxFileCopyUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>

#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixRetry.h"
#include "foundation/qxFileReplace.h"
#include "foundation/qxGuards.h"
#include "foundation/qxLists.h"
#include "foundation/reDezoVuvuvIr.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/zuVed.h"

namespace orv {

namespace {

bool StatHandle(int fd, struct stat& st) {
  return fd >= 0 && fstat(fd, &st) == 0;
}

bool StatPath(const std::u16string& path, struct stat& st) {
  // An empty native path counts as a failed lookup.
  const std::string native = PosixPath(path);
  return !native.empty() && stat(native.c_str(), &st) == 0;
}

// Reserves the whole size at once, so that a full disk shows before the first block.
bool Preallocate(TFileStream* stream, int64_t size) {
  // posix_fallocate rejects a length of 0, so an empty file must not reach it.
  if (size <= 0) return true;
  // posix_fallocate returns its error number instead of setting errno, hence the comparisons with
  // the result itself.
  const int error =
      RetryOnInterruptedError([&] { return posix_fallocate(stream->Handle(), 0, off_t(size)); });
  if (error == 0) return true;
  // A file system without reservation still takes the size.
  if (error != EOPNOTSUPP && error != EINVAL) return false;
  try {
    stream->SetSize(size);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The permission bits of the source folder on the copied folder.
void CopyFolderPermissions(const std::u16string& source, const std::u16string& destination) {
  struct stat st;
  // Failures stay silent here: missing permissions do not make the folder copy fail.
  if (!StatPath(source, st)) return;
  const std::string native = PosixPath(destination);
  if (!native.empty()) chmod(native.c_str(), PermissionBits(st.st_mode));
}

}  // namespace

void TFileCopier::Dispose() {
  if (WorkList) {
    // The list holds bare pointers to its entries, so they are freed before the list itself.
    WorkList->FreeItems();
    FreeAndNil(WorkList);
  }
  TRefObject::Dispose();
}

void TFileCopier::SetBufSize(int32_t size) {
  FBufSize = size;
  // Swapping with an empty buffer gives the old memory back at once; CopyBlocks allocates anew and
  // limits the stored size to its allowed range there.
  TBytes().swap(Buffer);
}

bool TFileCopier::DoCopyQuery(const std::u16string& sourceFolder, TFileInfo* info) {
  // Without a handler every entry is taken.
  return OnCopyQuery ? OnCopyQuery(this, sourceFolder, info) : true;
}

bool TFileCopier::ReportProgress(const std::u16string& source, const std::u16string& destination,
                                 int64_t done, int64_t total) {
  // True means cancel, so a copier without a handler runs to the end.
  if (!OnProgress) return false;
  bool cancel = false;
  try {
    OnProgress(this, source, destination, done, total, cancel);
  } catch (...) {
    // A failing progress display does not stop the copy.
    LogCaughtException("TFileCopier.ReportProgress");
  }
  return cancel;
}

TFileCopyResult TFileCopier::CopyBlocks(TStream* in, TStream* out, const std::u16string& source,
                                        const std::u16string& destination, int64_t size) {
  const int32_t blockSize = std::clamp(FBufSize, MinBufSize, MaxBufSize);
  // The buffer is kept from file to file and replaced only when the block size has changed.
  if (int32_t(Buffer.size()) != blockSize) TBytes(size_t(blockSize)).swap(Buffer);
  int64_t done = 0;
  bool cancel = false;
  TFileCopyResult result = fcr_SrcReadError;
  try {
    while (done < size) {
      cancel = ReportProgress(source, destination, done, size);
      if (cancel) break;
      // The result names the side about to be used, so that an exception from Read or Write
      // returns the matching error from the handler below.
      result = fcr_SrcReadError;
      // Never asks for more than the size taken at the start: 150000 bytes in blocks of 65536 go
      // as 65536, 65536 and 18928. Data appended to the source meanwhile is left out.
      const int32_t got = in->Read(Buffer, 0, int32_t(std::min<int64_t>(blockSize, size - done)));
      // A source that ends before the expected size is a read error, not a short copy.
      if (got <= 0) return result;
      result = fcr_DstWriteError;
      if (out->Write(Buffer, 0, got) != got) return result;
      done += got;
      CopiedBytes += got;
    }
  } catch (const Exception&) {
    return result;
  }
  // The end is told even after a cancel, and may still cancel.
  if (ReportProgress(source, destination, size, size)) cancel = true;
  return cancel ? fcr_Cancel : fcr_Ok;
}

TFileCopyResult TFileCopier::CopyFile(const std::u16string& source, const std::u16string& destination) {
  TFileAttributes sourceAttributes = 0;
  if (!GetFileAttributes(source, sourceAttributes) || HasFileAttribute(sourceAttributes, fa_Directory))
    return fcr_SrcOpenError;
  TRef<TFileStream> in;
  // The source is opened before its size is read, and stays open until the copy has ended.
  try {
    in = New<TFileStream>(source, am_Read, dm_DenyWrite, om_OpenExisting);
  } catch (const EFileOpenError&) {
    return fcr_SrcOpenError;
  }
  TFileParams sourceInfo;
  if (!GetFileInfo(source, sourceInfo)) return fcr_SrcOpenError;
  const int64_t size = sourceInfo.Size;

  // Checks, replacement and attributes use this resolved name; the handlers are given the
  // destination as the caller wrote it.
  const std::u16string target = ReplaceTarget(destination);
  TFileParams old;
  if (GetFileInfo(target, old)) {
    if (old.IsFolder) return fcr_DstCreateError;
    // An existing file without permission to overwrite is an error when nobody can be asked, but a
    // cancel when the handler says no.
    if (!Overwrite) {
      if (!OnOverwriteQuery) return fcr_DstCreateError;
      if (!OnOverwriteQuery(this, source, destination)) return fcr_Cancel;
    }
    if (!CountOnly && HasFileAttribute(old.Attributes, fa_ReadOnly) &&
        !SetFileAttributes(target, TFileAttributes(old.Attributes & ~FileAttributesOf({fa_ReadOnly}))))
      return fcr_DstCreateError;
  }

  // Stands after the checks above, so only files that pass them add to the total.
  if (CountOnly) {
    CopiedBytes += size;
    return fcr_Ok;
  }

  TFileReplacement replacement;
  TFileStream* out = replacement.Begin(target);
  if (!out) return fcr_DstCreateError;
  // The copy takes the source's permissions, or keeps the ones of the file it replaces.
  struct stat st;
  if (KeepAttributes && StatHandle(in->Handle(), st)) replacement.SetPermissions(st.st_mode);
  if (!Preallocate(out, size)) return fcr_DstCreateError;

  const TFileCopyResult result = CopyBlocks(in.Get(), out, source, destination, size);
  if (result != fcr_Ok) return result;
  // Set after the last block, because writing would change the last write time again, and before
  // Commit, while the file still has its temporary name.
  if (KeepTimes)
    SetFileTimes(replacement.TempName(), sourceInfo.CreationTime, sourceInfo.LastAccessTime,
                 sourceInfo.LastWriteTime);
  if (!replacement.Commit()) return fcr_DstCreateError;
  if (KeepAttributes) SetFileAttributes(target, sourceAttributes);
  return fcr_Ok;
}

bool TFileCopier::CopyFolder(const std::u16string& source, const std::u16string& destination) {
  CopiedCount = 0;
  CopiedBytes = 0;
  // An empty name would become the root of the file system.
  if (source.empty() || destination.empty()) return false;
  // With closing delimiters the prefix test below compares whole folder names: "/a/b/" is a prefix
  // of "/a/b/c/" but not of "/a/bc/". Equal folders are refused too.
  const std::u16string from = AddPathDelimiter(source);
  const std::u16string to = AddPathDelimiter(destination);
  // A destination inside the source would be copied into itself level after level.
  if (to.compare(0, from.size(), from) == 0) return false;
  // Created on first use, kept for later copies and released in Dispose.
  if (!WorkList) WorkList = New<TList>().Detach();
  // The walk's work list and path are left empty however the copy ends.
  const auto tidy = MakeScopeGuard([this] {
    WorkList->FreeItems();
    FWalkPath.clear();
  });
  return ForceCreateFolder(to) && RecCopyFolder(from, to, WorkList);
}

bool TFileCopier::RecCopyFolder(const std::u16string& source, const std::u16string& destination,
                                TList* list) {
  // All levels share one list as a stack. If the parent's entries take places 0 to 4, a subfolder
  // starts at mark 5, adds its own behind them and cuts the list back to 5 when it returns.
  const int32_t mark = list->Count();
  // The entries of this level leave the list whichever way the level ends.
  struct TLevelEntries {
    TList* List;
    int32_t Mark;
    ~TLevelEntries() {
      for (int32_t i = List->Count() - 1; i >= Mark; --i) Free(List->GetItems(i));
      List->SetCount(Mark);
    }
  } levelEntries{list, mark};
  try {
    ReadFolder(source, list);
  } catch (...) {
    // A folder that cannot be listed is not copied: the answer says so.
    return false;
  }
  const int32_t levelEnd = list->Count();

  struct stat st;
  if (!StatPath(source, st)) return false;
  // Device and inode identify a folder whatever path leads to it. As stat follows symbolic links,
  // a link back to a folder above is recognised here and ends the descent instead of recursing
  // forever.
  const std::pair<uint64_t, uint64_t> identity(st.st_dev, st.st_ino);
  if (std::find(FWalkPath.begin(), FWalkPath.end(), identity) != FWalkPath.end()) return false;
  FWalkPath.push_back(identity);
  struct TWalkStep {
    std::vector<std::pair<uint64_t, uint64_t>>& Path;
    // Only the folders from the start down to the current one are held, so a folder reached
    // through two separate branches is copied both times.
    ~TWalkStep() { Path.pop_back(); }
  } walkStep{FWalkPath};

  if (!CountOnly && !ForceCreateFolder(destination)) return false;

  bool result = true;
  // Indices stay valid during the recursion, since each deeper level removes exactly what it
  // added. Entries the query declines are skipped without turning the result false.
  for (int32_t i = mark; i < levelEnd; ++i) {
    auto* info = dynamic_cast<TFileInfo*>(list->GetItems(i));
    if (!info || !info->IsFolder || !DoCopyQuery(source, info)) continue;
    if (!RecCopyFolder(source + info->Name + u'/', destination + info->Name + u'/', list)) {
      // A failed subfolder makes the final answer false, but its siblings are still copied.
      result = false;
      continue;
    }
    // Attributes and times are set after the subfolder's contents, because creating entries in it
    // would change its write time.
    if (CountOnly || !(KeepAttributes || KeepTimes)) continue;
    const std::u16string copied = destination + info->Name;
    if (KeepAttributes) {
      SetFileAttributes(copied, info->Attributes);
      CopyFolderPermissions(source + info->Name, copied);
    }
    if (KeepTimes) SetFileTimes(copied, info->CreationTime, info->LastAccessTime, info->LastWriteTime);
  }
  for (int32_t i = mark; i < levelEnd; ++i) {
    auto* info = dynamic_cast<TFileInfo*>(list->GetItems(i));
    if (!info || info->IsFolder || !DoCopyQuery(source, info)) continue;
    // Any answer but fcr_Ok, a cancel included, turns the result false, and the loop goes on with
    // the next file.
    if (CopyFile(source + info->Name, destination + info->Name) == fcr_Ok) {
      ++CopiedCount;
    } else {
      result = false;
    }
  }
  return result;
}

namespace {

TRef<TFileCopier> NewCopier(bool keepAttributes, bool keepTimes, bool overwrite) {
  TRef<TFileCopier> copier = New<TFileCopier>();
  copier->KeepAttributes = keepAttributes;
  copier->KeepTimes = keepTimes;
  copier->Overwrite = overwrite;
  return copier;
}

}  // namespace

TFileCopyResult CopyFile(const std::u16string& source, const std::u16string& destination, bool keepAttributes,
                         bool keepTimes, bool overwrite) {
  // The temporary reference keeps the copier alive until the whole return expression, and with it
  // the copy, has finished.
  return NewCopier(keepAttributes, keepTimes, overwrite)->CopyFile(source, destination);
}

bool CopyFolder(const std::u16string& source, const std::u16string& destination, bool keepAttributes,
                bool keepTimes, bool overwrite) {
  return NewCopier(keepAttributes, keepTimes, overwrite)->CopyFolder(source, destination);
}

}  // namespace orv
