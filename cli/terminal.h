// What the command line needs of the terminal and of signals.
#ifndef LZWCONV_CLI_TERMINAL_H
#define LZWCONV_CLI_TERMINAL_H

namespace lzw::cli {

// The width of the terminal on standard error, in columns: as the terminal
// says, else $COLUMNS, else 80.
int TerminalColumns();

// On SIGINT, SIGTERM, SIGHUP and SIGPIPE: erase a progress bar that is
// shown, remove the temporary outputs, and end by the same signal.
void InstallSignalCleanup();

// Whether a progress bar stands on the last line of standard error.
void SetBarShown(bool shown);

}  // namespace lzw::cli

#endif  // LZWCONV_CLI_TERMINAL_H
