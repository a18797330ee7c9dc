// lzwconv-mount: the source folder's containers shown as the files they
// hold, through FUSE.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "container/outcome.h"
#include "lzwconv/version.h"
#include "mount/fuse/view.h"
#include "mount/options.h"
#include "platform/native_files.h"

namespace {

constexpr const char* kVersion =
    "lzwconv-mount " LZWCONV_VERSION_STRING " (container version v01.00)\n";

// A name as one line of a message: control characters show as "?".
std::string Printable(std::string text) {
  // The cast matters for UTF-8: its bytes from 0x80 up are negative where char is signed, and
  // would otherwise count as below 0x20 and turn into "?".
  std::replace_if(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  lzw::mount::Options options;
  std::string error;
  if (!lzw::mount::ParseOptions(args, options, error)) {
    std::fprintf(stderr, "lzwconv-mount: %s\nTry 'lzwconv-mount --help'.\n", error.c_str());
    return 2;
  }
  if (options.action == lzw::mount::Action::Help) {
    std::fputs(lzw::mount::kUsage, stdout);
    return 0;
  }
  if (options.action == lzw::mount::Action::Version) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  // Opened before fuse_main, which changes to the root folder when it goes to the background: a
  // relative SOURCE still resolves against the caller's folder here.
  const int source = ::open(options.source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (source < 0) {
    std::fprintf(stderr, "lzwconv-mount: %s: %s (%s)\n", Printable(options.source).c_str(),
                 lzw::message::kSourceNotFound, std::strerror(errno));
    return 1;
  }
  lzw::mount::ReadingLimits limits;
  // At most 8 workers, and 8 more readers than workers: 4 processors give 4 and 12, 16 give 8 and
  // 16.
  limits.workers = std::min(lzw::UsableProcessors(), 8u);
  limits.readers = limits.workers + 8;
  lzw::mount::View view(source, limits);

  std::vector<std::string> fuseArgs = lzw::mount::FuseArguments(options, "lzwconv-mount");
  std::vector<char*> fuseArgv;
  // These pointers go into the strings of fuseArgs, which must therefore stay unchanged until
  // fuse_main returns.
  for (std::string& arg : fuseArgs) fuseArgv.push_back(arg.data());
  fuseArgv.push_back(nullptr);
  const int status = fuse_main(static_cast<int>(fuseArgs.size()), fuseArgv.data(),
                               &lzw::mount::View::Operations(), &view);
  // Any failure becomes 1, as 2 is kept for usage errors.
  return status == 0 ? 0 : 1;
}
