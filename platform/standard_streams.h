// The standard streams as files, and what the command line asks of the
// terminal.
#ifndef LZWCONV_PLATFORM_STANDARD_STREAMS_H
#define LZWCONV_PLATFORM_STANDARD_STREAMS_H

#include <memory>
#include <system_error>

#include "container/file_system.h"

namespace lzw {

// Standard input: a file that can seek when it is a regular file (offsets
// counted from where it stood), otherwise the stream as it comes, which
// cannot seek (std::errc::invalid_seek). Null with `reason` set on failure.
// `seekable`, when given, tells which it is.
std::unique_ptr<File> OpenStandardInput(std::error_code& reason, bool* seekable = nullptr);

// Standard output, written front to back; it cannot seek.
std::unique_ptr<File> OpenStandardOutput(std::error_code& reason);

// Standard output as a file that can seek, when it is one that writes can
// go back over (a regular file, not opened to append): offsets count from
// where it stood. Null otherwise, with `reason` set only on a failure.
std::unique_ptr<File> OpenStandardOutputInPlace(std::error_code& reason);

enum class StandardStream { Input = 0, Output = 1, Error = 2 };
bool IsTerminal(StandardStream stream);

// The width of the terminal on standard error, in columns: as the terminal
// says, else $COLUMNS, else 80.
int TerminalColumns();

// Whether the terminal takes the escape that clears to the end of a line:
// not when $TERM is unset, empty or "dumb".
bool TerminalClearsLines();

}  // namespace lzw

#endif  // LZWCONV_PLATFORM_STANDARD_STREAMS_H
