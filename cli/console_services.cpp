#include "cli/console_services.h"

#include "container/file_operations.h"

namespace lzw::cli {

ConsoleServices::ConsoleServices(std::string path, std::FILE* out, bool showProgress,
                                 bool quiet)
    : path_(std::move(path)), out_(out), showProgress_(showProgress && !quiet), quiet_(quiet) {}

void ConsoleServices::SetProgressRange(std::int64_t low, std::int64_t high) {
  low_ = low;
  high_ = high;
  drawnPermille_ = -1;
}

void ConsoleServices::SetProgressPosition(std::int64_t value) {
  if (!showProgress_) return;
  const std::int64_t span = high_ > low_ ? high_ - low_ : 1;
  std::int64_t done = value - low_;
  if (done < 0) done = 0;
  if (done > span) done = span;
  const int permille = static_cast<int>(done * 1000 / span);
  if (permille == drawnPermille_) return;  // redraw only when it shows
  drawnPermille_ = permille;
  constexpr int kWidth = 30;
  const int filled = permille * kWidth / 1000;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(out_, "\r%5.1f%% [%s] %s", permille / 10.0, bar.c_str(), path_.c_str());
  std::fflush(out_);
  barShown_ = true;
}

void ConsoleServices::ClearBar() {
  if (!barShown_) return;
  std::fputs("\r\033[K", out_);
  barShown_ = false;
}

void ConsoleServices::ShowMessage(const std::string& text) {
  ClearBar();
  succeeded_ = text == message::kDone;
  if (succeeded_ && quiet_) return;
  std::fprintf(out_, "lzwconv: %s: %s\n", path_.c_str(), text.c_str());
  std::fflush(out_);
}

}  // namespace lzw::cli
