/*
 * Runs a top-level window around one client window. Setup goes from the base class, which creates
 * the client, to fitting the frame and then applying the icons stored earlier. Afterwards the
 * client drives the frame: its resizing refits the frame when shrinking is on, and its destruction
 * asks the frame to close.
 */
#include "ui/window/frame.h"

#include "ui/window/application.h"

namespace ui {

TFrameWindow::TFrameWindow(TWindow* parent, const std::string& title, TWindow* client,
                           bool shrinkToClient, TModule* module)
    : TWindow(parent, title, module), client_(client), shrinkToClient_(shrinkToClient) {
  Attr().Style = kWsOverlappedWindow | kWsVisible | (client != nullptr ? kWsClipChildren : 0);
  if (client_ != nullptr) client_->SetParent(this);
}

void TFrameWindow::SetIcon(TModule* module, int resourceId) {
  iconModule_ = module;
  iconId_ = resourceId;
  // Without a window the choice is only stored; SetupWindow applies it later.
  if (GetHandle() != nullptr) ApplyIcons();
}

void TFrameWindow::SetIconSm(TModule* module, int resourceId) {
  smallIconModule_ = module;
  smallIconId_ = resourceId;
  if (GetHandle() != nullptr) ApplyIcons();
}

THandle TFrameWindow::PerformCreate() {
  TFrameParams params;
  params.Title = Title();
  params.Style = Attr().Style;
  params.ExStyle = Attr().ExStyle;
  return Backend().CreateFrame(params, *this);
}

void TFrameWindow::SetupWindow() {
  TWindow::SetupWindow();  // creates the client inside the frame
  FitToClient();
  ApplyIcons();
}

void TFrameWindow::ApplyIcons() {
  // Id 0 means no icon was chosen, so setting it later leaves the icon already shown in place.
  if (iconId_ != 0) {
    Backend().SetIcon(GetHandle(), iconModule_ != nullptr ? iconModule_->GetInstance() : nullptr,
                      iconId_, false);
  }
  if (smallIconId_ != 0) {
    Backend().SetIcon(GetHandle(),
                      smallIconModule_ != nullptr ? smallIconModule_->GetInstance() : nullptr,
                      smallIconId_, true);
  }
}

void TFrameWindow::FitToClient() {
  if (!shrinkToClient_ || client_ == nullptr || client_->GetHandle() == nullptr ||
      GetHandle() == nullptr) {
    return;
  }
  Backend().SetClientSize(GetHandle(), Backend().GetWindowSize(client_->GetHandle()));
}

void TFrameWindow::ChildDestroyed(TWindow* child) {
  // The client is gone (the dialog's Exit): the frame closes itself.
  if (child == client_ && GetHandle() != nullptr && !IsDestroying()) {
    Backend().PostClose(GetHandle());
  }
}

void TFrameWindow::ChildResized(TWindow* child) {
  if (child == client_) FitToClient();
}

TDecoratedFrame::TDecoratedFrame(TWindow* parent, const std::string& title, TWindow* client,
                                 bool /*trackMenuSelection: no menu to track*/, TModule* module)
    : TLayoutWindow(parent, title, client, false, module) {}

}  // namespace ui
