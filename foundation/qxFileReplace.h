#pragma once
// Replacing a file so that a failure never destroys the old one: the new content goes to a hidden
// file beside the target, which is renamed over the target only when everything was written. Saving
// projects, converting text files and copying files all replace files this way.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/veVuvaZedada.h"

namespace orv {

// Read, write and execute for owner, group and others: the only mode bits a file system entry made
// by this system takes over from another. Set-user-ID, set-group-ID and the sticky bit never travel.
constexpr uint32_t kPermissionBits = 0777;

// The bits of mode that may be carried over to another file.
constexpr uint32_t PermissionBits(uint32_t mode) {
  return mode & kPermissionBits;
}

// The file that a replacement of fileName lands on: the target of a symbolic link (so the link
// survives), else fileName itself.
std::u16string ReplaceTarget(const std::u16string& fileName);

// A fresh hidden name in the target's folder, unique to this call.
std::u16string NameBeside(const std::u16string& target);

// One replacement of a file. Begin makes the hidden file beside the target and gives its stream;
// Commit renames it over the target with the target's permission bits (or those set with
// SetPermissions), never widened. A replacement that goes without Commit deletes the hidden file, so
// every failure path leaves the target as it was and nothing beside it.
class TFileReplacement {
 public:
  TFileReplacement() = default;
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;
  ~TFileReplacement();

  // Starts replacing fileName (the target of a link); the stream of the new hidden file, nil when none
  // can be made. While the new file's final permissions are those of an existing target, it is open
  // to its owner only.
  TFileStream* Begin(const std::u16string& fileName, TFileAccessMode access = am_ReadWrite);
  // The same, with the new file opened again through openFile (a WriteFile hook) after it was made.
  TStream* BeginThrough(const std::u16string& fileName, TWriteFileProc openFile);

  // The stream of the new file; nil before Begin and after Commit or Abandon.
  TStream* Stream() const { return FStream.Get(); }
  // The new file as a file stream; nil when it was opened through a hook.
  TFileStream* File() const { return FFile.Get(); }
  const std::u16string& Target() const { return FTarget; }
  const std::u16string& TempName() const { return FTempName; }
  // True when the target existed at Begin.
  bool TargetExists() const { return FTargetExists; }

  // The mode whose permission bits the new file takes at Commit instead of the target's; until then
  // the new file is open to its owner only.
  void SetPermissions(uint32_t mode);

  // Closes the new file, gives it its permission bits and renames it over the target. False when any
  // step fails; the new file is gone then and the target as it was.
  bool Commit();
  // Closes and deletes the new file; the target stays as it was.
  void Abandon();

 private:
  void KeepPrivate();

  std::u16string FTarget;
  std::u16string FTempName;
  TRef<TFileStream> FFile;
  TRef<TStream> FStream;
  bool FTargetExists = false;
  bool FHasMode = false;
  uint32_t FMode = 0;
};

}  // namespace orv
