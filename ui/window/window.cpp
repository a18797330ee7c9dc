/*
 * Keeps a tree of window objects in step with the windows of the window system. Create obtains a
 * handle and then sets up the children; the handle stays until EvDestroy clears it, whether
 * Destroy began the end or the backend reported it through OnDestroyed. While the handle is null,
 * calls that show, label or enable a window do nothing. Commands and close requests come in
 * through OnCommand and OnCloseRequest, which consult the application object before the virtual
 * handlers run.
 */
#include "ui/window/window.h"

#include <algorithm>
#include <stdexcept>

#include "ui/window/application.h"
#include "ui/window/frame.h"

namespace ui {

TWindow::TWindow(TWindow* parent, const std::string& title, TModule* module)
    : title_(title), module_(module) {
  SetParent(parent);
}

TWindow::~TWindow() {
  Destroy();
  // The list is moved out and each child's parent_ cleared before the delete, so a child's
  // destructor neither edits the list being walked nor calls back into this half-destroyed object.
  std::vector<TWindow*> children = std::move(children_);
  children_.clear();
  for (TWindow* child : children) {
    child->parent_ = nullptr;
    delete child;
  }
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TWindow::SetParent(TWindow* parent) {
  // Returning early keeps the child's place in the list, which sets its offset in the transfer
  // buffer.
  if (parent == parent_) return;
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_ != nullptr) parent_->children_.push_back(this);
}

TModule* TWindow::GetModule() const {
  if (module_ != nullptr) return module_;
  return GetApplicationObject();
}

TApplication* TWindow::GetApplication() const { return GetApplicationObject(); }

void TWindow::Create() {
  if (handle_ != nullptr) return;
  handle_ = PerformCreate();
  if (handle_ == nullptr) throw std::runtime_error("The window system could not create a window");
  SetupWindow();
}

// A class must override this to get a window: with the null from here, Create throws.
THandle TWindow::PerformCreate() { return nullptr; }

void TWindow::SetupWindow() {
  for (TWindow* child : children_) {
    if (!child->IsBoundById()) child->Create();
  }
}

void TWindow::Destroy() {
  // A control bound by id goes with its parent's window, so it is not destroyed on its own.
  if (handle_ == nullptr || boundById_) return;
  destroying_ = true;
  Backend().DestroyWindow(handle_);
  if (handle_ != nullptr) EvDestroy();  // a backend that did not report it
  destroying_ = false;
}

bool TWindow::CanClose() {
  return std::all_of(children_.begin(), children_.end(),
                     [](TWindow* child) { return child->CanClose(); });
}

void TWindow::CloseWindow() {
  if (CanClose()) Destroy();
}

void TWindow::ShowWindow(int showState) {
  if (handle_ != nullptr) Backend().ShowWindow(handle_, showState);
}

void TWindow::SetText(const std::string& text) {
  if (handle_ != nullptr) Backend().SetText(handle_, text);
}

std::string TWindow::GetText(std::size_t maxChars) const {
  if (handle_ == nullptr) return {};
  return Backend().GetText(handle_, maxChars);
}

void TWindow::EnableWindow(bool enable) {
  if (handle_ != nullptr) Backend().EnableWindow(handle_, enable);
}

bool TWindow::IsWindowEnabled() const {
  // Before creation the answer comes from the style the window is to be created with.
  if (handle_ == nullptr) return (attr_.Style & kWsDisabled) == 0;
  return Backend().IsWindowEnabled(handle_);
}

void TWindow::ShowMessageBox(const std::string& text, const std::string* caption,
                         std::uint32_t type) {
  TApplication* app = GetApplication();
  // A close request given since the command's last pump reaches the frame
  // now, to be kept for the command's end: once the box is up it would meet
  // a blocked frame.
  if (app != nullptr && app->InCommand()) app->TakeWaitingMessages();
  const std::string defaultCaption = app != nullptr ? app->GetName() : std::string();
  Backend().ShowMessageBox(handle_, text, caption != nullptr ? *caption : defaultCaption, type);
}

void TWindow::TransferData(TTransferDirection direction) {
  if (transferBuffer_ == nullptr) return;
  auto* field = static_cast<char*>(transferBuffer_);
  // Each child's returned size moves the next one's field: sizes 4, 0 and 8 put the children at
  // offsets 0, 4 and 4.
  for (TWindow* child : children_) field += child->Transfer(field, direction);
}

std::size_t TWindow::Transfer(void*, TTransferDirection) { return 0; }

void TWindow::EvCommand(int) {}

void TWindow::EvClose() {
  TApplication* app = GetApplication();
  const bool mayClose =
      app != nullptr && app->GetMainWindow() == this ? app->CanClose() : CanClose();
  if (mayClose) Destroy();
}

void TWindow::EvDestroy() {
  // Cleared before the parent is told, so ChildDestroyed already sees a child without a handle.
  handle_ = nullptr;
  ForgetHandles();
  if (parent_ != nullptr) parent_->ChildDestroyed(this);
  TApplication* app = GetApplication();
  if (app != nullptr && app->GetMainWindow() == this && app->LoopRunning()) {
    Backend().PostQuit(0);
  }
}

void TWindow::ForgetHandles() {
  for (TWindow* child : children_) {
    // Only bound controls lose their handles here; other children keep theirs until their own
    // EvDestroy.
    if (child->boundById_) {
      child->handle_ = nullptr;
      child->ForgetHandles();
    }
  }
}

void TWindow::ChildDestroyed(TWindow*) {}
void TWindow::ChildResized(TWindow*) {}

void TWindow::OnCommand(int id) {
  TApplication* app = GetApplication();
  if (app != nullptr) app->BeginCommand();
  try {
    if (!Find(TEventInfo{TEventKind::Command, id})) EvCommand(id);
  } catch (...) {
    // Ends the command on the throwing path too, so each BeginCommand has its EndCommand.
    if (app != nullptr) app->EndCommand();
    throw;
  }
  if (app != nullptr) app->EndCommand();
}

void TWindow::OnCloseRequest() {
  TApplication* app = GetApplication();
  if (app != nullptr && app->InCommand()) {
    app->DeferClose(handle_);
    return;
  }
  EvClose();
}

void TWindow::OnDestroyed() {
  // The null check keeps EvDestroy from running twice for one window.
  if (handle_ != nullptr) EvDestroy();
}

void TWindow::OnResized() {
  if (parent_ != nullptr) parent_->ChildResized(this);
}

}  // namespace ui
