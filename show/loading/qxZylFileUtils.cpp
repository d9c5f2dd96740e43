/*
 * Finds show folders by creation time and converts the name of the program a show runs to and from
 * its stored form. Both folder functions fill a list through ReadFolder, look at the entries
 * SubFolders picks out, and free the entries once their names have been used. The two program-name
 * functions work on the show's folder: one drops it from a name, the other puts it back.
 */
#include "show/loading/qxZylFileUtils.h"

#include "foundation/qxDateTimeUtils.h"
#include "foundation/qxFileUtils.h"
#include "foundation/qxLists.h"
#include "foundation/reDezoVuvuvIr.h"
#include "foundation/vuZivuvoRadez.h"

namespace orv {

namespace {

// The subfolders of the folder ("." and ".." are never listed).
std::vector<TFileInfo*> SubFolders(TList* list) {
  // The result borrows its pointers: the entries stay with the list and die with its FreeItems, so
  // a caller must be done with them by then.
  std::vector<TFileInfo*> out;
  for (int32_t i = 0; i < list->Count(); ++i) {
    auto* info = static_cast<TFileInfo*>(list->GetItems(i));
    if (info && info->IsFolder) out.push_back(info);
  }
  return out;
}

}  // namespace

std::u16string GetLatestCreatedFolder(std::u16string_view folder) {
  TRef<TList> list = New<TList>();
  ReadFolder(folder, list.Get());
  TFileInfo* newest = nullptr;
  // Only a strictly later time replaces the candidate, so of two folders with equal times the
  // first one listed stays.
  for (TFileInfo* info : SubFolders(list.Get()))
    if (!newest || CompareDateTime(info->CreationTime, newest->CreationTime) > 0) newest = info;
  std::u16string result = newest ? SmartConcatPath(folder, newest->Name) : std::u16string();
  list->FreeItems();
  return result;
}

void GetZylFolderList(std::u16string_view folder, std::u16string_view fileName, TStringList* list,
                      int32_t& index) {
  index = -1;
  TRef<TList> entries = New<TList>();
  ReadFolder(folder, entries.Get());
  TFileInfo* newest = nullptr;
  for (TFileInfo* info : SubFolders(entries.Get())) {
    const std::u16string sub = SmartConcatPath(folder, info->Name);
    if (!FileExists(SmartConcatPath(sub, fileName))) continue;
    const int32_t at = list->Add(info->Name);
    // If Add answers 4, 5 and 6 for folders created on days 1, 3 and 2, index becomes 4, then 5,
    // and stays 5.
    if (!newest || CompareDateTime(info->CreationTime, newest->CreationTime) > 0) {
      newest = info;
      index = at;
    }
  }
  entries->FreeItems();
}

std::u16string GetRelativeRunAppName(std::u16string_view showFilePath, std::u16string_view programName) {
  std::u16string name(programName);
  if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') name = name.substr(1, name.size() - 2);
  const std::u16string showFolder = WideUpperCase(RemovePathDelimiter(ExtractFilePath(showFilePath, false)));
  const std::u16string appFolder = WideUpperCase(RemovePathDelimiter(ExtractFilePath(name, false)));
  // Letter case does not count, and only the very same folder matches: a program in a subfolder of
  // the show's folder keeps its whole name.
  if (showFolder == appFolder) return ExtractFileName(name);
  return name;
}

std::u16string RestoreAbsoluteRunAppName(std::u16string_view showFilePath, std::u16string_view storedName) {
  size_t i = 0;
  while (i < storedName.size() && storedName[i] <= u' ') ++i;
  std::u16string name;
  // A quoted name may hold blanks and ends at the next quote, or at the end of the text when that
  // quote is missing. Without quotes the first blank ends it, so "run.exe /s" gives "run.exe".
  if (i < storedName.size() && storedName[i] == u'"') {
    const size_t end = storedName.find(u'"', i + 1);
    name = std::u16string(
        storedName.substr(i + 1, end == std::u16string_view::npos ? std::u16string_view::npos : end - i - 1));
  } else {
    size_t end = i;
    while (end < storedName.size() && storedName[end] > u' ') ++end;
    name = std::u16string(storedName.substr(i, end - i));
  }
  return RestoreAbsolutePath(ExtractFilePath(showFilePath, true), name, u'\\');
}

}  // namespace orv
