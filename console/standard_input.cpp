#include "console/standard_input.h"

#include <histedit.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char kProgramName[] = "vorn-eval";
const char kPrompt[] = "vorn> ";
enum : int { kHistoryLines = 1000 };  // lines of this run the history keeps

// One line as it is read, byte by byte, into a buffer of size bytes.
class LineBuilder {
 public:
  LineBuilder(char* line, size_t size) : line_(line), size_(size) {}

  void Put(char c) {
    if (c == '\0') nul_ = true;
    if (length_ < size_ - 1)
      line_[length_++] = c;
    else
      cut_ = true;
  }

  // Ends the line, without the "\r" of a "\r\n" line end.
  LineRead Finish() {
    if (!cut_ && length_ > 0 && line_[length_ - 1] == '\r') --length_;
    line_[length_] = '\0';
    return nul_ ? LineRead::kLineWithNul : LineRead::kLine;
  }

 private:
  char* line_;
  size_t size_;
  size_t length_ = 0;
  bool cut_ = false;
  bool nul_ = false;
};

const char* Prompt(EditLine*) { return kPrompt; }

// True when a read of standard input would wait: nothing is there to read
// and its end has not come.
bool ReadWouldWait() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) == 0;
}

}  // namespace

StandardInput::StandardInput() {
  if (!isatty(STDIN_FILENO)) return;
  // The prompt and the editing go to the terminal: standard output when it
  // is one, otherwise standard error, so that output sent to a file or a
  // pipe holds the results alone.
  FILE* terminal = isatty(STDOUT_FILENO) ? stdout : stderr;
  editor_ = el_init(kProgramName, stdin, terminal, stderr);
  history_ = history_init();
  if (!editor_ || !history_) {
    if (editor_) el_end(editor_);
    if (history_) history_end(history_);
    editor_ = nullptr;
    history_ = nullptr;
    return;
  }
  HistEvent event;
  history(history_, &event, H_SETSIZE, int(kHistoryLines));
  history(history_, &event, H_SETUNIQUE, 1);
  el_set(editor_, EL_EDITOR, "emacs");
  el_set(editor_, EL_SIGNAL, 1);  // the terminal is restored when a signal ends the program
  el_set(editor_, EL_PROMPT, Prompt);
  el_set(editor_, EL_HIST, history, history_);
  // Up and Down walk the history; Ctrl-R searches it backwards as typed.
  el_set(editor_, EL_BIND, "^R", "em-inc-search-prev", nullptr);
}

StandardInput::~StandardInput() {
  if (editor_) el_end(editor_);
  if (history_) history_end(history_);
}

LineRead StandardInput::ReadLine(char* line, size_t size) {
  if (editor_) return ReadEdited(line, size);
  int c = NextByte();
  if (c < 0) return LineRead::kEnd;
  LineBuilder builder(line, size);
  for (; c >= 0 && c != '\n'; c = NextByte()) builder.Put(char(c));
  return builder.Finish();
}

void StandardInput::Remember(const char* line) {
  if (!history_) return;
  HistEvent event;
  history(history_, &event, H_ENTER, line);
}

LineRead StandardInput::ReadEdited(char* line, size_t size) {
  std::fflush(stdout);
  int count = 0;
  const char* edited = el_gets(editor_, &count);
  if (!edited || count <= 0) return LineRead::kEnd;
  LineBuilder builder(line, size);
  for (int i = 0; i < count && edited[i] != '\n'; ++i) builder.Put(edited[i]);
  return builder.Finish();
}

int StandardInput::NextByte() {
  if (at_ == end_ && !Refill()) return -1;
  return static_cast<unsigned char>(buffer_[at_++]);
}

// Reads what standard input holds into the buffer; what was written so far
// goes out first when the read would wait for more. False at the end of the
// input or on a read error.
bool StandardInput::Refill() {
  if (ended_) return false;
  if (ReadWouldWait()) std::fflush(stdout);
  ssize_t n;
  do {
    n = read(STDIN_FILENO, buffer_, sizeof buffer_);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    ended_ = true;
    std::fflush(stdout);
    return false;
  }
  at_ = 0;
  end_ = size_t(n);
  return true;
}
