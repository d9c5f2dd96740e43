#pragma once
// What the operating system says of itself. Any thread.

#include <string>

namespace orv {

// The kernel's release text ("6.1.0-13-amd64"); empty when the system does not tell.
std::string KernelRelease();

}  // namespace orv
