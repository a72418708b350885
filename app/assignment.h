// A line holding an "=" is an assignment "name = expression": its first "="
// ends the name, and all that follows it is the expression the compiler
// compiles. A line without one is a plain expression, compiled whole.
#pragma once

#include <cstring>

// The first "=" of line, or nullptr for a plain expression.
inline const char* AssignmentEquals(const char* line) { return std::strchr(line, '='); }
inline char* AssignmentEquals(char* line) { return std::strchr(line, '='); }

inline bool IsAssignment(const char* line) { return AssignmentEquals(line) != nullptr; }

// The text the compiler compiles for line: the right side of an assignment,
// or the whole of a plain expression.
inline const char* CompiledPart(const char* line) {
  const char* equals = AssignmentEquals(line);
  return equals ? equals + 1 : line;
}
