#pragma once
// The file-system layer beneath the path and folder units: native path names, the process's launch
// folder, where the program lives (its executable and the bundle-like folder around it) and where the
// system keeps the user's folders (the XDG base and user folders).
//
// Program layout. An installed player lies in a bundle-like folder
//   <Name>.app/Contents/MacOS/<exe>   with   <Name>.app/Contents/Resources, .../Contents/Frameworks
// Any folder directly under Contents is recognised: when the executable lies in <B>/Contents/<dir>/,
// <B> is the program's bundle. The environment variable ORVANDEL_BUNDLE, when set, names the bundle
// folder instead (for tests and development).
//
// Folder types keep the four-character codes of the system's folder finder:
//   'temp'  $TMPDIR when it is an existing folder, else the private folder <cache home>/tmp (0700)
//   'pref'  $XDG_CONFIG_HOME (default ~/.config)
//   'docs'  the XDG documents folder (user-dirs.dirs), default ~/Documents
//   'sdat'  the same documents folder: Linux has no folder shared by all users
//   'root'  the user's home folder
// Base folders that are missing are created with mode 0700, as the XDG rules ask. An XDG variable
// that is empty or not an absolute path counts as unset.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// The process's current folder at launch, taken before the program paths change it.
extern std::u16string INITIALPATH;

// The name of the environment variable that overrides the bundle detection.
inline constexpr const char* BUNDLE_OVERRIDE_VARIABLE = "ORVANDEL_BUNDLE";

constexpr uint32_t FolderTypeCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

constexpr uint32_t FT_TEMPORARY = FolderTypeCode("temp");
constexpr uint32_t FT_PREFERENCES = FolderTypeCode("pref");
constexpr uint32_t FT_DOCUMENTS = FolderTypeCode("docs");
constexpr uint32_t FT_SHAREDUSERDATA = FolderTypeCode("sdat");
constexpr uint32_t FT_USERHOME = FolderTypeCode("root");

// The native (UTF-8) form of a path for POSIX calls, without a terminating zero. A path that holds
// the character U+0000 cannot name a file: it gives an empty name, on which every call fails.
std::string PosixPath(std::u16string_view path);

// The process's current folder; empty when the system reports none.
std::u16string PosixCurrentFolder();

// The folder of the type, created when missing; empty for an unknown type or on failure.
std::u16string GetSystemFolder(uint32_t folderType);
// The preferences folder when it exists (it is not created); empty otherwise.
std::u16string GetPreferencesPath();

// The running executable (from /proc/self/exe); empty when the system does not tell.
std::u16string GetExecutableFile();
// The full path of the program Name in a folder of PATH (/usr/bin:/bin when PATH is unset), the
// first that can be run; empty when there is none.
std::string FindProgramOnPath(const std::string& name);
// <B> when the executable lies in <B>/Contents/<dir>/, else the executable itself.
std::u16string BundleOfExecutable(std::u16string_view executable);
// The program's bundle: the folder named by ORVANDEL_BUNDLE (relative to the current folder when
// not absolute, without a trailing "/"), else BundleOfExecutable of the running executable.
std::u16string GetAppBundleName();

// The user's home: $HOME, else the home of the user's account; empty when neither is known.
std::u16string GetUserHomePath();
// The XDG base folders (not created here), without a trailing "/"; empty without a home.
std::u16string GetXdgConfigHome();
std::u16string GetXdgDataHome();
std::u16string GetXdgCacheHome();
std::u16string GetXdgStateHome();
// XDG_DOCUMENTS_DIR of <config home>/user-dirs.dirs, else <home>/Documents (not created here).
std::u16string GetXdgDocumentsDir();

// Creates the folder and every missing parent with the given mode (the umask applies); true when
// the folder exists afterwards.
bool ForceCreateFolderMode(std::u16string_view path, uint32_t mode);

// Runs the unit's start (records INITIALPATH); the program's start runs it once.
void InitFileAPI();

}  // namespace orv
