// Which name each entry of a folder shows in the mounted view, and the
// command line: a container under its restored name unless a real entry, or
// a container before it in byte order, has that name; looking a name up
// shows what the listing shows; options are passed on to FUSE after the
// ones the view wants and before the read-only ones it always has.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mount/names.h"
#include "mount/options.h"

namespace lzw::mount {
namespace {

// The suffix matches in any letter case and only the last one comes off, so "x.LZW.LZW" gives
// "x.LZW". A name gets no restored form when what is left would be empty, "." or "..", since no
// file can be called that: "...lzw" leaves ".." and is refused, while "....lzw" leaves "..." and
// is accepted.
TEST(MountNamesTest, RestoredNameIsTheCommandLines) {
  const struct {
    const char* name;
    std::optional<std::string> restored;
  } cases[] = {
      {"report.txt.LZW", "report.txt"}, {"archive.lzw", "archive"}, {"a.LzW", "a"},
      {"a.b.c.lzw", "a.b.c"},           {"x.LZW.LZW", "x.LZW"},     {".LZW", std::nullopt},
      {"..lzw", std::nullopt},          {"...lzw", std::nullopt},   {"report.txt", std::nullopt},
      {"lzw", std::nullopt},            {"a.lzwx", std::nullopt},   {"....lzw", "..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RestoredName(c.name), c.restored) << c.name;
  }
}

// Upper-case letters sort before lower-case ones in ASCII, which puts "a.LZW" first and "a.lzw"
// last, with the mixed spellings between them.
TEST(MountNamesTest, ContainerNamesComeInByteOrder) {
  const auto names = ContainerNamesFor("a");
  EXPECT_EQ(names.front(), "a.LZW");
  EXPECT_EQ(names.back(), "a.lzw");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Equal names stand side by side once the list is sorted, so finding no equal neighbours rules
  // out duplicates altogether.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (const std::string& name : names) EXPECT_EQ(RestoredName(name), "a") << name;
}

// A folder: each name, and whether it is a usable container.
using Folder = std::map<std::string, bool>;

// The map hands its names over in byte order whatever order a case writes them in, so ShowFolder
// gets sorted entries here: "t.LZW" arrives before "t.lzw" although the case lists it second.
std::vector<ShownEntry> Listed(const Folder& folder) {
  std::vector<FolderEntry> entries;
  for (const auto& [name, container] : folder) entries.push_back({name, container});
  return ShowFolder(entries);
}

// The callback stands in for the disk and answers from the map; a false entry, be it a plain file,
// a folder or an unusable container, counts as Other. When `asked` is given, it counts the calls
// LookUp makes.
std::optional<ShownEntry> LookedUp(const Folder& folder, const std::string& name, int* asked = nullptr) {
  return LookUp(name, [&](const std::string& n) {
    if (asked != nullptr) ++*asked;
    const auto found = folder.find(n);
    if (found == folder.end()) return NameHolds::Nothing;
    return found->second ? NameHolds::Container : NameHolds::Other;
  });
}

TEST(MountNamesTest, FoldersShowContainersUnderTheirRestoredNames) {
  const struct {
    const char* name;
    Folder folder;
    // Shown name, real name, whether the entry is shown restored. The order counts too, and it
    // follows the shown name: with "t.LZW" unusable, "t" from "t.lzw" comes before "t.LZW". A real
    // name stays taken even when its own entry is shown under another: "x.LZW" appears as "x", yet
    // "x.LZW.LZW" may not become "x.LZW".
    std::vector<ShownEntry> shown;
  } cases[] = {
      {"a container and a plain file", {{"a.txt.LZW", true}, {"b.bin", false}},
       {{"a.txt", "a.txt.LZW", true}, {"b.bin", "b.bin", false}}},
      {"a real file takes the name", {{"a.txt", false}, {"a.txt.LZW", true}},
       {{"a.txt", "a.txt", false}, {"a.txt.LZW", "a.txt.LZW", false}}},
      {"a folder takes the name", {{"d", false}, {"d.lzw", true}},
       {{"d", "d", false}, {"d.lzw", "d.lzw", false}}},
      {"the first of two containers in byte order wins", {{"t.lzw", true}, {"t.LZW", true}},
       {{"t", "t.LZW", true}, {"t.lzw", "t.lzw", false}}},
      {"an unusable container does not compete", {{"t.LZW", false}, {"t.lzw", true}},
       {{"t", "t.lzw", true}, {"t.LZW", "t.LZW", false}}},
      {"a container named for another container", {{"x.LZW", true}, {"x.LZW.LZW", true}},
       {{"x", "x.LZW", true}, {"x.LZW.LZW", "x.LZW.LZW", false}}},
      {"no restored name", {{".LZW", true}, {"..lzw", true}},
       {{"..lzw", "..lzw", false}, {".LZW", ".LZW", false}}},
      {"a plain file named like a container", {{"notes.lzw", false}},
       {{"notes.lzw", "notes.lzw", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ShownEntry> shown = Listed(c.folder);
    EXPECT_EQ(shown, c.shown);
    // Every shown name looks up to what the listing shows, and every real
    // name that the listing does not show looks up to nothing.
    for (const ShownEntry& entry : shown) {
      int asked = 0;
      EXPECT_EQ(LookedUp(c.folder, entry.shown, &asked), entry) << entry.shown;
      // The suffix has 2 x 2 x 2 = 8 case spellings, so this limit leaves room for two questions
      // besides them and keeps a lookup from growing with the folder.
      EXPECT_LE(asked, 10);
    }
    for (const auto& [name, container] : c.folder) {
      const bool listed = std::any_of(shown.begin(), shown.end(),
                                      [&](const ShownEntry& e) { return e.shown == name; });
      // Such a name belongs to a container shown restored, as "a.txt.LZW" is shown as "a.txt";
      // answering to both would make one file reachable under a name the listing lacks.
      if (!listed) {
        EXPECT_EQ(LookedUp(c.folder, name), std::nullopt) << name;
      }
    }
    EXPECT_EQ(LookedUp(c.folder, "absent"), std::nullopt);
  }
}

TEST(MountNamesTest, NamesThatCannotBeShownLookUpToNothing) {
  // Adding a suffix to "" or "." does give a container in this folder, so finding one is not
  // enough for LookUp to show the name.
  const Folder folder{{".LZW", true}, {"..lzw", true}};
  for (const char* name : {"", ".", ".."}) EXPECT_EQ(LookedUp(folder, name), std::nullopt) << name;
}

// The cases also cover bundled short options ("-fs"), a value joined to its option, a shortened
// long option ("--fore") and "--", after which "-src" is an operand. Commas separate mount
// options, so a comma or backslash in the source gets a backslash before it: a,b\c becomes
// a\,b\\c. The "--" passed on keeps a mount point such as "-mnt" from being read as an option.
TEST(MountOptionsTest, ParsesAndPassesOnToFuse) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> fuse;  // after the program's name
  } cases[] = {
      {{"src", "mnt"}, {"-o", "max_idle_threads=10", "-o", "ro,default_permissions,subtype=lzwconv,fsname=src", "--", "mnt"}},
      {{"-f", "-o", "allow_other", "src", "mnt"},
       {"-f", "-o", "max_idle_threads=10", "-o", "allow_other", "-o",
        "ro,default_permissions,subtype=lzwconv,fsname=src", "--", "mnt"}},
      {{"-fs", "-oallow_other,rw", "--debug", "a,b\\c", "mnt"},
       {"-f", "-d", "-s", "-o", "max_idle_threads=10", "-o", "allow_other,rw", "-o",
        "ro,default_permissions,subtype=lzwconv,fsname=a\\,b\\\\c", "--", "mnt"}},
      {{"--fore", "--", "-src", "-mnt"},
       {"-f", "-o", "max_idle_threads=10", "-o", "ro,default_permissions,subtype=lzwconv,fsname=-src", "--", "-mnt"}},
  };
  for (const auto& c : cases) {
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(c.args, options, error)) << error;
    std::vector<std::string> fuse = FuseArguments(options, "prog");
    ASSERT_FALSE(fuse.empty());
    EXPECT_EQ(fuse.front(), "prog");
    fuse.erase(fuse.begin());
    EXPECT_EQ(fuse, c.fuse);
  }
}

TEST(MountOptionsTest, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{}, "missing SOURCE and MOUNTPOINT"},
      {{"src"}, "missing MOUNTPOINT"},
      {{"a", "b", "c"}, "too many arguments: 'c'"},
      {{"-x", "a", "b"}, "unknown option '-x'"},
      {{"--nope", "a", "b"}, "unknown option '--nope'"},
      {{"a", "b", "-o"}, "-o needs mount options"},
  };
  for (const auto& c : cases) {
    Options options;
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, options, error));
    EXPECT_EQ(error, c.error);
  }
  // Both calls succeed without SOURCE and MOUNTPOINT, and the second reuses the same Options, so
  // its action has to replace Help.
  Options options;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--help"}, options, error));
  EXPECT_EQ(options.action, Action::Help);
  ASSERT_TRUE(ParseOptions({"-V"}, options, error));
  EXPECT_EQ(options.action, Action::Version);
}

}  // namespace
}  // namespace lzw::mount
