/*
 * Wraps dlopen and dlsym for run-time binding, carrying library handles as 64-bit integers in
 * which 0 means not open.
 */
#include "media/ff/_MyUtils.h"

#include <dlfcn.h>

#include "foundation/SysObj.h"
#include "foundation/posix/posixFileNames.h"
#include "foundation/qxUTF8.h"

namespace orv {

bool LoadLib(uint64_t& handle, const std::u16string& path) {
  const std::string native = StringToPosix(path);
  handle = reinterpret_cast<uintptr_t>(dlopen(native.c_str(), RTLD_LAZY | RTLD_LOCAL));
  const bool ok = handle != 0;
  WriteStdOutLine("LoadLib " + WideStringToUTF8(path) + (ok ? " TRUE" : " FALSE"));
  return ok;
}

bool FixupStub(std::u16string_view /*libraryName*/, uint64_t handle, const char* functionName, void*& entry,
               bool optional) {
  // On Linux a null handle is RTLD_DEFAULT, so passing 0 on would search the whole process instead
  // of giving a null entry.
  entry = handle != 0 ? dlsym(reinterpret_cast<void*>(uintptr_t(handle)), functionName) : nullptr;
  if (entry || optional) return true;
  ORV_ASSERT_FAIL(std::string("Load function ") + functionName + " error");
  return false;
}

}  // namespace orv
