// The command line's provider of the four dialog services: the path given,
// a progress bar on a terminal, and the message as one line on stderr.
#ifndef LZWCONV_CLI_CONSOLE_SERVICES_H
#define LZWCONV_CLI_CONSOLE_SERVICES_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "container/dialog_services.h"

namespace lzw::cli {

// `name` as it may be printed on one line: control characters (a line feed
// in a file name, say) become '?'.
std::string Printable(const std::string& name);

// One line of a progress bar that fits `columns` (one column is left free,
// so the terminal never wraps): the percentage, a bar if there is room, and
// as much of the end of `name` as fits.
std::string ProgressLine(int permille, const std::string& name, int columns);

class ConsoleServices final : public DialogServices {
 public:
  struct Hooks {
    // Called on "Done!", before it is printed: "" when the output is in
    // place, else the failure's message, which is printed instead.
    std::function<std::string()> finish;
    // Called after a success: words to print after "Done!" (for -v).
    std::function<std::string()> details;
  };

  // `selectedPath`: what GetSelectedPath gives; `name`: what the lines
  // call the file. `showProgress`: draw a bar on `out` (a terminal);
  // `quiet`: print "Done!" lines not at all, only failures. A failure's
  // message gets the system's reason, if there is one, in parentheses.
  ConsoleServices(std::string selectedPath, std::string name, std::FILE* out, bool showProgress,
                  bool quiet, Hooks hooks = {});

  std::string GetSelectedPath() override { return selectedPath_; }
  void SetProgressRange(std::int64_t low, std::int64_t high) override;
  void SetProgressPosition(std::int64_t value) override;
  void ShowMessage(const std::string& text) override;

  // True when the one message shown was "Done!" and the output is in place.
  bool Succeeded() const { return succeeded_; }

 private:
  void ClearBar();
  std::string selectedPath_;
  std::string name_;
  std::FILE* out_;
  bool showProgress_;
  bool quiet_;
  Hooks hooks_;
  bool succeeded_ = false;
  bool messageShown_ = false;
  bool barShown_ = false;
  std::int64_t low_ = 0;
  std::int64_t high_ = 0;
  int drawnPermille_ = -1;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace lzw::cli

#endif  // LZWCONV_CLI_CONSOLE_SERVICES_H
