// The progress bar on a terminal: each line fits the terminal's width (a
// longer one would wrap, and every redraw would add a line), it is redrawn
// at most about ten times a second, and it is erased at the end and when the
// program is interrupted.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/console_progress.h"
#include "run_program.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw::testing {
namespace {

// Columns a line takes, as the terminal counts them: one per character of
// UTF-8, escape sequences none.
int Columns(const std::string& line) {
  int columns = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\033') {
      while (i < line.size() && !(line[i] >= 'A' && line[i] <= 'Z')) ++i;
      continue;
    }
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

TEST(ProgressLine, FitsEveryWidth) {
  const std::vector<std::string> names = {
      "a", "report.txt", std::string(300, 'n'),
      "d\xC3\xA9j\xC3\xA0 vu/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E-" + std::string(80, 'x'),
      "line\nfeed"};
  for (const std::string& name : names) {
    for (int columns = 1; columns <= 200; ++columns) {
      for (const int permille : {0, 333, 1000}) {
        const std::string line = cli::ProgressLine(permille, name, columns);
        SCOPED_TRACE(std::to_string(columns) + " columns: " + line);
        EXPECT_LT(Columns(line), columns);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // UTF-8 is cut only between characters.
        if (!line.empty() && line.size() > 3) {
          const auto start = line.find("...");
          if (start != std::string::npos && start + 3 < line.size()) {
            EXPECT_NE(static_cast<unsigned char>(line[start + 3]) & 0xC0, 0x80);
          }
        }
      }
    }
  }
  EXPECT_EQ(cli::ProgressLine(500, "report.txt", 80),
            " 50.0% [###############...............] report.txt");
  EXPECT_EQ(cli::ProgressLine(500, std::string(40, 'n') + "end", 40),
            " 50.0% [#######.......] ..." + std::string(9, 'n') + "end");
}

struct Terminal {
  Terminal(int columns) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    ::grantpt(master);
    ::unlockpt(master);
    name = ::ptsname(master);
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    ::ioctl(master, TIOCSWINSZ, &size);
  }
  ~Terminal() { ::close(master); }
  int master = -1;
  std::string name;
};

// Appends to `shown` what `fd` has within `wait`; false when nothing came.
bool ReadAvailable(int fd, std::chrono::milliseconds wait, std::string& shown) {
  struct timeval timeout = {0, static_cast<suseconds_t>(wait.count() * 1000)};
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  if (::select(fd + 1, &set, nullptr, nullptr, &timeout) <= 0) return false;
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got <= 0) return false;
  shown.append(buffer, static_cast<std::size_t>(got));
  return true;
}

// Runs lzwconv with standard error on a terminal of `columns` columns,
// sending `signal`, if it is not 0, once the bar has been drawn; returns
// what the terminal showed, and the seconds it ran.
std::string OnTerminal(const ScratchDir& dir, const std::vector<std::string>& args, int columns,
                       int signal, double& seconds, int& status, const char* term = "xterm") {
  Terminal terminal(columns);
  std::string shown;
  const pid_t pid = StartProgram(LZWCONV_PROGRAM, args, dir.path().string(), [&] {
    ::setenv("TERM", term, 1);
    const int tty = ::open(terminal.name.c_str(), O_RDWR);
    // The slave end raw: what the program writes arrives as it is.
    struct termios mode {};
    ::tcgetattr(tty, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(tty, TCSANOW, &mode);
    ::dup2(tty, 2);
  });
  const auto start = std::chrono::steady_clock::now();
  bool signalled = signal == 0;
  for (;;) {
    ReadAvailable(terminal.master, std::chrono::milliseconds(10), shown);
    if (!signalled && shown.find('%') != std::string::npos) {
      ::kill(pid, signal);
      signalled = true;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
  }
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // What is still on its way.
  while (ReadAvailable(terminal.master, std::chrono::milliseconds(50), shown)) {
  }
  return shown;
}

// The bar's drawings in what the terminal showed: the pieces after each
// carriage return, but for erasures (and the line printed after one).
std::vector<std::string> Drawings(const std::string& shown) {
  std::vector<std::string> drawings;
  std::size_t at = 0;
  while ((at = shown.find('\r', at)) != std::string::npos) {
    const std::size_t end = shown.find_first_of("\r\n", at + 1);
    const std::string piece = shown.substr(at + 1, end == std::string::npos ? end : end - at - 1);
    if (piece.rfind("\033[K", 0) != 0) drawings.push_back(piece);
    at = at + 1;
  }
  return drawings;
}

TEST(ProgressBar, FitsANarrowTerminalAndIsErased) {
  ScratchDir dir;
  const std::string name = "a rather long file name for a narrow terminal " + std::string(40, 'x');
  WriteFile(dir / name, datagen::Generate(datagen::Kind::Random, 24 << 20, 5));
  double seconds = 0;
  int status = 0;
  const std::string shown = OnTerminal(dir, {name}, 60, 0, seconds, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  const std::vector<std::string> drawings = Drawings(shown);
  ASSERT_FALSE(drawings.empty()) << shown;
  for (const std::string& drawing : drawings) EXPECT_LT(Columns(drawing), 60) << drawing;
  EXPECT_LE(static_cast<double>(drawings.size()), seconds * 10 + 2);
  // Erased before the one line of the outcome.
  const std::string done = "lzwconv: " + name + ": Done!\n";
  ASSERT_GE(shown.size(), done.size() + 4);
  EXPECT_EQ(shown.substr(shown.size() - done.size() - 4), "\r\033[K" + done);
}

TEST(ProgressBar, ErasedOnInterruption) {
  ScratchDir dir;
  WriteFile(dir / "big", datagen::Generate(datagen::Kind::Random, 48 << 20, 6));
  double seconds = 0;
  int status = 0;
  const std::string shown =
      OnTerminal(dir, {"-T1", "big"}, 80, SIGINT, seconds, status);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "finished before the signal: " << status << shown;
  ASSERT_FALSE(Drawings(shown).empty()) << shown;
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"big"});
}

// A terminal that takes no escapes (TERM=dumb) gets none: the bar is
// padded with spaces, and spaces erase it, at the end and on a signal.
TEST(ProgressBar, NoEscapesForADumbTerminal) {
  ScratchDir dir;
  WriteFile(dir / "big", datagen::Generate(datagen::Kind::Random, 48 << 20, 6));
  for (const int signal : {0, SIGINT}) {
    SCOPED_TRACE(signal);
    double seconds = 0;
    int status = 0;
    const std::string shown = OnTerminal(dir, {"-T1", "-f", "big"}, 80, signal, seconds, status, "dumb");
    EXPECT_EQ(shown.find('\033'), std::string::npos) << shown;
    ASSERT_FALSE(Drawings(shown).empty()) << shown;
    const std::string done = signal == 0 ? "lzwconv: big: Done!\n" : "";
    const std::size_t erased = shown.rfind('\r', shown.size() - done.size() - 2);
    ASSERT_NE(erased, std::string::npos);
    const std::string blank = shown.substr(erased + 1, shown.size() - done.size() - erased - 2);
    EXPECT_EQ(blank.find_first_not_of(' '), std::string::npos) << blank;
    EXPECT_GT(blank.size(), 10u);
    EXPECT_EQ(shown.substr(shown.size() - done.size() - 1), "\r" + done);
  }
}

}  // namespace
}  // namespace lzw::testing
