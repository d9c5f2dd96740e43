#pragma once
// Copying files and folder trees through the system's own buffered copier, TFileCopier: it keeps
// permissions and times, asks before overwriting, reports progress, can be cancelled, and has a
// counting mode that only adds up what a copy would move.
//
// A copy never damages what it replaces: the bytes go to a hidden temporary file in the destination's
// folder, which is renamed over the destination only when the whole copy succeeded. A failed or
// cancelled copy leaves an existing destination as it was and no new one behind.
//
// Permissions: with KeepAttributes the copy gets the source's permission bits, never set-user-ID or
// set-group-ID; without it a replaced file keeps its own permission bits and a new one gets the
// default mode. Nothing is ever made wider than the source or the replaced file.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"

namespace orv {

class TList;
class TFileInfo;
class TFileCopier;

enum TFileCopyResult : uint8_t {
  fcr_Ok,
  fcr_Cancel,
  fcr_SrcOpenError,
  fcr_DstCreateError,
  fcr_SrcReadError,
  fcr_DstWriteError,
};

// Asked when the destination exists and Overwrite is false; true allows the copy.
using TFileOverwriteQuery =
    TMethod<bool(TFileCopier* sender, const std::u16string& source, const std::u16string& destination)>;
// Told before each block (bytes done so far, total) and once more at the end of a file (total,
// total); setting cancel stops the copy.
using TFileCopyProgress =
    TMethod<void(TFileCopier* sender, const std::u16string& source, const std::u16string& destination,
                 int64_t done, int64_t total, bool& cancel)>;
// Asked for each entry of a folder copy; false skips the entry.
using TFileCopyQuery =
    TMethod<bool(TFileCopier* sender, const std::u16string& sourceFolder, TFileInfo* info)>;

class TFileCopier : public TRefObject {
 public:
  static constexpr int32_t DefaultBufSize = 65536;
  static constexpr int32_t MinBufSize = 16384;
  static constexpr int32_t MaxBufSize = 16777216;

  void Dispose() override;

  // Sets the asked buffer size and releases the buffer; a copy clamps it to MinBufSize .. MaxBufSize.
  void SetBufSize(int32_t size);
  int32_t GetBufSize() const { return FBufSize; }

  // Copies one file. fcr_SrcOpenError: the source is missing, a folder or unreadable.
  // fcr_DstCreateError: the destination is a folder, exists without Overwrite (and no query allowed
  // it), or cannot be made. fcr_Cancel: the query refused or the progress handler cancelled.
  // fcr_SrcReadError / fcr_DstWriteError: a block failed. In the counting mode only the source's size
  // is added to CopiedBytes.
  virtual TFileCopyResult CopyFile(const std::u16string& source, const std::u16string& destination);
  // Copies a folder tree into the destination folder (created when missing); sub-folders of each
  // level are copied before its files. Resets CopiedCount and CopiedBytes. True when every entry was
  // copied. An empty source or destination, or a destination inside the source, gives false and
  // copies nothing.
  bool CopyFolder(const std::u16string& source, const std::u16string& destination);
  // One level of the folder walk; both folders end with "/". The entries of the level are appended
  // to the work list and taken off again.
  virtual bool RecCopyFolder(const std::u16string& source, const std::u16string& destination, TList* list);
  // OnCopyQuery when set, else true.
  bool DoCopyQuery(const std::u16string& sourceFolder, TFileInfo* info);

  bool KeepAttributes = true;
  bool KeepTimes = true;
  bool Overwrite = false;
  bool CountOnly = false;
  // Files copied (or counted) and their bytes since the last CopyFolder began.
  int32_t CopiedCount = 0;
  int64_t CopiedBytes = 0;
  TFileOverwriteQuery OnOverwriteQuery;
  TFileCopyProgress OnProgress;
  TFileCopyQuery OnCopyQuery;

 protected:
  // The copy buffer, made at the first copy and remade when its size changes.
  TBytes Buffer;  // NOLINT(readability-identifier-naming): the design's name
  int32_t FBufSize = DefaultBufSize;
  // Scratch list of the folder walk (TFileInfo entries), made at the first folder copy.
  TList* WorkList = nullptr;  // NOLINT(readability-identifier-naming): the design's name

 private:
  // Tells OnProgress; true when it cancels. A handler that raises is not the copy's failure.
  bool ReportProgress(const std::u16string& source, const std::u16string& destination, int64_t done,
                      int64_t total);
  // Copies size bytes block by block with the progress reports: fcr_Ok, fcr_Cancel, or the error of
  // the side that failed.
  TFileCopyResult CopyBlocks(TStream* in, TStream* out, const std::u16string& source,
                             const std::u16string& destination, int64_t size);

  // Identities (device, inode) of the source folders on the current path of the walk, so that a
  // symbolic link to an enclosing folder is not followed round and round.
  std::vector<std::pair<uint64_t, uint64_t>> FWalkPath;
};

// A copier with the three settings copies one file / one folder tree and is freed.
TFileCopyResult CopyFile(const std::u16string& source, const std::u16string& destination, bool keepAttributes,
                         bool keepTimes, bool overwrite);
bool CopyFolder(const std::u16string& source, const std::u16string& destination, bool keepAttributes,
                bool keepTimes, bool overwrite);

}  // namespace orv
