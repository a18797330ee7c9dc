// The application object: the process's module (its name and resources),
// its message loop, and its main window.
#ifndef LZWCONV_UI_WINDOW_APPLICATION_H
#define LZWCONV_UI_WINDOW_APPLICATION_H

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ui/window/backend.h"
#include "ui/window/event_handler.h"

namespace ui {

class TFrameWindow;

// A module: a name and the instance whose resources it gives.
class TModule {
 public:
  TModule(const std::string& name, TInstance instance) : name_(name), instance_(instance) {}
  virtual ~TModule() = default;
  const std::string& GetName() const { return name_; }
  TInstance GetInstance() const { return instance_; }

 private:
  std::string name_;
  TInstance instance_;
};

// The message loop of the user-interface thread.
class TMsgThread {
 public:
  virtual ~TMsgThread() = default;
  // Runs the loop until a quit request; returns its code.
  int MessageLoop();
  bool LoopRunning() const { return loopRunning_; }
  // Lets the window system repaint while a long command runs, and takes
  // the close requests given meanwhile (kept until the command's end);
  // other user input is dropped. Cheap enough to call per chunk: it does the
  // work at most every few tens of milliseconds.
  void PumpWaitingMessages();
  // The same at once, whenever the last pump ran: for the moment before a
  // modal box ends a command, which must find no close request still
  // waiting (a box blocks the frame, and a window system may drop a close
  // request for a blocked window: Qt on X does).
  void TakeWaitingMessages();

 private:
  bool loopRunning_ = false;
  // When the last pump ran, in Backend().Ticks().
  std::optional<std::chrono::milliseconds> lastPump_;
};

class TApplication : public TModule, public TMsgThread, public TEventHandler {
 public:
  // Takes over the instance, the command line and the requested show state
  // from the start-up (StartUpValues()), and becomes the process's
  // application (GetApplicationObject()). One at a time.
  explicit TApplication(const std::string& name);
  // Destroys and deletes the main window.
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // When no main window exists: InitApplication, InitInstance (which calls
  // InitMainWindow and creates and shows the main window); then the message
  // loop. Returns the loop's result.
  virtual int Run();

  // Installs `window` as the main window, owned by the application; it gets
  // the extended style WS_EX_APPWINDOW. Returns the one it replaces.
  TFrameWindow* SetMainWindow(TFrameWindow* window);
  TFrameWindow* GetMainWindow() const { return mainWindow_; }
  virtual bool CanClose();

  // The three-dimensional look of controls: the window systems the layer
  // runs on draw controls that way themselves, so the request changes nothing.
  void EnableCtl3d(bool enable = true) { (void)enable; }

  // Commands run one at a time on the one thread; a close request that
  // arrives while one runs waits until it has returned.
  void BeginCommand() { ++commandDepth_; }
  void EndCommand();
  bool InCommand() const { return commandDepth_ > 0; }
  void DeferClose(THandle window);

  // The start-up show state. (The command line is ignored.)
  int nCmdShow;

 protected:
  virtual void InitApplication() {}
  virtual void InitInstance();
  // The main-window hook: creates the main window and installs it.
  virtual void InitMainWindow() {}

 private:
  TFrameWindow* mainWindow_ = nullptr;
  int commandDepth_ = 0;
  std::vector<THandle> deferredCloses_;
};

// The process's application object; null when none exists.
TApplication* GetApplicationObject();

}  // namespace ui

#endif  // LZWCONV_UI_WINDOW_APPLICATION_H
