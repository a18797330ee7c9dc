/*
 * Decides the names of the view by one rule in two ways: ShowFolder applies it to a whole listing,
 * LookUp to one name by asking a callback about related names. The two have to agree, or a name
 * that is listed could not be opened, so a change to the preference order or to the rule for taken
 * names has to be made in both.
 */
#include "mount/names.h"

#include <algorithm>
#include <map>

#include "container/format/names.h"

namespace lzw::mount {

std::optional<std::string> RestoredName(std::string_view name) {
  if (!IsContainerName(name)) return std::nullopt;
  std::optional<std::string> restored = RestoredPathFor(name);
  // ".lzw" would leave an empty name, "..lzw" would leave "." and "...lzw" would leave "..", none
  // of which can name a file.
  if (!restored || restored->empty() || *restored == "." || *restored == "..") return std::nullopt;
  return restored;
}

std::array<std::string, 8> ContainerNamesFor(std::string_view name) {
  std::array<std::string, 8> names;
  // Bit 2 picks the case of "l", bit 1 of "z", bit 0 of "w"; upper case
  // sorts first, so counting up gives byte order.
  for (unsigned k = 0; k < names.size(); ++k) {
    // For k = 5, binary 101, this appends ".lZw".
    std::string& n = names[k];
    n.assign(name);
    n += '.';
    n += (k & 4) ? 'l' : 'L';
    n += (k & 2) ? 'z' : 'Z';
    n += (k & 1) ? 'w' : 'W';
  }
  return names;
}

std::vector<ShownEntry> ShowFolder(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> taken;
  taken.reserve(entries.size());
  for (const FolderEntry& e : entries) taken.push_back(e.name);
  std::sort(taken.begin(), taken.end());
  const auto isTaken = [&](const std::string& name) {
    return std::binary_search(taken.begin(), taken.end(), name);
  };
  // Restored name -> the container that wins it: the first in byte order.
  std::map<std::string, std::string> winners;
  for (const FolderEntry& e : entries) {
    if (!e.container) continue;
    const std::optional<std::string> restored = RestoredName(e.name);
    if (!restored || isTaken(*restored)) continue;
    auto [at, added] = winners.emplace(*restored, e.name);
    // Entries may come in any order, so the smaller name replaces the one held: "a.lzw" gives way
    // to "a.LZW".
    if (!added && e.name < at->second) at->second = e.name;
  }
  std::vector<ShownEntry> shown;
  shown.reserve(entries.size());
  for (const FolderEntry& e : entries) {
    std::optional<std::string> restored = e.container ? RestoredName(e.name) : std::nullopt;
    if (restored) {
      const auto winner = winners.find(*restored);
      // A container that lost its restored name falls through and keeps its own.
      if (winner != winners.end() && winner->second == e.name) {
        shown.push_back({std::move(*restored), e.name, true});
        continue;
      }
    }
    shown.push_back({e.name, e.name, false});
  }
  std::sort(shown.begin(), shown.end(),
            [](const ShownEntry& a, const ShownEntry& b) { return a.shown < b.shown; });
  return shown;
}

std::optional<ShownEntry> LookUp(const std::string& name,
                                 const std::function<NameHolds(const std::string&)>& holds) {
  const NameHolds here = holds(name);
  if (here != NameHolds::Nothing) {
    if (here == NameHolds::Container) {
      const std::optional<std::string> restored = RestoredName(name);
      if (restored && holds(*restored) == NameHolds::Nothing) {
        // Shown under its restored name unless a container before it in
        // byte order wins that name.
        for (const std::string& rival : ContainerNamesFor(*restored)) {
          // Reaching the name itself means no earlier container took the restored name, so this
          // one is hidden here and shown there. With "a.LZW" and "a.lzw" both usable and no "a",
          // looking up "a.LZW" stops here, while "a.lzw" meets its rival first and shows under its
          // own name.
          if (rival == name) return std::nullopt;
          if (holds(rival) == NameHolds::Container) break;
        }
      }
    }
    return ShownEntry{name, name, false};
  }
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (const std::string& candidate : ContainerNamesFor(name)) {
    if (holds(candidate) == NameHolds::Container) return ShownEntry{name, candidate, true};
  }
  return std::nullopt;
}

}  // namespace lzw::mount
