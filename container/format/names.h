// How the converter names what it writes.
#ifndef LZWCONV_CONTAINER_FORMAT_NAMES_H
#define LZWCONV_CONTAINER_FORMAT_NAMES_H

#include <optional>
#include <string>
#include <string_view>

namespace lzw {

// True when the last four characters are ".lzw", in any mix of case: such a
// path is restored, any other compressed.
bool IsContainerName(std::string_view path);

// The container for a source: the path with ".LZW" appended.
std::string ContainerPathFor(std::string_view sourcePath);

// The file a container restores to: the path up to its last "."; none when
// the path has no ".".
std::optional<std::string> RestoredPathFor(std::string_view containerPath);

}  // namespace lzw

#endif  // LZWCONV_CONTAINER_FORMAT_NAMES_H
