#include "classlib/exception.h"

#include <cstdio>

// The message is copied, cut to the buffer, so an exception never refers to
// storage that may be gone when a handler further up shows it.
Exception::Exception(const char* message) {
  std::snprintf(message_, sizeof message_, "%s", message ? message : "");
}
