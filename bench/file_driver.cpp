// file_driver [-T N] FILE...: compresses or restores each FILE as the
// converter does (a name ending in .lzw is restored), silently, with N
// restore threads. Exit 0 when every file ends with "Done!". For timing the
// file operations on their own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "container/file_operations.h"
#include "container/names.h"

namespace {

class QuietServices final : public lzw::DialogServices {
 public:
  explicit QuietServices(std::string path) : path_(std::move(path)) {}
  std::string GetSelectedPath() override { return path_; }
  void SetProgressRange(std::int64_t, std::int64_t) override {}
  void SetProgressPosition(std::int64_t) override {}
  void ShowMessage(const std::string& text) override { message_ = text; }
  const std::string& message() const { return message_; }

 private:
  std::string path_;
  std::string message_;
};

}  // namespace

int main(int argc, char** argv) {
  lzw::RestoreOptions options;
  int status = 0;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "-T") == 0 && a + 1 < argc) {
      options.Threads = static_cast<unsigned>(std::strtoul(argv[++a], nullptr, 10));
      continue;
    }
    QuietServices services(argv[a]);
    if (lzw::IsContainerName(argv[a])) {
      lzw::RestoreFile(services, lzw::NativeFileSystem(), options);
    } else {
      lzw::CompressFile(services);
    }
    if (services.message() != lzw::message::kDone) {
      std::fprintf(stderr, "%s: %s\n", argv[a], services.message().c_str());
      status = 1;
    }
  }
  return status;
}
