#include "ui/win32/message_box.h"

#include <algorithm>
#include <vector>

#include "ui/win32/ansi_names.h"

namespace ui::win32 {
namespace {

// How the text control draws (SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL), and
// so how the text is measured: lines broken between words, and a word too
// long for a line broken inside it.
constexpr UINT kTextFormat = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
constexpr DWORD kTextStyle = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL;
constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
constexpr DWORD kBoxExStyle = WS_EX_DLGMODALFRAME;
constexpr int kIconId = 0x0014;

struct TBox {
  const std::wstring* Text;
  const std::wstring* Caption;
  UINT Type;
  HFONT Font = nullptr;
};

NONCLIENTMETRICSW NonClientMetrics() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;  // the size that every version takes
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return metrics;
}

LPCWSTR IconFor(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return MAKEINTRESOURCEW(32513);         // IDI_HAND
    case MB_ICONQUESTION: return MAKEINTRESOURCEW(32514);     // IDI_QUESTION
    case MB_ICONEXCLAMATION: return MAKEINTRESOURCEW(32515);  // IDI_EXCLAMATION
    case MB_ICONASTERISK: return MAKEINTRESOURCEW(32516);     // IDI_ASTERISK
    default: return nullptr;
  }
}

// `text`'s extent drawn with `font` in lines of at most `maxWidth` pixels.
SIZE Measure(HDC dc, HFONT font, const std::wstring& text, int maxWidth, UINT format) {
  const HGDIOBJ old = SelectObject(dc, font);
  RECT rect{0, 0, maxWidth, 0};
  DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &rect, format | DT_CALCRECT);
  SelectObject(dc, old);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// How far the ink of `text`, laid out in `extent` as Measure gave it,
// reaches to the right: the last glyph of a line may draw a pixel or two
// past its advance (the stem of a "d" in Wine's Tahoma does), and a control
// as wide as the advances alone cuts that off. Drawn once, unclipped, into a
// bitmap of our own.
int InkWidth(HDC dc, HFONT font, const std::wstring& text, SIZE extent, UINT format) {
  const int slack = std::max(8, static_cast<int>(extent.cy));
  const int width = static_cast<int>(extent.cx) + slack;
  const int height = std::max(1, static_cast<int>(extent.cy));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = bitmap ? CreateCompatibleDC(dc) : nullptr;
  if (!memory) {
    if (bitmap) DeleteObject(bitmap);
    return static_cast<int>(extent.cx) + 2;  // a guess that covers a stem
  }
  const HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  const HGDIOBJ oldFont = SelectObject(memory, font);
  RECT all{0, 0, width, height};
  FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(memory, RGB(0, 0, 0));
  SetBkMode(memory, TRANSPARENT);
  RECT laid{0, 0, extent.cx, extent.cy};
  DrawTextW(memory, text.c_str(), -1, &laid, format | DT_NOCLIP);
  GdiFlush();
  const auto* pixels = static_cast<const DWORD*>(bits);
  int ink = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = width - 1; x >= ink; --x) {
      if ((pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF) != 0xFFFFFF) {
        ink = x + 1;
        break;
      }
    }
  }
  SelectObject(memory, oldFont);
  SelectObject(memory, oldBitmap);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return std::max(static_cast<int>(extent.cx), ink);
}

// Dialog base units of `font`: its average character width and its height.
SIZE BaseUnits(HDC dc, HFONT font) {
  const HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE letters{};
  GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
  SelectObject(dc, old);
  return SIZE{(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

void Layout(HWND box, TBox& data) {
  const NONCLIENTMETRICSW metrics = NonClientMetrics();
  data.Font = CreateFontIndirectW(&metrics.lfMessageFont);
  HFONT font = data.Font ? data.Font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HDC dc = GetDC(box);
  const SIZE units = BaseUnits(dc, font);
  const auto dx = [&](int dlu) { return MulDiv(dlu, static_cast<int>(units.cx), 4); };
  const auto dy = [&](int dlu) { return MulDiv(dlu, static_cast<int>(units.cy), 8); };

  HMONITOR monitor = MonitorFromWindow(GetWindow(box, GW_OWNER) ? GetWindow(box, GW_OWNER) : box,
                                       MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  GetMonitorInfoW(monitor, &screen);
  const RECT work = screen.rcWork;
  const int workWidth = static_cast<int>(work.right - work.left);

  SIZE text = Measure(dc, font, *data.Text, workWidth * 3 / 5, kTextFormat);
  text.cx = InkWidth(dc, font, *data.Text, text, kTextFormat);
  const SIZE okText = Measure(dc, font, L"OK", workWidth, DT_SINGLELINE | DT_NOPREFIX);
  HFONT captionFont = CreateFontIndirectW(&metrics.lfCaptionFont);
  const SIZE caption =
      Measure(dc, captionFont ? captionFont : font, *data.Caption, workWidth,
              DT_SINGLELINE | DT_NOPREFIX);
  if (captionFont) DeleteObject(captionFont);
  ReleaseDC(box, dc);

  HICON icon = nullptr;
  if (LPCWSTR name = IconFor(data.Type)) icon = LoadIconW(nullptr, name);
  const int iconSize = icon ? GetSystemMetrics(SM_CXICON) : 0;

  const int margin = dx(8);
  const int gap = dy(7);
  const int buttonWidth = std::max(dx(50), static_cast<int>(okText.cx) + dx(16));
  const int buttonHeight = std::max(dy(14), static_cast<int>(okText.cy) + dy(6));
  const int textLeft = margin + (icon ? iconSize + dx(8) : 0);
  const int bodyHeight = std::max(static_cast<int>(text.cy), iconSize);
  // The caption: its text, the close button and the frame's edges.
  const int captionNeeds = static_cast<int>(caption.cx) + GetSystemMetrics(SM_CXSIZE) +
                           4 * GetSystemMetrics(SM_CXEDGE) + dx(8);
  const int clientWidth = std::max({textLeft + static_cast<int>(text.cx) + margin,
                                    buttonWidth + 2 * margin, captionNeeds});
  const int clientHeight = margin + bodyHeight + gap + buttonHeight + margin;

  if (icon) {
    HWND iconControl = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ICON,
                                       margin, margin + (bodyHeight - iconSize) / 2, iconSize,
                                       iconSize, box, reinterpret_cast<HMENU>(kIconId), nullptr, nullptr);
    SendMessageW(iconControl, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  }
  HWND textControl = CreateWindowExW(0, L"STATIC", data.Text->c_str(), kTextStyle, textLeft,
                                     margin + (bodyHeight - static_cast<int>(text.cy)) / 2,
                                     static_cast<int>(text.cx), static_cast<int>(text.cy), box,
                                     reinterpret_cast<HMENU>(kMessageTextId), nullptr, nullptr);
  SendMessageW(textControl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  HWND button = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                (clientWidth - buttonWidth) / 2, margin + bodyHeight + gap,
                                buttonWidth, buttonHeight, box, reinterpret_cast<HMENU>(IDOK),
                                nullptr, nullptr);
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetFocus(button);

  // Centred on the owner, or on the work area, and kept inside the work area.
  RECT outer{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(box, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(box, GWL_EXSTYLE)));
  const int width = static_cast<int>(outer.right - outer.left);
  const int height = static_cast<int>(outer.bottom - outer.top);
  RECT around = work;
  if (HWND owner = GetWindow(box, GW_OWNER); owner && IsWindowVisible(owner) && !IsIconic(owner)) {
    GetWindowRect(owner, &around);
  }
  int x = static_cast<int>(around.left + around.right) / 2 - width / 2;
  int y = static_cast<int>(around.top + around.bottom) / 2 - height / 2;
  x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
  y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
  SetWindowPos(box, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* data = reinterpret_cast<TBox*>(lParam);
      SetWindowLongPtrW(box, DWLP_USER, lParam);
      SetWindowTextW(box, data->Caption->c_str());
      Layout(box, *data);
      MessageBeep(data->Type & MB_ICONMASK);
      return FALSE;  // the focus is on OK already
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(box, IDOK);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      if (auto* data = reinterpret_cast<TBox*>(GetWindowLongPtrW(box, DWLP_USER)); data && data->Font) {
        DeleteObject(data->Font);
        data->Font = nullptr;
      }
      return FALSE;
    default: return FALSE;
  }
}

// A dialog template with no controls: they are made once the text is
// measured. The words stay DWORD-aligned, as a template must be.
std::vector<DWORD> EmptyTemplate() {
  std::vector<DWORD> words(8, 0);
  auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
  header->style = kBoxStyle;
  header->dwExtendedStyle = kBoxExStyle;
  // cdit, x, y, cx, cy are 0; the menu, class and title fields that follow
  // the header are 0 too ("none", "the dialog class", "no title").
  return words;
}

BOOL CALLBACK CollectEnabled(HWND window, LPARAM param) {
  if (IsWindowVisible(window) && IsWindowEnabled(window)) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  }
  return TRUE;
}

}  // namespace

void RunMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  std::vector<HWND> disabled;
  if (!root && (type & MB_TASKMODAL)) {
    EnumThreadWindows(GetCurrentThreadId(), &CollectEnabled, reinterpret_cast<LPARAM>(&disabled));
    for (HWND window : disabled) EnableWindow(window, FALSE);
  }
  TBox data{&text, &caption, type};
  const std::vector<DWORD> layout = EmptyTemplate();
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()),
                          root, &BoxProc, reinterpret_cast<LPARAM>(&data));
  for (HWND window : disabled) {
    if (IsWindow(window)) EnableWindow(window, TRUE);
  }
}

void RunMessageBoxA(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  RunMessageBox(owner, FromAnsi(text), FromAnsi(caption), type);
}

}  // namespace ui::win32
