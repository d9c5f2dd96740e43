#pragma once
// Virtual resource folders: resource files (slide styles, transitions and the other files of the
// resource store) named by a path relative to an ordered chain of resource roots. A name is looked for
// in the roots in chain order. A root may hold the file itself or a link file, the name followed by
// ".zyllnk", that names the real file, so that one real file stands under several names without being
// copied; the real file's own ".zyllnk" is then its link list, the names that link to it. New files,
// links and mirror copies of files from read-only roots go to the writable root. A stream opened
// through the chain reads the real file and, when it is first written, separates the written name from
// the other names that share the old content (copy-on-write).
//
// Link files are INI text with top-level items only, written as UTF-8 with a byte order mark and CR LF
// lines: "item1" .. "itemN", each a path relative to the root with "/" between folders. For a name N
// the file N.zyllnk is N's link (its "item1" names the target) when N does not exist as a file, and
// N's link list when it does.
//
// Safety rules of this implementation:
//   - Looking things up never creates or changes a file: GetFileStream, ReadResourceStream and the
//     resolution of names open what exists and give nil for what does not; new resources are made
//     through CreateFileStream or FindFileStreamEx with create. Resolving in a read-only root never
//     writes there, and a missing link list reads as empty.
//   - Names with a ".." segment are refused by every operation that creates, writes or removes, and
//     link files never lead outside their root, so nothing escapes a resource root.
//   - A chain of links that comes back to a name already passed, or that is longer than
//     MaxLinkHops, leaves the name unresolved.
//   - A stream opened from a read-only root cannot be written ("Error Open File: <name>").
// Folder variables that may begin a name: "%store%" (the chain itself), "%styles%" (its folder
// "Slide Styles") and "%effects%" (its folder "Transitions").
//
// Everything runs on the calling thread; there are no locks of this unit. The exclusive lock that a
// TFileLinker holds on a real file's link list keeps other processes, and any other linker on the
// same file, away from that list while the linker lives.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/qxByteStringLists.h"
#include "foundation/qxStream.h"
#include "foundation/qxStrings.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/ziZevod.h"

namespace orv {

// The folder variables; set at the unit's start, released at its end.
extern std::u16string cStoreEnvVar;
extern std::u16string cStylesEnvVar;
extern std::u16string cEffectsEnvVar;

// Links followed at most from one name to its real file.
constexpr int32_t MaxLinkHops = 32;

class TVirtFileSystem;

// Every "\" replaced by "/".
std::u16string FixPathDelimiter(std::u16string_view name);
// The last component: one trailing "/" or "\" ignored; empty when nothing follows the last separator
// and for an empty path.
std::u16string ExtractFileNameEx_(std::u16string_view path);
// A leading folder variable replaced: the text before the first "%" is dropped, and so is the first
// character after the variable and everything from a third "%" on. Other names are unchanged.
std::u16string RemoveFilePathEnvVar(std::u16string_view name);
// True when a "/"-separated segment of the name is "..".
bool HasParentSegment(std::u16string_view name);

// Builds a new chain from the folders, in list order; only the root at writableIndex is writable
// (none when it lies outside the list). An empty item makes no root (it would be the file system's
// root) but keeps its place in the numbering.
void InitVirtFileSystem(const TCommaList& folders, int32_t writableIndex);
void ClearVirtFileSystem();
// The root whose folder equals the folder (with "/" separators and a trailing "/") under case folding;
// nil for an empty folder or when none does.
TVirtFileSystem* FindVirtSystem(std::u16string_view folder);
// The root at that position of the chain from 0 (a negative index gives the first); nil past the end.
TVirtFileSystem* GetVirtFileSystem(int32_t index);

// The real file behind a name; without a chain the name with "/" separators.
std::u16string GetRealFileName(std::u16string_view name);
std::u16string GetRealFileNameEx(std::u16string_view name, TVirtFileSystem* root);
// A stream on an existing resource (the caller owns it); nil when there is none or no chain.
TRef<TStream> ReadResourceStream(std::u16string_view name);
TRef<TStream> ReadResourceStreamEx(std::u16string_view name, TVirtFileSystem* root);
// The chain holds the name, or without that the name is a plain file.
bool IsResourceExists(std::u16string_view name);
// Makes the destination name another name of the source's content (a link in the writable root, with a
// mirror copy when the source lies in a lower root; a copy when it lies outside the chain). False
// without a chain or when nothing was made.
bool DuplicateResource(std::u16string_view source, std::u16string_view destination, TVirtFileSystem* root);
// Removes the name from the chain; true when a file or link of that name was removed.
bool DeleteResource(std::u16string_view name);
bool DeleteResourceEx(std::u16string_view name, TVirtFileSystem* root);
// Removes every resource under the folder through the chain, then the folder when it is empty (not in
// a read-only root).
void ClearResourceFolder(std::u16string_view folder, TVirtFileSystem* root);
// Copies a folder tree of resources; links become copies (or links) of their real files, under the
// real files' names.
void CopyResourceFolder(std::u16string_view source, std::u16string_view destination);
// Copies the real files of a folder tree flat into one folder, without the description files
// (".zylf", ".zylstyle", ".zyltheme", ".effsrc").
void CopyResourceFolderEx(std::u16string_view source, std::u16string_view destination);

// One root of the chain.
class TVirtFileSystem : public TRefObject {
 public:
  // Root = the folder with "/" separators and a trailing "/".
  explicit TVirtFileSystem(std::u16string_view folder);

  void SetNextSystem(TVirtFileSystem* root);
  // The name is relative, or absolute and beginning with Root under case folding.
  bool IsSystemRootFileName(std::u16string_view name) const;
  // The name without Root when it is absolute and lies in this root; otherwise the name.
  std::u16string RelativeName(std::u16string_view name) const;

  // The root holds the name (as a file, or as a link with a real file or with links); with
  // searchFurther, a relative name is looked for in the following roots as well.
  bool IsStreamExists(std::u16string_view name, bool searchFurther);
  // The real file behind the name; a relative name that no root holds resolves to its place in the
  // first writable root of the chain, or in the last root when none is writable.
  std::u16string GetRealFileName(std::u16string_view name);
  // A stream on the first file of the chain that holds the name; nil when none does. Never creates.
  TRef<TStream> GetFileStream(std::u16string_view name);
  // As GetFileStream, but a name that no root holds is created as an empty file by the writable root
  // nearest the end of the chain; nil without a writable root or for a name with a ".." segment.
  TRef<TStream> CreateFileStream(std::u16string_view name);
  // This root only: the file, or the real file behind the name's link; with create, a new empty file
  // (with its folders) when neither exists.
  TRef<TStream> FindFileStreamEx(std::u16string_view name, bool create);
  // A new TVirtualStream on the file (opened for reading when it exists, created otherwise) whose
  // writes run this root's copy-on-write.
  TRef<TStream> AllocVirtualStream(const std::u16string& fileName, const std::u16string& linkName);
  // Makes the destination another name of the source; the stream on the destination, or nil.
  TRef<TStream> CloneFileStream(std::u16string_view source, std::u16string_view destination);
  // Copies the name held by owner into this root's "Mirror" folder; its relative name, empty on failure.
  std::u16string DoMakeMirror(std::u16string_view name, TVirtFileSystem* owner);
  // Removes the name (its link, or the real file whose content then moves to its first link) from
  // this root and, for a relative name, from the following roots. True when something was removed.
  bool RemoveStream(std::u16string_view name);
  // Run before every write of a stream this root made: separates the written name from the other
  // names of its content.
  void OnWriteFileStream(TRefObject* sender);

  std::u16string Root;
  // The next root; not owned (the chain's owner frees all roots).
  TVirtFileSystem* NextSystem = nullptr;
  // Never receives new files, links or removals; passes such requests on.
  bool ReadOnly = false;
};

// A short-lived handle on the links of one real file, which keeps that file's link list locked while
// it lives. A read-only linker opens an existing list for reading only, treats a missing list as empty
// and changes nothing on disk.
class TFileLinker : public TRefObject {
 public:
  // Runs InitLinks: a list held by another linker raises EFileOpenError ("Error DenyReadWrite mode :
  // <list file>").
  TFileLinker(std::u16string_view root, std::u16string_view fileName, bool readOnly);
  // Releases the lock; removes a list file that holds no links.
  void Dispose() override;

  bool InitLinks();
  // Adds a name (relative to Root) that links to the real file and saves; false when it is there already.
  bool AddLink(std::u16string_view name);
  // The real file itself: DeleteRealFileName; a link: DeleteLink of it.
  bool RemoveLink(std::u16string_view name);
  // Deletes the link's file and takes it off the list; the last link of a mirror copy takes the copy.
  bool DeleteLink(int32_t index);
  // Without links deletes the real file and its list (true); with links moves the content to the first
  // link, which becomes the real file of the others (false, also when the copy fails and nothing changes).
  bool DeleteRealFileName();
  // Writes the list and every link's file; always true.
  bool SaveLinks();
  void ClearAll();

  int32_t GetCount() const;
  std::u16string GetItems(int32_t index) const;
  // RealName, or FileName when there is no real file.
  std::u16string GetRealName() const;

  std::u16string FileName;
  std::u16string RealName;
  std::u16string Root;
  TRef<TStringList> Links;
  TRef<TFileStream> LockStream;
  bool ReadOnly = false;
  bool Initialized = false;

 private:
  bool EnsureInitialized();
  // Follows the links from a full name to a real file, counting the links passed.
  std::u16string ResolveLinkTarget(const std::u16string& fullName, int32_t& counter) const;
  // Deletes the folders that held a deleted file, innermost first, while they are empty, never Root.
  void DeleteEmptyFolders(const std::u16string& fileName) const;
  bool LiesInRoot(std::u16string_view path) const;

  // The name lies outside Root: the linker reads nothing and writes nothing.
  bool FOutside = false;
};

// A stream on one file of the chain.
class TVirtualStream : public TStream {
 public:
  using TStream::Read;
  using TStream::Write;

  void Dispose() override;

  // Opens FileName for reading (or for writing with write set); a missing file is created (with its
  // folders) and the stream is then in write mode.
  void InitFileStream(const std::u16string& root, const std::u16string& fileName, bool write);

  int64_t GetPosition() override;
  void SetPosition(int64_t newPosition) override;
  int64_t GetSize() override;
  void SetSize(int64_t newSize) override;
  void Assign(TStream* source) override;
  void Clear() override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  TRef<TStream> Stream;
  std::u16string FileName;
  std::u16string Root;
  // The relative name through which the stream was opened when that name is a link.
  std::u16string LinkName;
  bool WriteMode = false;
  TNotifyEvent OnWrite;

 private:
  friend class TVirtFileSystem;
  // Raises EFileOpenError when the stream may not be written; then runs OnWrite and reopens the file
  // for writing when the stream is still in read mode.
  void PrepareWrite();

  // The root that made the stream, kept alive for OnWrite.
  TRef<TVirtFileSystem> FOwner;
  bool FWriteRefused = false;
};

}  // namespace orv
