// Frame windows: a top-level window whose client area is one client window.
#ifndef LZWCONV_UI_WINDOW_FRAME_H
#define LZWCONV_UI_WINDOW_FRAME_H

#include <string>

#include "ui/window/window.h"

namespace ui {

class TFrameWindow : public TWindow {
 public:
  // The default style is a visible overlapped window (caption, system menu,
  // thick frame, minimize and maximize boxes), clipping its children when it
  // has a client. The frame owns `client`.
  TFrameWindow(TWindow* parent, const std::string& title, TWindow* client = nullptr,
               bool shrinkToClient = false, TModule* module = nullptr);

  TWindow* GetClientWindow() const { return client_; }
  // Shrink to client: the frame's client area is kept exactly as large as
  // the client window.
  void SetShrinkToClient(bool on) { shrinkToClient_ = on; }
  bool ShrinkToClient() const { return shrinkToClient_; }
  // The large and the small icon, from icon group `resourceId` of `module`.
  // Applied when the window is created, and at once if it exists. An icon
  // that cannot be loaded leaves the frame without it.
  void SetIcon(TModule* module, int resourceId);
  void SetIconSm(TModule* module, int resourceId);

 protected:
  THandle PerformCreate() override;
  void SetupWindow() override;
  void ChildDestroyed(TWindow* child) override;
  void ChildResized(TWindow* child) override;

 private:
  void FitToClient();
  void ApplyIcons();

  TWindow* client_ = nullptr;
  bool shrinkToClient_ = false;
  TModule* iconModule_ = nullptr;
  int iconId_ = 0;
  TModule* smallIconModule_ = nullptr;
  int smallIconId_ = 0;
};

// A frame that lays out its client: the client fills the frame's client
// area (the backend places it there), and that is the only layout used.
class TLayoutWindow : public TFrameWindow {
 public:
  using TFrameWindow::TFrameWindow;
};

// A frame with room for decorations (tool bars, status bars); this program
// adds none, so it is a layout frame with its client.
class TDecoratedFrame : public TLayoutWindow {
 public:
  TDecoratedFrame(TWindow* parent, const std::string& title, TWindow* client,
                  bool trackMenuSelection = false, TModule* module = nullptr);
};

}  // namespace ui

#endif  // LZWCONV_UI_WINDOW_FRAME_H
