/*
 * Reads the kernel's release text afresh through uname on each call.
 */
#include "foundation/posix/posixSystem.h"

#include <sys/utsname.h>

namespace orv {

std::string KernelRelease() {
  utsname name{};
  if (uname(&name) != 0) return std::string();
  return name.release;
}

}  // namespace orv
