// The Win32 backend's message box: modal, with a caption, a text, an OK
// button and, when the type asks for one, the system's icon, laid out from
// its text measured with the very font and flags it is drawn with, so that
// neither the text nor the caption is ever cut off (the system's MessageBox
// measures its text otherwise than its static control draws it under Wine,
// and cuts the end of a line off).
#ifndef LZWCONV_UI_WIN32_MESSAGE_BOX_H
#define LZWCONV_UI_WIN32_MESSAGE_BOX_H

#include <windows.h>

#include <string>

namespace ui::win32 {

// The id of the box's text control, as in the system's message box.
inline constexpr int kMessageTextId = 0xFFFF;

// Runs the box, owned by the top-level window of `owner` (may be null), and
// returns once the user has closed it (OK, Enter, Space on OK, Escape, or
// the caption's close button). `type` is MB_* bits: the icon (MB_ICONMASK)
// and MB_TASKMODAL (with no owner, the thread's other windows are disabled
// meanwhile) are honoured; there is one button whatever MB_TYPEMASK says.
// The box sounds as MessageBox does for the icon.
void RunMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

// The same with 8-bit text in the system's ANSI code page.
void RunMessageBoxA(HWND owner, const std::string& text, const std::string& caption, UINT type);

}  // namespace ui::win32

#endif  // LZWCONV_UI_WIN32_MESSAGE_BOX_H
