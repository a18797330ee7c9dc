/*
 * Runs a program in a child process and collects its exit code and output. StartProgram forks and
 * executes; RunProgram builds on it, sending output to temporary files so that no pipe has to be
 * drained while it waits. RunPiped builds on RunProgram, with a thread feeding a FIFO. Exit codes
 * 125 to 127 can come from a child whose setup failed.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace lzw::testing {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The caller must wait for the returned id. `program` is executed after the change to `dir`, so a
// relative path is resolved there.
int StartProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::string& dir, const std::function<void()>& inChild) {
  // Filled before the fork: RunPiped has a second thread, which might hold the heap's lock at that
  // moment. The pointers borrow from `program` and `args`.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The program as a shell starts it in the foreground, whatever this
    // process ignores or blocks (a background job ignores SIGINT, and the
    // program keeps a signal that it finds ignored).
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devNull = ::open("/dev/null", O_RDWR);
    for (const int fd : {0, 1, 2}) ::dup2(devNull, fd);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // Comes after the /dev/null setup, so its own redirections win.
    if (inChild) inChild();
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir, const RunSetup& setup) {
  char outName[] = "/tmp/lzwconv-out-XXXXXX";
  char errName[] = "/tmp/lzwconv-err-XXXXXX";
  const int outFd = ::mkstemp(outName);
  const int errFd = ::mkstemp(errName);
  if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp");

  const pid_t pid = StartProgram(program, args, dir, [&] {
    // Opening a FIFO blocks until its writer opens it too, so this waits in the child.
    const int input = ::open(setup.input.c_str(), O_RDONLY);
    if (input < 0) ::_exit(125);
    ::dup2(input, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    // Runs last, so a limit or change of user does not affect opening the input.
    if (setup.inChild) setup.inChild();
  });
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(outFd);
  ::close(errFd);
  ProgramResult result;
  // A program killed by SIGINT, signal 2, gives -2.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  // Read by name, from the start, once the child has ended.
  result.out = Slurp(outName);
  result.err = Slurp(errName);
  std::remove(outName);
  std::remove(errName);
  return result;
}

ProgramResult RunPiped(const std::string& program, const std::vector<std::string>& args,
                       const std::string& dir, const std::vector<std::uint8_t>& bytes,
                       std::size_t* taken, RunSetup setup) {
  ::signal(SIGPIPE, SIG_IGN);  // the writer's reader may stop early
  const std::string fifo = dir + "/in.fifo";
  if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
  std::size_t sent = 0;
  // Must start before RunProgram, which returns only when the child has ended.
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    while (fd >= 0 && sent < bytes.size()) {
      const std::size_t piece = std::min<std::size_t>(bytes.size() - sent, 1 << 16);
      const ssize_t wrote = ::write(fd, bytes.data() + sent, piece);
      if (wrote <= 0) break;  // the reader has stopped: it needs no more
      sent += static_cast<std::size_t>(wrote);
    }
    // Gives the reader its end of input; without it a program reading to the end would wait
    // forever.
    if (fd >= 0) ::close(fd);
  });
  setup.input = fifo;
  ProgramResult result = RunProgram(program, args, dir, setup);
  // Only after the join may `sent` be read. It includes bytes left unread in the pipe.
  writer.join();
  std::remove(fifo.c_str());
  if (taken != nullptr) *taken = sent;
  return result;
}

// Looks at this folder only, not below it, and in no particular order.
std::vector<std::string> Hidden(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

}  // namespace lzw::testing
