// The lines vorn-eval reads from standard input. From a terminal they come
// through a line editor (libedit): a prompt, editing, and a history of this
// run's lines, kept in memory only. From a pipe or a file they come through a
// buffer of their own, and standard output, which is then written in blocks,
// is flushed whenever the next read would wait: a program that writes a line
// and waits for its answer gets it.
#pragma once

#include <cstddef>

struct editline;
struct history;

enum class LineRead { kLine, kLineWithNul, kEnd };

class StandardInput {
 public:
  StandardInput();
  ~StandardInput();
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;

  // Reads the next line into line (size bytes) without its line end ("\n"
  // or "\r\n"). A line too long for the buffer keeps size - 1 characters and
  // the rest of it is skipped. A NUL byte does not end the line: the whole
  // line is read and reported as holding one. kEnd when the input ends
  // before a line begins.
  LineRead ReadLine(char* line, size_t size);

  // Adds a line just read from the terminal to the history of this run.
  void Remember(const char* line);

 private:
  enum : size_t { kReadBufferSize = 65536 };

  // The next byte of standard input, or -1 at its end.
  int NextByte();
  bool Refill();
  LineRead ReadEdited(char* line, size_t size);

  editline* editor_ = nullptr;  // with a terminal only
  history* history_ = nullptr;
  char buffer_[kReadBufferSize];
  size_t at_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
};
