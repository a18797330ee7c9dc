#include "ui/win32/win32_backend.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "ui/win32/ansi_names.h"
#include "ui/win32/message_box.h"

namespace ui::win32 {

// What the window procedures know of a window of ours; in GWLP_USERDATA,
// deleted on WM_NCDESTROY.
struct Win32Backend::WindowData {
  Win32Backend* backend = nullptr;
  TWindowEvents* events = nullptr;  // null once OnDestroyed has been called
  HWND frame = nullptr;             // a dialog's frame, when it is a client
  HWND client = nullptr;            // a frame's client dialog
  HWND lastFocus = nullptr;         // the client's control that had the focus
  bool attached = false;            // held by a window, which deletes it
};

namespace {

HINSTANCE ProgramInstance() { return GetModuleHandleA(nullptr); }

HINSTANCE InstanceOrProgram(TInstance instance) {
  return instance ? ToHinstance(instance) : ProgramInstance();
}

template <typename Data>
Data* DataOf(HWND hwnd) {
  return reinterpret_cast<Data*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// A copy of dialog template `resource` laid out for a child window: no
// caption, no frame of its own, visible, at the parent's client origin.
// The words are kept DWORD-aligned, as the template must be.
std::vector<DWORD> ChildTemplate(HINSTANCE instance, HRSRC resource) {
  HGLOBAL loaded = LoadResource(instance, resource);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(instance, resource);
  if (!data || size < sizeof(DLGTEMPLATE) || size > 65536) {
    throw std::runtime_error("Bad dialog resource");
  }
  std::vector<DWORD> copy((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
  std::memcpy(copy.data(), data, size);
  auto* words = reinterpret_cast<WORD*>(copy.data());
  const bool extended = words[0] == 1 && words[1] == 0xFFFF;
  DWORD* exStyle = extended ? &copy[2] : &copy[1];
  DWORD* style = extended ? &copy[3] : &copy[0];
  *style &= ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_MODALFRAME | DS_CENTER |
                                DS_CENTERMOUSE | DS_SYSMODAL);
  *style |= WS_CHILD | WS_VISIBLE;
  *exStyle &= ~static_cast<DWORD>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE |
                                  WS_EX_STATICEDGE | WS_EX_APPWINDOW);
  // x and y follow the styles: five WORDs in, after cdit.
  short* position = reinterpret_cast<short*>(words + (extended ? 8 : 5));
  position[0] = 0;
  position[1] = 0;
  return copy;
}

// The program's manifest asks for no version 6 of the common controls:
// Windows gives it the classic controls, which GetGaugeSteps describes. Wine
// themes the progress bar all the same, and its themed paint costs about
// twice the classic one (2 ms a draw there against under 1 ms); the bars of
// the dialog are made classic, as on Windows. uxtheme.dll is looked up at
// run time: without it nothing is themed.
//
// The classic bar's frame is a static edge (the dialog's WS_BORDER, which
// the bar turns into one when it is created unthemed). A bar created themed
// has none, and dropping its theme afterwards changes its extended style
// without recomputing its frame: so the edge is set here and the frame
// recomputed, or the empty bar would not show at all and the filled blocks
// would float without a frame.
void MakeBarsClassic(HWND dialog) {
  using SetWindowThemeCall = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
  static const auto setWindowTheme = [] {
    HMODULE uxtheme = LoadLibraryA("uxtheme.dll");
    return uxtheme ? reinterpret_cast<SetWindowThemeCall>(
                         reinterpret_cast<void*>(GetProcAddress(uxtheme, "SetWindowTheme")))
                   : nullptr;
  }();
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, PROGRESS_CLASSA) != 0) continue;
    // An empty subclass list (a space) matches no theme: the classic look.
    if (setWindowTheme) setWindowTheme(child, L" ", L" ");
    const LONG exStyle = GetWindowLongA(child, GWL_EXSTYLE);
    const LONG edged = (exStyle | WS_EX_STATICEDGE) & ~(WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE);
    if (edged != exStyle) SetWindowLongA(child, GWL_EXSTYLE, edged);
    SetWindowPos(child, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace

Win32Backend::Win32Backend() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);
  WNDCLASSEXA frameClass{};
  frameClass.cbSize = sizeof frameClass;
  frameClass.lpfnWndProc = &Win32Backend::FrameProc;
  frameClass.hInstance = ProgramInstance();
  frameClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  frameClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  frameClass.lpszClassName = kFrameClassName;
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  if (!GetClassInfoExA(frameClass.hInstance, kFrameClassName, &existing) &&
      !RegisterClassExA(&frameClass)) {
    throw std::runtime_error("Cannot register the frame window class");
  }
}

Win32Backend::~Win32Backend() = default;

template <typename Call>
void Win32Backend::Guarded(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (...) {
    if (!pending_) pending_ = std::current_exception();
    // Ends the loops that run: ours, and a modal one (a message box, the
    // Open dialog), which passes the quit request on when it ends.
    PostQuitMessage(-1);
  }
}

void Win32Backend::RethrowPending() {
  if (!pending_) return;
  // The quit request was only the way out; what follows (the message box
  // of the exception) needs a queue without it.
  MSG quit{};
  while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  std::rethrow_exception(std::exchange(pending_, nullptr));
}

bool Win32Backend::RouteToDialog(MSG& msg) {
  if (!msg.hwnd) return false;
  for (HWND dialog : dialogs_) {
    if (msg.hwnd == dialog || IsChild(dialog, msg.hwnd)) return IsDialogMessageA(dialog, &msg) != 0;
  }
  return false;
}

int Win32Backend::RunMessageLoop() {
  MSG msg{};
  for (;;) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      RethrowPending();  // a quit request of ours, for an exception
      return static_cast<int>(msg.wParam);
    }
    if (got == -1) throw std::runtime_error("The message loop failed");
    if (!RouteToDialog(msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    RethrowPending();
  }
}

void Win32Backend::PostQuit(int code) { PostQuitMessage(code); }

namespace {

bool IsKeyboardMessage(UINT message) { return message >= WM_KEYFIRST && message <= 0x0109; }
// Mouse messages of a window's client area: WM_MOUSEFIRST (0x200) to
// WM_MOUSEHWHEEL (0x20E), whatever the headers' WINVER makes of *LAST.
bool IsClientMouseMessage(UINT message) { return message >= WM_MOUSEFIRST && message <= 0x020E; }
// The keys that the system turns into commands of the frame: Alt+F4 (close),
// Alt+Space (the system menu), and the Alt key alone.
bool IsSystemKeyMessage(UINT message) {
  return message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

}  // namespace

void Win32Backend::ProcessNonInputEvents() {
  // Everything waiting is taken, input too, so that a close request given
  // through input reaches the frame now (which keeps it until the command's
  // end) instead of meeting the message box that ends the command: the
  // caption's buttons and the system menu (non-client mouse messages, which
  // DefWindowProc turns into WM_SYSCOMMAND) and Alt+F4 (a system key). Keys
  // and clicks inside the windows are dropped, as a busy window drops them;
  // none is left to dismiss the message box unseen.
  MSG msg{};
  for (int handled = 0; handled < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++handled) {
    if (msg.message == WM_QUIT) {
      RethrowPending();
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop to end on
      return;
    }
    if (IsClientMouseMessage(msg.message)) continue;
    if (IsKeyboardMessage(msg.message)) {
      if (!IsSystemKeyMessage(msg.message)) continue;
      TranslateMessage(&msg);
    }
    DispatchMessageA(&msg);
    RethrowPending();
  }
}

std::chrono::milliseconds Win32Backend::Ticks() {
  // The system's tick count, read from memory that the system keeps up to
  // date. It wraps after 49.7 days (GetTickCount64 is not on every system
  // the program runs on): the steps between readings are added up.
  const DWORD tick = GetTickCount();
  ticks_ += static_cast<DWORD>(tick - lastTick_);
  lastTick_ = tick;
  return std::chrono::milliseconds(ticks_);
}

THandle Win32Backend::CreateFrame(const TFrameParams& params, TWindowEvents& events) {
  auto* data = new WindowData{this, &events, nullptr, nullptr, nullptr, false};
  // Shown later, by ShowWindow with the application's show state.
  const DWORD style = params.Style & ~static_cast<DWORD>(WS_VISIBLE);
  HWND frame = CreateWindowExA(params.ExStyle, kFrameClassName, params.Title.c_str(), style,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               nullptr, nullptr, ProgramInstance(), data);
  if (!frame) {
    if (!data->attached) delete data;
    RethrowPending();
    throw std::runtime_error("Cannot create the main window");
  }
  RethrowPending();
  return ToHandle(frame);
}

THandle Win32Backend::CreateDialogWindow(TInstance instance, int resourceId, THandle parent,
                                         TWindowEvents& events) {
  HINSTANCE module = InstanceOrProgram(instance);
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(5));
  if (!resource) return nullptr;
  HWND frame = ToHwnd(parent);
  auto* data = new WindowData{this, &events, frame, nullptr, nullptr, false};
  HWND dialog = nullptr;
  if (frame) {
    const std::vector<DWORD> child = ChildTemplate(module, resource);
    dialog = CreateDialogIndirectParamA(module, reinterpret_cast<LPCDLGTEMPLATEA>(child.data()),
                                        frame, &Win32Backend::DialogProc,
                                        reinterpret_cast<LPARAM>(data));
  } else {
    dialog = CreateDialogParamA(module, MAKEINTRESOURCEA(resourceId), nullptr,
                                &Win32Backend::DialogProc, reinterpret_cast<LPARAM>(data));
  }
  if (!dialog) {
    if (!data->attached) delete data;
    RethrowPending();
    throw std::runtime_error("Cannot create the dialog");
  }
  MakeBarsClassic(dialog);
  dialogs_.push_back(dialog);
  if (frame) {
    if (auto* frameData = DataOf<WindowData>(frame)) frameData->client = dialog;
  }
  RethrowPending();
  return ToHandle(dialog);
}

THandle Win32Backend::GetDialogItem(THandle dialog, int id) {
  return ToHandle(GetDlgItem(ToHwnd(dialog), id));
}

void Win32Backend::DestroyWindow(THandle window) {
  ::DestroyWindow(ToHwnd(window));
  RethrowPending();
}

void Win32Backend::PostClose(THandle window) { PostMessageA(ToHwnd(window), WM_CLOSE, 0, 0); }

void Win32Backend::ShowWindow(THandle window, int showState) {
  HWND hwnd = ToHwnd(window);
  ::ShowWindow(hwnd, showState);
  if (IsWindowVisible(hwnd)) UpdateWindow(hwnd);
  RethrowPending();
}

void Win32Backend::SetText(THandle window, const std::string& text) {
  SetWindowTextA(ToHwnd(window), text.c_str());
  RethrowPending();
}

std::string Win32Backend::GetText(THandle window, std::size_t maxChars) {
  std::vector<char> buffer(maxChars + 1, '\0');
  const int length = GetWindowTextA(ToHwnd(window), buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
}

void Win32Backend::EnableWindow(THandle window, bool enable) {
  ::EnableWindow(ToHwnd(window), enable ? TRUE : FALSE);
  RethrowPending();
}

bool Win32Backend::IsWindowEnabled(THandle window) { return ::IsWindowEnabled(ToHwnd(window)) != 0; }

TSize Win32Backend::GetWindowSize(THandle window) {
  RECT rect{};
  GetWindowRect(ToHwnd(window), &rect);
  return {static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top)};
}

void Win32Backend::SetClientSize(THandle frame, TSize client) {
  HWND hwnd = ToHwnd(frame);
  RECT outer{0, 0, client.Width, client.Height};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE)));
  const int width = static_cast<int>(outer.right - outer.left);
  const int height = static_cast<int>(outer.bottom - outer.top);
  if (IsIconic(hwnd)) {
    // Minimized: the size it takes when restored.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(hwnd, &placement);
    placement.rcNormalPosition.right = placement.rcNormalPosition.left + width;
    placement.rcNormalPosition.bottom = placement.rcNormalPosition.top + height;
    placement.showCmd = SW_SHOWMINNOACTIVE;
    SetWindowPlacement(hwnd, &placement);
  } else {
    SetWindowPos(hwnd, nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  }
  RethrowPending();
}

bool Win32Backend::SetIcon(THandle frame, TInstance instance, int resourceId, bool smallIcon) {
  const int width = GetSystemMetrics(smallIcon ? SM_CXSMICON : SM_CXICON);
  const int height = GetSystemMetrics(smallIcon ? SM_CYSMICON : SM_CYICON);
  HANDLE icon = LoadImageA(InstanceOrProgram(instance), MAKEINTRESOURCEA(resourceId), IMAGE_ICON,
                           width, height, LR_DEFAULTCOLOR | LR_SHARED);
  if (!icon) return false;
  SendMessageA(ToHwnd(frame), WM_SETICON, smallIcon ? ICON_SMALL : ICON_BIG,
               reinterpret_cast<LPARAM>(icon));
  return true;
}

void Win32Backend::LimitText(THandle edit, int maxChars) {
  SendMessageA(ToHwnd(edit), EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
}

void Win32Backend::SetGaugeRange(THandle gauge, std::int32_t low, std::int32_t high) {
  SendMessageA(ToHwnd(gauge), PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

void Win32Backend::SetGaugeValue(THandle gauge, std::int32_t value) {
  HWND hwnd = ToHwnd(gauge);
  SendMessageA(hwnd, PBM_SETPOS, static_cast<WPARAM>(value), 0);
  // Drawn now: during a conversion the loop does not run.
  UpdateWindow(hwnd);
}

TGaugeSteps Win32Backend::GetGaugeSteps(THandle gauge) {
  // The classic bar (no visual styles: the program has no manifest) fills
  // its client area inside a one-pixel frame to MulDiv(value - low, width,
  // high - low) pixels, in blocks of two thirds of the inner height plus a
  // gap of 2 unless PBS_SMOOTH.
  HWND hwnd = ToHwnd(gauge);
  RECT client{};
  if (!GetClientRect(hwnd, &client)) return {};
  const int width = static_cast<int>(client.right - client.left) - 2;
  const int height = static_cast<int>(client.bottom - client.top) - 2;
  if (width <= 0 || height <= 0) return {};
  const bool smooth = (GetWindowLongA(hwnd, GWL_STYLE) & PBS_SMOOTH) != 0;
  return TGaugeSteps{width, true, smooth ? 1 : MulDiv(height, 2, 3) + 2};
}

void Win32Backend::ShowMessageBox(THandle owner, const std::string& text, const std::string& caption,
                              std::uint32_t type) {
  RunMessageBoxA(ToHwnd(owner), text, caption, type);
  RethrowPending();
}

namespace {

// Room for the path that the wide Open-file dialog returns: any path the
// system has. Whether its ANSI form fits the request's room is judged after.
constexpr std::size_t kWidePathRoom = 32768;

// Tells the user why the chosen file cannot be converted: its name has
// characters that the ANSI code page cannot hold, and no short name stands
// in for it.
void RefuseName(HWND owner, const std::wstring& path) {
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  std::wstring caption(256, L'\0');
  caption.resize(root ? static_cast<std::size_t>(GetWindowTextW(root, caption.data(), 256)) : 0);
  RunMessageBox(owner,
                path +
                    L"\nThis file's name has characters that the system's code page cannot "
                    L"hold, and the drive gives it no short name to be reached by.\n"
                    L"Rename the file, or copy it to a name without such characters, "
                    L"and select it again.",
                caption, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

std::wstring Win32Backend::ShortName(const std::wstring& path) { return SystemShortName(path); }

bool Win32Backend::RunOpenFileDialog(TOpenFileRequest& request) {
  // The wide dialog: the ANSI one gives a name that the code page cannot
  // hold with '?' in it, which names no file. The path handed on is ANSI,
  // as every path of the window is.
  std::wstring filter;
  for (const TFileFilter& entry : request.Filters) {
    filter += FromAnsi(entry.Name);
    filter += L'\0';
    filter += FromAnsi(entry.Pattern);
    filter += L'\0';
  }
  filter += L'\0';
  std::vector<wchar_t> path(kWidePathRoom, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = ToHwnd(request.Owner);
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = static_cast<DWORD>(request.FilterIndex);
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.Flags = request.Flags;
  const BOOL chosen = GetOpenFileNameW(&dialog);
  RethrowPending();
  if (!chosen) return false;  // cancelled
  const std::wstring chosenPath(path.data());
  const std::optional<std::string> ansi =
      AnsiPathFor(chosenPath, [this](const std::wstring& prefix) { return ShortName(prefix); });
  if (!ansi) {
    RefuseName(dialog.hwndOwner, chosenPath);
    RethrowPending();
    return false;
  }
  if (ansi->size() + 1 > request.BufferSize) return false;  // does not fit: as cancelled
  request.Path = *ansi;
  return true;
}

LRESULT CALLBACK Win32Backend::FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    auto* created = static_cast<WindowData*>(create->lpCreateParams);
    created->attached = true;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  WindowData* data = DataOf<WindowData>(hwnd);
  if (!data) return DefWindowProcA(hwnd, message, wParam, lParam);
  Win32Backend& backend = *data->backend;
  switch (message) {
    case WM_CLOSE:
      // The portable frame decides; nothing closes here.
      if (data->events) backend.Guarded([&] { data->events->OnCloseRequest(); });
      return 0;
    case WM_DESTROY:
      if (TWindowEvents* events = std::exchange(data->events, nullptr)) {
        backend.Guarded([&] { events->OnDestroyed(); });
      }
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      delete data;
      return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_ACTIVATE:
      // Keep the client's focused control over a switch to another window.
      if (LOWORD(wParam) == WA_INACTIVE && data->client) {
        HWND focus = GetFocus();
        if (focus && IsChild(data->client, focus)) data->lastFocus = focus;
      }
      break;
    case WM_SETFOCUS:
      if (data->client && IsWindow(data->client)) {
        HWND target = data->lastFocus && IsWindow(data->lastFocus) && IsChild(data->client, data->lastFocus)
                          ? data->lastFocus
                          : GetNextDlgTabItem(data->client, nullptr, FALSE);
        SetFocus(target ? target : data->client);
        return 0;
      }
      break;
    case WM_COMMAND:
      // Commands from the window itself (its system menu has none of ours).
      if (data->events && lParam == 0 && HIWORD(wParam) <= 1) {
        backend.Guarded([&] { data->events->OnCommand(LOWORD(wParam)); });
        return 0;
      }
      break;
    default: break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

INT_PTR CALLBACK Win32Backend::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    reinterpret_cast<WindowData*>(lParam)->attached = true;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, lParam);
    return TRUE;  // the first tab stop takes the focus
  }
  WindowData* data = DataOf<WindowData>(hwnd);
  if (!data) return FALSE;
  Win32Backend& backend = *data->backend;
  switch (message) {
    case WM_COMMAND:
      // Clicks, and Enter and Escape from the dialog manager; not the path
      // box's notifications.
      if (HIWORD(wParam) == BN_CLICKED && data->events) {
        const int id = LOWORD(wParam);
        backend.Guarded([&] { data->events->OnCommand(id); });
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      if (data->events) backend.Guarded([&] { data->events->OnCloseRequest(); });
      return TRUE;
    case WM_SIZE:
      // The frame fits itself to its client again, unless it is minimized.
      if (data->events && data->frame && !IsIconic(data->frame)) {
        backend.Guarded([&] { data->events->OnResized(); });
      }
      return FALSE;
    case WM_DESTROY: {
      auto& dialogs = backend.dialogs_;
      dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), hwnd), dialogs.end());
      if (data->frame) {
        if (auto* frameData = DataOf<WindowData>(data->frame); frameData && frameData->client == hwnd) {
          frameData->client = nullptr;
        }
      }
      if (TWindowEvents* events = std::exchange(data->events, nullptr)) {
        backend.Guarded([&] { events->OnDestroyed(); });
      }
      return FALSE;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      delete data;
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace ui::win32
