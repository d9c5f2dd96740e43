#pragma once
// The stop of the back end on an unrecoverable failure: one line to standard output, then the
// exception "fatal", which nothing in the device layer catches.

#include <string_view>

namespace orv {

// Nothing when condition is false; else prints message and raises Exception("fatal").
void Fatal(bool condition, std::string_view message);
// As above; the line is message, " -> " and the error's description.
void Fatal(bool condition, std::string_view message, std::string_view error);
inline void Fatal(std::string_view message) {
  Fatal(true, message);
}
// A stop with an error description. A text literal would otherwise take the condition's place, as a
// pointer converts to bool more readily than to a string view.
inline void Fatal(const char* message, std::string_view error) {
  Fatal(true, message, error);
}

}  // namespace orv
