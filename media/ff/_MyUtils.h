#pragma once
// The two primitives of run-time binding: opening a shared library and resolving one entry point.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Opens the shared library at Path with lazy binding into Handle (0 on failure) and prints
// "LoadLib <path> TRUE" or "... FALSE" to standard output; Handle <> 0. Any thread.
bool LoadLib(uint64_t& handle, const std::u16string& path);
// Entry := the address of functionName in the library (nil when absent). A missing entry that is
// not optional fails the assertion "Load function <name> error" and answers false; libraryName only
// labels the call. Any thread.
bool FixupStub(std::u16string_view libraryName, uint64_t handle, const char* functionName, void*& entry,
               bool optional);

}  // namespace orv
