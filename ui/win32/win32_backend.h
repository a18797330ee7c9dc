// The window layer's backend on the Win32 API, with the ANSI ("A") functions
// for the windows and their text. Frames are windows of a class of our own;
// dialogs come from the DIALOG resources of the module; the loop passes each
// message to the modeless dialog it belongs to first (IsDialogMessageA), so
// Tab, Escape and Enter work as in any dialog. Two things are wide inside:
// the Open-file dialog, whose chosen name is handed on in the ANSI code page,
// by its short name where the code page cannot hold it (ansi_names.h), and
// the message box, laid out from its text (message_box.h).
//
// An exception thrown by the portable side while Windows calls us back (a
// command, a close request) cannot cross the system's frames: it is kept and
// thrown again from the call of ours that led to it (RunMessageLoop,
// DestroyWindow, ShowMessageBox, ...).
#ifndef LZWCONV_UI_WIN32_WIN32_BACKEND_H
#define LZWCONV_UI_WIN32_WIN32_BACKEND_H

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "ui/window/backend.h"

namespace ui::win32 {

// The class name of the frames, for tests that look for them.
inline constexpr const char* kFrameClassName = "LzwconvFrame";

inline HWND ToHwnd(THandle handle) { return reinterpret_cast<HWND>(handle); }
inline THandle ToHandle(HWND hwnd) { return reinterpret_cast<THandle>(hwnd); }
inline HINSTANCE ToHinstance(TInstance instance) { return reinterpret_cast<HINSTANCE>(instance); }
inline TInstance ToInstance(HINSTANCE hinstance) { return reinterpret_cast<TInstance>(hinstance); }

class Win32Backend : public TBackend {
 public:
  // Registers the frame class and loads the common controls (the progress
  // bar's class, msctls_progress32).
  Win32Backend();
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  int RunMessageLoop() override;
  void PostQuit(int code) override;
  void ProcessNonInputEvents() override;
  std::chrono::milliseconds Ticks() override;

  THandle CreateFrame(const TFrameParams& params, TWindowEvents& events) override;
  THandle CreateDialogWindow(TInstance instance, int resourceId, THandle parent,
                             TWindowEvents& events) override;
  THandle GetDialogItem(THandle dialog, int id) override;
  void DestroyWindow(THandle window) override;
  void PostClose(THandle window) override;

  void ShowWindow(THandle window, int showState) override;
  void SetText(THandle window, const std::string& text) override;
  std::string GetText(THandle window, std::size_t maxChars) override;
  void EnableWindow(THandle window, bool enable) override;
  bool IsWindowEnabled(THandle window) override;
  TSize GetWindowSize(THandle window) override;
  void SetClientSize(THandle frame, TSize client) override;
  bool SetIcon(THandle frame, TInstance instance, int resourceId, bool smallIcon) override;

  void LimitText(THandle edit, int maxChars) override;
  void SetGaugeRange(THandle gauge, std::int32_t low, std::int32_t high) override;
  void SetGaugeValue(THandle gauge, std::int32_t value) override;
  TGaugeSteps GetGaugeSteps(THandle gauge) override;

  void ShowMessageBox(THandle owner, const std::string& text, const std::string& caption,
                  std::uint32_t type) override;
  bool RunOpenFileDialog(TOpenFileRequest& request) override;

  // Passes `msg` to the modeless dialog that holds its window; true when the
  // dialog took it.
  bool RouteToDialog(MSG& msg);

 protected:
  // The short name of the last component of the full path `path`, or empty
  // (ansi_names.h: SystemShortName); the Open-file dialog's chosen name is
  // reached through it where the ANSI code page cannot hold the name.
  virtual std::wstring ShortName(const std::wstring& path);

 private:
  struct WindowData;
  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  template <typename Call>
  void Guarded(Call&& call);
  void RethrowPending();

  std::vector<HWND> dialogs_;
  std::exception_ptr pending_;
  // Ticks(): the tick count last read, and the milliseconds added up.
  DWORD lastTick_ = 0;
  std::int64_t ticks_ = 0;
};

}  // namespace ui::win32

#endif  // LZWCONV_UI_WIN32_WIN32_BACKEND_H
