// Reading the program's resource script (ui/resources/lzwconv.rc) on systems
// without a resource compiler, and the resources built from it into the
// program.
//
// The reader knows exactly the subset that file uses: "#" lines (skipped),
// "//" and "/* */" comments, `id ICON "file"`, and `id DIALOG x, y, cx, cy`
// followed by STYLE, CAPTION and FONT lines and a BEGIN ... END block of
// CONTROL "text", id, "class", style, x, y, cx, cy lines. Numbers are decimal
// or 0x hex; a style is "|"-joined numbers and the <windows.h> names listed
// in StyleValue(); "NOT name" clears bits. Strings take \n, \t, \\, \" and "".
#ifndef LZWCONV_UI_WINDOW_RESOURCE_SCRIPT_H
#define LZWCONV_UI_WINDOW_RESOURCE_SCRIPT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct TControlTemplate {
  std::string Text;
  int Id = 0;
  std::string ClassName;  // "BUTTON", "EDIT", "STATIC", "msctls_progress32"
  std::uint32_t Style = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;  // dialog units
};

struct TDialogTemplate {
  int Id = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;  // dialog units
  std::uint32_t Style = 0;
  std::string Caption;
  int FontPointSize = 0;
  std::string FontName;
  std::vector<TControlTemplate> Controls;  // template order = tab order
};

struct TIconResource {
  int Id = 0;
  std::string FileName;            // as written in the script
  std::vector<std::uint8_t> Data;  // the .ico file's bytes, when built in
};

struct TResourceScript {
  std::vector<TDialogTemplate> Dialogs;
  std::vector<TIconResource> Icons;

  const TDialogTemplate* FindDialog(int id) const;
  const TIconResource* FindIcon(int id) const;
};

// Parses `text`. On failure returns false and sets `error` to
// "line N: what was wrong".
bool ParseResourceScript(std::string_view text, TResourceScript& script, std::string& error);

// The value of a symbolic name the script may use (WS_TABSTOP, IDOK, ...).
std::optional<std::uint32_t> StyleValue(std::string_view name);

// The resources built into the program from the script and its icon file.
// Defined by the code that the build generates from ui/resources/lzwconv.rc.
const TResourceScript& BuiltInResources();

}  // namespace ui

#endif  // LZWCONV_UI_WINDOW_RESOURCE_SCRIPT_H
