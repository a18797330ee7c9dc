// Window-system numbers the layer and the template use: Win32's values, so
// that the Win32 backend passes them on unchanged and the template reader
// knows the names the resource script uses. Named with a k prefix so that
// they never clash with the macros of <windows.h>.
#ifndef LZWCONV_UI_WINDOW_STYLES_H
#define LZWCONV_UI_WINDOW_STYLES_H

#include <cstdint>

namespace ui {

// Command ids of the standard dialog buttons.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// Window styles.
inline constexpr std::uint32_t kWsOverlapped = 0x00000000;
inline constexpr std::uint32_t kWsPopup = 0x80000000;
inline constexpr std::uint32_t kWsChild = 0x40000000;
inline constexpr std::uint32_t kWsMinimize = 0x20000000;
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr std::uint32_t kWsDisabled = 0x08000000;
inline constexpr std::uint32_t kWsClipSiblings = 0x04000000;
inline constexpr std::uint32_t kWsClipChildren = 0x02000000;
inline constexpr std::uint32_t kWsMaximize = 0x01000000;
inline constexpr std::uint32_t kWsCaption = 0x00C00000;
inline constexpr std::uint32_t kWsBorder = 0x00800000;
inline constexpr std::uint32_t kWsDlgFrame = 0x00400000;
inline constexpr std::uint32_t kWsVScroll = 0x00200000;
inline constexpr std::uint32_t kWsHScroll = 0x00100000;
inline constexpr std::uint32_t kWsSysMenu = 0x00080000;
inline constexpr std::uint32_t kWsThickFrame = 0x00040000;
inline constexpr std::uint32_t kWsGroup = 0x00020000;
inline constexpr std::uint32_t kWsTabStop = 0x00010000;
inline constexpr std::uint32_t kWsMinimizeBox = 0x00020000;
inline constexpr std::uint32_t kWsMaximizeBox = 0x00010000;
inline constexpr std::uint32_t kWsOverlappedWindow =
    kWsOverlapped | kWsCaption | kWsSysMenu | kWsThickFrame | kWsMinimizeBox | kWsMaximizeBox;

inline constexpr std::uint32_t kWsExAppWindow = 0x00040000;

// Dialog styles.
inline constexpr std::uint32_t kDsModalFrame = 0x00000080;
inline constexpr std::uint32_t kDsSetFont = 0x00000040;
inline constexpr std::uint32_t kDs3dLook = 0x00000004;

// Button styles.
inline constexpr std::uint32_t kBsPushButton = 0x00000000;
inline constexpr std::uint32_t kBsDefPushButton = 0x00000001;
inline constexpr std::uint32_t kBsTypeMask = 0x0000000F;
inline constexpr std::uint32_t kBsLeft = 0x00000100;
inline constexpr std::uint32_t kBsRight = 0x00000200;
inline constexpr std::uint32_t kBsCenter = 0x00000300;

// Edit styles.
inline constexpr std::uint32_t kEsLeft = 0x00000000;
inline constexpr std::uint32_t kEsCenter = 0x00000001;
inline constexpr std::uint32_t kEsRight = 0x00000002;
inline constexpr std::uint32_t kEsAutoHScroll = 0x00000080;
inline constexpr std::uint32_t kEsReadOnly = 0x00000800;

// Static styles.
inline constexpr std::uint32_t kSsLeft = 0x00000000;
inline constexpr std::uint32_t kSsCenter = 0x00000001;
inline constexpr std::uint32_t kSsRight = 0x00000002;
inline constexpr std::uint32_t kSsTypeMask = 0x0000001F;
inline constexpr std::uint32_t kSsSunken = 0x00001000;

// Show states.
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShowMinimized = 2;
inline constexpr int kSwShowMaximized = 3;
inline constexpr int kSwShowNoActivate = 4;
inline constexpr int kSwShow = 5;
inline constexpr int kSwMinimize = 6;
inline constexpr int kSwShowMinNoActive = 7;
inline constexpr int kSwShowNa = 8;
inline constexpr int kSwRestore = 9;
inline constexpr int kSwShowDefault = 10;

// Message-box types.
inline constexpr std::uint32_t kMbOk = 0x00000000;
inline constexpr std::uint32_t kMbIconStop = 0x00000010;
inline constexpr std::uint32_t kMbTaskModal = 0x00002000;

// Open-file dialog flags.
inline constexpr std::uint32_t kOfnHideReadOnly = 0x00000004;
inline constexpr std::uint32_t kOfnNoReadOnlyReturn = 0x00008000;
inline constexpr std::uint32_t kOfnPathMustExist = 0x00000800;
inline constexpr std::uint32_t kOfnFileMustExist = 0x00001000;

}  // namespace ui

#endif  // LZWCONV_UI_WINDOW_STYLES_H
