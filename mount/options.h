// The command line of lzwconv-mount.
#ifndef LZWCONV_MOUNT_OPTIONS_H
#define LZWCONV_MOUNT_OPTIONS_H

#include <string>
#include <vector>

namespace lzw::mount {

enum class Action { Mount, Help, Version };

struct Options {
  Action action = Action::Mount;
  std::string source;
  std::string mountPoint;
  bool foreground = false;        // -f
  bool debug = false;             // -d: FUSE prints every request; in the foreground
  bool singleThread = false;      // -s
  std::vector<std::string> fuse;  // each -o's value, as given
};

// Parses argv[1..]. On a usage error returns false with `error` set.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// The arguments for FUSE's own parser (argv[0] included): the mount point,
// -f, -d, -s as asked, the -o options as given, and then the options the
// view always has: read-only, the kernel checking permissions against the
// modes shown, and SOURCE as the file system's name.
std::vector<std::string> FuseArguments(const Options& options, const std::string& program);

extern const char* const kUsage;

}  // namespace lzw::mount

#endif  // LZWCONV_MOUNT_OPTIONS_H
