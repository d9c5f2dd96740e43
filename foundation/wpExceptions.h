#pragma once
// The exception root of the system and the base of its own exception classes.

#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

namespace orv {

// The class name of a type_info without namespaces; the exceptions and the object root both name
// themselves with it.
std::string ShortClassName(const std::type_info& info);

// The root exception class: a message text of 8-bit characters.
class Exception : public std::exception {
 public:
  Exception() = default;
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  // UTF-16 text as 8-bit: each code unit up to 255 becomes that byte, any other a question mark.
  explicit Exception(std::u16string_view message);

  const char* what() const noexcept override;
  const std::string& Message() const;
  // The class's own name without namespaces, e.g. "EStreamError".
  std::string ClassName() const;

 protected:
  mutable std::string FMessage;
  bool FClassNameMessage = false;  // the message is the class name, filled in on first use
};

// Base of the system's own exceptions. Without a message, the message is the class's own name.
class TCommonException : public Exception {
 public:
  TCommonException() { FClassNameMessage = true; }
  explicit TCommonException(std::string message) : Exception(std::move(message)) {}
  explicit TCommonException(std::u16string_view message) : Exception(message) {}
};

// Raised by a failed assertion while no assertion printer is installed.
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

// Declares an exception class that keeps the constructors of its base.
#define ORV_DECLARE_EXCEPTION(name, base) \
  class name : public base {              \
   public:                                \
    using base::base;                     \
  }

}  // namespace orv
