// The file operations on Windows' own file system: stdio in binary mode,
// ANSI paths, and the failures that Windows gives. (The GoogleTest suites
// run under Wine too; this checks only what is about Windows itself.)
//
//   core_check write DIR   writes the seeded sources that the command-line
//                          comparison with the Linux build converts
//   core_check api DIR     converts files in DIR through CompressFile and
//                          RestoreFile and checks the results
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/datagen.h"
#include "ui/file_operations.h"
#include "container/format/names.h"
#include "support/recording_services.h"
#include "windows/check.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using lzw::datagen::Kind;
using lzw::testing::RecordingServices;

bool WriteAll(const std::string& path, const Bytes& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
}

bool ReadAll(const std::string& path, Bytes& bytes) {
  bytes.clear();
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  std::uint8_t block[65536];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) bytes.insert(bytes.end(), block, block + got);
  std::fclose(in);
  return true;
}

// Every byte value, with the ones a text-mode stream would change or stop at
// (CR, LF, Ctrl-Z) in runs and pairs.
Bytes TextModeTraps() {
  Bytes bytes;
  for (int round = 0; round < 64; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.insert(bytes.end(), {'\r', '\n', '\n', '\r', 0x1A, 0x1A, '\r', 0x1A, '\n'});
  }
  return bytes;
}

struct Source {
  const char* name;
  Bytes bytes;
};

std::vector<Source> SeededSources() {
  return {
      {"empty.bin", {}},
      {"one.bin", {0x1A}},
      {"traps.bin", TextModeTraps()},
      {"prose.txt", lzw::datagen::Generate(Kind::Text, 300000, 7)},
      {"noise.dat", lzw::datagen::Generate(Kind::Random, 200003, 11)},
      {"run.bin", lzw::datagen::Generate(Kind::Run, 3000000, 3)},
      {"pairs.bin", lzw::datagen::DistinctPairs(65537)},
      {"Mixed Case.Name.TXT", lzw::datagen::Generate(Kind::Text, 5000, 5)},
  };
}

// A name with a letter outside ASCII, written in the ANSI code page; empty
// when the code page has no "e" with acute accent.
std::string AnsiName(const char* stem, const char* extension) {
  char encoded[8] = {};
  BOOL lossy = FALSE;
  const wchar_t accent[] = {0x00E9, 0};
  const int length = WideCharToMultiByte(CP_ACP, 0, accent, 1, encoded, sizeof encoded, nullptr, &lossy);
  if (length <= 0 || lossy) return {};
  return std::string(stem) + std::string(encoded, static_cast<std::size_t>(length)) + extension;
}

int WriteSources(const std::string& dir) {
  for (const Source& source : SeededSources()) {
    WCHECK(WriteAll(dir + "\\" + source.name, source.bytes));
  }
  // And one whose name has letters outside ASCII.
  const std::string ansi = AnsiName("caf", " au lait.txt");
  if (WCHECK(!ansi.empty())) {
    WCHECK(WriteAll(dir + "\\" + ansi, lzw::datagen::Generate(Kind::Text, 20000, 13)));
  }
  return lzw::wintest::Result("core_check write");
}

std::string OnlyMessage(const RecordingServices& services) {
  const auto messages = services.Messages();
  if (messages.size() == 1) return messages[0];
  std::string count = std::to_string(messages.size());
  count += " messages";
  return count;
}

// Compresses `path` and restores its container to `path` again, after
// removing the original; checks the one message, the progress and the bytes.
void RoundTrip(const std::string& path, const Bytes& bytes) {
  WCHECK(WriteAll(path, bytes));
  RecordingServices compress(path);
  lzw::CompressFile(compress);
  if (!WCHECK_EQ(OnlyMessage(compress), std::string("Done!"))) return;
  const std::string container = lzw::ContainerPathFor(path);
  Bytes packed;
  WCHECK(ReadAll(container, packed));
  WCHECK(packed.size() >= 14 && packed[0] == 'R' && packed[1] == 'S');
  WCHECK(!compress.Positions().empty() || bytes.empty());
  if (!compress.Positions().empty()) {
    WCHECK_EQ(compress.Positions().back(), static_cast<std::int64_t>(bytes.size()));
  }

  WCHECK(DeleteFileA(path.c_str()));
  RecordingServices restore(container);
  lzw::RestoreFile(restore);
  WCHECK_EQ(OnlyMessage(restore), std::string("Done!"));
  Bytes back;
  WCHECK(ReadAll(path, back));
  if (back != bytes) lzw::wintest::Fail(__FILE__, __LINE__, "restored bytes differ: " + path);
}

int CheckOperations(const std::string& dir) {
  // Byte-exact round trips: any text-mode stream or 32-bit offset slip shows.
  for (const Source& source : SeededSources()) RoundTrip(dir + "\\" + source.name, source.bytes);

  // ANSI paths: the name reaches the file system as the same letters.
  const std::string ansi = AnsiName("r", "sum.txt");
  if (WCHECK(!ansi.empty())) {
    RoundTrip(dir + "\\" + ansi, lzw::datagen::Generate(Kind::Text, 40000, 9));
    const std::wstring wide = std::wstring(dir.begin(), dir.end()) + L"\\r\u00E9sum.txt.LZW";
    WCHECK(GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES);
  }

  // The ending ".lzw" in any case restores; the name loses its last part.
  {
    const std::string plain = dir + "\\case.txt";
    const Bytes bytes = lzw::datagen::Generate(Kind::Text, 3000, 2);
    WCHECK(WriteAll(plain, bytes));
    RecordingServices compress(plain);
    lzw::CompressFile(compress);
    WCHECK(MoveFileA((plain + ".LZW").c_str(), (plain + ".lZw").c_str()));
    WCHECK(DeleteFileA(plain.c_str()));
    RecordingServices restore(plain + ".lZw");
    lzw::RestoreFile(restore);
    WCHECK_EQ(OnlyMessage(restore), std::string("Done!"));
    Bytes back;
    WCHECK(ReadAll(plain, back) && back == bytes);
  }

  // Compressing again truncates the old container ("wb" / "w+b").
  {
    const std::string path = dir + "\\again.dat";
    WCHECK(WriteAll(path, lzw::datagen::Generate(Kind::Random, 100000, 4)));
    RecordingServices first(path);
    lzw::CompressFile(first);
    const Bytes small = lzw::datagen::Generate(Kind::Text, 1000, 4);
    WCHECK(WriteAll(path, small));
    RecordingServices second(path);
    lzw::CompressFile(second);
    WCHECK_EQ(OnlyMessage(second), std::string("Done!"));
    const std::string fresh = dir + "\\fresh.dat";
    WCHECK(WriteAll(fresh, small));
    RecordingServices third(fresh);
    lzw::CompressFile(third);
    Bytes again;
    Bytes expected;
    WCHECK(ReadAll(path + ".LZW", again) && ReadAll(fresh + ".LZW", expected));
    WCHECK(again == expected);
  }

  // Failures that Windows itself causes, each with the operation's message.
  {
    const std::string folder = dir + "\\folder.txt";
    WCHECK(CreateDirectoryA(folder.c_str(), nullptr));
    RecordingServices compressFolder(folder);
    lzw::CompressFile(compressFolder);
    WCHECK_EQ(OnlyMessage(compressFolder), std::string(lzw::message::kSourceNotFound));

    // A folder in the way of the container, and of the restored file.
    // (A read-only file would do on Windows, but under Wine run as root the
    // attribute does not stop a write.)
    const std::string blocked = dir + "\\blocked.txt";
    WCHECK(WriteAll(blocked, lzw::datagen::Generate(Kind::Text, 2000, 6)));
    WCHECK(CreateDirectoryA((blocked + ".LZW").c_str(), nullptr));
    RecordingServices compressBlocked(blocked);
    lzw::CompressFile(compressBlocked);
    WCHECK_EQ(OnlyMessage(compressBlocked), std::string(lzw::message::kCreateContainer));
    const std::string held = dir + "\\held.txt";
    WCHECK(WriteAll(held, lzw::datagen::Generate(Kind::Text, 2000, 8)));
    RecordingServices compressHeld(held);
    lzw::CompressFile(compressHeld);
    WCHECK(DeleteFileA(held.c_str()) && CreateDirectoryA(held.c_str(), nullptr));
    RecordingServices restoreHeld(held + ".LZW");
    lzw::RestoreFile(restoreHeld);
    WCHECK_EQ(OnlyMessage(restoreHeld), std::string(lzw::message::kCreateDestination));
  }
  return lzw::wintest::Result("core_check api");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: core_check write|api DIR\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::string dir = argv[2];
  if (!CreateDirectoryA(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    std::fprintf(stderr, "core_check: cannot make %s\n", dir.c_str());
    return 2;
  }
  if (mode == "write") return WriteSources(dir);
  if (mode == "api") return CheckOperations(dir);
  std::fprintf(stderr, "usage: core_check write|api DIR\n");
  return 2;
}
