// The converter window on Windows, checked from a second thread through
// Win32 calls while the program's own window code runs on the main thread,
// as the shipped program runs it (the same backend, frame, dialog and
// resources; only the process start-up is this program's).
//
//   window_check layout            frame, dialog and controls against the
//                                  template; focus and Tab; ends by Escape
//   window_check convert DIR       Select through the Open dialog, Convert
//                                  both ways on DIR\sample.txt; ends by Exit
//   window_check busy DIR          a slow conversion: the window answers and
//                                  repaints, a close waits for its end
//   window_check close-by-input DIR  a slow conversion during which the
//                                  script close-during-conversion gives a
//                                  close request through the X server
//   window_check end HOW           ends by escape, enter, exit, close,
//                                  sysclose or altf4; the run must give 0
//   window_check show N            starts with show state N
//   window_check shots DIR DPI     on a screen of DPI dots per inch: the
//                                  layout by the font, the bar's edge at
//                                  every position, a failure's box sized
//                                  to its text; screenshots into DIR
//   window_check names DIR         a file whose name the ANSI code page
//                                  cannot hold: converted by its short name,
//                                  refused at Select without one
//   window_check unhandled WHERE   an exception escapes the run (init, loop):
//                                  "Unhandled Exception", -1
//   window_check resources EXE VERSION  the program's version resource and
//                                  manifest
//
// The exit code is 0 when every check passed.
#include "ui/win32/win32_backend.h"  // with <windows.h>
#include <uxtheme.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/datagen.h"
#include "windows/check.h"
#include "windows/png_file.h"
#include "ui/converter_app.h"
#include "ui/converter_dialog.h"
#include "ui/win32/ansi_names.h"
#include "ui/window/startup.h"

using namespace converter;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- helpers

constexpr auto kPatience = std::chrono::seconds(20);

// Polls `probe` until it gives a non-null value or the time is up.
template <typename Probe>
auto WaitFor(Probe probe, std::chrono::milliseconds limit = kPatience) -> decltype(probe()) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    auto value = probe();
    if (value || Clock::now() > deadline) return value;
    Sleep(20);
  }
}

std::string ClassOf(HWND hwnd) {
  char name[128] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

std::string TextOf(HWND hwnd) {
  char text[1024] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                      5000, &length);
  return text;
}

std::wstring WideTextOf(HWND hwnd) {
  wchar_t text[1024] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000,
                      &length);
  return text;
}

std::uint32_t StyleOf(HWND hwnd) { return static_cast<std::uint32_t>(GetWindowLongA(hwnd, GWL_STYLE)); }
std::uint32_t ExStyleOf(HWND hwnd) {
  return static_cast<std::uint32_t>(GetWindowLongA(hwnd, GWL_EXSTYLE));
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && _stricmp(a.c_str(), b.c_str()) == 0;
}

// The visible dialog-class windows of the user-interface thread.
BOOL CALLBACK CollectDialog(HWND hwnd, LPARAM param) {
  if (IsWindowVisible(hwnd) && ClassOf(hwnd) == "#32770") {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  }
  return TRUE;
}

std::vector<HWND> ThreadDialogs(DWORD thread) {
  std::vector<HWND> found;
  EnumThreadWindows(thread, &CollectDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

BOOL CALLBACK FindFrameOf(HWND hwnd, LPARAM param) {
  if (ClassOf(hwnd) == ui::win32::kFrameClassName) {
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The frame of the user-interface thread (other test programs may have
// frames of their own on the same desktop).
HWND FindFrame(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(thread, &FindFrameOf, reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND FindThreadDialog(DWORD thread, const std::string& caption, HWND except = nullptr) {
  for (HWND hwnd : ThreadDialogs(thread)) {
    if (hwnd != except && TextOf(hwnd) == caption) return hwnd;
  }
  return nullptr;
}

HWND FindOwnedDialog(DWORD thread, HWND owner) {
  for (HWND hwnd : ThreadDialogs(thread)) {
    if (GetWindow(hwnd, GW_OWNER) == owner) return hwnd;
  }
  return nullptr;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

// A message box as the user sees it: caption, text, its buttons, an icon.
struct BoxContents {
  std::string caption;
  std::string text;
  std::vector<std::string> buttons;
  bool icon = false;
};

BoxContents ReadBox(HWND box) {
  BoxContents contents;
  contents.caption = TextOf(box);
  for (HWND child : ChildrenOf(box)) {
    if (!IsWindowVisible(child)) continue;
    const std::string kind = ClassOf(child);
    if (SameIgnoringCase(kind, "Button")) contents.buttons.push_back(TextOf(child));
    if (SameIgnoringCase(kind, "Static")) {
      if ((StyleOf(child) & SS_TYPEMASK) == SS_ICON) {
        contents.icon = contents.icon || SendMessageA(child, STM_GETICON, 0, 0) != 0;
      } else if (!TextOf(child).empty()) {
        contents.text = TextOf(child);
      }
    }
  }
  return contents;
}

// A 32-bit top-down bitmap to draw into, filled with white.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    dc_ = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC Dc() const { return dc_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t Pixel(int x, int y) const {
    GdiFlush();
    return static_cast<const std::uint32_t*>(bits_)[static_cast<std::size_t>(y) * width_ + x] &
           0xFFFFFF;
  }
  // Copies `rect` of the screen (as the X server shows it under Wine).
  void CaptureScreen(const RECT& rect) {
    HDC screen = GetDC(nullptr);
    BitBlt(dc_, 0, 0, width_, height_, screen, static_cast<int>(rect.left), static_cast<int>(rect.top),
           SRCCOPY);
    ReleaseDC(nullptr, screen);
  }
  bool SavePng(const std::string& path) const {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width_) * height_ * 3);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const std::uint32_t c = Pixel(x, y);  // 0x00RRGGBB in a DIB
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c)});
      }
    }
    return lzw::wintest::WritePng(path, width_, height_, rgb);
  }
  // Pixels darker than mid-grey: the ink of black text.
  int Ink() const {
    int ink = 0;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const std::uint32_t c = Pixel(x, y);
        if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 0x80) ++ink;
      }
    }
    return ink;
  }

 private:
  int width_;
  int height_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

void Press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void Key(HWND target, WPARAM key) {
  PostMessageA(target, WM_KEYDOWN, key, 1);
  PostMessageA(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

HWND FocusOf(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

bool WaitGone(HWND hwnd) {
  return WaitFor([&] { return !IsWindow(hwnd) || !IsWindowVisible(hwnd); });
}

Bytes ReadAll(const std::string& path) {
  Bytes bytes;
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    std::uint8_t block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) bytes.insert(bytes.end(), block, block + got);
    std::fclose(in);
  }
  return bytes;
}

bool WriteAll(const std::string& path, const Bytes& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
}

// ------------------------------------------------------ the program's run

// The Win32 backend, noting what the frame was asked to be.
class RecordingBackend final : public ui::win32::Win32Backend {
 public:
  ui::THandle CreateFrame(const ui::TFrameParams& params, ui::TWindowEvents& events) override {
    frameParams = params;
    return Win32Backend::CreateFrame(params, events);
  }
  // The gauge is drawn as soon as its position is set, not at the next
  // paint: checked here, on the thread that sets it.
  void SetGaugeValue(ui::THandle gauge, std::int32_t value) override {
    Win32Backend::SetGaugeValue(gauge, value);
    if (gaugeDelayMs > 0) Sleep(static_cast<DWORD>(gaugeDelayMs.load()));  // a slow disk
    ++gaugeValuesSet;
    if (GetUpdateRect(reinterpret_cast<HWND>(gauge), nullptr, FALSE)) ++gaugeLeftUndrawn;
  }
  // No short names when `noShortNames`: a volume that keeps none.
  std::wstring ShortName(const std::wstring& path) override {
    return noShortNames ? std::wstring() : Win32Backend::ShortName(path);
  }
  // What the dialog asks of the Open-file dialog.
  bool RunOpenFileDialog(ui::TOpenFileRequest& request) override {
    openFlags = request.Flags;
    openBufferSize = request.BufferSize;
    openFilterIndex = request.FilterIndex;
    openFilters.clear();
    for (const auto& filter : request.Filters) openFilters += filter.Name + "|" + filter.Pattern + "|";
    return Win32Backend::RunOpenFileDialog(request);
  }
  ui::TFrameParams frameParams;
  std::atomic<std::uint32_t> openFlags{0};
  std::atomic<std::size_t> openBufferSize{0};
  std::atomic<int> openFilterIndex{0};
  std::string openFilters;  // read after the run
  std::atomic<int> gaugeDelayMs{0};
  std::atomic<bool> noShortNames{false};
  std::atomic<int> gaugeValuesSet{0};
  std::atomic<int> gaugeLeftUndrawn{0};
};

// What the checking thread finds once the program's window is up.
struct Ui {
  DWORD thread = 0;
  HWND frame = nullptr;
  HWND dialog = nullptr;
  HWND Item(int id) const { return GetDlgItem(dialog, id); }
};

std::atomic<bool> gAbandon{false};

// Waits for the frame and its client; null frame when they never come.
Ui WaitForUi(DWORD thread) {
  Ui ui;
  ui.thread = thread;
  ui.frame = WaitFor([&] { return FindFrame(thread); });
  if (!ui.frame) return ui;
  ui.dialog = WaitFor([&] { return FindWindowExA(ui.frame, nullptr, "#32770", nullptr); });
  // A message sent to the frame is handled only once the thread waits for
  // messages: in the loop, after the frame has been shown.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(ui.frame, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
  return ui;
}

// Runs the program on this thread with `showState`, and `check` on another.
// Returns the run's result. If the check gives up, the window is closed so
// that the run ends.
int RunWithChecker(int showState, ui::TEntryFunction entry, RecordingBackend& backend,
                   const std::function<void(const Ui&)>& check) {
  const DWORD thread = GetCurrentThreadId();
  std::thread checker([&] {
    Ui found = WaitForUi(thread);
    if (!WCHECK(found.frame != nullptr) || !WCHECK(found.dialog != nullptr)) {
      gAbandon = true;
      PostThreadMessageA(thread, WM_QUIT, 99, 0);
      return;
    }
    check(found);
  });
  static char programName[] = "window_check";
  static char* argv[] = {programName, nullptr};
  const int result = ui::RunStartUp(backend, ui::win32::ToInstance(GetModuleHandleA(nullptr)), "",
                                    showState, 1, argv, entry);
  checker.join();
  return result;
}

// --------------------------------------------------------------- layout

struct ExpectedControl {
  int id;
  const char* className;
  const char* text;
  RECT units;  // left, top, right, bottom in dialog units
  std::uint32_t set;    // style bits that must be set, in the template and on screen
  std::uint32_t clear;  // style bits that must be clear
  // WS_BORDER in the template, drawn as a frame around the control.
  enum Border { kNone, kDrawn } border;
};

const char* const kInfoText =
    "Compress/decompress utility for Kolvane4/5 *.LZW files\n\nSelect  *.LZW file to "
    "uncompress\nor select any other file to compress to .LZW format";

// Template 2000, in template order (which is also the tab order).
const ExpectedControl kControls[] = {
    {1, "Button", "Convert", {8, 92, 60, 108}, WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 0x0F,
     ExpectedControl::kNone},
    {2, "Button", "Exit", {156, 92, 208, 108}, WS_TABSTOP | BS_DEFPUSHBUTTON, WS_DISABLED | 0x0E,
     ExpectedControl::kNone},
    {101, "Edit", "", {8, 48, 164, 64}, ES_READONLY | ES_AUTOHSCROLL,
     WS_TABSTOP | ES_MULTILINE | WS_DISABLED, ExpectedControl::kDrawn},
    {102, "Button", "Select", {168, 48, 208, 64}, WS_TABSTOP | BS_CENTER, WS_DISABLED | 0x0F,
     ExpectedControl::kNone},
    {104, PROGRESS_CLASSA, "", {8, 68, 208, 84}, 0, PBS_VERTICAL | WS_TABSTOP,
     ExpectedControl::kDrawn},
    {103, "Static", kInfoText, {8, 8, 208, 44}, SS_CENTER | SS_SUNKEN, WS_TABSTOP | WS_BORDER,
     ExpectedControl::kNone},
};

// A border or edge around the control: WS_BORDER of the template, which
// edits and progress bars turn into an edge of the three-dimensional look,
// or the static text's sunken edge. Seen as a frame outside the client area.
bool HasBorder(HWND control) {
  RECT window{};
  RECT client{};
  GetWindowRect(control, &window);
  GetClientRect(control, &client);
  return window.right - window.left > client.right && window.bottom - window.top > client.bottom;
}

// The item styles of dialog template `id` in this module, in template order.
std::vector<std::pair<int, std::uint32_t>> TemplateItemStyles(int id) {
  std::vector<std::pair<int, std::uint32_t>> items;
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
  if (!resource) return items;
  const auto* base = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, resource)));
  const auto word = [&](std::size_t at) {
    std::uint16_t value;
    std::memcpy(&value, base + at, 2);
    return value;
  };
  const auto dword = [&](std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, base + at, 4);
    return value;
  };
  // Skips a menu, class or title field: 0, 0xFFFF and an ordinal, or text.
  const auto skipField = [&](std::size_t at) {
    if (word(at) == 0xFFFF) return at + 4;
    while (word(at) != 0) at += 2;
    return at + 2;
  };
  if (word(0) == 1 && word(2) == 0xFFFF) return items;  // extended templates are not used
  const std::uint32_t style = dword(0);
  const std::size_t count = word(8);
  std::size_t at = 18;
  at = skipField(at);  // menu
  at = skipField(at);  // class
  at = skipField(at);  // title
  if (style & DS_SETFONT) {
    at += 2;
    at = skipField(at);  // face name
  }
  for (std::size_t i = 0; i < count; ++i) {
    at = (at + 3) & ~static_cast<std::size_t>(3);
    const std::uint32_t itemStyle = dword(at);
    const int itemId = word(at + 16);
    at += 18;
    at = skipField(at);  // class
    at = skipField(at);  // title
    at += 2 + word(at);  // creation data
    items.emplace_back(itemId, itemStyle);
  }
  return items;
}

// Dialog units to pixels as the dialog manager converts them: a quarter of
// the dialog font's average character width, an eighth of its height.
// (MapDialogRect works only on the dialog's own thread.)
RECT DialogUnitsToPixels(HWND dialog, RECT units) {
  HDC dc = GetDC(dialog);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SIZE extent{};
  const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32A(dc, letters, 52, &extent);
  if (old) SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  const int baseX = static_cast<int>((extent.cx / 26 + 1) / 2);
  const int baseY = static_cast<int>(metrics.tmHeight);
  return {MulDiv(units.left, baseX, 4), MulDiv(units.top, baseY, 8),
          MulDiv(units.right, baseX, 4), MulDiv(units.bottom, baseY, 8)};
}

RECT InDialog(HWND dialog, HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

void CheckClientIsDialog(const Ui& ui) {
  RECT client{};
  GetClientRect(ui.frame, &client);
  MapWindowPoints(ui.frame, nullptr, reinterpret_cast<POINT*>(&client), 2);
  RECT dialog{};
  GetWindowRect(ui.dialog, &dialog);
  WCHECK_EQ(RectText(dialog), RectText(client));
  const RECT size = DialogUnitsToPixels(ui.dialog, {0, 0, 216, 120});
  WCHECK_EQ(RectText({0, 0, dialog.right - dialog.left, dialog.bottom - dialog.top}),
            RectText(size));
}

int IconWidth(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  GetObjectA(info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return static_cast<int>(bitmap.bmWidth);
}

// Icon group 1001 of the program holds the three images, and the frame
// shows it at the system's large and small icon sizes.
void CheckIcons(const Ui& ui) {
  std::string images;
  if (HRSRC group = FindResourceA(nullptr, MAKEINTRESOURCEA(1001), MAKEINTRESOURCEA(14))) {
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, group)));
    const int count = bytes[4] | (bytes[5] << 8);
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* entry = bytes + 6 + 14 * i;  // GRPICONDIRENTRY
      images += std::to_string(entry[0]) + "x" + std::to_string(entry[1]) + "@" +
                std::to_string(entry[6] | (entry[7] << 8)) + " ";
    }
  }
  WCHECK_EQ(images, std::string("32x32@4 32x32@1 16x16@4 "));
  const auto big = reinterpret_cast<HICON>(SendMessageA(ui.frame, WM_GETICON, ICON_BIG, 0));
  const auto smallIcon = reinterpret_cast<HICON>(SendMessageA(ui.frame, WM_GETICON, ICON_SMALL, 0));
  WCHECK_EQ(IconWidth(big), GetSystemMetrics(SM_CXICON));
  WCHECK_EQ(IconWidth(smallIcon), GetSystemMetrics(SM_CXSMICON));
}

void CheckLayout(const Ui& ui, const RecordingBackend& backend) {
  // The frame: exactly the style asked for; the system adds WS_CLIPSIBLINGS
  // to every top-level window, and WS_EX_WINDOWEDGE to every captioned one.
  WCHECK_EQ(Hex(backend.frameParams.Style), Hex(0x12CA0000));
  WCHECK_EQ(Hex(backend.frameParams.ExStyle), Hex(WS_EX_APPWINDOW));
  WCHECK_EQ(Hex(StyleOf(ui.frame) & ~static_cast<std::uint32_t>(WS_CLIPSIBLINGS)), Hex(0x12CA0000));
  WCHECK_EQ(Hex(ExStyleOf(ui.frame) & ~static_cast<std::uint32_t>(WS_EX_WINDOWEDGE)),
            Hex(WS_EX_APPWINDOW));
  WCHECK_EQ(TextOf(ui.frame), std::string(kApplicationName));
  WCHECK(GetParent(ui.frame) == nullptr && GetMenu(ui.frame) == nullptr);
  CheckIcons(ui);

  // The client: the dialog as a child without caption or frame, filling
  // the frame's client area, as large as the template says.
  const std::uint32_t dialogStyle = StyleOf(ui.dialog);
  WCHECK(dialogStyle & WS_CHILD);
  WCHECK(dialogStyle & WS_VISIBLE);
  WCHECK_EQ(Hex(dialogStyle & (WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | DS_MODALFRAME)),
            Hex(0));
  WCHECK_EQ(Hex(ExStyleOf(ui.dialog) & (WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE)),
            Hex(0));
  CheckClientIsDialog(ui);

  // Each control: id, class, text, style and place as in the template.
  const auto templateStyles = TemplateItemStyles(kConverterDialogId);
  WCHECK_EQ(templateStyles.size(), std::size(kControls));
  const std::vector<HWND> children = ChildrenOf(ui.dialog);
  WCHECK_EQ(children.size(), std::size(kControls));
  for (std::size_t i = 0; i < std::size(kControls) && i < children.size(); ++i) {
    const ExpectedControl& expected = kControls[i];
    HWND control = children[i];
    const std::string where = "control " + std::to_string(expected.id) + ": ";
    WCHECK_EQ(GetDlgCtrlID(control), expected.id);
    if (!SameIgnoringCase(ClassOf(control), expected.className)) {
      lzw::wintest::Fail(__FILE__, __LINE__, where + "class " + ClassOf(control));
    }
    WCHECK_EQ(TextOf(control), std::string(expected.text));
    const std::uint32_t style = StyleOf(control);
    if ((style & expected.set) != expected.set || (style & expected.clear) != 0) {
      lzw::wintest::Fail(__FILE__, __LINE__, where + "style " + Hex(style));
    }
    // A frame shows around the path box and the bar (their borders) and the
    // info text (its sunken edge); none around the buttons.
    const bool framed = expected.border == ExpectedControl::kDrawn || expected.id == kIdInfoText;
    if (HasBorder(control) != framed) {
      lzw::wintest::Fail(__FILE__, __LINE__, where + "frame " + std::to_string(HasBorder(control)) +
                                                 ", style " + Hex(style) + " " +
                                                 Hex(ExStyleOf(control)));
    }
    if (i < templateStyles.size()) {
      // The template's style, and on screen the same; a border may have
      // become an edge of the three-dimensional look.
      const std::uint32_t written = templateStyles[i].second;
      WCHECK_EQ(templateStyles[i].first, expected.id);
      if ((written & expected.set) != expected.set || (written & expected.clear) != 0) {
        lzw::wintest::Fail(__FILE__, __LINE__, where + "template style " + Hex(written));
      }
      WCHECK_EQ((written & WS_BORDER) != 0, expected.border != ExpectedControl::kNone);
      WCHECK_EQ(Hex(style & ~static_cast<std::uint32_t>(WS_BORDER)),
                Hex(written & ~static_cast<std::uint32_t>(WS_BORDER)));
    }
    const RECT place = DialogUnitsToPixels(ui.dialog, expected.units);
    if (RectText(InDialog(ui.dialog, control)) != RectText(place)) {
      lzw::wintest::Fail(__FILE__, __LINE__, where + "at " + RectText(InDialog(ui.dialog, control)) +
                                                 ", expected " + RectText(place));
    }
  }

  // The bar is the classic one that GetGaugeSteps describes, also where the
  // system themes controls without being asked (Wine does), with the
  // classic bar's static edge as its frame.
  WCHECK(GetWindowTheme(ui.Item(kIdGauge)) == nullptr);
  WCHECK((ExStyleOf(ui.Item(kIdGauge)) & WS_EX_STATICEDGE) != 0);
  // The manifest makes the process aware of the system's DPI (a call of
  // Vista and later, looked up by name).
  using IsAwareCall = BOOL(WINAPI*)();
  const auto isAware = reinterpret_cast<IsAwareCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "IsProcessDPIAware")));
  WCHECK(isAware != nullptr && isAware());

  // The frame follows its client's size.
  RECT original{};
  GetWindowRect(ui.dialog, &original);
  const int width = static_cast<int>(original.right - original.left);
  const int height = static_cast<int>(original.bottom - original.top);
  SetWindowPos(ui.dialog, nullptr, 0, 0, width + 40, height + 24, SWP_NOMOVE | SWP_NOZORDER);
  WCHECK(WaitFor([&] {
    RECT client{};
    GetClientRect(ui.frame, &client);
    return client.right == width + 40 && client.bottom == height + 24;
  }));
  SetWindowPos(ui.dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  WCHECK(WaitFor([&] {
    RECT client{};
    GetClientRect(ui.frame, &client);
    return client.right == width && client.bottom == height;
  }));

  // The state after set-up.
  WCHECK(!IsWindowEnabled(ui.Item(kIdConvert)));
  WCHECK(IsWindowEnabled(ui.Item(kIdSelect)));
  WCHECK_EQ(TextOf(ui.Item(kIdPathBox)), std::string());
  WCHECK_EQ(SendMessageA(ui.Item(kIdPathBox), EM_GETLIMITTEXT, 0, 0), 254);
  WCHECK_EQ(SendMessageA(ui.Item(kIdGauge), PBM_GETRANGE, TRUE, 0), 0);
  WCHECK_EQ(SendMessageA(ui.Item(kIdGauge), PBM_GETRANGE, FALSE, 0), 100);
  WCHECK_EQ(SendMessageA(ui.Item(kIdGauge), PBM_GETPOS, 0, 0), 0);

  // The keyboard: the focus starts on Exit (Convert is disabled), and Tab
  // goes round Exit and Select only.
  WCHECK(WaitFor([&] { return FocusOf(ui.thread) == ui.Item(kIdExit); }));
  Key(ui.Item(kIdExit), VK_TAB);
  WCHECK(WaitFor([&] { return FocusOf(ui.thread) == ui.Item(kIdSelect); }));
  Key(ui.Item(kIdSelect), VK_TAB);
  WCHECK(WaitFor([&] { return FocusOf(ui.thread) == ui.Item(kIdExit); }));

  // Minimized and restored, the frame keeps its size.
  RECT before{};
  GetWindowRect(ui.frame, &before);
  PostMessageA(ui.frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  WCHECK(WaitFor([&] { return IsIconic(ui.frame); }));
  PostMessageA(ui.frame, WM_SYSCOMMAND, SC_RESTORE, 0);
  WCHECK(WaitFor([&] { return !IsIconic(ui.frame); }));
  RECT after{};
  WCHECK(WaitFor([&] {
    GetWindowRect(ui.frame, &after);
    return after.right - after.left == before.right - before.left &&
           after.bottom - after.top == before.bottom - before.top;
  }));
  CheckClientIsDialog(ui);
  // Neither resized by its edges nor maximized by a double click on the
  // caption.
  RECT frame{};
  GetWindowRect(ui.frame, &frame);
  const int midX = static_cast<int>((frame.left + frame.right) / 2);
  const int midY = static_cast<int>((frame.top + frame.bottom) / 2);
  const POINT edges[] = {{frame.left, midY}, {frame.right - 1, midY}, {midX, frame.bottom - 1},
                         {frame.right - 1, frame.bottom - 1}, {frame.left, frame.top}};
  for (const POINT& edge : edges) {
    const LRESULT hit = SendMessageA(ui.frame, WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y));
    if (hit >= HTSIZEFIRST && hit <= HTSIZELAST) {
      lzw::wintest::Fail(__FILE__, __LINE__, "a sizing edge at " + std::to_string(edge.x) + "," +
                                                 std::to_string(edge.y));
    }
  }
  RECT client{};
  GetClientRect(ui.frame, &client);
  POINT caption{midX, frame.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
  WCHECK_EQ(SendMessageA(ui.frame, WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HTCAPTION);
  PostMessageA(ui.frame, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(caption.x, caption.y));
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(ui.frame, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
  WCHECK(!IsZoomed(ui.frame));
  RECT still{};
  GetWindowRect(ui.frame, &still);
  WCHECK_EQ(RectText(still), RectText(frame));

  HWND focus = FocusOf(ui.thread);
  Key(focus ? focus : ui.Item(kIdExit), VK_ESCAPE);
}

// -------------------------------------------------------------- convert

// Select through the Open dialog: checks the dialog's file types and that a
// missing file is refused, then chooses `path`.
void Select(const Ui& ui, const std::string& path, bool checkDialog) {
  Press(ui.dialog, kIdSelect);
  HWND open = WaitFor([&] { return FindOwnedDialog(ui.thread, ui.frame); });
  if (!WCHECK(open != nullptr)) return;
  // Select has already cleared the dialog.
  WCHECK_EQ(TextOf(ui.Item(kIdPathBox)), std::string());
  WCHECK(!IsWindowEnabled(ui.Item(kIdConvert)));
  WCHECK_EQ(SendMessageA(ui.Item(kIdGauge), PBM_GETPOS, 0, 0), 0);

  HWND types = GetDlgItem(open, 0x470);  // cmb1, the file types
  if (checkDialog && WCHECK(types != nullptr)) {
    WCHECK_EQ(SendMessageA(types, CB_GETCOUNT, 0, 0), 2);
    WCHECK_EQ(SendMessageA(types, CB_GETCURSEL, 0, 0), 0);
    char name[64] = {};
    SendMessageA(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(name));
    WCHECK_EQ(std::string(name), std::string("All files"));
    SendMessageA(types, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(name));
    WCHECK_EQ(std::string(name), std::string("LZW files"));
    HWND readOnly = GetDlgItem(open, 0x410);  // chx1, the read-only box
    WCHECK(readOnly == nullptr || !IsWindowVisible(readOnly));
  }
  HWND name = GetDlgItem(open, 0x47C);  // cmb13, the file name
  if (!name) name = GetDlgItem(open, 0x480);  // edt1
  if (!WCHECK(name != nullptr)) return;

  if (checkDialog) {
    // OFN_FILEMUSTEXIST: a name that does not exist is refused with a box.
    // (Wine's Open dialog does not refuse read-only files for
    // OFN_NOREADONLYRETURN; the flag itself is checked after the run.)
    for (const std::string& refused : {std::string("no such file.txt")}) {
      SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(refused.c_str()));
      Press(open, IDOK);
      HWND refusal = WaitFor([&] { return FindOwnedDialog(ui.thread, open); });
      if (WCHECK(refusal != nullptr)) {
        PostMessageA(refusal, WM_COMMAND, IDOK, 0);
        WCHECK(WaitGone(refusal));
      } else {
        lzw::wintest::Fail(__FILE__, __LINE__, "not refused: " + refused);
      }
      WCHECK(IsWindow(open) && IsWindowVisible(open));
    }
  }
  SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  Press(open, IDOK);
  WCHECK(WaitGone(open));
  if (path.size() > 253) {
    // Longer than the 254 characters of room: Select ends as if cancelled.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(ui.frame, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
    WCHECK_EQ(TextOf(ui.Item(kIdPathBox)), std::string());
    WCHECK(!IsWindowEnabled(ui.Item(kIdConvert)));
    return;
  }
  WCHECK(WaitFor([&] { return TextOf(ui.Item(kIdPathBox)) == path; }));
  WCHECK_EQ(TextOf(ui.Item(kIdPathBox)), path);
  WCHECK(IsWindowEnabled(ui.Item(kIdConvert)));
}

// Convert, and the one message box it ends with.
// The message box's text is drawn whole: its text control, painted into a
// bitmap of its own size, shows as much ink as the same text drawn with the
// control's font without any clipping. (The system's MessageBox under Wine
// cuts the last glyph of "Source file not found" in half.)
void CheckTextShowsWhole(HWND box) {
  HWND text = nullptr;
  for (HWND child : ChildrenOf(box)) {
    if (SameIgnoringCase(ClassOf(child), "Static") && (StyleOf(child) & SS_TYPEMASK) != SS_ICON &&
        !TextOf(child).empty()) {
      text = child;
    }
  }
  if (!WCHECK(text != nullptr)) return;
  RECT client{};
  GetClientRect(text, &client);
  auto font = reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0));
  if (!font) font = reinterpret_cast<HFONT>(SendMessageA(box, WM_GETFONT, 0, 0));
  Canvas shown(static_cast<int>(client.right), static_cast<int>(client.bottom));
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(text, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(shown.Dc()), PRF_CLIENT,
                      SMTO_NORMAL, 5000, &ignored);
  Canvas whole(static_cast<int>(client.right) + 64, static_cast<int>(client.bottom) + 16);
  const HGDIOBJ old = font ? SelectObject(whole.Dc(), font) : nullptr;
  SetBkMode(whole.Dc(), TRANSPARENT);
  RECT laid = client;
  const std::wstring words = WideTextOf(text);
  DrawTextW(whole.Dc(), words.c_str(), -1, &laid,
            DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL | DT_NOCLIP);
  if (old) SelectObject(whole.Dc(), old);
  WCHECK(whole.Ink() > 0);
  if (shown.Ink() != whole.Ink()) {
    lzw::wintest::Fail(__FILE__, __LINE__,
                       "the box shows " + std::to_string(shown.Ink()) + " ink pixels of \"" +
                           TextOf(text) + "\" in " + std::to_string(client.right) + "x" +
                           std::to_string(client.bottom) + ", the whole text " +
                           std::to_string(whole.Ink()));
  }
  // The caption fits too: the box is wider than the caption's text.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  HFONT captionFont = CreateFontIndirectW(&metrics.lfCaptionFont);
  HDC dc = GetDC(box);
  const HGDIOBJ oldCaption = SelectObject(dc, captionFont);
  const std::wstring caption = WideTextOf(box);
  SIZE extent{};
  GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
  SelectObject(dc, oldCaption);
  ReleaseDC(box, dc);
  DeleteObject(captionFont);
  RECT frame{};
  GetWindowRect(box, &frame);
  WCHECK(frame.right - frame.left > extent.cx + GetSystemMetrics(SM_CXSIZE));
}

// With `shot`, the box as the screen shows it is saved there (a PNG).
void ConvertExpecting(const Ui& ui, const std::string& message, const std::string& shot = {}) {
  Press(ui.dialog, kIdConvert);
  HWND box = WaitFor([&] { return FindThreadDialog(ui.thread, kApplicationName); },
                     std::chrono::seconds(60));
  if (!WCHECK(box != nullptr)) return;
  if (!shot.empty()) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(box, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
    Sleep(300);  // the box's picture reaches the X server
    RECT area{};
    GetWindowRect(box, &area);
    Canvas picture(static_cast<int>(area.right - area.left), static_cast<int>(area.bottom - area.top));
    picture.CaptureScreen(area);
    WCHECK(picture.SavePng(shot));
  }
  WCHECK(GetWindow(box, GW_OWNER) == ui.frame);
  const BoxContents contents = ReadBox(box);
  WCHECK_EQ(contents.caption, std::string(kApplicationName));
  WCHECK_EQ(contents.text, message);
  WCHECK_EQ(contents.buttons.size(), 1u);
  if (!contents.buttons.empty()) WCHECK_EQ(contents.buttons[0], std::string("OK"));
  WCHECK(!contents.icon);
  CheckTextShowsWhole(box);
  // After a whole conversion the gauge shows full when the box shows (the
  // bar's own position may lag within its last block, which is drawn full).
  if (message == "Done!") {
    HWND gauge = ui.Item(kIdGauge);
    const auto low = static_cast<std::int32_t>(SendMessageA(gauge, PBM_GETRANGE, TRUE, 0));
    const auto high = static_cast<std::int32_t>(SendMessageA(gauge, PBM_GETRANGE, FALSE, 0));
    const auto shown = static_cast<std::int32_t>(SendMessageA(gauge, PBM_GETPOS, 0, 0));
    ui::win32::Win32Backend probe;
    const ui::TGaugeSteps steps = probe.GetGaugeSteps(ui::win32::ToHandle(gauge));
    WCHECK(steps.Pixels > 0);
    WCHECK_EQ(ui::TGauge::PictureOf(low, high, steps, shown),
              ui::TGauge::PictureOf(low, high, steps, high));
  }
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  WCHECK(WaitGone(box));
}

void CheckConvert(const Ui& ui, const std::string& dir) {
  const std::string source = dir + "\\sample.txt";
  Bytes bytes = lzw::datagen::Generate(lzw::datagen::Kind::Text, 400000, 21);
  const Bytes noise = lzw::datagen::Generate(lzw::datagen::Kind::Random, 60000, 22);
  bytes.insert(bytes.end(), noise.begin(), noise.end());
  WCHECK(WriteAll(source, bytes));

  // Paths of up to 253 characters fit; one more does not.
  const std::string folder = dir + "\\long";
  WCHECK(CreateDirectoryA(folder.c_str(), nullptr));
  const std::size_t stem = 253 - folder.size() - 1 - 4;
  const std::string longest = folder + "\\" + std::string(stem, 'n') + ".txt";
  const std::string tooLong = folder + "\\" + std::string(stem + 1, 'n') + ".txt";
  WCHECK_EQ(longest.size(), 253u);
  WCHECK(WriteAll(longest, {'x'}) && WriteAll(tooLong, {'x'}));
  Select(ui, longest, false);
  Select(ui, tooLong, false);

  Select(ui, source, true);
  ConvertExpecting(ui, "Done!");
  WCHECK_EQ(TextOf(ui.Item(kIdPathBox)), source);
  WCHECK(IsWindowEnabled(ui.Item(kIdConvert)));
  const Bytes container = ReadAll(source + ".LZW");
  WCHECK(container.size() > 14 && container[0] == 'R' && container[1] == 'S');

  // Restoration writes the source again from the container.
  WCHECK(MoveFileA(source.c_str(), (dir + "\\original.txt").c_str()));
  Select(ui, source + ".LZW", false);
  ConvertExpecting(ui, "Done!");
  if (ReadAll(source) != bytes) lzw::wintest::Fail(__FILE__, __LINE__, "restored file differs");
  WCHECK(ReadAll(source + ".LZW") == container);

  // A file that is not a container, named as one.
  WCHECK(WriteAll(dir + "\\fake.lzw", Bytes{'n', 'o', 't', ' ', 'L', 'Z', 'W', '.', '.', '.', '.',
                                            '.', '.', '.', '.'}));
  Select(ui, dir + "\\fake.lzw", false);
  ConvertExpecting(ui, "Wrong file format");

  // A file gone between Select and Convert. Its message is the one whose
  // last glyph the system's message box cuts in half under Wine.
  const std::string gone = dir + "\\gone.txt";
  WCHECK(WriteAll(gone, {'x'}));
  Select(ui, gone, false);
  WCHECK(DeleteFileA(gone.c_str()));
  ConvertExpecting(ui, "Source file not found");

  PostMessageA(ui.Item(kIdExit), BM_CLICK, 0, 0);
}

// ---------------------------------------------------------------- shots

// A system colour as a DIB pixel (0x00RRGGBB).
std::uint32_t DibColour(int index) {
  const COLORREF c = GetSysColor(index);
  return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// The window on screen at `dpi` dots per inch (a prefix set to that DPI,
// under a virtual X server): laid out by its font at that DPI, and its
// progress bar framed by its static edge at every position from empty to
// full, the fill growing with the position. Screenshots of the frame go to
// DIR (frame-DPI-POSITION.png).
void CheckShots(const Ui& ui, const std::string& dir, int dpi) {
  HDC screen = GetDC(nullptr);
  WCHECK_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi);
  ReleaseDC(nullptr, screen);
  LOGFONTA font{};
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(ui.dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
  WCHECK_EQ(static_cast<int>(font.lfHeight), -MulDiv(8, dpi, 72));  // 8 points at that DPI
  CheckClientIsDialog(ui);

  HWND gauge = ui.Item(kIdGauge);
  RECT bar{};
  GetWindowRect(gauge, &bar);
  RECT frame{};
  GetWindowRect(ui.frame, &frame);
  const int width = static_cast<int>(bar.right - bar.left);
  const int height = static_cast<int>(bar.bottom - bar.top);
  const std::uint32_t shadow = DibColour(COLOR_BTNSHADOW);
  const std::uint32_t light = DibColour(COLOR_BTNHIGHLIGHT);
  const std::uint32_t fill = DibColour(COLOR_HIGHLIGHT);
  int filledBefore = -1;
  for (int position = 0; position <= 100; ++position) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(gauge, PBM_SETPOS, static_cast<WPARAM>(position), 0, SMTO_NORMAL, 5000, &ignored);
    SendMessageTimeoutA(ui.frame, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
    // What is on screen settles once the window's picture reaches the X
    // server: taken again until two shots agree.
    Canvas shot(width, height);
    std::vector<std::uint32_t> last;
    for (int tries = 0; tries < 50; ++tries) {
      Sleep(tries == 0 ? 30 : 60);
      shot.CaptureScreen(bar);
      std::vector<std::uint32_t> now;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) now.push_back(shot.Pixel(x, y));
      }
      if (now == last) break;
      last = std::move(now);
    }
    const std::string where = "bar at " + std::to_string(position) + ": ";
    // A sunken edge: shadow along the top and the left, light along the
    // bottom and the right (the two corners where they meet may be either).
    int wrong = 0;
    for (int x = 0; x < width - 1; ++x) {
      wrong += shot.Pixel(x, 0) != shadow;
      wrong += shot.Pixel(x + 1, height - 1) != light;
    }
    for (int y = 1; y < height - 1; ++y) {
      wrong += shot.Pixel(0, y) != shadow;
      wrong += shot.Pixel(width - 1, y) != light;
    }
    if (wrong != 0) {
      lzw::wintest::Fail(__FILE__, __LINE__, where + std::to_string(wrong) + " pixels of the edge missing");
    }
    int filled = 0;
    for (int y = 1; y < height - 1; ++y) {
      for (int x = 1; x < width - 1; ++x) filled += shot.Pixel(x, y) == fill;
    }
    if ((position == 0) != (filled == 0) || filled < filledBefore) {
      lzw::wintest::Fail(__FILE__, __LINE__, where + std::to_string(filled) + " pixels filled, " +
                                                 std::to_string(filledBefore) + " before");
    }
    filledBefore = filled;
    if (position == 0 || position == 40 || position == 100) {
      Canvas whole(static_cast<int>(frame.right - frame.left), static_cast<int>(frame.bottom - frame.top));
      whole.CaptureScreen(frame);
      const std::string path = dir + "\\frame-" + std::to_string(dpi) + "dpi-" + std::to_string(position) + ".png";
      WCHECK(whole.SavePng(path));
    }
  }
  // A failure's box at this DPI: sized to its text, which it shows whole.
  const std::string gone = dir + "\\gone.txt";
  if (WCHECK(WriteAll(gone, {'x'}))) {
    // The bar was moved past the dialog's gauge, which Select finds at 0.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(gauge, PBM_SETPOS, 0, 0, SMTO_NORMAL, 5000, &ignored);
    Select(ui, gone, false);
    WCHECK(DeleteFileA(gone.c_str()) != 0);
    ConvertExpecting(ui, "Source file not found", dir + "\\box-" + std::to_string(dpi) + "dpi-not-found.png");
  }
  PostMessageA(ui.Item(kIdExit), BM_CLICK, 0, 0);
}

// ---------------------------------------------------------------- names

// Names that the ANSI code page holds stay as they are; a component that it
// cannot hold is replaced by its short name; without one, nothing.
void CheckAnsiPaths() {
  struct Case {
    const wchar_t* path;
    const wchar_t* shortOf;     // the path whose last component has a short name
    const wchar_t* shortName;   // that short name (empty: none)
    const char* expected;       // null: no ANSI path
  };
  const Case cases[] = {
      {L"C:\\dir\\plain.txt", L"", L"", "C:\\dir\\plain.txt"},
      {L"C:\\dir\\\u65E5\u672C.txt", L"C:\\dir\\\u65E5\u672C.txt", L"7A1B~1.TXT", "C:\\dir\\7A1B~1.TXT"},
      {L"C:\\\u65E5\u672C\\a.txt", L"C:\\\u65E5\u672C", L"7A1B~1", "C:\\7A1B~1\\a.txt"},
      {L"\\\\server\\share\\\u65E5.txt", L"\\\\server\\share\\\u65E5.txt", L"65E5~1.TXT",
       "\\\\server\\share\\65E5~1.TXT"},
      {L"C:\\dir\\\u65E5.txt", L"C:\\dir\\\u65E5.txt", L"", nullptr},             // no short name
      {L"C:\\dir\\\u65E5.txt", L"C:\\dir\\\u65E5.txt", L"\u65E5.txt", nullptr},  // only itself
      {L"C:\\dir\\\u65E5.txt", L"C:\\dir\\\u65E5.txt", L"\u672C~1.TXT", nullptr}, // not ANSI either
      {L"\\\\\u65E5\\share\\a.txt", L"", L"", nullptr},  // a server has no short name
  };
  for (const Case& c : cases) {
    const auto lookup = [&c](const std::wstring& prefix) {
      return prefix == c.shortOf ? std::wstring(c.shortName) : std::wstring();
    };
    const std::optional<std::string> ansi = ui::win32::AnsiPathFor(c.path, lookup);
    const std::string got = ansi ? *ansi : std::string("(none)");
    WCHECK_EQ(got, std::string(c.expected ? c.expected : "(none)"));
  }
}

// Select through the Open dialog with a name typed in UTF-16.
void SelectWide(const Ui& ui, const std::wstring& path) {
  Press(ui.dialog, kIdSelect);
  HWND open = WaitFor([&] { return FindOwnedDialog(ui.thread, ui.frame); });
  if (!WCHECK(open != nullptr)) return;
  HWND name = GetDlgItem(open, 0x47C);  // cmb13, the file name
  if (!name) name = GetDlgItem(open, 0x480);  // edt1
  if (!WCHECK(name != nullptr)) return;
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  Press(open, IDOK);
  WCHECK(WaitGone(open));
}

// A file whose name the ANSI code page cannot hold ("Gr\u00FC\u00DFe \u2013
// \u65E5\u672C.txt"): chosen in the Open dialog, it reaches the path box by
// its short name, and converts both ways; where the volume gives it no short
// name, Select refuses it with a message that says why.
void CheckNames(const Ui& ui, const std::string& dir, RecordingBackend& backend) {
  CheckAnsiPaths();
  const std::wstring wideDir = ui::win32::FromAnsi(dir);
  const std::wstring leaf = L"Gr\u00FC\u00DFe \u2013 \u65E5\u672C.txt";
  const std::wstring path = wideDir + L"\\" + leaf;
  if (!WCHECK(!ui::win32::ToAnsi(leaf))) {
    lzw::wintest::Fail(__FILE__, __LINE__, "the ANSI code page holds the test's name");
  }
  const Bytes bytes = lzw::datagen::Generate(lzw::datagen::Kind::Text, 200000, 51);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (!WCHECK(file != INVALID_HANDLE_VALUE)) return;
  DWORD written = 0;
  WCHECK(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0);
  CloseHandle(file);
  const std::optional<std::string> reachable = ui::win32::AnsiPathFor(path);
  if (!WCHECK(reachable.has_value())) return;
  WCHECK(reachable->find('?') == std::string::npos);
  WCHECK(ReadAll(*reachable) == bytes);  // the ANSI name reaches the file

  SelectWide(ui, path);
  WCHECK(WaitFor([&] { return TextOf(ui.Item(kIdPathBox)) == *reachable; }));
  WCHECK_EQ(TextOf(ui.Item(kIdPathBox)), *reachable);
  WCHECK(IsWindowEnabled(ui.Item(kIdConvert)));
  ConvertExpecting(ui, "Done!");
  const Bytes container = ReadAll(*reachable + ".LZW");
  WCHECK(container.size() > 14 && container[0] == 'R' && container[1] == 'S');
  // Restored over the file, by the same name: the same bytes.
  WCHECK(WriteAll(*reachable, {'x'}));
  Select(ui, *reachable + ".LZW", false);
  ConvertExpecting(ui, "Done!");
  WCHECK(ReadAll(*reachable) == bytes);

  // No short name: refused at Select, with the reason, and nothing selected.
  backend.noShortNames = true;
  Press(ui.dialog, kIdSelect);
  HWND open = WaitFor([&] { return FindOwnedDialog(ui.thread, ui.frame); });
  if (WCHECK(open != nullptr)) {
    HWND name = GetDlgItem(open, 0x47C);
    if (!name) name = GetDlgItem(open, 0x480);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    Press(open, IDOK);
    HWND refusal = WaitFor([&] {
      HWND box = FindThreadDialog(ui.thread, kApplicationName);
      return box != open ? box : nullptr;
    });
    if (WCHECK(refusal != nullptr)) {
      std::wstring said;
      for (HWND child : ChildrenOf(refusal)) {
        if (SameIgnoringCase(ClassOf(child), "Static") && !WideTextOf(child).empty()) said = WideTextOf(child);
      }
      WCHECK(said.find(path) != std::wstring::npos);
      WCHECK(said.find(L"code page cannot hold") != std::wstring::npos);
      WCHECK(said.find(L"no short name") != std::wstring::npos);
      CheckTextShowsWhole(refusal);
      PostMessageA(refusal, WM_COMMAND, IDOK, 0);
      WCHECK(WaitGone(refusal));
    }
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(ui.frame, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
  WCHECK_EQ(TextOf(ui.Item(kIdPathBox)), std::string());
  WCHECK(!IsWindowEnabled(ui.Item(kIdConvert)));
  PostMessageA(ui.Item(kIdExit), BM_CLICK, 0, 0);
}

// A conversion slowed down to seconds: meanwhile the window answers the
// window system, repaints, and keeps a close request until the end.
void CheckBusy(const Ui& ui, const std::string& dir) {
  const std::string source = dir + "\\busy.dat";
  WCHECK(WriteAll(source, lzw::datagen::Generate(lzw::datagen::Kind::Random, 1500000, 31)));
  Select(ui, source, false);
  Press(ui.dialog, kIdConvert);
  HWND gauge = ui.Item(kIdGauge);
  // Asked with a time limit of a second: a window that does not answer
  // gives 0.
  const auto ask = [&](UINT message, WPARAM wParam) {
    DWORD_PTR value = 0;
    SendMessageTimeoutA(gauge, message, wParam, 0, SMTO_NORMAL, 1000, &value);
    return static_cast<LRESULT>(value);
  };
  const auto position = [&] { return ask(PBM_GETPOS, 0); };
  WCHECK(WaitFor([&] { return position() > 0; }));
  const LRESULT high = ask(PBM_GETRANGE, FALSE);  // set by now
  // Each step below happens while the conversion still runs.
  const auto running = [&] { return position() > 0 && position() < high; };
  WCHECK(running());

  // Not hung: a message sent now is answered within a second.
  DWORD_PTR ignored = 0;
  WCHECK(SendMessageTimeoutA(ui.frame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored) != 0);
  // Painted: what is invalidated is drawn again while the work goes on.
  HWND info = ui.Item(kIdInfoText);
  InvalidateRect(info, nullptr, TRUE);
  WCHECK(WaitFor([&] { return !GetUpdateRect(info, nullptr, FALSE); }, std::chrono::seconds(5)));
  WCHECK(running());
  // A close request waits.
  PostMessageA(ui.frame, WM_CLOSE, 0, 0);
  const LRESULT before = position();
  WCHECK(WaitFor([&] { return position() > before; }));
  WCHECK(IsWindow(ui.frame) && IsWindowVisible(ui.frame));
  WCHECK(running());

  HWND box = WaitFor([&] { return FindThreadDialog(ui.thread, kApplicationName); },
                     std::chrono::seconds(60));
  if (!WCHECK(box != nullptr)) return;
  WCHECK_EQ(ReadBox(box).text, std::string("Done!"));
  WCHECK(IsWindow(ui.frame));
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  // Then the close request takes effect: the run ends (with 0, checked by
  // the caller).
  WCHECK(WaitFor([&] { return !IsWindow(ui.frame); }));
}

// A close request given as a user gives it, through the X server, while a
// slowed conversion runs (the script close-during-conversion sends it when
// DIR\converting exists, and makes DIR\sent when it has): the conversion
// goes on to its "Done!" box, which nothing else dismisses, and once the box
// is closed the close request takes effect by itself.
void CheckCloseByInput(const Ui& ui, const std::string& dir) {
  const std::string source = dir + "\\slow.dat";
  WCHECK(WriteAll(source, lzw::datagen::Generate(lzw::datagen::Kind::Random, 1500000, 41)));
  Select(ui, source, false);
  Press(ui.dialog, kIdConvert);
  HWND gauge = ui.Item(kIdGauge);
  const auto position = [&] {
    DWORD_PTR value = 0;
    SendMessageTimeoutA(gauge, PBM_GETPOS, 0, 0, SMTO_NORMAL, 1000, &value);
    return static_cast<LRESULT>(value);
  };
  WCHECK(WaitFor([&] { return position() > 0; }));
  const LRESULT high = SendMessageA(gauge, PBM_GETRANGE, FALSE, 0);
  WCHECK(WriteAll(dir + "\\converting", {}));
  const bool sent = WaitFor([&] { return GetFileAttributesA((dir + "\\sent").c_str()) !=
                                         INVALID_FILE_ATTRIBUTES; },
                            std::chrono::seconds(60));
  WCHECK(sent);
  WCHECK(position() < high);  // the request came during the conversion

  HWND box = WaitFor([&] { return FindThreadDialog(ui.thread, kApplicationName); },
                     std::chrono::seconds(60));
  if (WCHECK(box != nullptr)) {
    WCHECK_EQ(ReadBox(box).text, std::string("Done!"));
    WCHECK(IsWindow(ui.frame));
    Sleep(500);  // whatever the user gave during the conversion is handled by now
    WCHECK(IsWindow(box) && IsWindowVisible(box));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  }
  if (!WCHECK(WaitFor([&] { return !IsWindow(ui.frame); }))) {
    PostMessageA(ui.frame, WM_CLOSE, 0, 0);  // lost: end the run, failed
  }
}

// ------------------------------------------------------ ends, show states

void End(const Ui& ui, const std::string& how) {
  if (how == "escape") {
    Key(ui.Item(kIdExit), VK_ESCAPE);
  } else if (how == "enter") {
    // Enter takes the default button, Exit (Convert has the OK id).
    Key(ui.Item(kIdSelect), VK_RETURN);
  } else if (how == "exit") {
    PostMessageA(ui.Item(kIdExit), BM_CLICK, 0, 0);
  } else if (how == "close") {
    PostMessageA(ui.frame, WM_CLOSE, 0, 0);
  } else if (how == "sysclose") {
    PostMessageA(ui.frame, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (how == "altf4") {
    // Alt+F4 on the focused control (lParam bit 29: Alt is down).
    HWND focus = FocusOf(ui.thread);
    PostMessageA(focus ? focus : ui.Item(kIdExit), WM_SYSKEYDOWN, VK_F4,
                 static_cast<LPARAM>(0x20000001u));
  } else {
    lzw::wintest::Fail(__FILE__, __LINE__, "unknown ending " + how);
    PostMessageA(ui.frame, WM_CLOSE, 0, 0);
  }
}

void CheckShowState(const Ui& ui, int requested) {
  if (requested == SW_HIDE) {
    WCHECK(!IsWindowVisible(ui.frame));
  } else if (requested == SW_SHOWMINNOACTIVE) {
    WCHECK(WaitFor([&] { return IsWindowVisible(ui.frame) && IsIconic(ui.frame); }));
    WCHECK(GetForegroundWindow() != ui.frame);
  } else {
    WCHECK(WaitFor([&] { return IsWindowVisible(ui.frame); }));
    WCHECK(!IsIconic(ui.frame));
    WCHECK(!IsZoomed(ui.frame));
    CheckClientIsDialog(ui);
  }
  PostMessageA(ui.frame, WM_CLOSE, 0, 0);
}

// ------------------------------------------------------------ unhandled

const char* const kFailure = "the frame cannot be asked to close";

class TThrowingFrame final : public TSDIDecFrame {
 public:
  using TSDIDecFrame::TSDIDecFrame;
  bool CanClose() override { throw std::runtime_error(kFailure); }
};

class TFailingApp final : public TConverterApp {
 public:
  static inline bool failInInit = false;

 protected:
  void InitMainWindow() override {
    if (failInInit) throw std::runtime_error(kFailure);
    auto* frame = new TThrowingFrame(nullptr, GetName(), nullptr, false, nullptr);
    frame->SetShrinkToClient(true);
    SetMainWindow(frame);
  }
};

int FailingMain(int, char**) {
  TFailingApp app;
  return app.Run();
}

// Watches for the "Unhandled Exception" box and closes it.
void WatchForUnhandled(DWORD thread, BoxContents& seen, std::atomic<bool>& done) {
  while (!done) {
    if (HWND box = FindThreadDialog(thread, "Unhandled Exception")) {
      seen = ReadBox(box);
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      return;
    }
    Sleep(20);
  }
}

int CheckUnhandled(const std::string& where) {
  TFailingApp::failInInit = where == "init";
  RecordingBackend backend;
  const DWORD thread = GetCurrentThreadId();
  std::atomic<bool> done{false};
  BoxContents seen;
  std::thread watcher([&] {
    if (where == "loop") {
      HWND frame = WaitFor([&] { return FindFrame(thread); });
      if (WCHECK(frame != nullptr)) PostMessageA(frame, WM_CLOSE, 0, 0);
    }
    WatchForUnhandled(thread, seen, done);
  });
  static char programName[] = "window_check";
  static char* argv[] = {programName, nullptr};
  const int result = ui::RunStartUp(backend, ui::win32::ToInstance(GetModuleHandleA(nullptr)), "",
                                    SW_SHOWDEFAULT, 1, argv, &FailingMain);
  done = true;
  watcher.join();
  WCHECK_EQ(result, -1);
  WCHECK_EQ(seen.caption, std::string("Unhandled Exception"));
  WCHECK_EQ(seen.text, std::string(kFailure));
  WCHECK_EQ(seen.buttons.size(), 1u);
  return lzw::wintest::Result(("window_check unhandled " + where).c_str());
}

// -------------------------------------------------------------- resources

// The program's file: a version resource that names the project's version,
// and the manifest that makes it aware of the system's DPI and keeps the
// classic controls (no dependency on version 6 of the common controls).
int CheckProgramResources(const std::string& program, const std::string& version) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(program.c_str(), &handle);
  std::vector<char> info(size);
  if (WCHECK(size > 0) && WCHECK(GetFileVersionInfoA(program.c_str(), 0, size, info.data()))) {
    for (const char* field : {"FileVersion", "ProductVersion"}) {
      char* value = nullptr;
      UINT length = 0;
      const std::string query = std::string("\\StringFileInfo\\040904B0\\") + field;
      if (WCHECK(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))) {
        WCHECK_EQ(std::string(value), version);
      }
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (WCHECK(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length))) {
      const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                  std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                  std::to_string(HIWORD(fixed->dwFileVersionLS));
      WCHECK_EQ(numbers, version);
    }
  }
  HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!WCHECK(module != nullptr)) return lzw::wintest::Result("window_check resources");
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  if (WCHECK(resource != nullptr)) {
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    const std::string manifest(bytes, SizeofResource(module, resource));
    WCHECK(manifest.find("<dpiAware") != std::string::npos);
    WCHECK(manifest.find(">true</dpiAware>") != std::string::npos);
    WCHECK(manifest.find("Common-Controls") == std::string::npos);
    WCHECK(manifest.find("level=\"asInvoker\"") != std::string::npos);
  }
  // Dialog 2000 and icon group 1001 are there too.
  WCHECK(FindResourceA(module, MAKEINTRESOURCEA(2000), MAKEINTRESOURCEA(5)) != nullptr);
  WCHECK(FindResourceA(module, MAKEINTRESOURCEA(1001), MAKEINTRESOURCEA(14)) != nullptr);
  FreeLibrary(module);
  return lzw::wintest::Result("window_check resources");
}

int Usage() {
  std::fprintf(stderr,
               "usage: window_check layout | convert DIR | names DIR | busy DIR | close-by-input DIR |"
               " end HOW |"
               " show N |"
               " unhandled init|loop | resources PROGRAM VERSION\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  const std::string arg = argc > 2 ? argv[2] : "";
  if (mode == "unhandled") return CheckUnhandled(arg);
  if (mode == "resources" && argc == 4) return CheckProgramResources(arg, argv[3]);

  RecordingBackend backend;
  int showState = SW_SHOWDEFAULT;
  std::function<void(const Ui&)> check;
  if (mode == "layout") {
    check = [&](const Ui& ui) { CheckLayout(ui, backend); };
  } else if (mode == "convert" && !arg.empty()) {
    char full[MAX_PATH] = {};
    GetFullPathNameA(arg.c_str(), MAX_PATH, full, nullptr);
    const std::string dir = full;
    check = [dir](const Ui& ui) { CheckConvert(ui, dir); };
  } else if (mode == "shots" && argc == 4) {
    char full[MAX_PATH] = {};
    GetFullPathNameA(arg.c_str(), MAX_PATH, full, nullptr);
    const std::string dir = full;
    const int dpi = std::atoi(argv[3]);
    check = [dir, dpi](const Ui& ui) { CheckShots(ui, dir, dpi); };
  } else if (mode == "names" && !arg.empty()) {
    char full[MAX_PATH] = {};
    GetFullPathNameA(arg.c_str(), MAX_PATH, full, nullptr);
    const std::string dir = full;
    check = [dir, &backend](const Ui& ui) { CheckNames(ui, dir, backend); };
  } else if (mode == "busy" && !arg.empty()) {
    backend.gaugeDelayMs = 500;  // the classic bar draws once per block: ~17 times
    char full[MAX_PATH] = {};
    GetFullPathNameA(arg.c_str(), MAX_PATH, full, nullptr);
    const std::string dir = full;
    check = [dir](const Ui& ui) { CheckBusy(ui, dir); };
  } else if (mode == "close-by-input" && !arg.empty()) {
    backend.gaugeDelayMs = 500;  // the classic bar draws once per block: ~17 times
    char full[MAX_PATH] = {};
    GetFullPathNameA(arg.c_str(), MAX_PATH, full, nullptr);
    const std::string dir = full;
    check = [dir](const Ui& ui) { CheckCloseByInput(ui, dir); };
  } else if (mode == "end" && !arg.empty()) {
    check = [arg](const Ui& ui) { End(ui, arg); };
  } else if (mode == "show" && !arg.empty()) {
    showState = std::atoi(arg.c_str());
    check = [showState](const Ui& ui) { CheckShowState(ui, showState); };
  } else {
    return Usage();
  }
  const int result = RunWithChecker(showState, &ConverterMain, backend, check);
  if (!gAbandon) WCHECK_EQ(result, 0);
  if (mode == "convert") {
    WCHECK_EQ(Hex(backend.openFlags), Hex(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN));
    WCHECK_EQ(backend.openBufferSize.load(), 254u);
    WCHECK_EQ(backend.openFilterIndex.load(), 1);
    WCHECK_EQ(backend.openFilters, std::string("All files|*.*|LZW files|*.lzw|"));
    WCHECK(backend.gaugeValuesSet > 2);
    WCHECK_EQ(backend.gaugeLeftUndrawn.load(), 0);
  }
  return lzw::wintest::Result(("window_check " + mode + " " + arg).c_str());
}
