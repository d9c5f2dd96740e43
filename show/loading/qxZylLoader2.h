#pragma once
// Opening a show: a project folder served from the disk through a project file that may map names
// to other files and turn images, or a packed show (stand-alone, behind an executable, or the
// bundle's "slideshow.dat"). The result is a show locator: the show's file accessor, its project
// tree and its version. The current show lives here too, with the stack of shows that opened
// another show and wait to come back.
//
// Safety rules: a name inside a packed show is only looked up in the container; a chain of file
// mappings is followed at most MaxMappingHops steps; the virtual resource folders a project names
// are installed read-only, so no show-named folder becomes writable.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/SysObj.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylSource2.h"
#include "show/loading/qxZylUnpack.h"
#include "storage/qxIni.h"

namespace orv {

// Steps a name may be mapped through before it counts as missing.
constexpr int32_t MaxMappingHops = 32;

// A disk source that first maps names through the project's [FileMap] and turns the images its
// [RotationState] names. Both tables are filled while the locator is made and only read later.
class TMappedFileSource : public TFileSource {
 public:
  void LoadFileMappings(TIniList* section);
  void LoadRotations(TIniList* section);
  TBitmapFilter RotateLoadFilter(TImageParams& params);
  TRef<TStream> GetStreamInt(const std::u16string& name) override;

  bool HasNameMap() const { return FHasNameMap; }
  bool HasRotations() const { return FHasRotations; }

 protected:
  // The map's target for a name, when there is one.
  bool MapName(const std::u16string& name, std::u16string& target) const;
  // Whether a "|" and what follows it are cut from a name before it is read.
  virtual bool CutsSuffix() const { return true; }
  virtual TRef<TStream> ReadUnmapped(const std::u16string& name);
  TRef<TStream> ReadHop(const std::u16string& name, int32_t hops);

 private:
  bool FHasNameMap = false;
  bool FHasRotations = false;
  std::unordered_map<std::u16string, std::u16string> FNameMap;  // upper-cased name -> first target
  std::unordered_map<std::u16string, int32_t> FRotations;       // upper-cased name -> 1, 3, 6 or 8
};

// The items of a packed show, each read through a file handle of its own.
class TPackedFileSource : public TMappedFileSource {
 public:
  TPackedFileSource(TZylUnpack* reader, bool ownsReader);
  void Dispose() override;
  void OnProgress2(TStream* sender);
  TZylUnpack* Reader() const { return FReader.Get(); }

 protected:
  bool CutsSuffix() const override { return false; }
  TRef<TStream> ReadUnmapped(const std::u16string& name) override;

 private:
  TRef<TZylUnpack> FReader;
};

class TZylShowLocator : public TRefObject {
 public:
  // Reads the project tree through the accessor; the accessor must be given.
  TZylShowLocator(TFileAccessor* accessor, bool ownsAccessor, const std::u16string& projectName);
  void Dispose() override;

  TFileAccessor* Accessor() const { return FAccessor.Get(); }
  TIniFile* Project() const { return FProject.Get(); }
  const std::u16string& ProjectName() const { return FProjectName; }
  const std::u16string& Version() const { return FVersion; }
  int32_t MinorVersion() const { return FMinorVersion; }
  // The show source over the locator's accessor and tree, made on the first call. It owns neither:
  // the locator keeps both, and frees the source before them.
  TZylSource* GetSource();
  bool Packed = false;

 private:
  TRef<TFileAccessor> FAccessor;
  TRef<TIniFile> FProject;
  TRef<TZylSource> FSource;
  std::u16string FProjectName;
  std::u16string FVersion;
  int32_t FMinorVersion = -1;
};

// The current show; the player's main window sets it, others read it. Main thread.
extern TRef<TZylShowLocator> CurrentShow;

TRef<TZylShowLocator> GetFileShow(const std::u16string& fileName);
TRef<TZylShowLocator> GetExeShow(const std::u16string& fileName, std::u16string& errorText);
bool OpenFileShow(const std::u16string& fileName, bool push);
bool OpenExeShow(const std::u16string& fileName, std::u16string& errorText, bool push);
// False for a locator without a project tree (it stays the caller's). Otherwise the current show is
// pushed on the stack (push) or freed, and the locator becomes current.
bool SetCurrentShow(TZylShowLocator* locator, bool push);
// Frees the current show and brings back the last caller; true when a show is current afterwards.
bool RestoreShow();
// Shows waiting on the stack.
int32_t ShowStackCount();

}  // namespace orv
