#include "storage/qxVirtFileResSys.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/qxCaseFolding.h"
#include "foundation/qxFileCopyUtils.h"
#include "foundation/qxLists.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/reDezoVuvuvIr.h"
#include "foundation/roDeroVidod.h"
#include "storage/qxIni.h"

namespace orv {

std::u16string cStoreEnvVar;
std::u16string cStylesEnvVar;
std::u16string cEffectsEnvVar;

namespace {

constexpr char16_t kLinkExt[] = u".zyllnk";
constexpr char16_t kMirrorFolder[] = u"Mirror";
constexpr char16_t kItemIdent[] = u"item";

// The chain: its first root, and one reference to every root.
TVirtFileSystem* FirstSystem = nullptr;
std::vector<TRef<TVirtFileSystem>> ChainRoots;

bool IsAbsoluteName(std::u16string_view name) {
  return GetFileDriveLen(name) != 0;
}

std::u16string LinkFileOf(std::u16string_view name) {
  return std::u16string(name) + kLinkExt;
}

bool StartsWithFold(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && CompareFileNames(s.substr(0, prefix.size()), prefix);
}

// The name with "/" separators and its folder variable replaced.
std::u16string CleanName(std::u16string_view name) {
  return RemoveFilePathEnvVar(FixPathDelimiter(name));
}

TVirtFileSystem* ChainOr(TVirtFileSystem* root) {
  return root ? root : FirstSystem;
}

// The root of the chain that holds an absolute path; nil when none does.
TVirtFileSystem* RootHolding(TVirtFileSystem* chain, std::u16string_view path) {
  for (TVirtFileSystem* r = chain; r; r = r->NextSystem)
    if (StartsWithFold(path, r->Root)) return r;
  return nullptr;
}

// Reads the entries of a folder into a list that frees them when it goes.
class TFolderEntries {
 public:
  explicit TFolderEntries(std::u16string_view folder) : FList(New<TList>()) {
    ReadFolder(folder, FList.Get());
  }
  ~TFolderEntries() { FList->FreeItems(); }
  TFolderEntries(const TFolderEntries&) = delete;
  TFolderEntries& operator=(const TFolderEntries&) = delete;

  int32_t Count() const { return FList->Count(); }
  TFileInfo* Item(int32_t i) const { return static_cast<TFileInfo*>(FList->GetItems(i)); }

 private:
  TRef<TList> FList;
};

void InitVirtFileResSys() {
  cStoreEnvVar = u"%store%";
  cStylesEnvVar = u"%styles%";
  cEffectsEnvVar = u"%effects%";
}

void FinalizeVirtFileResSys() {
  ClearVirtFileSystem();
  cStoreEnvVar = std::u16string();
  cStylesEnvVar = std::u16string();
  cEffectsEnvVar = std::u16string();
}

TUnitRegistration VirtFileResSysUnit(uo_qxVirtFileResSys, "qxVirtFileResSys", InitVirtFileResSys,
                                     FinalizeVirtFileResSys);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names

std::u16string FixPathDelimiter(std::u16string_view name) {
  std::u16string result(name);
  std::replace(result.begin(), result.end(), u'\\', u'/');
  return result;
}

std::u16string ExtractFileNameEx_(std::u16string_view path) {
  if (path.empty()) return {};
  if (path.back() == u'/' || path.back() == u'\\') path.remove_suffix(1);
  const size_t last = path.find_last_of(u"/\\");
  return std::u16string(last == std::u16string_view::npos ? path : path.substr(last + 1));
}

std::u16string RemoveFilePathEnvVar(std::u16string_view name) {
  const size_t first = name.find(u'%');
  if (first == std::u16string_view::npos) return std::u16string(name);
  const size_t second = name.find(u'%', first + 1);
  const std::u16string_view variable = second == std::u16string_view::npos
                                           ? name.substr(first + 1)
                                           : name.substr(first + 1, second - first - 1);
  std::u16string_view rest;
  if (second != std::u16string_view::npos) {
    const size_t third = name.find(u'%', second + 1);
    rest = third == std::u16string_view::npos ? name.substr(second + 1)
                                              : name.substr(second + 1, third - second - 1);
  }
  if (!rest.empty()) rest.remove_prefix(1);
  const std::u16string enclosed = u"%" + std::u16string(variable) + u"%";
  if (CompareFold(enclosed, cStoreEnvVar)) return std::u16string(rest);
  if (CompareFold(enclosed, cStylesEnvVar)) return u"Slide Styles/" + std::u16string(rest);
  if (CompareFold(enclosed, cEffectsEnvVar)) return u"Transitions/" + std::u16string(rest);
  return std::u16string(name);
}

bool HasParentSegment(std::u16string_view name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of(u"/\\", start);
    if (end == std::u16string_view::npos) end = name.size();
    if (name.substr(start, end - start) == u"..") return true;
    start = end + 1;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The chain

void InitVirtFileSystem(const TCommaList& folders, int32_t writableIndex) {
  ClearVirtFileSystem();
  for (int32_t i = folders.GetCount() - 1; i >= 0; --i) {
    const std::u16string folder = FixPathDelimiter(folders.GetItem(i));
    if (folder.empty()) continue;
    TRef<TVirtFileSystem> root = New<TVirtFileSystem>(folder);
    root->SetNextSystem(FirstSystem);
    root->ReadOnly = i != writableIndex;
    FirstSystem = root.Get();
    ChainRoots.push_back(std::move(root));
  }
}

void ClearVirtFileSystem() {
  FirstSystem = nullptr;
  std::vector<TRef<TVirtFileSystem>> roots;
  roots.swap(ChainRoots);
}

TVirtFileSystem* FindVirtSystem(std::u16string_view folder) {
  if (folder.empty()) return nullptr;
  const std::u16string root = AddPathDelimiter(FixPathDelimiter(folder));
  for (TVirtFileSystem* r = FirstSystem; r; r = r->NextSystem)
    if (CompareFileNames(root, r->Root)) return r;
  return nullptr;
}

TVirtFileSystem* GetVirtFileSystem(int32_t index) {
  TVirtFileSystem* r = FirstSystem;
  for (int32_t i = 0; r && i < index; ++i) r = r->NextSystem;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Routines over the chain

std::u16string GetRealFileName(std::u16string_view name) {
  return GetRealFileNameEx(name, FirstSystem);
}

std::u16string GetRealFileNameEx(std::u16string_view name, TVirtFileSystem* root) {
  if (!root) return FixPathDelimiter(name);
  return root->GetRealFileName(CleanName(name));
}

TRef<TStream> ReadResourceStream(std::u16string_view name) {
  return ReadResourceStreamEx(name, nullptr);
}

TRef<TStream> ReadResourceStreamEx(std::u16string_view name, TVirtFileSystem* root) {
  root = ChainOr(root);
  if (!root) return nullptr;
  return root->GetFileStream(RemoveFilePathEnvVar(name));
}

bool IsResourceExists(std::u16string_view name) {
  const std::u16string clean = CleanName(name);
  if (FirstSystem && FirstSystem->IsStreamExists(clean, true)) return true;
  return FileExists(clean);
}

bool DuplicateResource(std::u16string_view source, std::u16string_view destination, TVirtFileSystem* root) {
  root = ChainOr(root);
  if (!root) return false;
  return root->CloneFileStream(CleanName(source), CleanName(destination)) != nullptr;
}

bool DeleteResource(std::u16string_view name) {
  return DeleteResourceEx(name, nullptr);
}

bool DeleteResourceEx(std::u16string_view name, TVirtFileSystem* root) {
  root = ChainOr(root);
  if (!root) return false;
  return root->RemoveStream(FixPathDelimiter(name));
}

void ClearResourceFolder(std::u16string_view folder, TVirtFileSystem* root) {
  const std::u16string path = AddPathDelimiter(FixPathDelimiter(folder));
  {
    TFolderEntries entries(path);
    for (int32_t i = 0; i < entries.Count(); ++i) {
      const TFileInfo* entry = entries.Item(i);
      if (entry->IsFolder) {
        ClearResourceFolder(path + entry->Name + u'/', root);
        continue;
      }
      std::u16string file = path + entry->Name;
      if (ExtractFileExt(file) == kLinkExt) {
        file.resize(file.size() - std::char_traits<char16_t>::length(kLinkExt));
        // A link list goes with its real file.
        if (FileExists(file)) continue;
      }
      DeleteResourceEx(file, root);
    }
  }
  const TVirtFileSystem* holder = RootHolding(ChainOr(root), path);
  if (!holder || !holder->ReadOnly) DeleteEmptyFolder(path);
}

void CopyResourceFolder(std::u16string_view source, std::u16string_view destination) {
  const std::u16string from = AddPathDelimiter(FixPathDelimiter(source));
  const std::u16string to = AddPathDelimiter(FixPathDelimiter(destination));
  ForceCreateFolder(to);
  if (!FolderExists(from)) return;
  TFolderEntries entries(from);
  for (int32_t i = 0; i < entries.Count(); ++i) {
    const TFileInfo* entry = entries.Item(i);
    if (entry->IsFolder) {
      CopyResourceFolder(from + entry->Name + u'/', to + entry->Name + u'/');
      continue;
    }
    std::u16string file = from + entry->Name;
    if (CompareFileNames(ExtractFileExt(file), kLinkExt)) {
      file.resize(file.size() - std::char_traits<char16_t>::length(kLinkExt));
      if (FileExists(file)) continue;
      file = GetRealFileName(file);
    }
    DuplicateResource(file, to + ExtractFileName(file), nullptr);
  }
}

namespace {

void CollectRealFiles(const std::u16string& folder, std::vector<std::u16string>& files) {
  if (!FolderExists(folder)) return;
  TFolderEntries entries(folder);
  for (int32_t i = 0; i < entries.Count(); ++i) {
    const TFileInfo* entry = entries.Item(i);
    if (entry->IsFolder) {
      CollectRealFiles(folder + entry->Name + u'/', files);
      continue;
    }
    std::u16string file = folder + entry->Name;
    if (CompareFileNames(ExtractFileExt(file), kLinkExt))
      file.resize(file.size() - std::char_traits<char16_t>::length(kLinkExt));
    files.push_back(GetRealFileName(file));
  }
}

}  // namespace

void CopyResourceFolderEx(std::u16string_view source, std::u16string_view destination) {
  const std::u16string from = AddPathDelimiter(FixPathDelimiter(source));
  const std::u16string to = AddPathDelimiter(FixPathDelimiter(destination));
  std::vector<std::u16string> files;
  CollectRealFiles(from, files);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  ForceCreateFolder(to);
  for (const std::u16string& file : files) {
    const std::u16string ext = ExtractFileExt(file);
    if (ext == u".zylf" || ext == u".zylstyle" || ext == u".zyltheme" || ext == u".effsrc") continue;
    CopyFile(file, to + ExtractFileName(file), true, true, true);
  }
}

// ---------------------------------------------------------------------------------------------
// TVirtFileSystem

TVirtFileSystem::TVirtFileSystem(std::u16string_view folder)
    : Root(AddPathDelimiter(FixPathDelimiter(folder))) {}

void TVirtFileSystem::SetNextSystem(TVirtFileSystem* root) {
  NextSystem = root;
}

bool TVirtFileSystem::IsSystemRootFileName(std::u16string_view name) const {
  return !IsAbsoluteName(name) || StartsWithFold(name, Root);
}

std::u16string TVirtFileSystem::RelativeName(std::u16string_view name) const {
  if (IsAbsoluteName(name) && StartsWithFold(name, Root)) return std::u16string(name.substr(Root.size()));
  return std::u16string(name);
}

bool TVirtFileSystem::IsStreamExists(std::u16string_view name, bool searchFurther) {
  const std::u16string clean = FixPathDelimiter(name);
  if (!IsSystemRootFileName(clean))
    return searchFurther && NextSystem && NextSystem->IsStreamExists(clean, true);
  const std::u16string relative = RelativeName(clean);
  const std::u16string full = Root + relative;
  bool found = FileExists(full);
  if (!found && FileExists(LinkFileOf(full))) {
    TRef<TFileLinker> linker = New<TFileLinker>(Root, relative, true);
    found = linker->GetCount() > 0 || FileExists(linker->GetRealName());
  }
  if (!found && searchFurther && !IsAbsoluteName(clean) && NextSystem)
    found = NextSystem->IsStreamExists(relative, true);
  return found;
}

std::u16string TVirtFileSystem::GetRealFileName(std::u16string_view name) {
  const std::u16string clean = FixPathDelimiter(name);
  if (!IsSystemRootFileName(clean)) return NextSystem ? NextSystem->GetRealFileName(clean) : clean;
  const bool absolute = IsAbsoluteName(clean);
  const std::u16string full = absolute ? clean : Root + clean;
  if (FileExists(full)) return full;
  if (FileExists(LinkFileOf(full))) return New<TFileLinker>(Root, full, true)->GetRealName();
  if (absolute) return clean;
  if (!NextSystem) return Root + clean;
  if (ReadOnly) return NextSystem->GetRealFileName(clean);
  if (NextSystem->IsStreamExists(clean, true)) return NextSystem->GetRealFileName(clean);
  return Root + clean;
}

TRef<TStream> TVirtFileSystem::GetFileStream(std::u16string_view name) {
  const std::u16string clean = FixPathDelimiter(name);
  if (!IsSystemRootFileName(clean)) return NextSystem ? NextSystem->GetFileStream(clean) : nullptr;
  if (IsAbsoluteName(clean)) return FindFileStreamEx(clean, false);
  TRef<TStream> stream = FindFileStreamEx(clean, false);
  if (!stream && NextSystem) stream = NextSystem->GetFileStream(clean);
  return stream;
}

TRef<TStream> TVirtFileSystem::CreateFileStream(std::u16string_view name) {
  const std::u16string clean = FixPathDelimiter(name);
  if (!IsSystemRootFileName(clean)) return NextSystem ? NextSystem->CreateFileStream(clean) : nullptr;
  if (IsAbsoluteName(clean)) return FindFileStreamEx(clean, !ReadOnly);
  TRef<TStream> stream = FindFileStreamEx(clean, false);
  if (!stream && NextSystem) stream = NextSystem->CreateFileStream(clean);
  if (!stream && !ReadOnly) stream = FindFileStreamEx(clean, true);
  return stream;
}

TRef<TStream> TVirtFileSystem::FindFileStreamEx(std::u16string_view name, bool create) {
  const std::u16string clean = FixPathDelimiter(name);
  if (!IsSystemRootFileName(clean)) return nullptr;
  const std::u16string relative = RelativeName(clean);
  const std::u16string full = Root + relative;
  if (FileExists(full)) return AllocVirtualStream(full, u"");
  const std::u16string linkFile = LinkFileOf(full);
  if (FileExists(linkFile)) {
    const std::u16string real = New<TFileLinker>(Root, relative, true)->GetRealName();
    if (FileExists(real)) return AllocVirtualStream(real, relative);
  }
  if (!create || ReadOnly || HasParentSegment(relative)) return nullptr;
  // A link that leads nowhere gives way to the new file; left in place it would read as the new
  // file's link list.
  FileDelete(linkFile);
  return AllocVirtualStream(full, u"");
}

TRef<TStream> TVirtFileSystem::AllocVirtualStream(const std::u16string& fileName,
                                                  const std::u16string& linkName) {
  TRef<TVirtualStream> stream = New<TVirtualStream>();
  stream->OnWrite = TNotifyEvent::Of<&TVirtFileSystem::OnWriteFileStream>(this);
  stream->FOwner = TRef<TVirtFileSystem>(this);
  stream->LinkName = linkName;
  stream->FWriteRefused = ReadOnly || !StartsWithFold(fileName, Root) ||
                          HasParentSegment(RelativeName(fileName)) || HasParentSegment(linkName);
  stream->InitFileStream(Root, fileName, false);
  return stream;
}

TRef<TStream> TVirtFileSystem::CloneFileStream(std::u16string_view source, std::u16string_view destination) {
  const std::u16string src = FixPathDelimiter(source);
  const std::u16string dst = FixPathDelimiter(destination);
  if (!IsSystemRootFileName(dst) || ReadOnly)
    return NextSystem ? NextSystem->CloneFileStream(src, dst) : nullptr;
  const std::u16string dstRelative = RelativeName(dst);
  if (dstRelative.empty() || HasParentSegment(dstRelative) || HasParentSegment(src)) return nullptr;

  TVirtFileSystem* owner = this;
  while (owner && !owner->IsStreamExists(src, false)) owner = owner->NextSystem;
  if (!owner) {
    // A plain file outside the chain is copied in.
    if (!FileExists(src)) return nullptr;
    const std::u16string target = Root + dstRelative;
    ForceCreateFolder(ExtractFilePath(target, false));
    if (CopyFile(src, target, true, true, true) != fcr_Ok) return nullptr;
    return FindFileStreamEx(dstRelative, false);
  }

  const std::u16string srcRelative = owner == this ? RelativeName(src) : DoMakeMirror(src, owner);
  if (srcRelative.empty()) return nullptr;
  // Duplicating a name onto itself would remove it first.
  if (CompareFileNames(srcRelative, dstRelative)) return nullptr;
  if (IsStreamExists(Root + dstRelative, false)) RemoveStream(Root + dstRelative);
  bool linked = false;
  {
    TRef<TFileLinker> linker = New<TFileLinker>(Root, srcRelative, ReadOnly);
    linked = linker->AddLink(dstRelative);
  }
  return linked ? GetFileStream(dstRelative) : nullptr;
}

std::u16string TVirtFileSystem::DoMakeMirror(std::u16string_view name, TVirtFileSystem* owner) {
  const std::u16string clean = FixPathDelimiter(name);
  if (!owner || ReadOnly) return {};
  TRef<TStream> source = owner->FindFileStreamEx(clean, false);
  if (!source) return {};
  std::u16string relative = clean;
  if (StartsWithFold(relative, owner->Root)) relative.erase(0, owner->Root.size());
  if (relative.empty() || HasParentSegment(relative)) return {};
  const std::u16string mirrorName = std::u16string(kMirrorFolder) + u'/' + relative;
  TRef<TStream> mirror = FindFileStreamEx(mirrorName, true);
  if (!mirror) return {};
  mirror->Assign(source.Get());
  return mirrorName;
}

bool TVirtFileSystem::RemoveStream(std::u16string_view name) {
  const std::u16string clean = FixPathDelimiter(name);
  if (ReadOnly || !IsSystemRootFileName(clean)) return NextSystem && NextSystem->RemoveStream(clean);
  const std::u16string relative = RelativeName(clean);
  if (relative.empty() || HasParentSegment(relative)) return false;
  const std::u16string full = Root + relative;
  const bool existed = FileExists(full) || FileExists(LinkFileOf(full));
  bool hadLinks = false;
  {
    TRef<TFileLinker> linker = New<TFileLinker>(Root, relative, false);
    hadLinks = linker->GetCount() > 0;
    if (hadLinks) linker->RemoveLink(relative);
  }
  // With links the linker has moved the content on (or kept everything when it could not).
  if (!hadLinks && FileExists(full)) FileDelete(full);
  bool removed = existed && !FileExists(full) && !FileExists(LinkFileOf(full));
  if (!IsAbsoluteName(clean) && NextSystem) removed = NextSystem->RemoveStream(relative) || removed;
  return removed;
}

void TVirtFileSystem::OnWriteFileStream(TRefObject* sender) {
  auto* stream = dynamic_cast<TVirtualStream*>(sender);
  if (!stream) return;
  std::u16string relative = stream->FileName;
  if (StartsWithFold(relative, Root)) relative.erase(0, Root.size());

  if (stream->LinkName.empty()) {
    // A real file with links: its content moves to the first link, and the write that follows makes
    // the file anew for this name alone.
    if (!FileExists(LinkFileOf(stream->FileName))) return;
    TRef<TFileLinker> linker = New<TFileLinker>(Root, relative, ReadOnly);
    if (linker->GetCount() > 0) linker->RemoveLink(relative);
    return;
  }

  // Opened through a link: the name leaves the real file's list and gets a file of its own holding a
  // copy of the shared content; the shared real file is never written.
  const std::u16string linkName = stream->LinkName;
  {
    TRef<TFileLinker> linker = New<TFileLinker>(Root, relative, ReadOnly);
    linker->RemoveLink(linkName);
  }
  const std::u16string own = Root + linkName;
  FileDelete(LinkFileOf(own));
  TRef<TStream> fresh = AllocVirtualStream(own, u"");
  auto* freshStream = static_cast<TVirtualStream*>(fresh.Get());
  if (!freshStream->WriteMode) freshStream->InitFileStream(Root, own, true);
  if (stream->Stream) {
    freshStream->Stream->Assign(stream->Stream.Get());
    freshStream->Stream->SetPosition(stream->Stream->GetPosition());
  }
  stream->Root = freshStream->Root;
  stream->FileName = freshStream->FileName;
  stream->LinkName.clear();
  stream->WriteMode = freshStream->WriteMode;
  if (auto* old = dynamic_cast<TFileStream*>(stream->Stream.Get())) old->CloseFile();
  stream->Stream = std::move(freshStream->Stream);
}

// ---------------------------------------------------------------------------------------------
// TFileLinker

TFileLinker::TFileLinker(std::u16string_view root, std::u16string_view fileName, bool readOnly)
    : Root(AddPathDelimiter(FixPathDelimiter(root))), Links(New<TStringList>()), ReadOnly(readOnly) {
  const std::u16string name = FixPathDelimiter(RemoveFilePathEnvVar(fileName));
  if (IsAbsoluteName(name)) {
    if (!LiesInRoot(name)) {
      ORV_ASSERT_FAIL("TFileLinker.Create: AFileName Error");
      FOutside = true;
    }
    FileName = name;
  } else {
    FileName = Root + name;
  }
  if (HasParentSegment(FileName.substr(std::min(FileName.size(), Root.size())))) FOutside = true;
  if (FileExists(FileName)) RealName = FileName;
  Initialized = InitLinks();
}

void TFileLinker::Dispose() {
  const int32_t count = GetCount();
  Links = nullptr;
  LockStream = nullptr;
  // An empty list made for this linker does not outlive it.
  if (!ReadOnly && !FOutside && count == 0 && FileExists(RealName)) FileDelete(LinkFileOf(RealName));
  TRefObject::Dispose();
}

bool TFileLinker::LiesInRoot(std::u16string_view path) const {
  return StartsWithFold(path, Root);
}

std::u16string TFileLinker::ResolveLinkTarget(const std::u16string& fullName, int32_t& counter) const {
  std::u16string name = fullName;
  std::unordered_set<std::u16string> passed;
  while (!FileExists(name)) {
    ++counter;
    const std::u16string linkFile = LinkFileOf(name);
    if (!FileExists(linkFile)) return name;
    // A way that comes back to a name already passed, or does not end, leaves the name unresolved.
    if (!passed.insert(FoldCase(name, 1, int32_t(name.size()))).second || counter > MaxLinkHops)
      return fullName;
    TRef<TIniFile> ini = New<TIniFile>();
    ini->LoadFromFile(linkFile);
    const TIniItem* target = ini->FindIdent(u"item1");
    const std::u16string value = target ? FixPathDelimiter(target->GetValue()) : std::u16string();
    if (value.empty() || HasParentSegment(value)) return name;
    name = Root + value;
  }
  return name;
}

bool TFileLinker::InitLinks() {
  LockStream = nullptr;
  if (FOutside) return false;
  if (RealName.empty()) {
    int32_t counter = 0;
    RealName = FixPathDelimiter(ResolveLinkTarget(FileName, counter));
    // Reached through more than one link: registered directly with the real file at the next save.
    if (counter > 1 && FileExists(RealName)) {
      std::u16string relative = FileName;
      if (LiesInRoot(relative)) relative.erase(0, Root.size());
      if (Links->IndexOf(relative) < 0) Links->Add(relative);
    }
  }
  // Without a real file the name's ".zyllnk" is its own link, no list.
  if (!FileExists(RealName)) return true;
  const std::u16string listFile = LinkFileOf(RealName);
  if (FileExists(listFile)) {
    LockStream =
        New<TFileStream>(listFile, ReadOnly ? am_Read : am_ReadWrite, dm_DenyReadWrite, om_OpenExisting);
    TRef<TIniFile> ini = New<TIniFile>();
    ini->LoadFromStream(LockStream.Get());
    for (int32_t k = 1;; ++k) {
      const TIniItem* item = ini->FindIdentNum(kItemIdent, k);
      if (!item) break;
      const std::u16string link = FixPathDelimiter(item->GetValue());
      // A link that would lead out of the root is no link of it.
      if (link.empty() || HasParentSegment(link)) continue;
      if (Links->IndexOf(link) < 0) Links->Add(link);
    }
  } else if (!ReadOnly && FolderExists(ExtractFilePath(listFile, false))) {
    LockStream = New<TFileStream>(listFile, am_ReadWrite, dm_DenyReadWrite, om_CreateAlways);
  }
  return true;
}

bool TFileLinker::EnsureInitialized() {
  if (!Initialized) Initialized = InitLinks();
  return Initialized && !ReadOnly;
}

bool TFileLinker::AddLink(std::u16string_view name) {
  if (!EnsureInitialized()) return false;
  const std::u16string link = FixPathDelimiter(name);
  if (IsAbsoluteName(link)) ORV_ASSERT_FAIL("TFileLinker.AddLink: AFilName is absolute");
  if (link.empty() || HasParentSegment(link) || CompareFileNames(Root + link, RealName)) return false;
  if (Links->IndexOf(link) >= 0) return false;
  Links->Add(link);
  SaveLinks();
  return true;
}

bool TFileLinker::RemoveLink(std::u16string_view name) {
  if (!EnsureInitialized()) return false;
  const std::u16string link = FixPathDelimiter(name);
  if (IsAbsoluteName(link)) ORV_ASSERT_FAIL("TFileLinker.RemoveLink: AFileName is Absolute");
  if (HasParentSegment(link)) return false;
  if (CompareFileNames(Root + link, RealName)) return DeleteRealFileName();
  const int32_t index = Links->IndexOf(link);
  return index >= 0 && DeleteLink(index);
}

void TFileLinker::DeleteEmptyFolders(const std::u16string& fileName) const {
  std::u16string folder = ExtractFilePath(fileName, false);
  while (folder.size() + 1 > Root.size() && LiesInRoot(folder + u'/')) {
    if (!DeleteEmptyFolder(folder)) break;
    folder = ExtractFilePath(folder, false);
  }
}

bool TFileLinker::DeleteLink(int32_t index) {
  if (!EnsureInitialized()) return false;
  if (index < 0 || index >= GetCount()) return false;
  const std::u16string linkPath = Root + Links->GetString(index);
  if (FileExists(LinkFileOf(linkPath))) {
    FileDelete(LinkFileOf(linkPath));
    DeleteEmptyFolders(linkPath);
  }
  Links->Delete(index);
  if (GetCount() > 0) {
    SaveLinks();
    return true;
  }
  const std::u16string listFile = LinkFileOf(RealName);
  if (FileExists(listFile)) {
    LockStream = nullptr;
    FileDelete(listFile);
  }
  // The last link of a mirror copy takes the copy with it.
  if (LiesInRoot(RealName)) {
    const std::u16string relative = RealName.substr(Root.size());
    const size_t slash = relative.find(u'/');
    if (slash != std::u16string::npos && CompareFileNames(relative.substr(0, slash), kMirrorFolder))
      DeleteRealFileName();
  }
  return true;
}

bool TFileLinker::DeleteRealFileName() {
  if (!EnsureInitialized()) return false;
  const std::u16string oldReal = RealName;
  if (GetCount() == 0) {
    LockStream = nullptr;
    if (FileExists(oldReal)) FileDelete(oldReal);
    if (FileExists(LinkFileOf(oldReal))) FileDelete(LinkFileOf(oldReal));
    if (LiesInRoot(oldReal)) DeleteEmptyFolders(oldReal);
    return true;
  }
  // The content moves to the first link, which becomes the real file of the others. A failed copy
  // changes nothing, and the list stays locked.
  const std::u16string first = Root + Links->GetString(0);
  if (CopyFile(oldReal, first, true, true, true) != fcr_Ok) return false;
  LockStream = nullptr;
  Links->Delete(0);
  RealName = first;
  SaveLinks();
  if (FileExists(oldReal)) FileDelete(oldReal);
  if (FileExists(LinkFileOf(oldReal))) FileDelete(LinkFileOf(oldReal));
  if (LiesInRoot(oldReal)) DeleteEmptyFolders(oldReal);
  return false;
}

bool TFileLinker::SaveLinks() {
  if (ReadOnly || FOutside) return true;
  LockStream = nullptr;
  const std::u16string listFile = LinkFileOf(RealName);
  if (GetCount() == 0) {
    FileDelete(listFile);
    return true;
  }
  ForceCreateFolder(ExtractFilePath(RealName, false));
  LockStream = New<TFileStream>(listFile, am_ReadWrite, dm_DenyReadWrite, om_CreateAlways);
  TRef<TIniFile> ini = New<TIniFile>();
  for (int32_t k = 1; k <= GetCount(); ++k) ini->SetString(kItemIdent + IntToStr(k), Links->GetString(k - 1));
  ini->SaveToStream(LockStream.Get(), true);
  ini->Clear();
  if (LiesInRoot(RealName)) ini->SetString(u"item1", RealName.substr(Root.size()));
  for (int32_t k = 0; k < GetCount(); ++k) {
    const std::u16string linkFile = LinkFileOf(Root + Links->GetString(k));
    ForceCreateFolder(ExtractFilePath(linkFile, false));
    ini->SaveToFile(linkFile);
  }
  return true;
}

void TFileLinker::ClearAll() {
  if (!EnsureInitialized()) return;
  while (GetCount() > 0)
    if (!DeleteLink(GetCount() - 1)) break;
}

int32_t TFileLinker::GetCount() const {
  return Links ? Links->GetCount() : 0;
}

std::u16string TFileLinker::GetItems(int32_t index) const {
  return Links ? Links->GetString(index) : std::u16string();
}

std::u16string TFileLinker::GetRealName() const {
  return RealName.empty() ? FileName : RealName;
}

// ---------------------------------------------------------------------------------------------
// TVirtualStream

void TVirtualStream::Dispose() {
  if (auto* file = dynamic_cast<TFileStream*>(Stream.Get())) file->CloseFile();
  Stream = nullptr;
  FOwner = nullptr;
  TStream::Dispose();
}

void TVirtualStream::InitFileStream(const std::u16string& root, const std::u16string& fileName, bool write) {
  WriteMode = write;
  if (Stream) {
    if (auto* file = dynamic_cast<TFileStream*>(Stream.Get())) file->CloseFile();
    Stream = nullptr;
  }
  FileName = fileName;
  Root = root;
  if (FileExists(fileName)) {
    Stream = New<TFileStream>(fileName, write ? am_ReadWrite : am_Read, dm_DenyNone, om_OpenExisting);
  } else {
    ForceCreateFolder(ExtractFilePath(fileName, false));
    Stream = New<TFileStream>(fileName, am_ReadWrite, dm_DenyNone, om_CreateAlways);
    WriteMode = true;
  }
}

int64_t TVirtualStream::GetPosition() {
  return Stream ? Stream->GetPosition() : 0;
}

void TVirtualStream::SetPosition(int64_t newPosition) {
  if (Stream) Stream->SetPosition(newPosition);
}

int64_t TVirtualStream::GetSize() {
  return Stream ? Stream->GetSize() : 0;
}

void TVirtualStream::SetSize(int64_t newSize) {
  if (Stream) Stream->SetSize(newSize);
}

int32_t TVirtualStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return Stream ? Stream->Read(buffer, offset, count) : 0;
}

void TVirtualStream::PrepareWrite() {
  if (FWriteRefused) throw EFileOpenError("Error Open File: " + WideStringToUTF8(FileName));
  if (OnWrite) OnWrite(this);
  if (Stream && !WriteMode) InitFileStream(Root, FileName, true);
}

int32_t TVirtualStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  PrepareWrite();
  return Stream ? Stream->Write(buffer, offset, count) : 0;
}

void TVirtualStream::Clear() {
  PrepareWrite();
  if (Stream) Stream->Clear();
}

void TVirtualStream::Assign(TStream* source) {
  Clear();
  if (!Stream || !source) return;
  auto* virtualSource = dynamic_cast<TVirtualStream*>(source);
  TStream* from = virtualSource ? virtualSource->Stream.Get() : source;
  if (from) Stream->Assign(from);
}

}  // namespace orv
