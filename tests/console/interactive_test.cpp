// vorn-eval driven a line at a time: by another program through pipes, which
// writes a line and waits for its answer, and by a person at a terminal (a
// pseudo-terminal), who edits lines and calls earlier ones back.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "compiler/vorn.h"

namespace {

enum : int { kAnswerWaitMs = 10000 };  // how long an answer may take to come

// Reads from fd, adding to seen, until seen holds expected after from, the
// output ends or kAnswerWaitMs pass. Returns whether expected came.
bool ReadUntil(int fd, const std::string& expected, std::string& seen, size_t from = 0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (seen.find(expected, from) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd output{fd, POLLIN, 0};
    if (poll(&output, 1, int(left.count())) <= 0) return false;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, size_t(n));
  }
  return true;
}

void Write(int fd, const std::string& text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
}

// The exit code of pid, or -1 when it has not ended within kAnswerWaitMs (it
// is then killed, so that a program left waiting fails the test, not hangs it).
int ExitCode(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) usleep(1000);
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts vorn-eval in the POSIX locale with its standard input and output on
// pipes of its own; standard error is dropped.
struct Coprocess {
  pid_t pid = -1;
  int in = -1;   // what it reads
  int out = -1;  // what it writes

  Coprocess() {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], null}) close(fd);
      setenv("LC_ALL", "C", 1);
      execl(VORN_EVAL, VORN_EVAL, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
  }
  ~Coprocess() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Each answer comes while the program that asked waits for it, with its
// input still open; at the end of the input the program ends.
TEST(ConsoleThroughPipes, AnswersEachLineWhileTheWriterWaits) {
  Coprocess vornEval;
  ASSERT_GT(vornEval.pid, 0);
  struct Exchange {
    std::string line, answer;
  };
  const Exchange exchanges[] = {
      {"1+2", "3\n"},
      {"x = 5", "5\n"},
      {"", ""},  // an empty line gives no answer; the next line's comes next
      {"x*2", "10\n"},
      {"1+", std::string("--^\nerror: ") + ExprErrorTexts[kExprMissingOperand] + "\n"},
      {"y", "2\n"},
  };
  std::string seen;
  for (const Exchange& e : exchanges) {
    const size_t from = seen.size();
    Write(vornEval.in, e.line + "\n");
    if (e.answer.empty()) continue;
    ASSERT_TRUE(ReadUntil(vornEval.out, e.answer, seen, from)) << e.line << ": " << seen;
    EXPECT_EQ(seen.substr(from), e.answer) << e.line;
  }
  close(vornEval.in);
  vornEval.in = -1;
  EXPECT_FALSE(ReadUntil(vornEval.out, "?", seen)) << "nothing more: " << seen;
  EXPECT_EQ(ExitCode(vornEval.pid), 1);
  vornEval.pid = -1;
}

// Starts vorn-eval on a pseudo-terminal of its own, with home a folder of
// its own, in the POSIX locale, as an xterm.
struct AtATerminal {
  pid_t pid = -1;
  int terminal = -1;
  std::string home;

  AtATerminal() {
    char folder[] = "/tmp/vorn_eval_home_XXXXXX";
    if (!mkdtemp(folder)) return;
    home = folder;
    pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("TERM", "xterm", 1);
      setenv("LC_ALL", "C", 1);
      unsetenv("EDITRC");
      execl(VORN_EVAL, VORN_EVAL, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~AtATerminal() {
    if (terminal >= 0) close(terminal);
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (!home.empty()) rmdir(home.c_str());
  }
};

// The names in a folder other than "." and "..".
int FilesIn(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return -1;
  int files = 0;
  while (dirent* entry = readdir(dir))
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") ++files;
  closedir(dir);
  return files;
}

// Waits until the line editor has the terminal in raw mode. It prints the
// prompt around the time it switches, so a key sent on the prompt alone may
// still meet the cooked line discipline (which takes Ctrl-R for "reprint").
bool WaitForRawMode(int terminal) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  termios mode{};
  while (tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ICANON)) {
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(1000);
  }
  return true;
}

const char kUp[] = "\x1b[A";
const char kLeft[] = "\x1b[D";
const char kSearchBack[] = "\x12";  // Ctrl-R
const char kEndOfInput[] = "\x04";  // Ctrl-D

// At a terminal: a prompt, the arrow keys edit the line and call back
// earlier ones, Ctrl-R finds one by what it holds (a pattern: "21"), Ctrl-D ends; nothing is
// written to disk.
TEST(ConsoleAtATerminal, PromptsEditsAndRecallsThisRunsLines) {
  AtATerminal vornEval;
  ASSERT_GT(vornEval.pid, 0);
  std::string seen;
  ASSERT_TRUE(ReadUntil(vornEval.terminal, "vorn> ", seen)) << seen;
  struct Keys {
    std::string typed, answer;  // the answer as the terminal shows it
  };
  const Keys keys[] = {
      {"1+1\r", "\r\n2\r\nvorn> "},
      {"2*3\r", "\r\n6\r\nvorn> "},
      {std::string(kUp) + "\r", "\r\n6\r\nvorn> "},                  // the line before, again
      {std::string("2*3") + kLeft + kLeft + "1\r", "\r\n63\r\nvorn> "},  // 21*3
      {std::string(kUp) + kUp + kUp + "\r", "\r\n2\r\nvorn> "},           // 1+1
      {std::string(kSearchBack) + "21\r", "\r\n63\r\nvorn> "},             // the last line holding "21"
  };
  for (const Keys& k : keys) {
    const size_t from = seen.size();
    ASSERT_TRUE(WaitForRawMode(vornEval.terminal)) << k.typed;
    Write(vornEval.terminal, k.typed);
    ASSERT_TRUE(ReadUntil(vornEval.terminal, k.answer, seen, from)) << k.typed << ": " << seen.substr(from);
  }
  EXPECT_EQ(seen.find("error"), std::string::npos) << seen;
  ASSERT_TRUE(WaitForRawMode(vornEval.terminal));
  Write(vornEval.terminal, kEndOfInput);
  EXPECT_EQ(ExitCode(vornEval.pid), 0);
  vornEval.pid = -1;
  EXPECT_EQ(FilesIn(vornEval.home), 0) << "no history file, nothing else";
}

}  // namespace
