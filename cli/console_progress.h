// The command line's progress bar on a terminal, and how it prints names.
#ifndef LZWCONV_CLI_CONSOLE_PROGRESS_H
#define LZWCONV_CLI_CONSOLE_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "container/operations.h"

namespace lzw::cli {

// `name` as it may be printed on one line: control characters (a line feed
// in a file name, say) become '?'.
std::string Printable(const std::string& name);

// One line of a progress bar that fits `columns` (one column is left free,
// so the terminal never wraps): the percentage, a bar if there is room, and
// as much of the end of `name` as fits.
std::string ProgressLine(int permille, const std::string& name, int columns);

// Draws the bar for the file `name` on `out` (a terminal), redrawn at most
// ten times a second and only when its figure changes; with `show` false it
// draws nothing.
class ConsoleProgress final : public ProgressSink {
 public:
  ConsoleProgress(std::string name, std::FILE* out, bool show);
  ~ConsoleProgress() override { Clear(); }

  void Range(std::int64_t low, std::int64_t high) override;
  void Position(std::int64_t value) override;
  // A failure's line follows at once: no bar is drawn after it.
  void ChunkFailed(const Outcome&) override { Clear(); }

  // Erases the bar, if it is shown; nothing is drawn after.
  void Clear();

 private:
  std::string name_;
  std::FILE* out_;
  bool show_;
  bool shown_ = false;
  bool clears_;     // the terminal takes the escape that clears a line
  int widest_ = 0;  // of the lines drawn, where it does not
  std::int64_t low_ = 0;
  std::int64_t high_ = 0;
  int drawnPermille_ = -1;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace lzw::cli

#endif  // LZWCONV_CLI_CONSOLE_PROGRESS_H
