/*
 * Finds, opens and shares one run-time copy of Little CMS, whose functions are reached through
 * pointers looked up by name. GetLcmsDll creates the shared loader on demand, and its constructor
 * opens a file and resolves the entry points. The loader and the path setting are guarded by one
 * lock, which the unit's start must initialise before either is used. Callers get a counted
 * reference, so replacing the shared loader does not take the library from those still holding it.
 */
#include "imaging/lcms/Lcms2.h"

#include <algorithm>
#include <mutex>

#include <dlfcn.h>

#include "foundation/SysLock.h"
#include "foundation/posix/posixFileNames.h"
#include "foundation/qxFileUtils.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/wpSystemFolders.h"

namespace orv {

std::u16string DefLcmsDllPath;

namespace {

// Guards the single loader and the path setting.
TSysLock LcmsLock;
// Null means no load has been tried since the last reset; an object without a DllPath stands for a
// failed load.
TRef<TLcmsDll> LcmsDll;
std::u16string LcmsDllPathSetting;

void StartLcms2() {
  LcmsLock.Init();
  DefLcmsDllPath = LcmsPrivateLibraryPath();
}

void EndLcms2() {
  TRef<TLcmsDll> last;
  {
    TSysLockGuard guard(LcmsLock);
    last = std::move(LcmsDll);
  }
  // The reference is dropped outside the guard but before the lock itself is taken down.
  last = nullptr;
  DefLcmsDllPath.clear();
  LcmsLock.Done();
}

TUnitRegistration Lcms2Unit(uo_Lcms2, "Lcms2", StartLcms2, EndLcms2);

template <class T>
bool Resolve(void* handle, const char* name, T& entry) {
  entry = reinterpret_cast<T>(dlsym(handle, name));
  return entry != nullptr;
}

}  // namespace

std::u16string LcmsPrivateLibraryPath() {
  const std::u16string frameworks = RemovePathDelimiter(GetBundleFrameworksDir());
  // Without a bundle or an installed lib folder the Frameworks folder falls back to the executable's
  // own folder, which is no place to load code from.
  if (frameworks.empty() || frameworks == RemovePathDelimiter(GetBundleMacOSDir())) return {};
  return RestorePath(frameworks + u"\\" + LcmsLibraryName);
}

// Only a failure to open moves the search on to the next name. A file that opens but lacks an
// entry point is closed, and the loader stays empty.
TLcmsDll::TLcmsDll(const std::u16string& setting) {
  std::u16string path;
  if (!setting.empty()) {
    path = setting;
    Handle = OpenLibrary(path);
  } else {
    if (!DefLcmsDllPath.empty()) {
      path = DefLcmsDllPath;
      Handle = OpenLibrary(path);
    }
    if (!Handle) {
      path = LcmsLibraryName;
      Handle = OpenLibrary(path);
    }
  }
  if (!Handle) return;
  // Set before resolving, because ResolveEntryPoints clears it again through Close when a name is
  // missing.
  DllPath = path;
  ResolveEntryPoints();
}

void TLcmsDll::Dispose() {
  Close();
  TRefObject::Dispose();
}

void* TLcmsDll::OpenLibrary(const std::u16string& path) {
  const std::string native = StringToPosix(path);
  // RTLD_NOW makes unresolved symbols fail here instead of in a later call, and RTLD_LOCAL keeps
  // the library's symbols from serving other libraries.
  void* handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == reinterpret_cast<void*>(~uintptr_t(0))) return nullptr;
  return handle;
}

bool TLcmsDll::ResolveEntryPoints() {
  // The chain stops at the first missing name; Close then resets the pointers already found, so no
  // partial set remains.
  const bool all = Resolve(Handle, "cmsGetColorSpace", cmsGetColorSpace) &&
                   Resolve(Handle, "cmsGetDeviceClass", cmsGetDeviceClass) &&
                   Resolve(Handle, "cmsGetProfileInfo", cmsGetProfileInfo) &&
                   Resolve(Handle, "cmsGetProfileInfoASCII", cmsGetProfileInfoASCII) &&
                   Resolve(Handle, "cmsCloseProfile", cmsCloseProfile) &&
                   Resolve(Handle, "cmsOpenProfileFromMem", cmsOpenProfileFromMem) &&
                   Resolve(Handle, "cmsSetAdaptationState", cmsSetAdaptationState) &&
                   Resolve(Handle, "cmsCreateTransform", cmsCreateTransform) &&
                   Resolve(Handle, "cmsDoTransform", cmsDoTransform) &&
                   Resolve(Handle, "cmsDeleteTransform", cmsDeleteTransform) &&
                   Resolve(Handle, "cmsCreate_sRGBProfile", cmsCreate_sRGBProfile);
  if (!all) Close();
  return all;
}

// Can be called repeatedly. The pointers are cleared because they would otherwise lead into
// unloaded code.
void TLcmsDll::Close() {
  if (Handle) dlclose(Handle);
  Handle = nullptr;
  DllPath.clear();
  cmsGetColorSpace = nullptr;
  cmsGetDeviceClass = nullptr;
  cmsGetProfileInfo = nullptr;
  cmsGetProfileInfoASCII = nullptr;
  cmsCloseProfile = nullptr;
  cmsOpenProfileFromMem = nullptr;
  cmsSetAdaptationState = nullptr;
  cmsCreateTransform = nullptr;
  cmsDoTransform = nullptr;
  cmsDeleteTransform = nullptr;
  cmsCreate_sRGBProfile = nullptr;
}

// With 100 bytes, start 90 and count 50 open the last 10 bytes; start 120 leaves -20 and gives
// null. A negative start becomes 0 without shortening count.
cmsHPROFILE TLcmsDll::OpenPropFile(std::span<const uint8_t> data, int64_t start, int64_t count) const {
  if (!cmsOpenProfileFromMem) return nullptr;
  start = std::max<int64_t>(start, 0);
  const int64_t left = int64_t(data.size()) - start;
  count = std::min(count, left);
  if (count <= 0) return nullptr;
  // The library takes a 32-bit size; larger data is no profile it could read.
  if (count > int64_t(UINT32_MAX)) return nullptr;
  return cmsOpenProfileFromMem(data.data() + start, uint32_t(count));
}

TRef<TLcmsDll> GetLcmsDll(bool reload) {
  // Declared before the guard so that it is destroyed after the lock is released; unloading an old
  // library then does not happen under the lock.
  TRef<TLcmsDll> old;
  TSysLockGuard guard(LcmsLock);
  // A remembered failure is not inited, so even a reload request returns it unchanged.
  if (LcmsDll && reload && LcmsDll->GetIsInited()) old = std::move(LcmsDll);
  if (!LcmsDll) LcmsDll = New<TLcmsDll>(LcmsDllPathSetting);
  return LcmsDll;
}

void SetLcmsDllPath(const std::u16string& path) {
  TRef<TLcmsDll> old;
  TSysLockGuard guard(LcmsLock);
  LcmsDllPathSetting = path;
  // Dropped even when the path is the same, which also forgets a failed load and lets the next
  // GetLcmsDll try again.
  old = std::move(LcmsDll);
}

std::u16string GetLcmsDllPathSetting() {
  TSysLockGuard guard(LcmsLock);
  return LcmsDllPathSetting;
}

}  // namespace orv
