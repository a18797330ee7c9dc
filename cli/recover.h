// The command line's --recover: a salvage of each damaged container, to the
// file a restore would write (or -o, or standard output), with a line on
// standard error for each stretch lost and one for the outcome.
#ifndef LZWCONV_CLI_RECOVER_H
#define LZWCONV_CLI_RECOVER_H

#include <string>

#include "cli/options.h"

namespace lzw::cli {

// Salvages `input` ("-": standard input) as `options` say. Its output is
// made as a restore's is, under a temporary name until the salvage has run
// to its end, and kept then whatever was lost. Each loss is printed as it
// is found ("bytes 1000-1999 lost (chunk 3: LZW decompress error)"), then
// "Done!" when nothing was lost and nothing rebuilt, otherwise what was
// recovered; a failure that leaves nothing to keep ("Wrong file format",
// a full disk) is printed as a restore's is. True only for "Done!".
// `showProgress`: draw the progress bar on standard error.
bool RecoverInput(const Options& options, const std::string& input, bool showProgress);

}  // namespace lzw::cli

#endif  // LZWCONV_CLI_RECOVER_H
