/*
 * Plays the window system from memory: creating calls make records, later calls look a record up
 * by its handle, change it and mostly log a line, and a queue of closures stands for pending
 * events. A handle is simply the record's address. Records are marked dead on destruction but stay
 * allocated as long as the backend, so stale handles and pointers can still be read and tested.
 * Nothing queued runs by itself: RunMessageLoop runs one event at a time, while
 * ProcessNonInputEvents takes the whole queue and runs only what is not user input.
 */
#include "ui/tests/recording_backend.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "ui/window/styles.h"

namespace ui::testing {
namespace {

THandle HandleOf(TFakeWindow* window) { return reinterpret_cast<THandle>(window); }

// Dialog units to pixels with the base units of 8-point MS Sans Serif.
constexpr int kBaseX = 6;
constexpr int kBaseY = 13;
int PixelsX(int units) { return (units * kBaseX + 2) / 4; }
int PixelsY(int units) { return (units * kBaseY + 4) / 8; }

}  // namespace

TRecordingBackend::TRecordingBackend(TResourceScript resources, TGaugeSteps gaugeSteps)
    : resources_(std::move(resources)), gaugeSteps_(gaugeSteps) {}

TRecordingBackend::~TRecordingBackend() = default;

// Matches plain text, so the prefix decides how narrow the answer is: "SetGauge" finds range and
// value lines alike, "SetGaugeValue " only the values. An empty prefix matches the whole log.
std::vector<std::string> TRecordingBackend::LogOf(const std::string& prefix) const {
  std::vector<std::string> lines;
  for (const std::string& line : log_) {
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  }
  return lines;
}

// The gate for calls that take a handle: null and destroyed windows both come back as null, so
// such calls change nothing and leave no line in the log.
TFakeWindow* TRecordingBackend::Live(THandle handle) const {
  TFakeWindow* const window = Window(handle);
  return window != nullptr && window->Alive ? window : nullptr;
}

TFakeWindow* TRecordingBackend::NewWindow() {
  // Each record has its own allocation because handles, Parent and Children hold raw addresses,
  // which must survive the growth of windows_.
  windows_.push_back(std::make_unique<TFakeWindow>());
  return windows_.back().get();
}

std::string TRecordingBackend::NameOf(const TFakeWindow* window) const {
  if (window == nullptr) return "none";
  switch (window->WindowKind) {
    case TFakeWindow::Kind::Frame: return "frame";
    case TFakeWindow::Kind::Dialog: return "dialog";
    case TFakeWindow::Kind::Control: break;
  }
  return std::to_string(window->Id);
}

// Dead dialogs are skipped, so after a dialog is destroyed and created again the same id finds the
// new dialog's control.
TFakeWindow* TRecordingBackend::Control(int id) const {
  for (const auto& window : windows_) {
    if (window->Alive && window->WindowKind == TFakeWindow::Kind::Dialog) {
      for (TFakeWindow* child : window->Children) {
        if (child->Id == id) return child;
      }
    }
  }
  return nullptr;
}

TFakeWindow* TRecordingBackend::Frame() const {
  for (const auto& window : windows_) {
    if (window->Alive && window->WindowKind == TFakeWindow::Kind::Frame) return window.get();
  }
  return nullptr;
}

void TRecordingBackend::Click(int id) {
  // The control is looked up when the event runs, not when it is queued: a test can click before
  // the dialog exists, and the enabled state at delivery counts.
  queue_.push_back({true, [this, id] {
                      TFakeWindow* const control = Control(id);
                      if (control == nullptr || !control->Enabled) return;
                      TFakeWindow* const dialog = control->Parent;
                      if (dialog->Events != nullptr) dialog->Events->OnCommand(id);
                    }});
}

void TRecordingBackend::PressEscape() {
  queue_.push_back({true, [this] {
                      for (const auto& window : windows_) {
                        if (window->Alive && window->WindowKind == TFakeWindow::Kind::Dialog &&
                            window->Events != nullptr) {
                          // Return straight after the call: the handler may create windows, and a
                          // grown windows_ would invalidate the iterators of this loop.
                          window->Events->OnCommand(kIdCancel);
                          return;
                        }
                      }
                    }});
}

void TRecordingBackend::RequestClose() {
  // Not input, so a pump delivers it; marked Close, so a message box that comes first removes it.
  queue_.push_back({false,
                    [this] {
                      TFakeWindow* const frame = Frame();
                      if (frame != nullptr && frame->Events != nullptr) frame->Events->OnCloseRequest();
                    },
                    true});
}

std::chrono::milliseconds TRecordingBackend::Ticks() {
  return FrozenClock ? std::chrono::milliseconds(0) : TBackend::Ticks();
}

void TRecordingBackend::Queue(std::function<void()> action) {
  queue_.push_back({true, std::move(action)});
}

// The quit code is checked before each event, so PostQuit inside an action ends the loop once that
// action returns, with later events left in the queue. Resetting the code lets the loop be run
// again.
int TRecordingBackend::RunMessageLoop() {
  for (;;) {
    if (quit_) {
      const int code = *quit_;
      quit_.reset();
      return code;
    }
    // With no quit code and no events a real loop would block; throwing makes the test fail
    // instead of hang.
    if (queue_.empty()) throw std::logic_error("the message loop waits for events that never come");
    // Taken off the queue before it runs, since the action may itself queue events, pump, or show
    // a box that erases from queue_.
    TQueued next = std::move(queue_.front());
    queue_.pop_front();
    next.Action();
  }
}

void TRecordingBackend::PostQuit(int code) {
  Note("PostQuit " + std::to_string(code));
  quit_ = code;
}

void TRecordingBackend::ProcessNonInputEvents() {
  ++pumps_;
  // Runs before the queue is taken, so what the hook queues belongs to this same pump.
  if (OnPump) OnPump();
  // What was waiting when the call began: user input is dropped, the rest
  // is delivered.
  std::deque<TQueued> waiting = std::move(queue_);
  // A moved-from deque has no guaranteed content, hence the clear. Events queued by the actions
  // below land in queue_ and wait for the next pump or the loop.
  queue_.clear();
  for (TQueued& event : waiting) {
    if (event.Input) {
      Note("InputDropped");
    } else {
      event.Action();
    }
  }
}

THandle TRecordingBackend::CreateFrame(const TFrameParams& params, TWindowEvents& events) {
  TFakeWindow* const frame = NewWindow();
  frame->WindowKind = TFakeWindow::Kind::Frame;
  frame->Text = params.Title;
  frame->Style = params.Style;
  frame->ExStyle = params.ExStyle;
  frame->Events = &events;
  // The border alone, that is a client area of 0 x 0, until SetClientSize is called.
  frame->Size = kFrameBorder;
  Note("CreateFrame " + params.Title);
  return HandleOf(frame);
}

THandle TRecordingBackend::CreateDialogWindow(TInstance, int resourceId, THandle parent,
                                              TWindowEvents& events) {
  const TDialogTemplate* const found = resources_.FindDialog(resourceId);
  // An unknown id fails before any record is made, and nothing is logged.
  if (found == nullptr) return nullptr;
  TFakeWindow* const dialog = NewWindow();
  dialog->WindowKind = TFakeWindow::Kind::Dialog;
  dialog->Id = resourceId;
  dialog->Text = found->Caption;
  dialog->Style = found->Style;
  dialog->Events = &events;
  // A null or destroyed parent leaves the dialog without one, logged as "in none".
  dialog->Parent = Live(parent);
  dialog->Size = TSize{PixelsX(found->Width), PixelsY(found->Height)};
  if (dialog->Parent != nullptr) dialog->Parent->Children.push_back(dialog);
  for (const TControlTemplate& item : found->Controls) {
    TFakeWindow* const control = NewWindow();
    control->Id = item.Id;
    control->ClassName = item.ClassName;
    control->Text = item.Text;
    control->Style = item.Style;
    control->Enabled = (item.Style & kWsDisabled) == 0;
    control->Size = TSize{PixelsX(item.Width), PixelsY(item.Height)};
    control->Parent = dialog;
    dialog->Children.push_back(control);
  }
  Note("CreateDialogWindow " + std::to_string(resourceId) + " in " + NameOf(dialog->Parent));
  return HandleOf(dialog);
}

THandle TRecordingBackend::GetDialogItem(THandle dialog, int id) {
  TFakeWindow* const window = Live(dialog);
  if (window == nullptr) return nullptr;
  for (TFakeWindow* child : window->Children) {
    // The kind is checked because a window's children can also be dialogs, whose Id is a resource
    // id.
    if (child->WindowKind == TFakeWindow::Kind::Control && child->Id == id) return HandleOf(child);
  }
  return nullptr;
}

void TRecordingBackend::DestroyWindow(THandle handle) {
  TFakeWindow* const window = Live(handle);
  if (window == nullptr) return;
  Note("DestroyWindow " + NameOf(window));
  // The window first, then the dialogs inside it, as the real systems do.
  std::vector<TFakeWindow*> gone = {window};
  // The list is complete before the first OnDestroyed, so handlers cannot disturb the walk over
  // Children.
  for (TFakeWindow* child : window->Children) {
    if (child->WindowKind == TFakeWindow::Kind::Dialog && child->Alive) gone.push_back(child);
  }
  for (TFakeWindow* each : gone) {
    // Dead before its handler is told, so a DestroyWindow on the same window from within
    // OnDestroyed returns at once.
    each->Alive = false;
    for (TFakeWindow* child : each->Children) {
      if (child->WindowKind == TFakeWindow::Kind::Control) child->Alive = false;
    }
    // Clearing Events first means one notice per window: if the frame's handler destroys an inner
    // dialog itself, that dialog is still in the list but its Events is null by now.
    if (TWindowEvents* const events = std::exchange(each->Events, nullptr)) events->OnDestroyed();
  }
}

void TRecordingBackend::PostClose(THandle handle) {
  TFakeWindow* const window = Live(handle);
  if (window == nullptr) return;
  Note("PostClose " + NameOf(window));
  // Close stays false, so unlike RequestClose this survives a message box. The window may be
  // destroyed while the event waits, hence the second look at Alive.
  queue_.push_back({false, [window] {
                      if (window->Alive && window->Events != nullptr) window->Events->OnCloseRequest();
                    }});
}

void TRecordingBackend::ShowWindow(THandle handle, int showState) {
  if (TFakeWindow* const window = Live(handle)) {
    window->ShowState = showState;
    Note("ShowWindow " + NameOf(window) + " " + std::to_string(showState));
  }
}

void TRecordingBackend::SetText(THandle handle, const std::string& text) {
  if (TFakeWindow* const window = Live(handle)) {
    window->Text = text;
    Note("SetText " + NameOf(window) + " " + text);
  }
}

std::string TRecordingBackend::GetText(THandle handle, std::size_t maxChars) {
  const TFakeWindow* const window = Live(handle);
  if (window == nullptr) return {};
  return window->Text.substr(0, maxChars);
}

void TRecordingBackend::EnableWindow(THandle handle, bool enable) {
  if (TFakeWindow* const window = Live(handle)) {
    window->Enabled = enable;
    Note("EnableWindow " + NameOf(window) + (enable ? " on" : " off"));
  }
}

bool TRecordingBackend::IsWindowEnabled(THandle handle) {
  const TFakeWindow* const window = Live(handle);
  return window != nullptr && window->Enabled;
}

TSize TRecordingBackend::GetWindowSize(THandle handle) {
  const TFakeWindow* const window = Live(handle);
  return window != nullptr ? window->Size : TSize{};
}

void TRecordingBackend::SetClientSize(THandle frame, TSize client) {
  if (TFakeWindow* const window = Live(frame)) {
    // Size is the outer size, while the log gives the client size: a client area of 400 x 300 is
    // stored as 408 x 330.
    window->Size = TSize{client.Width + kFrameBorder.Width, client.Height + kFrameBorder.Height};
    Note("SetClientSize " + std::to_string(client.Width) + "x" + std::to_string(client.Height));
  }
}

bool TRecordingBackend::SetIcon(THandle frame, TInstance, int resourceId, bool smallIcon) {
  TFakeWindow* const window = Live(frame);
  if (window == nullptr || resources_.FindIcon(resourceId) == nullptr) return false;
  window->Icons.push_back(resourceId);
  Note(std::string("SetIcon ") + (smallIcon ? "small " : "large ") + std::to_string(resourceId));
  return true;
}

// Only records the limit: SetText does not cut to it, and no line is logged.
void TRecordingBackend::LimitText(THandle edit, int maxChars) {
  if (TFakeWindow* const window = Live(edit)) window->TextLimit = maxChars;
}

// Leaves GaugeValue alone even when it falls outside the new limits; the caller sends the clamped
// value in a SetGaugeValue of its own.
void TRecordingBackend::SetGaugeRange(THandle gauge, std::int32_t low, std::int32_t high) {
  if (TFakeWindow* const window = Live(gauge)) {
    window->GaugeLow = low;
    window->GaugeHigh = high;
    Note("SetGaugeRange " + NameOf(window) + " " + std::to_string(low) + " " + std::to_string(high));
  }
}

void TRecordingBackend::SetGaugeValue(THandle gauge, std::int32_t value) {
  if (TFakeWindow* const window = Live(gauge)) {
    window->GaugeValue = value;
    // The gauge tests read the number after the last space, so the value has to stay at the end of
    // the line.
    Note("SetGaugeValue " + NameOf(window) + " " + std::to_string(value));
  }
}

TGaugeSteps TRecordingBackend::GetGaugeSteps(THandle gauge) {
  return Live(gauge) != nullptr ? gaugeSteps_ : TGaugeSteps{};
}

void TRecordingBackend::ShowMessageBox(THandle owner, const std::string& text,
                                       const std::string& caption, std::uint32_t type) {
  boxes_.push_back(TShownBox{owner, text, caption, type});
  Note("ShowMessageBox " + text);
  // Close requests go before WhileBoxShows runs, so one queued by that hook is kept; queued input
  // is untouched. The elements past `dropped` are only counted, one log line each, as remove_if
  // leaves their contents unspecified.
  const auto dropped = std::remove_if(queue_.begin(), queue_.end(),
                                      [](const TQueued& event) { return event.Close; });
  for (auto it = dropped; it != queue_.end(); ++it) Note("CloseDroppedByTheBox");
  queue_.erase(dropped, queue_.end());
  if (WhileBoxShows) WhileBoxShows(boxes_.back());
  Note("MessageBoxClosed");
}

bool TRecordingBackend::RunOpenFileDialog(TOpenFileRequest& request) {
  // Copied before Path is filled in, so the test sees the request as the caller made it.
  openRequests_.push_back(request);
  Note("RunOpenFileDialog");
  if (OpenFileAnswers.empty()) return false;
  const std::optional<std::string> answer = std::move(OpenFileAnswers.front());
  OpenFileAnswers.pop_front();
  // The extra 1 is room for a terminating null: a BufferSize of 260 takes 259 characters. A path
  // that is too long counts as a cancel, uses up its answer and leaves Path as it was.
  if (!answer || answer->size() + 1 > request.BufferSize) return false;
  request.Path = *answer;
  return true;
}

}  // namespace ui::testing
