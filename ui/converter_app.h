// The converter program: its application object, its main frame, and its
// entry function.
#ifndef LZWCONV_UI_CONVERTER_APP_H
#define LZWCONV_UI_CONVERTER_APP_H

#include <string>

#include "ui/window/application.h"
#include "ui/window/frame.h"

namespace converter {

// The main window's caption and every message box's.
inline constexpr const char* kApplicationName = "lzwconv v01.00 2026 by the lzwconv authors";
inline constexpr int kIconGroupId = 1001;

// The frame style: visible, clipping its children, caption, system menu and
// minimize box; no thick frame (fixed size), no maximize box.
inline constexpr std::uint32_t kFrameStyleSet = 0x12CA0000;
inline constexpr std::uint32_t kFrameStyleKeep = 0xBFFAFFFF;

}  // namespace converter

class TConverterApp : public ui::TApplication {
 public:
  TConverterApp();
  ~TConverterApp() override;

 protected:
  // Adjusts the show state (0 and 7 stay, anything else becomes 1) and
  // installs the frame with the converter dialog as its client.
  void InitMainWindow() override;
};

class TSDIDecFrame : public ui::TDecoratedFrame {
 public:
  // With no client, the frame makes a converter dialog its client.
  TSDIDecFrame(ui::TWindow* parent, const std::string& title, ui::TWindow* client,
               bool trackMenuSelection = false, ui::TModule* module = nullptr);
  ~TSDIDecFrame() override;
};

// The entry function: runs a TConverterApp and returns the run's result.
// The arguments are not used.
int ConverterMain(int argc, char** argv);

#endif  // LZWCONV_UI_CONVERTER_APP_H
