// The window-system backend under the portable window layer.
//
// Contract (read this before writing a backend):
//
// - The portable classes in ui/window/ (TApplication, TFrameWindow, TDialog,
//   TEdit, TButton, TGauge, ...) never see a window-system type. They talk to
//   exactly one TBackend object, installed by the backend's own start-up code
//   (ui/qt/main.cpp: main(); ui/win32/: WinMain) through RunStartUp() in
//   ui/window/startup.h, which also catches what escapes the run ("Unhandled
//   Exception", result -1).
// - A window is a THandle: an opaque pointer that the backend chooses (an HWND
//   on Win32, a QWidget* in the Qt backend). Null means "no window".
// - Events flow back through TWindowEvents, one object per frame or dialog,
//   given at creation. Controls have no events object of their own: their
//   clicks arrive at their dialog's OnCommand(id). Commands are delivered
//   synchronously from the backend's event dispatch.
// - Dialogs come from templates by resource id (2000): the backend finds the
//   template itself (Win32: the DIALOG resource compiled from
//   ui/resources/lzwconv.rc, via CreateDialogParamA; Qt: the table generated
//   from that same file). Controls are created by the backend from the
//   template and found by id with GetDialogItem; the portable side binds its
//   objects to them and never creates controls itself.
// - The message loop and the quit request belong to the backend
//   (RunMessageLoop, PostQuit). PostClose queues a close request that arrives
//   later, from the loop, as OnCloseRequest. DestroyWindow is synchronous for
//   the portable side: OnDestroyed is called for the window, and for each
//   child dialog, before it returns; the handle is invalid afterwards.
// - An exception thrown by a TWindowEvents call must not cross the window
//   system's dispatch: the backend catches it, ends every running loop, and
//   rethrows it from RunMessageLoop (and from a modal call that was running).
// - Style and message-box values are the Win32 numbers (ui/window/styles.h),
//   so a Win32 backend passes them on unchanged and other backends read them.
// - Text is 8-bit (the system's ANSI code page on Windows, the file-name bytes
//   on Linux); lengths are counted in those bytes.
// - Single-threaded: every call comes from the thread that runs the loop.
// - No name in the layer's headers is one that <windows.h> defines as a macro
//   (MessageBox, GetWindowText, small, ...), so a Win32 backend includes both
//   freely (define NOMINMAX and WIN32_LEAN_AND_MEAN before <windows.h>).
#ifndef LZWCONV_UI_WINDOW_BACKEND_H
#define LZWCONV_UI_WINDOW_BACKEND_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

struct THandleTag;
using THandle = THandleTag*;

// The module instance the resources come from (an HINSTANCE on Win32; null
// where the resources are built into the program's code, as on Linux).
struct TInstanceTag;
using TInstance = TInstanceTag*;

struct TSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TSize&) const = default;
};

// What a window tells the portable object that owns it.
class TWindowEvents {
 public:
  // A command from the window or one of its controls: a click on control
  // `id`; Enter gives the default button's id (or the focused button's);
  // Escape gives 2 (IDCANCEL).
  virtual void OnCommand(int id) = 0;
  // A close request: the frame's close button, system menu, Alt+F4, or an
  // earlier PostClose. The backend closes nothing itself.
  virtual void OnCloseRequest() = 0;
  // The window is gone: the handle is not to be used again.
  virtual void OnDestroyed() = 0;
  // A dialog's size changed (its frame then fits itself to it again).
  virtual void OnResized() = 0;

 protected:
  ~TWindowEvents() = default;
};

// How a progress bar's picture follows its position: it fills
// (value - low) * Pixels / (high - low) pixels, rounded down or, when
// Nearest, to the nearest pixel as MulDiv rounds; drawn in blocks of Block
// pixels, a part filled shows up to the end of its block (cut at the end of
// the bar); besides that only whether the value is at low changes the
// picture. Pixels 0: unknown, every change of the position is drawn.
struct TGaugeSteps {
  int Pixels = 0;
  bool Nearest = false;
  int Block = 1;
};

// How the frame is to look; values from ui/window/styles.h.
struct TFrameParams {
  std::string Title;
  std::uint32_t Style = 0;    // WS_* bits; WS_THICKFRAME absent = fixed size
  std::uint32_t ExStyle = 0;  // WS_EX_* bits
};

// One entry of the Open-file dialog's file types.
struct TFileFilter {
  std::string Name;     // "All files"
  std::string Pattern;  // "*.*"; on Linux a backend reads "*.*" as every file
};

// The Open-file dialog's request and result (as OPENFILENAMEA).
struct TOpenFileRequest {
  THandle Owner = nullptr;
  std::vector<TFileFilter> Filters;
  int FilterIndex = 1;          // 1-based, the type selected at the start
  std::size_t BufferSize = 0;   // room for the path, terminator included
  std::uint32_t Flags = 0;      // OFN_* bits from ui/window/styles.h
  std::string Path;             // out: the chosen file's full path
};

class TBackend {
 public:
  virtual ~TBackend() = default;

  // The loop: runs until PostQuit, returns its code.
  virtual int RunMessageLoop() = 0;
  virtual void PostQuit(int code) = 0;
  // Handles the events that are waiting, except user input (keys, clicks in
  // the windows), which is dropped: paints, moves of a frame, and close
  // requests however the user gives them (the frame's close button, its
  // system menu, Alt+F4, the window manager), which arrive as
  // OnCloseRequest. Called during a long command so that the windows stay
  // drawn and a close request is kept for its end; returns at once when
  // nothing waits.
  virtual void ProcessNonInputEvents() = 0;
  // A steady clock for pacing ProcessNonInputEvents during a long command,
  // read once per progress step: it must be cheap to read, and may be as
  // coarse as the system's tick. By default the standard steady clock.
  virtual std::chrono::milliseconds Ticks();

  // A top-level frame, not yet shown even when Style has WS_VISIBLE (the
  // application shows it with its show state). Its client area is empty
  // until a client dialog is created in it. Without WS_THICKFRAME the frame
  // cannot be resized by the user; without WS_MAXIMIZEBOX it has no
  // maximize box.
  virtual THandle CreateFrame(const TFrameParams& params, TWindowEvents& events) = 0;
  // The dialog `resourceId` from `instance`. With a frame as `parent` it is
  // that frame's client: a visible child at (0, 0) without caption or dialog
  // frame of its own. Controls come from the template with their styles.
  // Null when the template does not exist.
  virtual THandle CreateDialogWindow(TInstance instance, int resourceId, THandle parent,
                                     TWindowEvents& events) = 0;
  // The control `id` of a dialog; null if the dialog has none.
  virtual THandle GetDialogItem(THandle dialog, int id) = 0;
  virtual void DestroyWindow(THandle window) = 0;
  // Queues a close request; does nothing for a window destroyed meanwhile.
  virtual void PostClose(THandle window) = 0;

  // Show states are SW_* numbers (0 hide, 1 normal, 2 minimized, 3 maximized,
  // 7 minimized without activation, ...).
  virtual void ShowWindow(THandle window, int showState) = 0;
  virtual void SetText(THandle window, const std::string& text) = 0;
  // At most `maxChars` bytes of the window's text.
  virtual std::string GetText(THandle window, std::size_t maxChars) = 0;
  virtual void EnableWindow(THandle window, bool enable) = 0;
  virtual bool IsWindowEnabled(THandle window) = 0;
  // The size of the whole window, border included.
  virtual TSize GetWindowSize(THandle window) = 0;
  // Resizes a frame, without moving it, so that its client area is `client`.
  virtual void SetClientSize(THandle frame, TSize client) = 0;
  // The icon `resourceId` of `instance` as the frame's large (system
  // large-icon size) or small icon. False when it cannot be loaded.
  virtual bool SetIcon(THandle frame, TInstance instance, int resourceId, bool smallIcon) = 0;

  // An edit control's text limit in characters, the terminator excluded.
  virtual void LimitText(THandle edit, int maxChars) = 0;
  // A progress bar's limits and position; the position is already within
  // the limits. SetGaugeValue draws the bar at once, not at the next paint.
  // The portable gauge calls it only when the picture changes (see
  // GetGaugeSteps), so a backend's own copy of the position may lag behind
  // the gauge's within one picture.
  virtual void SetGaugeRange(THandle gauge, std::int32_t low, std::int32_t high) = 0;
  virtual void SetGaugeValue(THandle gauge, std::int32_t value) = 0;
  // How the bar's picture follows its position (see TGaugeSteps).
  virtual TGaugeSteps GetGaugeSteps(THandle gauge) = 0;

  // A modal message box owned by `owner` (may be null); `type` is MB_* bits.
  // Returns when the user has closed it. The windows it blocks may drop a
  // close request that is still waiting when it comes (Qt on X does):
  // ProcessNonInputEvents just before takes it.
  virtual void ShowMessageBox(THandle owner, const std::string& text,
                              const std::string& caption, std::uint32_t type) = 0;
  // Runs the Open-file dialog. False when it ends without a file: cancelled,
  // a path that does not fit BufferSize, or a file that no 8-bit path names
  // (the backend has told the user why).
  virtual bool RunOpenFileDialog(TOpenFileRequest& request) = 0;
};

// The backend that RunStartUp installed; only valid during the run.
TBackend& Backend();
// For RunStartUp and for tests that drive the layer without the start-up.
void SetBackend(TBackend* backend);

}  // namespace ui

#endif  // LZWCONV_UI_WINDOW_BACKEND_H
