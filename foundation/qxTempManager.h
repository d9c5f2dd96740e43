#pragma once
// Private temporary folders. Each allocation is a new, empty folder named by a fresh GUID inside one
// root folder of the program (<caches folder>/<app id>/TARVEL_TEMP_ROOT1/), held by an empty
// "<name>.lock" file beside it that stays open with an exclusive lock while the folder is in use.
// The first allocation of a process sweeps the root of folders whose lock nobody holds any more (left
// behind by a process that ended without its unit ends); the unit's end removes every folder the
// process still holds. Folders without a lock file are never swept.
//
// Other processes of the program share the root: a lock is tested by taking it without waiting,
// never by deleting the lock file (this system lets an open, locked file be deleted), and a folder is
// removed only while its lock is held. Folders are private to the user (mode 0700).

#include <string>
#include <string_view>

namespace orv {

// The name of the root folder inside the application's caches folder. When it is empty, folders are
// made directly in the caches folder and get no lock files (nor is anything swept).
extern std::u16string VENDORTEMPNAME;

// The path of a new, empty, locked temporary folder, with a trailing "/" when asked; in the bracket
// form the name is enclosed in "[" and "]" instead of braces. Empty, after an assertion line, when no
// folder can be made (the attempts are bounded).
std::u16string AllocTempDir(bool withDelimiter, bool bracketForm);

// Removes a folder that this process allocated (given with or without its trailing "/", in any
// letter case) together with its lock file. False, and nothing touched, for a folder not held by this
// process; false as well when the folder could not be deleted (it stays held, with its lock file, and
// is tried again at the end of the process).
bool ReleaseTempDir(std::u16string_view path);

// The root with a trailing "/". The first call of the process creates the root and sweeps it; a root
// that cannot be created prints the assertion "VendorTemp Create Error: <root>", a missing root
// "Temp Path not Found"; nothing is raised.
std::u16string GetVendorTempRoot();

}  // namespace orv
