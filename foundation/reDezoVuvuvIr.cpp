/*
 * Reads folder entries and their status through POSIX calls and turns them into file records with
 * local times. A listing opens the folder, pulls one name at a time from it, and asks for the
 * status of the folder path plus that name. The listings differ in what they do with a record: one
 * counts it or passes it to a handler, the others append it to a list as an object.
 */
#include "foundation/reDezoVuvuvIr.h"

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixFileNames.h"
#include "foundation/qxFileMasks.h"
#include "foundation/qxLists.h"
#include "foundation/roDeroVidod.h"
#include "foundation/viViroDazar.h"

namespace orv {

namespace {

TDateTime LocalTime(const struct timespec& t) {
  TDateTime dt{};
  UnixTimeToDateTime(t.tv_sec, dt, true);
  // Whole milliseconds only, the rest is cut off: 1999999 ns becomes 1.
  dt.Millisecond = static_cast<uint16_t>(t.tv_nsec / 1000000);
  return dt;
}

// The reverse of LocalTime down to the millisecond; finer parts of a file's time do not survive
// the round trip.
struct timespec UnixTime(const TDateTime& local) {
  TDateTime global{};
  LocalTimeToGlobalTime(local, global);
  struct timespec t {};
  t.tv_sec = static_cast<time_t>(DateTimeToSeconds(global) - UNIXTIME_SECONDS_ORIGIN);
  t.tv_nsec = static_cast<long>(global.Millisecond) * 1000000;
  return t;
}

using TDirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

TDirHandle OpenFolder(std::u16string_view folder) {
  const std::string native = PosixPath(AddPathDelimiter(folder));
  // An empty native path skips opendir. unique_ptr does not call closedir on a null handle, so
  // callers only test the result.
  return TDirHandle(native.empty() ? nullptr : opendir(native.c_str()), closedir);
}

// The next entry's name other than "." and ".."; false at the end.
bool NextEntry(DIR* dir, std::u16string& name) {
  while (const dirent* entry = readdir(dir)) {
    const std::string_view raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    name = PosixToString(raw);
    return true;
  }
  return false;
}

}  // namespace

std::u16string TFileInfo::GetExt() const {
  // ExtPos is 0 in a record whose status was not read and length + 1 for a name without a dot;
  // both give an empty result. For "a.txt" it is 2, which yields ".txt".
  if (ExtPos < 1 || ExtPos > static_cast<int32_t>(Name.size())) return {};
  return Name.substr(static_cast<size_t>(ExtPos - 1));
}

bool GetFileInfo(std::u16string_view path, TFileParams& params) {
  const std::string native = PosixPath(path);
  struct stat st;
  // stat follows symbolic links, so a link is described by its target and a dangling link fails
  // here, before params is touched.
  if (native.empty() || stat(native.c_str(), &st) != 0) return false;
  // Cleared first because the flags below are only added, and the caller may pass a used record.
  params.Attributes = 0;
  params.Name = ExtractFileName(path);
  if (S_ISDIR(st.st_mode)) params.Attributes |= FileAttributesOf({fa_Directory});
  params.Size = st.st_size;
  params.CreationTime = LocalTime(st.st_ctim);
  params.LastAccessTime = LocalTime(st.st_atim);
  params.LastWriteTime = LocalTime(st.st_mtim);
  const size_t dot = params.Name.rfind(u'.');
  // "a.txt" gives 1 + 1 = 2, "readme" gives 6 + 1 = 7. In ".profile" the leading dot counts, so
  // the whole name is its extension.
  params.ExtPos = static_cast<int32_t>(dot == std::u16string::npos ? params.Name.size() : dot) + 1;
  if (!params.Name.empty() && params.Name[0] == u'.') params.Attributes |= FileAttributesOf({fa_Hidden});
  params.IsFolder = HasFileAttribute(params.Attributes, fa_Directory);
  return true;
}

int32_t ReadFiles(TRefObject* sender, std::u16string_view folder, const std::u16string& mask,
                  TOnReadFile handler) {
  TRef<TCompoundFileMask> filter;
  if (mask != u"*" && mask != u"*.*") {
    filter = New<TCompoundFileMask>();
    filter->SetMask(mask);
  }
  TDirHandle dir = OpenFolder(folder);
  if (!dir) return 0;
  const std::u16string base = AddPathDelimiter(folder);
  int32_t count = 0;
  bool cancel = false;
  std::u16string name;
  while (NextEntry(dir.get(), name)) {
    TFileParams params;
    // An entry without readable status, such as a dangling link, is still listed under its name,
    // with the other fields at their defaults.
    if (!GetFileInfo(base + name, params)) params.Name = name;
    if (filter && !filter->Check(params.Name)) continue;
    if (!handler) {
      ++count;
      continue;
    }
    // The count is settled before cancel is looked at, so an entry that is accepted and cancels in
    // the same call is included.
    if (handler(sender, count, params, cancel)) ++count;
    if (cancel) break;
  }
  return count;
}

int32_t ReadFolder(std::u16string_view folder, TList* list) {
  if (!list) return 0;
  TDirHandle dir = OpenFolder(folder);
  if (!dir) return 0;
  const std::u16string base = AddPathDelimiter(folder);
  int32_t count = 0;
  std::u16string name;
  while (NextEntry(dir.get(), name)) {
    TRef<TFileInfo> info = New<TFileInfo>();
    GetFileInfo(base + name, *info);
    // Set again because a failed GetFileInfo leaves the name empty.
    info->Name = name;
    // The reference is given up only once the list has accepted the object; on a refusal info
    // still owns it and the listing ends.
    if (list->Add(info.Get()) < 0) break;
    info.Detach();
    ++count;
  }
  return count;
}

int32_t ReadFolderEx(std::u16string_view folder, const std::u16string& mask, TList* list) {
  if (!list) return 0;
  TRef<TCompoundFileMask> filter = New<TCompoundFileMask>();
  filter->SetMask(mask);
  ReadFolder(folder, list);
  // Backwards, so that a deletion does not shift the entries still to be visited. Objects in the
  // list that are not TFileInfo stay and are counted in the result.
  for (int32_t i = list->Count() - 1; i >= 0; --i) {
    auto* info = dynamic_cast<TFileInfo*>(list->GetItems(i));
    if (!info || filter->Check(info->Name)) continue;
    list->Delete(i);
    Free(info);
  }
  return list->Count();
}

bool GetFileAttributes(std::u16string_view path, TFileAttributes& attributes) {
  TFileParams params;
  if (!GetFileInfo(path, params)) return false;
  attributes = params.Attributes;
  return true;
}

bool SetFileAttributes(std::u16string_view /*path*/, TFileAttributes /*attributes*/) {
  // The attribute set has no counterpart in POSIX permissions, and an executable mode given to every
  // file without an extension would open it to everyone: the file keeps the mode it was made with.
  return true;
}

bool SetFileTimes(std::u16string_view path, const TDateTime& /*creationTime*/,
                  const TDateTime& lastAccessTime, const TDateTime& lastWriteTime) {
  const std::string native = PosixPath(path);
  if (native.empty()) return false;
  // utimensat expects the access time first, then the modification time.
  const struct timespec times[2] = {UnixTime(lastAccessTime), UnixTime(lastWriteTime)};
  return utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
}

std::u16string GetLocationPath(TSystemLocation location) {
  switch (location) {
    case sl_UserHome:
      return GetSystemFolder(FT_USERHOME);
    case sl_Temp:
      return GetSystemFolder(FT_TEMPORARY);
  }
  return {};
}

std::u16string GetLocationPath(int32_t folderType) {
  return GetSystemFolder(static_cast<uint32_t>(folderType));
}

}  // namespace orv
