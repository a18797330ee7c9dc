// Which name each entry of a real folder has in the mounted view: a
// container is shown as the file it holds, under the name that restoring it
// gives, unless that name is taken; everything else keeps its own name.
#ifndef LZWCONV_MOUNT_NAMES_H
#define LZWCONV_MOUNT_NAMES_H

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lzw::mount {

// The name that restoring a container named `name` (one name in a folder)
// gives, as the command line names it: `name` without its ".lzw", in any
// mix of case. None when `name` does not end so, or when that leaves no
// usable name ("", "." or "..").
std::optional<std::string> RestoredName(std::string_view name);

// The names of the containers that restore to `name`, in the order in which
// the view prefers them when several are there: `name` with each mix of
// case of ".lzw" appended, in byte order (".LZW" first, ".lzw" last).
std::array<std::string, 8> ContainerNamesFor(std::string_view name);

// What a name of a real folder holds, as far as the view cares.
enum class NameHolds {
  Nothing,    // no such entry
  Container,  // a regular file named for a restore whose header and table are usable
  Other,      // anything else: a folder, a link, any other file, a container that is not usable
};

// One entry of the view and the real entry it shows.
struct ShownEntry {
  std::string shown;      // its name in the view
  std::string real;       // its name in the real folder
  bool restored = false;  // shows the file that the container `real` holds

  bool operator==(const ShownEntry&) const = default;
};

struct FolderEntry {
  std::string name;
  bool container = false;  // holds NameHolds::Container
};

// The view of a folder whose entries (their names all different) are
// `entries`: each container under its restored name where no entry of the
// folder has that name, the first of several such containers in byte order
// winning it; every other entry, and a container that does not win its
// restored name, under its own. The shown names are all different. Sorted
// by shown name.
std::vector<ShownEntry> ShowFolder(const std::vector<FolderEntry>& entries);

// What the view shows under `name` in a folder whose entries `holds` tells
// apart, as ShowFolder would show it; none when it shows nothing there (no
// such entry, or a container shown under its restored name). Asks `holds`
// about `name` and at most nine other names.
std::optional<ShownEntry> LookUp(const std::string& name,
                                 const std::function<NameHolds(const std::string&)>& holds);

}  // namespace lzw::mount

#endif  // LZWCONV_MOUNT_NAMES_H
