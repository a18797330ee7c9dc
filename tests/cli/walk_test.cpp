// -r walks the tree through the folders themselves: links and special files
// are named and passed over, a folder that cannot be read is named and the
// walk goes on, and a tree changed while it is converted (a folder swapped
// for a link to somewhere else) never has anything written through the
// link: outputs and temporaries stay in the folder that was opened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace lzw::testing {
namespace {

namespace fs = std::filesystem;

// Every file and link below `root`, as "path" or "path -> target", sorted.
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string path = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      out.push_back(path + " -> " + fs::read_symlink(it->path()).string());
    } else if (!it->is_directory()) {
      out.push_back(path);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// As root, the program runs as nobody, for whom a folder of mode 0 is
// unreadable; the rest of the scratch folder is opened to others for it.
RunSetup AsNobody(const ScratchDir& dir) {
  RunSetup setup;
  if (::geteuid() == 0) {
    for (auto it = fs::recursive_directory_iterator(dir.path());
         it != fs::recursive_directory_iterator(); ++it) {
      // A link is not changed, nor what was made unreadable on purpose.
      if (it->is_symlink() || it->status().permissions() == fs::perms::none) continue;
      std::error_code ignored;
      fs::permissions(it->path(), fs::perms::others_all, fs::perm_options::add, ignored);
    }
    fs::permissions(dir.path(), fs::perms::others_all, fs::perm_options::add);
    setup.inChild = [] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(124);
    };
  }
  return setup;
}

const Bytes kText = datagen::Generate(datagen::Kind::Text, 20000, 3);

TEST(Walk, WhatItMeetsOnTheWay) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&)> setUp;
    std::vector<std::string> args;
    bool asNobody;
    int exitCode;
    std::string err;
    std::vector<std::string> tree;
  };
  const auto file = [](const char* path) {
    return [=](const ScratchDir& d) {
      fs::create_directories(fs::path(d / path).parent_path());
      WriteFile(d / path, kText);
    };
  };
  using SetUp = std::function<void(const ScratchDir&)>;
  const auto both = [](SetUp a, SetUp b) -> SetUp {
    return [a, b](const ScratchDir& d) {
      a(d);
      b(d);
    };
  };
  const auto withOutside = [&](std::function<void(const ScratchDir&)> more) {
    return both(both(file("top/a"), file("outside/f")), more);
  };
  const Case cases[] = {
      {"a link to a file is named and passed over",
       withOutside([](const ScratchDir& d) { fs::create_symlink("../outside/f", d / "top/l"); }),
       {"-r", "top"}, false, 2,
       "lzwconv: top/a: Done!\nlzwconv: top/l: symbolic link not followed; skipped\n",
       {"outside/f", "top/a", "top/a.LZW", "top/l -> ../outside/f"}},
      {"-q names nothing, and the status stays 2",
       withOutside([](const ScratchDir& d) { fs::create_symlink("../outside/f", d / "top/l"); }),
       {"-q", "-r", "top"}, false, 2, "",
       {"outside/f", "top/a", "top/a.LZW", "top/l -> ../outside/f"}},
      {"a link to a folder is not entered",
       withOutside([](const ScratchDir& d) { fs::create_directory_symlink("../outside", d / "top/d"); }),
       {"-r", "top"}, false, 2,
       "lzwconv: top/a: Done!\nlzwconv: top/d: symbolic link not followed; skipped\n",
       {"outside/f", "top/a", "top/a.LZW", "top/d -> ../outside"}},
      {"a FIFO is named and passed over",
       both(file("top/a"), [](const ScratchDir& d) { ASSERT_EQ(::mkfifo((d / "top/p").c_str(), 0644), 0); }),
       {"-r", "top"}, false, 2,
       "lzwconv: top/a: Done!\nlzwconv: top/p: not a regular file or folder; skipped\n",
       {"top/a", "top/a.LZW", "top/p"}},
      {"an unreadable folder is named, and the walk goes on",
       both(both(file("top/a"), file("top/b/x")), both(file("top/c"), [](const ScratchDir& d) {
              fs::permissions(d / "top/b", fs::perms::none);
            })),
       {"-r", "top"}, true, 1,
       "lzwconv: top/a: Done!\n"
       "lzwconv: top/b: cannot read the folder (Permission denied)\n"
       "lzwconv: top/c: Done!\n",
       {"top/a", "top/a.LZW", "top/b/x", "top/c", "top/c.LZW"}},
      {"files come in the order of their paths",
       both(file("top/a.txt"), file("top/a/x")), {"-r", "top"}, false, 0,
       "lzwconv: top/a.txt: Done!\nlzwconv: top/a/x: Done!\n",
       {"top/a.txt", "top/a.txt.LZW", "top/a/x", "top/a/x.LZW"}},
      {"links that the direction would not take are not named",
       both(file("top/a"), [](const ScratchDir& d) {
         ASSERT_EQ(RunProgram(LZWCONV_PROGRAM, {"-q", "top/a"}, d.path().string()).exitCode, 0);
         fs::remove(d / "top/a");
         fs::create_symlink("a.LZW", d / "top/plain");
       }),
       {"-d", "-r", "top"}, false, 0, "lzwconv: top/a.LZW: Done!\n",
       {"top/a", "top/a.LZW", "top/plain -> a.LZW"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.setUp(dir);
    const RunSetup setup = c.asNobody ? AsNobody(dir) : RunSetup{};
    const ProgramResult r = RunProgram(LZWCONV_PROGRAM, c.args, dir.path().string(), setup);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.err, c.err);
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
    if (fs::exists(dir / "top/b")) fs::permissions(dir / "top/b", fs::perms::owner_all);
    EXPECT_EQ(Tree(dir.path()), c.tree);
  }
}

// Starts the program, and stops it once a temporary in `folder` holds more
// than a MiB. Returns its id, or -1 if it finished first.
pid_t StopPartWay(const ScratchDir& dir, const std::vector<std::string>& args,
                  const fs::path& folder) {
  const pid_t pid = StartProgram(LZWCONV_PROGRAM, args, dir.path().string());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
      std::error_code sizeError;
      if (it->path().filename().string()[0] == '.' &&
          fs::file_size(it->path(), sizeError) > (1u << 20) && !sizeError) {
        ::kill(pid, SIGSTOP);
        return pid;
      }
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

// Moves `folder` aside (to `moved`) and puts a link to ../outside in its
// place, as someone racing the program would.
void SwapForLink(const fs::path& folder, const fs::path& moved) {
  fs::rename(folder, moved);
  fs::create_directory_symlink("../outside", folder);
}

class Swapped : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "top/sub");
    fs::create_directories(dir / "outside");
    WriteFile(dir / "outside/f", kText);
  }
  ScratchDir dir;
  // Random bytes on one thread take long enough to be caught part way.
  const Bytes big = datagen::Generate(datagen::Kind::Random, 24 << 20, 9);
};

// The walk lists top (a file, then sub) and converts the file; sub is swapped
// for a link meanwhile: it is refused when the walk reaches it.
TEST_F(Swapped, AFolderReplacedAfterItWasListedIsNotEntered) {
  WriteFile(dir / "top/a", big);
  WriteFile(dir / "top/sub/f", kText);
  const pid_t pid = StopPartWay(dir, {"-T1", "-r", "top"}, dir / "top");
  ASSERT_NE(pid, -1) << "finished before it could be stopped";
  SwapForLink(dir / "top/sub", dir / "top/moved");
  ::kill(pid, SIGCONT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Tree(dir.path()), (std::vector<std::string>{"outside/f", "top/a", "top/a.LZW",
                                                          "top/moved/f", "top/sub -> ../outside"}));
}

// The output's folder is swapped while the output is written: the output
// lands, or its temporary is removed, in the folder that was opened, and
// nothing is written through the link; with -r or with a path.
TEST_F(Swapped, TheOutputStaysInTheFolderThatWasOpened) {
  for (const bool recursive : {true, false}) {
    for (const bool interrupted : {false, true}) {
      SCOPED_TRACE(std::string(recursive ? "-r" : "a path") + (interrupted ? ", SIGTERM" : ""));
      fs::remove_all(dir / "top");
      fs::create_directories(dir / "top/sub");
      WriteFile(dir / "top/sub/big", big);
      const std::vector<std::string> args =
          recursive ? std::vector<std::string>{"-T1", "-r", "top"}
                    : std::vector<std::string>{"-T1", "top/sub/big"};
      const pid_t pid = StopPartWay(dir, args, dir / "top/sub");
      ASSERT_NE(pid, -1) << "finished before it could be stopped";
      SwapForLink(dir / "top/sub", dir / "top/moved");
      if (interrupted) ::kill(pid, SIGTERM);
      ::kill(pid, SIGCONT);
      int status = 0;
      ::waitpid(pid, &status, 0);
      std::vector<std::string> expected = {"outside/f", "top/moved/big", "top/sub -> ../outside"};
      if (interrupted) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        expected.push_back("top/moved/big.LZW");
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Tree(dir.path()), expected);
    }
  }
}

}  // namespace
}  // namespace lzw::testing
