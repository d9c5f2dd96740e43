#pragma once
// Finding a resource file that moved with its show.

#include <string>

namespace orv {

// The path with "\" as "/" and a drive as a first folder, when that file exists; else the new
// folder's folder part with the file's name; else that folder with the path relative to the old
// base folder; else the converted path.
std::u16string RecoverResourceFilePath(std::u16string_view path, std::u16string_view newFolder,
                                       std::u16string_view oldBaseFolder);

}  // namespace orv
