#include "ui/win32/ansi_names.h"

#include <windows.h>

#include <vector>

namespace ui::win32 {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the components after the root begin: past "C:\" or past
// "\\server\share\" (the root's own names stay as they are: a server or
// share has no short name).
std::size_t RootLength(const std::wstring& path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    std::size_t at = 2;
    for (int names = 0; names < 2 && at < path.size(); ++names) {
      while (at < path.size() && !IsSeparator(path[at])) ++at;
      if (at < path.size()) ++at;  // the separator after the name
    }
    return at;
  }
  if (path.size() >= 2 && path[1] == L':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  return 0;
}

}  // namespace

std::optional<std::string> ToAnsi(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int wide = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS keeps "best fit" look-alikes (an a for an a with
  // a ring) out; code pages such as UTF-8 take no flags and no default
  // character, and hold every character anyway.
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  BOOL* used = &usedDefault;
  int bytes = WideCharToMultiByte(CP_ACP, flags, text.data(), wide, nullptr, 0, nullptr, used);
  if (bytes == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    used = nullptr;
    bytes = WideCharToMultiByte(CP_ACP, flags, text.data(), wide, nullptr, 0, nullptr, used);
  }
  if (bytes <= 0) return std::nullopt;
  std::string ansi(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, flags, text.data(), wide, ansi.data(), bytes, nullptr, used);
  if (usedDefault || FromAnsi(ansi) != text) return std::nullopt;
  return ansi;
}

std::wstring FromAnsi(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int bytes = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, nullptr, 0);
  if (wide <= 0) return std::wstring();
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, result.data(), wide);
  return result;
}

std::wstring SystemShortName(const std::wstring& path) {
  const DWORD needed = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (needed == 0) return std::wstring();
  std::vector<wchar_t> buffer(needed + 1, L'\0');
  const DWORD length = GetShortPathNameW(path.c_str(), buffer.data(), needed + 1);
  if (length == 0 || length > needed) return std::wstring();
  std::wstring shortPath(buffer.data(), length);
  std::size_t last = shortPath.size();
  while (last > 0 && !IsSeparator(shortPath[last - 1])) --last;
  return shortPath.substr(last);
}

std::optional<std::string> AnsiPathFor(const std::wstring& path, const TShortNameLookup& lookup) {
  if (std::optional<std::string> whole = ToAnsi(path)) return whole;
  const std::size_t root = RootLength(path);
  std::optional<std::string> result = ToAnsi(path.substr(0, root));
  if (!result) return std::nullopt;
  std::size_t at = root;
  while (at < path.size()) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::wstring name = path.substr(at, end - at);
    std::optional<std::string> ansi = ToAnsi(name);
    if (!ansi) {
      // The short name is asked of the path as it is up to this component:
      // the system finds each component by either of its names.
      const std::wstring shortName = lookup(path.substr(0, end));
      if (shortName.empty() || shortName == name) return std::nullopt;
      ansi = ToAnsi(shortName);
      if (!ansi) return std::nullopt;
    }
    *result += *ansi;
    if (end < path.size()) *result += static_cast<char>(path[end]);  // the separator
    at = end + 1;
  }
  return result;
}

}  // namespace ui::win32
