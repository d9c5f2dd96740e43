/*
 * Prints one line on standard output when the condition holds and then throws, so callers go on
 * past either overload only with a false condition.
 */
#include "render3d/gl/GLFatal.h"

#include <string>

#include "foundation/SysObj.h"
#include "foundation/wpExceptions.h"

namespace orv {

void Fatal(bool condition, std::string_view message) {
  if (!condition) return;
  WriteStdOutLine(message);
  throw Exception("fatal");
}

void Fatal(bool condition, std::string_view message, std::string_view error) {
  if (!condition) return;
  std::string line(message);
  line += " -> ";
  line += error;
  WriteStdOutLine(line);
  throw Exception("fatal");
}

}  // namespace orv
