#pragma once
// Little CMS 2, loaded at run time. The player works without it (transforms then leave the pixels as
// they are), so it is opened with the dynamic loader on first use instead of being linked. The few
// declarations the program needs are written here after the library's published interface.
//
// Where the library is looked for, in order:
//   1. the file named by SetLcmsDllPath, when one is set (and nothing else then);
//   2. the private copy "liblcms2.so.2" in the bundle's Frameworks folder, or in
//      ../lib/orvandel-player beside an installed executable (DefLcmsDllPath);
//   3. the soname "liblcms2.so.2" through the system's loader search.
// Never the bare folder of the executable: a player started from a download folder would otherwise
// run whatever library of that name was put beside it.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

// Opaque handles of the library.
using cmsHPROFILE = void*;
using cmsHTRANSFORM = void*;

// Pixel layouts handed to the library.
inline constexpr uint32_t TYPE_BGR_8 = 0x40419;
inline constexpr uint32_t TYPE_BGRA_8 = 0x44499;
inline constexpr uint32_t TYPE_BGRA_HALF_FLT = 0x44449A;
inline constexpr uint32_t TYPE_BGRA_FLT = 0x44449C;

// Flags of cmsCreateTransform.
inline constexpr uint32_t cmsFLAGS_NOOPTIMIZE = 0x0100;
inline constexpr uint32_t cmsFLAGS_NULLTRANSFORM = 0x0200;
inline constexpr uint32_t cmsFLAGS_HIGHRESPRECALC = 0x0400;
inline constexpr uint32_t cmsFLAGS_LOWRESPRECALC = 0x0800;
inline constexpr uint32_t cmsFLAGS_BLACKPOINTCOMPENSATION = 0x2000;

inline constexpr uint32_t INTENT_PERCEPTUAL = 0;
// The info type of cmsGetProfileInfo that asks for the profile's description.
inline constexpr uint32_t cmsInfoDescription = 0;

// The soname looked for, also the private copy's file name.
inline constexpr char16_t LcmsLibraryName[] = u"liblcms2.so.2";

extern "C" {
using TcmsGetColorSpace = uint32_t (*)(cmsHPROFILE profile);
using TcmsGetDeviceClass = uint32_t (*)(cmsHPROFILE profile);
using TcmsGetProfileInfo = uint32_t (*)(cmsHPROFILE profile, uint32_t info, const char languageCode[3],
                                        const char countryCode[3], wchar_t* buffer, uint32_t bufferSize);
using TcmsGetProfileInfoASCII = uint32_t (*)(cmsHPROFILE profile, uint32_t info, const char languageCode[3],
                                             const char countryCode[3], char* buffer, uint32_t bufferSize);
using TcmsCloseProfile = int32_t (*)(cmsHPROFILE profile);
using TcmsOpenProfileFromMem = cmsHPROFILE (*)(const void* memPtr, uint32_t size);
using TcmsSetAdaptationState = double (*)(double d);
using TcmsCreateTransform = cmsHTRANSFORM (*)(cmsHPROFILE input, uint32_t inputFormat, cmsHPROFILE output,
                                              uint32_t outputFormat, uint32_t intent, uint32_t flags);
using TcmsDoTransform = void (*)(cmsHTRANSFORM transform, const void* inputBuffer, void* outputBuffer,
                                 uint32_t size);
using TcmsDeleteTransform = void (*)(cmsHTRANSFORM transform);
using TcmsCreate_sRGBProfile = cmsHPROFILE (*)();
}

// The loaded library and its entry points. Users hold a reference while they call it, so a reload
// never unloads the library under a running transform.
class TLcmsDll : public TRefObject {
 public:
  // Loads the library and resolves the entry points: all eleven or none. A non-empty Setting names
  // the only file tried.
  explicit TLcmsDll(const std::u16string& setting = {});
  void Dispose() override;

  // Whether the library is loaded (DllPath is set).
  bool GetIsInited() const { return !DllPath.empty(); }
  std::u16string GetDllPath() const { return DllPath; }
  // Unloads the library if loaded; every entry point becomes nil.
  void Close();
  // cmsOpenProfileFromMem over Count bytes of Data from Start (below 0 counts as 0; Count is cut to
  // what is left); nil when nothing is left or the entry point is missing.
  cmsHPROFILE OpenPropFile(std::span<const uint8_t> data, int64_t start, int64_t count) const;

  // The path the library was loaded from; empty when it is not loaded.
  std::u16string DllPath;
  void* Handle = nullptr;

  TcmsGetColorSpace cmsGetColorSpace = nullptr;
  TcmsGetDeviceClass cmsGetDeviceClass = nullptr;
  TcmsGetProfileInfo cmsGetProfileInfo = nullptr;
  TcmsGetProfileInfoASCII cmsGetProfileInfoASCII = nullptr;
  TcmsCloseProfile cmsCloseProfile = nullptr;
  TcmsOpenProfileFromMem cmsOpenProfileFromMem = nullptr;
  TcmsSetAdaptationState cmsSetAdaptationState = nullptr;
  TcmsCreateTransform cmsCreateTransform = nullptr;
  TcmsDoTransform cmsDoTransform = nullptr;
  TcmsDeleteTransform cmsDeleteTransform = nullptr;
  TcmsCreate_sRGBProfile cmsCreate_sRGBProfile = nullptr;

 private:
  // Opens Path with the dynamic loader; nil on failure.
  static void* OpenLibrary(const std::u16string& path);
  // Resolves the entry points in order; false, and the library closed, at the first missing name.
  bool ResolveEntryPoints();
};

// The private copy of the library: the Frameworks folder of the bundle (or ../lib/orvandel-player of
// an installed program) and "liblcms2.so.2"; empty when the program has neither folder. Set at the
// unit's start.
extern std::u16string DefLcmsDllPath;
// The private copy's path for the program's current folders (what the unit's start puts into
// DefLcmsDllPath); empty when the Frameworks folder would be the executable's own folder.
std::u16string LcmsPrivateLibraryPath();

// The single loader, made on first use under the Little CMS lock; a failed load is remembered and
// not retried. With Reload set, a loaded library is given up and loaded again.
TRef<TLcmsDll> GetLcmsDll(bool reload);

// Names the file to load instead of the usual places (empty: the usual places). The current loader
// is given up, so the next GetLcmsDll loads from the new place; transforms running meanwhile keep
// the library they hold.
void SetLcmsDllPath(const std::u16string& path);
std::u16string GetLcmsDllPathSetting();

}  // namespace orv
