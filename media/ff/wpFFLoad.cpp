/*
 * Loads the FFmpeg shared libraries at run time and points the ffapi function pointers at their
 * entry points. The loader's constructor fills a table, and Load walks it, opening each requested
 * library from Folder and handing the handle to that entry's Bind. Folder therefore has to be set
 * before Load. The pointers are shared by the whole process, while a nonzero Handle in the table
 * marks a library as both open and bound.
 */
#include "media/ff/wpFFLoad.h"

#include <dlfcn.h>

#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/ziZevod.h"
#include "media/ff/FFApi.h"
#include "media/ff/_MyUtils.h"

namespace orv {

TRef<TFFLoader> FFLOADER;

namespace {

template <class T>
bool Bind(const std::u16string& path, uint64_t handle, const char* name, T& entry, bool optional) {
  void* address = nullptr;
  const bool ok = FixupStub(path, handle, name, address, optional);
  // Written even when the lookup fails, so an absent optional function leaves a null pointer that
  // can be tested before a call.
  entry = reinterpret_cast<T>(address);
  return ok;
}

// Every missing function is reported before the answer, so one run names all of them.
#define ORV_FF_BIND(name, optional) ok = Bind(path, handle, #name, ffapi::name, optional) && ok;
#define ORV_FF_UNBIND(name, optional) ffapi::name = nullptr;
// One list expands into both functions, so unbinding clears exactly the pointers that binding
// sets.
#define ORV_FF_BINDERS(Lib, LIST)                               \
  bool Bind##Lib(const std::u16string& path, uint64_t handle) { \
    bool ok = true;                                             \
    LIST(ORV_FF_BIND)                                           \
    return ok;                                                  \
  }                                                             \
  void Unbind##Lib() {                                          \
    LIST(ORV_FF_UNBIND)                                         \
  }

ORV_FF_BINDERS(AvUtil, ORV_FF_AVUTIL_FUNCS)
ORV_FF_BINDERS(SwScale, ORV_FF_SWSCALE_FUNCS)
ORV_FF_BINDERS(SwResample, ORV_FF_SWRESAMPLE_FUNCS)
ORV_FF_BINDERS(AvCodec, ORV_FF_AVCODEC_FUNCS)
ORV_FF_BINDERS(AvFormat, ORV_FF_AVFORMAT_FUNCS)
ORV_FF_BINDERS(AvFilter, ORV_FF_AVFILTER_FUNCS)
ORV_FF_BINDERS(AvDevice, ORV_FF_AVDEVICE_FUNCS)

#undef ORV_FF_BINDERS
#undef ORV_FF_UNBIND
#undef ORV_FF_BIND

void StartFFLoad() {
  FFLOADER = New<TFFLoader>();
}

void EndFFLoad() {
  if (FFLOADER) FFLOADER->Unload(CALLLIBRARIES);
  FFLOADER = nullptr;
}

TUnitRegistration FFLoadUnit(uo_wpFFLoad, "wpFFLoad", StartFFLoad, EndFFLoad);

}  // namespace

// Entries not set here, such as SDL2 and libMFX, keep an empty base name, and Load skips them
// without failing.
TFFLoader::TFFLoader() {
  auto set = [this](TLibrary lib, std::u16string base, int32_t major, TBindProc bind, TUnbindProc unbind) {
    Libs[lib].BaseName = std::move(base);
    Libs[lib].Major = major;
    Libs[lib].Bind = bind;
    Libs[lib].Unbind = unbind;
  };
  set(avUtil, u"avutil", LIBAVUTIL_VERSION_MAJOR, BindAvUtil, UnbindAvUtil);
  set(swScale, u"swscale", LIBSWSCALE_VERSION_MAJOR, BindSwScale, UnbindSwScale);
  set(swResample, u"swresample", LIBSWRESAMPLE_VERSION_MAJOR, BindSwResample, UnbindSwResample);
  set(avCodec, u"avcodec", LIBAVCODEC_VERSION_MAJOR, BindAvCodec, UnbindAvCodec);
  set(avFormat, u"avformat", LIBAVFORMAT_VERSION_MAJOR, BindAvFormat, UnbindAvFormat);
  set(avFilter, u"avfilter", LIBAVFILTER_VERSION_MAJOR, BindAvFilter, UnbindAvFilter);
  Libs[avFilter].CompanionName = u"postproc";
  Libs[avFilter].CompanionMajor = LIBPOSTPROC_VERSION_MAJOR;
  set(avDevice, u"avdevice", LIBAVDEVICE_VERSION_MAJOR, BindAvDevice, UnbindAvDevice);
}

std::u16string TFFLoader::FileName(TLibrary library) const {
  const TFFLibraryEntry& e = Libs[library];
  if (e.BaseName.empty()) return {};
  // Base name "avutil" with major 58 gives "libavutil.so.58".
  return u"lib" + e.BaseName + u".so." + IntToStr(e.Major);
}

std::u16string TFFLoader::FullPath(TLibrary library) const {
  return SmartConcatPath(Folder, FileName(library));
}

bool TFFLoader::Load(TLibraries libraries) {
  // Table order puts a library after the ones it depends on, avUtil first, so they are already
  // open from Folder when the dynamic linker needs them.
  for (int32_t i = 0; i <= libMFX; ++i) {
    const TLibrary lib = TLibrary(i);
    TFFLibraryEntry& e = Libs[i];
    if (!libraries.Contains(lib) || lib == libMFX || e.Handle != 0 || e.BaseName.empty()) continue;
    if (!e.CompanionName.empty()) {
      // Only makes the companion available to the library that needs it.
      uint64_t companion = 0;
      // The result is ignored, since the load of the library itself decides success. The handle is
      // dropped without dlclose, which keeps the companion mapped.
      LoadLib(companion,
              SmartConcatPath(Folder, u"lib" + e.CompanionName + u".so." + IntToStr(e.CompanionMajor)));
    }
    const std::u16string path = FullPath(lib);
    if (!LoadLib(e.Handle, path)) return false;
    if (e.Bind && !e.Bind(path, e.Handle)) {
      // A library without a function the player calls would crash at that call: it counts as not
      // loaded.
      if (e.Unbind) e.Unbind();
      // Unbind has to run before this, or ffapi pointers would be left aiming into unmapped code.
      // The zeroed handle lets a later Load try again.
      dlclose(reinterpret_cast<void*>(uintptr_t(e.Handle)));
      e.Handle = 0;
      return false;
    }
  }
  return true;
}

void TFFLoader::Unload(TLibraries /*libraries*/) {}

}  // namespace orv
