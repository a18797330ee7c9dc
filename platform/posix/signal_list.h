// The signals that end the command line from outside, and a scope that
// holds them off.
#ifndef LZWCONV_PLATFORM_POSIX_SIGNAL_LIST_H
#define LZWCONV_PLATFORM_POSIX_SIGNAL_LIST_H

#include <signal.h>

#include <array>

namespace lzw::posix {

// The signals on which the temporaries are removed before the process ends.
inline constexpr std::array<int, 4> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Keeps the cleanup signals from arriving while it lives: while a temporary
// is created and registered, or renamed and forgotten, so that a handler
// never sees one half done.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

}  // namespace lzw::posix

#endif  // LZWCONV_PLATFORM_POSIX_SIGNAL_LIST_H
