#pragma once
// Path helpers of shows: the newest of a folder's subfolders, the show folders that hold a given
// file, and the program a show runs, stored relative to the show. The presentation names
// (ExtractFn4Presentation, ExtractFilePath4Presentation) live with the other path functions.

#include <cstdint>
#include <string>

#include "foundation/qxStrings.h"
#include "foundation/roDeroVidod.h"

namespace orv {

// The subfolder with the newest creation time, joined to the folder; empty when there is none.
std::u16string GetLatestCreatedFolder(std::u16string_view folder);
// Adds every subfolder of the folder that holds fileName to the list (not cleared); index receives the
// list index of the newest of them, -1 when none was added.
void GetZylFolderList(std::u16string_view folder, std::u16string_view fileName, TStringList* list,
                      int32_t& index);
// The program name without one pair of enclosing quotes; only its file name when it lies in the
// show's folder.
std::u16string GetRelativeRunAppName(std::u16string_view showFilePath, std::u16string_view programName);
// The stored program name (quoted, or up to the next blank) made absolute against the show's folder.
std::u16string RestoreAbsoluteRunAppName(std::u16string_view showFilePath, std::u16string_view storedName);

}  // namespace orv
