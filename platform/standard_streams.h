// The standard streams as files, and what the command line asks of the
// terminal.
#ifndef LZWCONV_PLATFORM_STANDARD_STREAMS_H
#define LZWCONV_PLATFORM_STANDARD_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>

#include "container/file_system.h"

namespace lzw {

// Standard input as a file that can seek: itself when it is a regular file
// (offsets counted from where it stood), otherwise a copy of it in a scratch
// file (CreateScratchFile). The copy takes at most `limit` bytes; when
// `headerSize` bytes are in, `limitForHeader(header)`, if given, may lower
// it. Null on a failed read or write, with `reason` set.
using HeaderLimit = std::uint64_t (*)(const std::uint8_t* header);
std::unique_ptr<File> OpenStandardInput(std::uint64_t limit, std::size_t headerSize,
                                        HeaderLimit limitForHeader, std::error_code& reason);

// Standard output, written front to back; it cannot seek.
std::unique_ptr<File> OpenStandardOutput(std::error_code& reason);

enum class StandardStream { Input = 0, Output = 1, Error = 2 };
bool IsTerminal(StandardStream stream);

// The width of the terminal on standard error, in columns: as the terminal
// says, else $COLUMNS, else 80.
int TerminalColumns();

}  // namespace lzw

#endif  // LZWCONV_PLATFORM_STANDARD_STREAMS_H
