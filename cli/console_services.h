// The command line's provider of the four dialog services: the path given,
// a progress bar on a terminal, and the message as one line on stderr.
#ifndef LZWCONV_CLI_CONSOLE_SERVICES_H
#define LZWCONV_CLI_CONSOLE_SERVICES_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "container/dialog_services.h"

namespace lzw::cli {

class ConsoleServices final : public DialogServices {
 public:
  // `showProgress`: draw a bar on `out` (a terminal); `quiet`: print "Done!"
  // lines not at all, only failures.
  ConsoleServices(std::string path, std::FILE* out, bool showProgress, bool quiet);

  std::string GetSelectedPath() override { return path_; }
  void SetProgressRange(std::int64_t low, std::int64_t high) override;
  void SetProgressPosition(std::int64_t value) override;
  void ShowMessage(const std::string& text) override;

  // True when the one message shown was "Done!".
  bool Succeeded() const { return succeeded_; }

 private:
  void ClearBar();
  std::string path_;
  std::FILE* out_;
  bool showProgress_;
  bool quiet_;
  bool succeeded_ = false;
  bool barShown_ = false;
  std::int64_t low_ = 0;
  std::int64_t high_ = 0;
  int drawnPermille_ = -1;
};

}  // namespace lzw::cli

#endif  // LZWCONV_CLI_CONSOLE_SERVICES_H
