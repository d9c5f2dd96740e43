#pragma once
// The table of FFmpeg libraries the player can load at run time and the loader that opens and binds
// them (the function pointers of FFApi.h). Loaded libraries stay loaded for the life of the process.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxSets.h"

namespace orv {

enum TLibrary : uint8_t {
  avUtil,
  swScale,
  swResample,
  avCodec,
  avFormat,
  avFilter,
  avDevice,
  myUtil,
  SDL2,
  libSoundTouch,
  libMFX,
};
using TLibraries = TSet<TLibrary, 16>;

// Every value: what the unit end hands to Unload.
inline constexpr TLibraries CALLLIBRARIES = TLibraries::FromBits(0x7FF);

using TBindProc = bool (*)(const std::u16string& path, uint64_t handle);
using TUnbindProc = void (*)();

struct TFFLibraryEntry {
  uint64_t Handle = 0;  // 0 while not loaded
  std::u16string BaseName;
  int32_t Reserved = 0;
  int32_t Major = 0;
  TBindProc Bind = nullptr;
  TUnbindProc Unbind = nullptr;
  std::u16string CompanionName;  // loaded just before the library, from the same folder
  int32_t CompanionMajor = 0;
};

class TFFLoader : public TRefObject {
 public:
  // Fills the table with the libraries of the FFmpeg the program was built against.
  TFFLoader();

  // Loads and binds every library of the set not loaded yet, in table order; false at the first one
  // that does not load or lacks a required function (those before it stay loaded). The caller
  // serialises loads.
  bool Load(TLibraries libraries);
  // Loaded libraries stay loaded until the process ends: does nothing.
  void Unload(TLibraries libraries);

  // "lib<base>.so.<major>"; empty for an entry without a base name.
  std::u16string FileName(TLibrary library) const;
  // The folder joined with FileName by one "/".
  std::u16string FullPath(TLibrary library) const;
  bool IsLoaded(TLibrary library) const { return Libs[library].Handle != 0; }

  TFFLibraryEntry Libs[libMFX + 1];
  std::u16string Folder;
};

// The one loader; made at the unit start, freed at its end.
extern TRef<TFFLoader> FFLOADER;

}  // namespace orv
