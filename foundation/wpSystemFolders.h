#pragma once
// Where things are: the system's and the user's folders (temporary, preferences, documents, caches,
// application support, home) and the folders of the program's own bundle.
//
// Every Boolean named withDelimiter adds or removes one trailing "/" on the result; an empty result
// stays empty. Failures give an empty string (the temporary folder falls back to "/var/tmp").
//
// The user's folders are the XDG ones (see posix/posixFileAPI.h): preferences and the application
// data folders are $XDG_CONFIG_HOME, application support is $XDG_DATA_HOME/<app id>, caches
// $XDG_CACHE_HOME/<app id>.
//
// Bundle folders. When PROGRAMFILE is a folder (the program's bundle), Resources, Frameworks and
// MacOS are <bundle>/Contents/<name>. A program without a bundle (an executable in a build tree or
// under a prefix) takes <exe dir>/../share/orvandel-player for Resources and
// <exe dir>/../lib/orvandel-player for Frameworks when those folders exist, else the executable's
// folder; its MacOS folder is the executable's folder.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

enum TAppDataFolderType : uint8_t { adft_Common, adft_LocalUser, adft_SharedUser };
enum TUserFolderType : uint8_t { uft_Documents, uft_Pictures, uft_Music, uft_Video };

// Directory codes and the user domain of GetSignificantDir.
constexpr uint64_t SD_DOCUMENTS = 9;
constexpr uint64_t SD_CACHES = 13;
constexpr uint64_t SD_APPSUPPORT = 14;
constexpr uint64_t SD_USERDOMAIN = 1;

// The application id used when the build gives none.
inline constexpr char16_t DEFAULT_APP_ID[] = u"testappqx";

// "/" whatever is asked.
std::u16string GetSystemRoot(bool withDelimiter);
// With useAppCache: GetAppCacheDir with the application id; else the user's temporary folder
// (created when missing). "/var/tmp" when there is none.
std::u16string GetTempFolder(bool withDelimiter, bool useAppCache);
std::u16string GetAppDataFolder(bool common, bool withDelimiter);
// The user's preferences folder, created when missing, for every type.
std::u16string GetAppDataFolderEx(TAppDataFolderType type, bool withDelimiter);
// The documents folder (for shared as well: there is no folder shared by all users), created when
// missing.
std::u16string GetDocumentsFolder(bool shared, bool withDelimiter);
// The user's documents folder for every type; not created.
std::u16string GetUserFolder(TUserFolderType type, bool withDelimiter);

std::u16string GetBundleResourcesDir();
std::u16string GetBundleFrameworksDir();
std::u16string GetBundleMacOSDir();

// The application id built into the program (CMake ORV_APP_ID); DEFAULT_APP_ID when it is empty.
std::u16string GetAppID();
// The user's folder of the directory code (SD_DOCUMENTS, SD_CACHES, SD_APPSUPPORT) when the domain
// mask holds the user domain; empty otherwise. Not created.
std::u16string GetSignificantDir(uint64_t directory, uint64_t domainMask);
// The application-support / caches folder with a trailing "/", followed by the application id unless
// withoutAppID is set; empty when there is no home.
std::u16string GetAppSupportDir(bool withoutAppID);
std::u16string GetAppCacheDir(bool withoutAppID);
// The home folder with a trailing "/".
std::u16string GetHomeDir();
// The name shown for a folder: its last component (the path itself when it has none).
std::u16string GetLocalizedNameForFolder(std::u16string_view path);
// The program runs without a sandbox: empty.
std::u16string GetGroupContainerForSandbox();
// Copies a file or a folder tree to a destination that does not exist yet. Symbolic links are copied
// as links; files and folders keep their permission bits (never set-user-ID or set-group-ID) and
// modification times. True when everything was copied.
bool NSCopyFolder(std::u16string_view source, std::u16string_view destination);

}  // namespace orv
