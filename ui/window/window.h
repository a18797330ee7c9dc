// TWindow: the portable object behind one window of the window system.
#ifndef LZWCONV_UI_WINDOW_WINDOW_H
#define LZWCONV_UI_WINDOW_WINDOW_H

#include <cstdint>
#include <string>
#include <vector>

#include "ui/window/backend.h"
#include "ui/window/event_handler.h"
#include "ui/window/styles.h"

namespace ui {

class TApplication;
class TDialog;
class TModule;

// What the window is created with.
struct TWindowAttr {
  std::uint32_t Style = 0;
  std::uint32_t ExStyle = 0;
  int Id = 0;  // the control id, for a control bound to a dialog template
};

enum class TTransferDirection { SetData, GetData };

// A window object. It owns its child objects (deleted with it) and its
// window-system window (destroyed with it). Not copyable.
class TWindow : public TEventHandler, protected TWindowEvents {
 public:
  // `parent` may be null; a non-null parent takes ownership of this object.
  explicit TWindow(TWindow* parent, const std::string& title = {}, TModule* module = nullptr);
  ~TWindow() override;
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  // Creates the window-system window (and, through SetupWindow, what
  // belongs to it). Throws std::runtime_error when the window system
  // refuses.
  void Create();
  // Destroys the window-system window, if any; the object stays.
  void Destroy();
  // Asks the children whether the window may close.
  virtual bool CanClose();
  // Destroys the window if CanClose() agrees.
  void CloseWindow();

  THandle GetHandle() const { return handle_; }
  TWindow* GetParent() const { return parent_; }
  // Makes `parent` this object's parent and owner (for a window built
  // without one, such as a frame's client).
  void SetParent(TWindow* parent);
  TModule* GetModule() const;
  TApplication* GetApplication() const;
  TWindowAttr& Attr() { return attr_; }
  const TWindowAttr& Attr() const { return attr_; }
  const std::string& Title() const { return title_; }
  const std::vector<TWindow*>& Children() const { return children_; }

  void ShowWindow(int showState);
  void SetText(const std::string& text);
  std::string GetText(std::size_t maxChars) const;
  void EnableWindow(bool enable);
  bool IsWindowEnabled() const;

  // A modal message box owned by this window; the caption defaults to the
  // application's name. Inside a command it first takes what the window
  // system holds (TakeWaitingMessages): a close request given since the
  // last pump is kept for the command's end, not met by the box.
  void ShowMessageBox(const std::string& text, const std::string* caption = nullptr,
                  std::uint32_t type = kMbOk);

  // The buffer that TransferData copies to and from the children, in their
  // order; it must outlive the window.
  void SetTransferBuffer(void* buffer) { transferBuffer_ = buffer; }
  void* GetTransferBuffer() const { return transferBuffer_; }
  void TransferData(TTransferDirection direction);

 protected:
  // Creates the window-system window; returns its handle.
  virtual THandle PerformCreate();
  // Called once the window exists: creates or binds the children.
  virtual void SetupWindow();
  // A command that no table handled: nothing happens.
  virtual void EvCommand(int id);
  // A close request: by default CloseWindow().
  virtual void EvClose();
  // The window-system window is gone.
  virtual void EvDestroy();
  // A child's window is gone.
  virtual void ChildDestroyed(TWindow* child);
  // A child's window changed its size.
  virtual void ChildResized(TWindow* child);
  // This object's part of the transfer buffer at `buffer`; returns its size
  // (0 for windows that take no part in the transfer).
  virtual std::size_t Transfer(void* buffer, TTransferDirection direction);

  // Marks this object as standing for a control that a template creates: its
  // parent binds it by id instead of creating it.
  void SetBoundById() { boundById_ = true; }
  bool IsBoundById() const { return boundById_; }
  void Bind(THandle handle) { handle_ = handle; }
  bool IsDestroying() const { return destroying_; }

  // TWindowEvents
  void OnCommand(int id) override;
  void OnCloseRequest() override;
  void OnDestroyed() override;
  void OnResized() override;

 private:
  friend class TDialog;  // binds its children to the template's controls
  void ForgetHandles();

  TWindow* parent_ = nullptr;
  std::string title_;
  TModule* module_ = nullptr;
  TWindowAttr attr_;
  THandle handle_ = nullptr;
  void* transferBuffer_ = nullptr;
  bool destroying_ = false;
  bool boundById_ = false;
  std::vector<TWindow*> children_;
};

}  // namespace ui

#endif  // LZWCONV_UI_WINDOW_WINDOW_H
