// What happens to the command line's temporaries when a signal ends it.
#ifndef LZWCONV_PLATFORM_SIGNALS_H
#define LZWCONV_PLATFORM_SIGNALS_H

namespace lzw {

// On the signals that end a program from outside (SIGINT, SIGTERM, SIGHUP
// and SIGPIPE) or at a resource limit (SIGXFSZ, SIGXCPU; on Windows SIGINT,
// SIGTERM and SIGBREAK): erase the line on
// standard error if one is pending (SetLineToErase), remove every temporary
// output that has not been committed or discarded, and end by the same
// signal. A signal that was ignored when the program started stays ignored.
void InstallSignalCleanup();

// Whether a line stands on standard error that a signal should erase (a
// progress bar): with the terminal's escape that clears to the end of the
// line, or, for a terminal without one, by writing `blankColumns` spaces
// over it. Safe to call at any time.
void SetLineToErase(bool pending, int blankColumns = 0);

}  // namespace lzw

#endif  // LZWCONV_PLATFORM_SIGNALS_H
