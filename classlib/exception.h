// The class library's exception: a message that a handler does not catch and
// that the window's default exception display shows in a message box.
#pragma once

#include <cstddef>
#include <exception>

class Exception : public std::exception {
 public:
  enum : size_t { kMessageSize = 160 };
  explicit Exception(const char* message);
  const char* what() const noexcept override { return message_; }
  const char* Message() const { return message_; }

 private:
  char message_[kMessageSize];
};
