#include "foundation/wpExceptions.h"

#include <cstdlib>
#include <typeinfo>

#include <cxxabi.h>

namespace orv {

std::string ShortClassName(const std::type_info& info) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : info.name();
  std::free(demangled);
  // Cut the namespaces, but not a "::" inside template arguments.
  int depth = 0;
  size_t cut = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '<' || c == '(')
      ++depth;
    else if (c == '>' || c == ')')
      --depth;
    else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':')
      cut = i + 2;
  }
  return name.substr(cut);
}

Exception::Exception(std::u16string_view message) {
  FMessage.reserve(message.size());
  for (char16_t c : message) FMessage.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
}

const std::string& Exception::Message() const {
  if (FClassNameMessage && FMessage.empty()) FMessage = ClassName();
  return FMessage;
}

const char* Exception::what() const noexcept {
  try {
    return Message().c_str();
  } catch (...) {
    // what() may not raise: without memory for the class name, the root's name stands for it.
    return "Exception";
  }
}

std::string Exception::ClassName() const {
  return ShortClassName(typeid(*this));
}

}  // namespace orv
