#include "cli/console_progress.h"

#include <algorithm>

#include "platform/signals.h"
#include "platform/standard_streams.h"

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
  const int barWidth = std::min(kLongestBar, (left - 4) / 2);
  if (barWidth >= 5) {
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

ConsoleProgress::ConsoleProgress(std::string name, std::FILE* out, bool show)
    : name_(std::move(name)), out_(out), show_(show), clears_(TerminalClearsLines()) {}

void ConsoleProgress::Range(std::int64_t low, std::int64_t high) {
  low_ = low;
  high_ = high;
  drawnPermille_ = -1;
}

void ConsoleProgress::Position(std::int64_t value) {
  if (!show_) return;
  const std::int64_t span = high_ > low_ ? high_ - low_ : 1;
  const std::int64_t done = std::clamp<std::int64_t>(value - low_, 0, span);
  const int permille = static_cast<int>(done * 1000 / span);
  if (permille == drawnPermille_) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - lastDraw_ < kRedrawInterval) return;
  const std::string line = ProgressLine(permille, name_, TerminalColumns());
  if (line.empty()) return;
  drawnPermille_ = permille;
  lastDraw_ = now;
  // Marked first: a signal that comes while the bar is being drawn erases
  // it too.
  shown_ = true;
  if (clears_) {
    SetLineToErase(true);
    std::fprintf(out_, "\r%s\033[K", line.c_str());
  } else {
    // No escapes: the line is as wide as the widest drawn, padded with
    // spaces, and spaces erase it.
    widest_ = std::max(widest_, Columns(line));
    SetLineToErase(true, widest_);
    std::fprintf(out_, "\r%s%*s", line.c_str(), widest_ - Columns(line), "");
  }
  std::fflush(out_);
}

void ConsoleProgress::Clear() {
  show_ = false;
  if (!shown_) return;
  if (clears_) {
    std::fputs("\r\033[K", out_);
  } else {
    std::fprintf(out_, "\r%*s\r", widest_, "");
  }
  std::fflush(out_);
  shown_ = false;
  SetLineToErase(false);
}

}  // namespace lzw::cli
