#pragma once
// Reading the file system: the information of one entry (name, extension position, attributes,
// size, times), folder listings filtered through a file mask, and attributes and times of files.
//
// Failures are reported by the result; the only exception that leaves these operations is
// EFileMaskParsing from a malformed mask. Listings give entries in the order the system gives them
// and do not lock the folder.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/wpExceptions.h"
#include "foundation/ziZevod.h"

namespace orv {

class TList;

enum TFileAttribute : uint8_t {
  fa_ReadOnly,
  fa_Hidden,
  fa_System,
  fa_Directory,
  fa_Archive,
  fa_Device,
  fa_Temprorary,
  fa_SparseFile,
  fa_ReparsePt,
  fa_Compressed,
  fa_Offline,
  fa_Encrypted,
};
// A set of TFileAttribute, one bit each in their order. Only fa_Directory and fa_Hidden (a name that
// begins with ".") are ever set here.
using TFileAttributes = uint16_t;

constexpr TFileAttributes FileAttributesOf(std::initializer_list<TFileAttribute> attributes) {
  TFileAttributes set = 0;
  for (auto a : attributes) set = static_cast<TFileAttributes>(set | (1u << a));
  return set;
}
constexpr bool HasFileAttribute(TFileAttributes set, TFileAttribute a) {
  return (set >> a) & 1u;
}

// One directory entry. The times are local, with milliseconds; CreationTime is the time of the last
// status change (the system keeps no creation time that can be read portably).
struct TFileParams {
  std::u16string Name;  // without its folder
  int32_t ExtPos = 0;   // 1-based position of the last "." of Name; its length + 1 when there is none
  TFileAttributes Attributes = 0;
  bool IsFolder = false;
  int64_t Size = 0;
  TDateTime CreationTime{};
  TDateTime LastAccessTime{};
  TDateTime LastWriteTime{};
};

// One directory entry as an object; listings append these to a TList.
class TFileInfo : public TRefObject, public TFileParams {
 public:
  // Name from ExtPos to its end; empty when there is no extension.
  std::u16string GetExt() const;
};

// The listing handler: called once per admitted entry with the count so far; the entry is counted
// when it answers true, and the listing stops when it sets cancel.
using TOnReadFile = bool (*)(TRefObject* sender, int32_t index, const TFileParams& params, bool& cancel);

enum TSystemLocation : uint8_t { sl_UserHome, sl_Temp };

// Declared for folder failures; nothing here raises them.
ORV_DECLARE_EXCEPTION(EFolderError, Exception);
ORV_DECLARE_EXCEPTION(EFolderAccessDenied, EFolderError);
ORV_DECLARE_EXCEPTION(EFolderNotFound, EFolderError);

// False when the status cannot be read; the record is filled only on success.
bool GetFileInfo(std::u16string_view path, TFileParams& params);
// Counts the entries of the folder that the mask admits ("*" and "*.*" admit all), through the
// handler when there is one. A malformed mask raises EFileMaskParsing before anything is listed; a
// folder that cannot be opened gives 0.
int32_t ReadFiles(TRefObject* sender, std::u16string_view folder, const std::u16string& mask,
                  TOnReadFile handler);
// Appends one new TFileInfo per entry (an entry whose status cannot be read carries its name only);
// returns the number appended.
int32_t ReadFolder(std::u16string_view folder, TList* list);
// ReadFolder, then frees and deletes every TFileInfo of the list (also those that were there before)
// whose name the mask does not admit; returns the list's count. The mask is checked first.
int32_t ReadFolderEx(std::u16string_view folder, const std::u16string& mask, TList* list);

bool GetFileAttributes(std::u16string_view path, TFileAttributes& attributes);
// Attributes are not stored on this system and permissions are never widened here: always true.
bool SetFileAttributes(std::u16string_view path, TFileAttributes attributes);
// Stores the last access and the last write time (local times); the creation time cannot be set on
// this system and is ignored. True when the system stored them.
bool SetFileTimes(std::u16string_view path, const TDateTime& creationTime, const TDateTime& lastAccessTime,
                  const TDateTime& lastWriteTime);

// The user's home or temporary folder, created when missing; empty for other values or on failure.
std::u16string GetLocationPath(TSystemLocation location);
// The folder of a folder-type code (FT_... of posixFileAPI), created when missing; empty on failure.
std::u16string GetLocationPath(int32_t folderType);

}  // namespace orv
