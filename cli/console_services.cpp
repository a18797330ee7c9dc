/*
 * Draws a conversion's progress as one terminal line, redrawn in place, and prints the outcome as
 * a line of its own. Positions are scaled to the range set before them and drawn as tenths of a
 * percent. The closing message erases the bar, runs the hook that puts the output in place and
 * settles whether the conversion succeeded; after it no bar is drawn.
 */
#include "cli/console_services.h"

#include <algorithm>

#include "cli/terminal.h"
#include "container/file_operations.h"
#include "container/native_file_system.h"

namespace lzw::cli {
namespace {

// The bar is redrawn at most this often, and only when its figure changes.
constexpr std::chrono::milliseconds kRedrawInterval{100};
constexpr int kLongestBar = 30;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Columns that `text` takes: one per character, counting UTF-8 sequences
// as one.
int Columns(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(),
                                        [](char c) { return !IsContinuationByte(c); }));
}

// The end of `text` that takes at most `columns` columns.
std::string Tail(const std::string& text, int columns) {
  // Steps back over whole characters, so the cut never splits a UTF-8 sequence: two columns of
  // "aéb" give "éb", three bytes.
  std::size_t start = text.size();
  for (int taken = 0; start > 0 && taken < columns; ++taken) {
    --start;
    while (start > 0 && IsContinuationByte(text[start])) --start;
  }
  return text.substr(start);
}

}  // namespace

std::string Printable(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

std::string ProgressLine(int permille, const std::string& name, int columns) {
  const int room = columns - 1;
  char percent[16];
  std::snprintf(percent, sizeof percent, "%5.1f%%", permille / 10.0);
  std::string line = percent;
  if (room < static_cast<int>(line.size())) return {};
  int left = room - static_cast<int>(line.size());
  // At 80 columns room is 79 and the percentage takes 6, so left is 73: (73 - 4) / 2 is 34, capped
  // at 30. With its space and brackets the bar takes 33, which leaves 40 for the name.
  const int barWidth = std::min(kLongestBar, (left - 4) / 2);
  if (barWidth >= 5) {
    // Rounded down, so the bar is full only at 1000: 455 of 30 cells fills 13.
    const int filled = permille * barWidth / 1000;
    line += " [";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(barWidth - filled), '.');
    line += "]";
    left -= barWidth + 3;
  }
  if (left >= 2) {
    const std::string shown = Printable(name);
    line += ' ';
    --left;
    if (Columns(shown) <= left) {
      line += shown;
    } else if (left > 3) {
      line += "..." + Tail(shown, left - 3);
    }
  }
  return line;
}

ConsoleServices::ConsoleServices(std::string selectedPath, std::string name, std::FILE* out,
                                 bool showProgress, bool quiet, Hooks hooks)
    : selectedPath_(std::move(selectedPath)), name_(std::move(name)), out_(out),
      showProgress_(showProgress && !quiet), quiet_(quiet), hooks_(std::move(hooks)) {}

void ConsoleServices::SetProgressRange(std::int64_t low, std::int64_t high) {
  low_ = low;
  high_ = high;
  // No real figure is -1, so the first position in a new range counts as a change.
  drawnPermille_ = -1;
}

void ConsoleServices::SetProgressPosition(std::int64_t value) {
  if (!showProgress_ || messageShown_) return;
  // An empty range counts as 1, which avoids a division by zero.
  const std::int64_t span = high_ > low_ ? high_ - low_ : 1;
  const std::int64_t done = std::clamp<std::int64_t>(value - low_, 0, span);
  const int permille = static_cast<int>(done * 1000 / span);
  if (permille == drawnPermille_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first bar is not held back. A skipped figure is not recorded as drawn, so a later call can
  // still draw it.
  if (barShown_ && now - lastDraw_ < kRedrawInterval) return;
  const std::string line = ProgressLine(permille, name_, TerminalColumns());
  if (line.empty()) return;
  drawnPermille_ = permille;
  lastDraw_ = now;
  // Marked first: a signal that comes while the bar is being drawn erases
  // it too.
  barShown_ = true;
  SetBarShown(true);
  // The escape sequence clears what a longer line before this one left at the right.
  std::fprintf(out_, "\r%s\033[K", line.c_str());
  std::fflush(out_);
}

void ConsoleServices::ClearBar() {
  if (!barShown_) return;
  std::fputs("\r\033[K", out_);
  barShown_ = false;
  SetBarShown(false);
}

void ConsoleServices::ShowMessage(const std::string& text) {
  // The reason belongs to the call that just failed: take it before
  // anything else is tried.
  const std::string reason = LastFailureReason();
  ClearBar();
  messageShown_ = true;
  std::string line = text;
  if (text == message::kDone) {
    // Without a finish hook, "Done!" alone means success.
    const std::string failure = hooks_.finish ? hooks_.finish() : std::string();
    succeeded_ = failure.empty();
    if (!succeeded_) {
      line = failure;
    } else if (hooks_.details) {
      const std::string details = hooks_.details();
      if (!details.empty()) line += " " + details;
    }
  } else if (!reason.empty()) {
    line += " (" + reason + ")";
  }
  if (succeeded_ && quiet_) return;
  std::fprintf(out_, "lzwconv: %s: %s\n", Printable(name_).c_str(), line.c_str());
  std::fflush(out_);
}

}  // namespace lzw::cli
