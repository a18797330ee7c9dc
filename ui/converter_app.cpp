/*
 * Builds the program's objects and runs them. ConverterMain keeps the application on its stack for
 * the whole run, and InitMainWindow supplies the main window. It passes the frame no client, so
 * the frame's constructor creates the converter dialog before its base class is built.
 */
#include "ui/converter_app.h"

#include <memory>

#include "ui/converter_dialog.h"
#include "ui/window/styles.h"

using namespace converter;

namespace {
ui::TWindow* ClientOrDialog(ui::TWindow* client) {
  return client != nullptr ? client : new TConverterDlgClient(nullptr, kConverterDialogId);
}
}  // namespace

TSDIDecFrame::TSDIDecFrame(ui::TWindow* parent, const std::string& title, ui::TWindow* client,
                           bool trackMenuSelection, ui::TModule* module)
    : ui::TDecoratedFrame(parent, title, ClientOrDialog(client), trackMenuSelection, module) {}

TSDIDecFrame::~TSDIDecFrame() { Destroy(); }

TConverterApp::TConverterApp() : ui::TApplication(kApplicationName) {}

TConverterApp::~TConverterApp() = default;

void TConverterApp::InitMainWindow() {
  if (nCmdShow != ui::kSwHide && nCmdShow != ui::kSwShowMinNoActive) {
    nCmdShow = ui::kSwShowNormal;
  }
  auto frame = std::make_unique<TSDIDecFrame>(nullptr, GetName(), nullptr, false, nullptr);
  frame->SetShrinkToClient(true);
  // OR first, then AND: the mask clears 0x40050000 whatever the style held before, and removes no
  // bit of kFrameStyleSet.
  frame->Attr().Style = (frame->Attr().Style | kFrameStyleSet) & kFrameStyleKeep;
  frame->SetIcon(this, kIconGroupId);
  frame->SetIconSm(this, kIconGroupId);
  SetMainWindow(frame.release());
  EnableCtl3d(true);
}

int ConverterMain(int, char**) {
  TConverterApp app;
  return app.Run();
}
