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

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/SysObj.h"
#include "imaging/qxColorProfile.h"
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
  // The folder of the project file: a relative name of the show is read from there when it exists,
  // so a project folder plays wherever it was copied. Set before the project is read.
  const std::u16string& ProjectFolder() const { return FProjectFolder; }
  void SetProjectFolder(const std::u16string& folder) { FProjectFolder = folder; }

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
  std::u16string FProjectFolder;                                // with its trailing "/"; empty: none
};

// The items of a packed show, each read through a file handle of its own.
class TPackedFileSource : public TMappedFileSource {
 public:
  TPackedFileSource(TZylUnpack* reader, bool ownsReader);
  void Dispose() override;
  // The progress hook of the item streams. A stream can outlive its source (the music thread may
  // still read one while the show is freed), so the hook carries no source.
  static void OnProgress2(void* data, TStream* sender);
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

// The current show. Only SetCurrentShow and RestoreShow change it, on the main thread, under a lock;
// the main thread reads it directly, other threads through AcquireCurrentShow.
extern TRef<TZylShowLocator> CurrentShow;
// A reference to the current show taken under the lock, so the show cannot be freed under a thread
// that uses it while the main thread replaces it. Any thread.
TRef<TZylShowLocator> AcquireCurrentShow();

// The show of a project file; nil when the file cannot be read or holds no [Main] section (any
// bytes read as some tree: only that section makes it a project).
TRef<TZylShowLocator> GetFileShow(const std::u16string& fileName);
TRef<TZylShowLocator> GetExeShow(const std::u16string& fileName, std::u16string& errorText);
bool OpenFileShow(const std::u16string& fileName, bool push);
bool OpenExeShow(const std::u16string& fileName, std::u16string& errorText, bool push);
// False for a locator without a project tree (it stays the caller's). Otherwise the current show is
// pushed on the stack (push) or freed, the locator becomes current and its colour management is
// applied.
bool SetCurrentShow(TZylShowLocator* locator, bool push);
// Frees the current show and brings back the last caller, whose colour management is applied; true
// when a show is current afterwards.
bool RestoreShow();
// Shows waiting on the stack.
int32_t ShowStackCount();

// ---------------------------------------------------------------------------------------------
// Show colour management (qxZylColorManagement.cpp)
//
// Whenever a show is opened or made current, the destination profile of the colour management is
// set from the show's [Main] "ColorManagement" key ("" or missing: off; "*": FunkyRGB; "?": the
// profile DisplayProfileName names; "sRGB", "AdobeRGB", "FunkyRGB" in any letter case: that shared
// profile; anything else: the path of an ICC file, sRGB when it cannot be read) and from the two
// player-wide settings below. A packed show may carry its own colour conversions as lookup-table
// items, which EmbeddedProfileTransform, put in front of the transform hook, hands out.

// The profile name that "?" stands for; "sRGB" at the start. Main thread.
extern std::u16string DisplayProfileName;
// Set by the player's "noicc" switch: every show is shown without colour management. Main thread.
extern bool GlobalDisableColorManagement;
// Set by the player's "icc" command: every show that asks for colour management gets this profile
// instead of its own. Freed at the unit's end. Main thread.
extern TRef<TColorProfile> GlobalColorProfileOverride;
// Set while the current show's destination is another profile than the shared sRGB one, or the
// override: the hook then does not look into the show. Read on decoding threads, hence atomic.
extern std::atomic<bool> EmbeddedProfileBypass;

// A colour conversion given as a 32 x 1024 lookup table (see imaging/ColorGradeGenerator.h), read
// from a packed show's item that stores it as its difference from the identity.
class TEmbededColorTransform : public TColorTransform {
 public:
  // The table is the image's level 0 in PF_BGR8 plus the identity. An image that is not a 32 x 1024
  // table fails an assertion and leaves no table; the transform then changes nothing.
  TEmbededColorTransform(TColorProfile* sourceProfile, TColorProfile* destProfile, TImage* image,
                         bool ownsImage);
  void Dispose() override;
  // Overwrites the bitmap with the table (converted to the bitmap's format): the transform is used
  // on identity tables, whose converted form is exactly this table.
  void ApplyProfile(TSysBitmap* bitmap) override;
  // Not supported: an assertion failure, the destination left as it was.
  void ApplyProfileEx(TSysBitmap* dest, TSysBitmap* source) override;

  TRef<TSysBitmap> Table;  // PF_BGR8; nil when the image was no table
};

// Run for the show being opened or made current (main thread). A nil locator, or one without a
// project tree, counts as a show without colour management.
void ApplyShowColorManagement(TZylShowLocator* locator);
// The transform hook: for a packed current show (and the bypass flag clear) the show's item
// "ColorSpaceExe_" + the source profile's name + "].QXGFX" as a TEmbededColorTransform, nil when the
// item is no table, the do-nothing transform when there is no item; otherwise the answer of the hook
// installed before (nil when there was none). Unlike other hooks it asks the previous one only for
// the requests it does not serve, since a show's own table must win over a computed conversion.
// Any thread.
TRef<TColorTransform> EmbeddedProfileTransform(TColorProfile* sourceProfile, TColorProfile* destProfile);
// A profile of the file's bytes named by the file name; nil when the file cannot be read or holds no
// ICC profile.
TRef<TColorProfile> LoadProfileFile(const std::u16string& fileName);

}  // namespace orv
