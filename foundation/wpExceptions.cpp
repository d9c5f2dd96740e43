#include "foundation/wpExceptions.h"

#include <typeinfo>

#include "foundation/SysObj.h"

namespace orv {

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
    return "Exception";
  }
}

std::string Exception::ClassName() const {
  return ShortClassName(typeid(*this));
}

}  // namespace orv
