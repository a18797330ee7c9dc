#include "ui/window/application.h"

#include <stdexcept>
#include <utility>

#include "ui/window/frame.h"
#include "ui/window/startup.h"

namespace ui {
namespace {
TApplication* current = nullptr;

// How often a long command lets the window system repaint.
constexpr std::chrono::milliseconds kPumpInterval{25};
}  // namespace

TApplication* GetApplicationObject() { return current; }

int TMsgThread::MessageLoop() {
  loopRunning_ = true;
  int result = 0;
  try {
    result = Backend().RunMessageLoop();
  } catch (...) {
    loopRunning_ = false;
    throw;
  }
  loopRunning_ = false;
  return result;
}

void TMsgThread::PumpWaitingMessages() {
  // The backend's clock: this runs once per chunk of a conversion, and
  // reading the standard clock can cost a call into the system (it does
  // under Wine).
  const std::chrono::milliseconds now = Backend().Ticks();
  if (lastPump_ && now - *lastPump_ < kPumpInterval) return;
  lastPump_ = now;
  Backend().ProcessNonInputEvents();
}

void TMsgThread::TakeWaitingMessages() {
  lastPump_ = Backend().Ticks();
  Backend().ProcessNonInputEvents();
}

TApplication::TApplication(const std::string& name)
    : TModule(name, StartUpValues().Instance),
      nCmdShow(StartUpValues().ShowState) {
  if (current != nullptr) throw std::logic_error("a second application object");
  current = this;
}

TApplication::~TApplication() {
  delete mainWindow_;  // destroys its window first, then its children
  mainWindow_ = nullptr;
  current = nullptr;
}

int TApplication::Run() {
  if (mainWindow_ == nullptr) {
    InitApplication();
    InitInstance();
  }
  return MessageLoop();
}

void TApplication::InitInstance() {
  InitMainWindow();
  if (mainWindow_ == nullptr) throw std::runtime_error("No main window");
  mainWindow_->Create();
  mainWindow_->ShowWindow(nCmdShow);
}

TFrameWindow* TApplication::SetMainWindow(TFrameWindow* window) {
  TFrameWindow* const previous = mainWindow_;
  mainWindow_ = window;
  if (window != nullptr) window->Attr().ExStyle |= kWsExAppWindow;
  return previous;
}

bool TApplication::CanClose() { return mainWindow_ == nullptr || mainWindow_->CanClose(); }

void TApplication::EndCommand() {
  if (--commandDepth_ > 0 || deferredCloses_.empty()) return;
  const std::vector<THandle> closes = std::move(deferredCloses_);
  deferredCloses_.clear();
  for (const THandle window : closes) Backend().PostClose(window);
}

void TApplication::DeferClose(THandle window) {
  if (window != nullptr) deferredCloses_.push_back(window);
}

}  // namespace ui
