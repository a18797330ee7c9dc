// File names in the system's ANSI code page. The window's paths are 8-bit
// text in that code page (the path box, the file operations' fopen), and a
// name that the code page cannot hold would reach them with '?' in place of
// its other characters and name no file. Such a file is reached through its
// short (8.3) name, which the file system makes of characters that every
// code page holds, where the volume keeps short names.
#ifndef LZWCONV_UI_WIN32_ANSI_NAMES_H
#define LZWCONV_UI_WIN32_ANSI_NAMES_H

#include <functional>
#include <optional>
#include <string>

namespace ui::win32 {

// `text` in the ANSI code page; nothing when the code page cannot hold one
// of its characters (no replacement character, no "best fit" look-alike:
// the text converted back must be `text` exactly).
std::optional<std::string> ToAnsi(const std::wstring& text);
// ANSI text as UTF-16.
std::wstring FromAnsi(const std::string& text);

// The short name of the last component of the full path `path`; empty when
// it has none (the volume keeps no short names, or the file is not there).
// A name that is 8.3 already is its own short name.
using TShortNameLookup = std::function<std::wstring(const std::wstring& path)>;
std::wstring SystemShortName(const std::wstring& path);

// An ANSI path that names the file at the full path `path` ("C:\dir\file"
// or "\\server\share\dir\file"): each component that the code page holds
// as it is, each other one by its short name, as `lookup` gives it. Nothing
// when a component has no short name that the code page holds.
std::optional<std::string> AnsiPathFor(const std::wstring& path,
                                       const TShortNameLookup& lookup = &SystemShortName);

}  // namespace ui::win32

#endif  // LZWCONV_UI_WIN32_ANSI_NAMES_H
