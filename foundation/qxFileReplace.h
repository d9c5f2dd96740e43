#pragma once
// Replacing a file so that a failure never destroys the old one: the new content goes to a hidden
// file beside the target, which is renamed over the target only when everything was written. Saving
// projects, converting text files and copying files all replace files this way.

#include <string>

#include "foundation/SysObj.h"
#include "foundation/veVuvaZedada.h"

namespace orv {

// The file that a replacement of fileName lands on: the target of a symbolic link (so the link
// survives), else fileName itself.
std::u16string ReplaceTarget(const std::u16string& fileName);

// A fresh hidden name in the target's folder, unique to this call.
std::u16string NameBeside(const std::u16string& target);

// Creates a new hidden file beside the target (never an existing one) and names it in tempName; nil
// and an empty tempName when none can be made.
TRef<TFileStream> CreateFileBeside(const std::u16string& target, std::u16string& tempName,
                                   TFileAccessMode access = am_ReadWrite);

// Gives the written file the target's permission bits (never set-user-ID, set-group-ID or sticky)
// when the target exists, and renames it over the target. On failure the written file is deleted
// and the target stays as it was.
bool CommitBeside(const std::u16string& tempName, const std::u16string& target);

}  // namespace orv
