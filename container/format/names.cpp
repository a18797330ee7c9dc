/*
 * Recognises container names by their ending and derives the container's and the restored file's
 * names from a path, as text alone.
 */
#include "container/format/names.h"

namespace lzw {

bool IsContainerName(std::string_view path) {
  constexpr std::string_view kExtension = ".lzw";
  // Without this check the subtraction below would wrap for a shorter path.
  if (path.size() < kExtension.size()) return false;
  const std::string_view tail = path.substr(path.size() - kExtension.size());
  for (std::size_t i = 0; i < kExtension.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

std::string ContainerPathFor(std::string_view sourcePath) {
  std::string path(sourcePath);
  path += ".LZW";
  return path;
}

std::optional<std::string> RestoredPathFor(std::string_view containerPath) {
  // Only the last extension goes: "a.txt.LZW" gives "a.txt", undoing ContainerPathFor.
  const std::size_t dot = containerPath.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return std::string(containerPath.substr(0, dot));
}

}  // namespace lzw
