#pragma once
// Paths: the text operations every unit builds file names with, the program's own path globals, the
// tests for files and folders, and folder creation and removal.
//
// Paths are UTF-16 strings with "/" as the only delimiter; a path is absolute when it begins with "/".
// Positions are 1-based. Nothing here raises for a bad path: operations answer false or an empty
// string, or leave their argument unchanged. Paths reach the system as UTF-8 (PosixPath).

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace orv {

// Open modes of the file stream (veVuvaZedada), which gives them their meaning.
enum TFileAccessMode : uint8_t { am_Read = 0, am_Write = 1, am_ReadWrite = 2 };
enum TFileDenyMode : uint8_t { dm_DenyNone = 0, dm_DenyRead = 1, dm_DenyWrite = 2, dm_DenyReadWrite = 3 };
enum TFileOpenMode : uint8_t {
  om_OpenAlways = 0,
  om_CreateAlways = 1,
  om_OpenExisting = 2,
  om_CreateNew = 3
};

// Program path globals, written once by the unit's start and read-only afterwards.
//   PROGRAMFILE           the program's bundle folder; without a bundle the executable, or the
//                         folder named like it with ".app" when such a folder exists
//   LAUNCHDIRECTORY       the folder that holds PROGRAMFILE, without a trailing "/"; the current
//                         folder from the start on
//   PROGRAMSTARTPATH      the same; relative stored paths resolve against it
//   PROGRAMRESOURCESPATH  PROGRAMFILE with a trailing "/"; the base of the bundle folders
// (The command line has a program path of its own; these are the ones the file units and the log use.)
extern std::u16string PROGRAMFILE;
extern std::u16string LAUNCHDIRECTORY;
extern std::u16string PROGRAMSTARTPATH;
extern std::u16string PROGRAMRESOURCESPATH;

// The unit's start: finds the program paths and makes LAUNCHDIRECTORY the current folder.
void InitProgramPaths();

// ---------------------------------------------------------------------------------------------
// Path text

bool IsFullUnixPath(std::u16string_view path);
// "/" for an absolute path, else empty; its length.
std::u16string ExtractFileDrive(std::u16string_view path);
int32_t GetFileDriveLen(std::u16string_view path);
// "/" or "//".
bool IsRootPath(std::u16string_view path);

// Position of the last "." after the last "/"; length + 1 when there is none.
int32_t GetFileExtPos(std::u16string_view path);
// Length of the extension with its "."; 0 when there is none or the "." is the last character.
int32_t GetFileExtLen(std::u16string_view path);
std::u16string ExtractFileExt(std::u16string_view path);
// The path before its extension, then ext (a "." is put before a non-empty ext that lacks one; an
// empty ext removes the extension).
std::u16string ChangeFileExt(std::u16string_view path, std::u16string_view ext);
// The extension equals ext (with its ".") without regard to case.
bool CheckFileExt(std::u16string_view path, std::u16string_view ext);

// The folder part (one trailing "/" ignored), ending with its "/" when keepDelimiter is set; empty
// when there is no "/" before the last character (and for "/a" without the delimiter).
std::u16string ExtractFilePath(std::u16string_view path, bool keepDelimiter);
// The last component, one trailing "/" ignored.
std::u16string ExtractFileName(std::u16string_view path);

// With a trailing "/" (an empty path gives "/"); without one trailing "/".
std::u16string AddPathDelimiter(std::u16string_view path);
std::u16string RemovePathDelimiter(std::u16string_view path);
bool IsLastDelimiter(std::u16string_view path);
// A non-empty path gets or loses a trailing "/" as asked; an empty one stays empty.
void CorrectLastDelim(std::u16string& path, bool withDelimiter);

// The form in which file names are compared (the name itself), and their comparison under Unicode
// case folding.
std::u16string FileName2CompareStr(std::u16string_view fileName);
bool CompareFileNames(std::u16string_view a, std::u16string_view b);

// Joined with exactly one "/" between the parts (an empty first part gives the second).
std::u16string SmartConcatPath(std::u16string_view a, std::u16string_view b);
// The parts in order, each given a trailing "/" where it lacks one (AddPathDelimiter) except the last,
// which gets one only when asked.
std::u16string SmartConcatPathEx(std::span<const std::u16string> parts, bool withDelimiter);
std::u16string SmartConcatPathEx(std::initializer_list<std::u16string> parts, bool withDelimiter);
// The target relative to the base folder with "../" steps; case does not matter, the result keeps
// the target's case.
std::u16string ExtractRelativePath(std::u16string_view baseFolder, std::u16string_view target);

// ---------------------------------------------------------------------------------------------
// Files and folders

// The path exists (links followed) and is not a folder / is a folder.
bool FileExists(std::u16string_view path);
bool FolderExists(std::u16string_view path);
// The path names a regular file (links followed): no folder, pipe, socket or device, whose opening
// or reading could wait for ever on another program.
bool RegularFileExists(std::u16string_view path);
// Why the file cannot be opened for reading, in the system's words ("Permission denied"); empty when
// it can be. A pipe is not waited on: it is opened without blocking and closed at once.
std::u16string FileReadErrorText(std::u16string_view path);
// Creates the folder and every missing parent; true when the folder exists afterwards.
bool ForceCreateFolder(std::u16string_view path);
// Removes the folder (or file) with everything in it; symbolic links inside are removed, never
// followed. True on success; false for a missing path.
bool NSDeleteFolder(std::u16string_view path);
bool ForceDeleteFolder(std::u16string_view path);
// Removes an empty folder; false for anything else.
bool DeleteEmptyFolder(std::u16string_view path);
// Removes a file (or an empty folder); failures are ignored.
void FileDelete(std::u16string_view path);
bool RenameFile(std::u16string_view oldPath, std::u16string_view newPath);
// The current folder; empty when the system reports none.
std::u16string GetCurrentPath(bool withDelimiter);
// Creates an empty file; false when the parent is missing or the file exists.
bool CreateForkedFile(std::u16string_view path);

// File names shown to the user, which may come from either system: "/" and "\" both separate.
// The last element, one trailing separator ignored ("a/b/" gives "b").
std::u16string ExtractFn4Presentation(std::u16string_view path);
// Everything before the last separator that is not the path's last character, with or without that
// separator; empty when there is none.
std::u16string ExtractFilePath4Presentation(std::u16string_view path, bool withDelimiter);

}  // namespace orv
