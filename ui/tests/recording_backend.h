// A stand-in for the window-system backend that draws nothing and records
// what it is asked, so that the portable window layer, the converter dialog
// and the application run in every build, without a window system: windows
// are records, the controls come from the dialog templates of the resource
// script, the message loop is a queue, and the modal dialogs are answered by
// the test.
//
// Input and window-system events are queued by the test (Click, PressEscape,
// RequestClose, ...) and delivered by RunMessageLoop in order. As the
// backend contract asks, ProcessNonInputEvents delivers the queued close
// requests and drops the queued user input; a close request still queued
// when a message box comes is dropped, as Qt on X drops a close request for
// a window that a modal box blocks.
#ifndef LZWCONV_UI_TESTS_RECORDING_BACKEND_H
#define LZWCONV_UI_TESTS_RECORDING_BACKEND_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/window/backend.h"
#include "ui/window/resource_script.h"

namespace ui::testing {

// One window of the stand-in: a frame, a dialog, or a control of a dialog.
struct TFakeWindow {
  enum class Kind { Frame, Dialog, Control };
  Kind WindowKind = Kind::Control;
  int Id = 0;             // a control's id, a dialog's resource id
  std::string ClassName;  // a control's class: "BUTTON", "EDIT", ...
  std::string Text;
  std::uint32_t Style = 0;
  std::uint32_t ExStyle = 0;
  bool Enabled = true;
  bool Alive = true;
  int ShowState = -1;  // the last ShowWindow, -1 before it
  int TextLimit = -1;
  TSize Size;
  TFakeWindow* Parent = nullptr;
  TWindowEvents* Events = nullptr;
  std::vector<TFakeWindow*> Children;
  // A progress bar: what the backend was last asked to show.
  std::int32_t GaugeLow = 0, GaugeHigh = 100, GaugeValue = 0;
  std::vector<int> Icons;  // the icon ids set, large then small
};

// What a message box showed.
struct TShownBox {
  THandle Owner = nullptr;
  std::string Text;
  std::string Caption;
  std::uint32_t Type = 0;
};

class TRecordingBackend final : public TBackend {
 public:
  // Dialogs come from `resources`; every gauge reports `gaugeSteps`.
  explicit TRecordingBackend(TResourceScript resources, TGaugeSteps gaugeSteps = {300, false, 1});
  ~TRecordingBackend() override;

  // ---- what the test reads
  // One line per call that changes or shows something, in order, e.g.
  // "SetGaugeValue 104 250", "ShowMessageBox Done!", "DestroyWindow frame".
  const std::vector<std::string>& Log() const { return log_; }
  // The lines of Log() that begin with `prefix`.
  std::vector<std::string> LogOf(const std::string& prefix) const;
  void ClearLog() { log_.clear(); }
  const std::vector<TShownBox>& Boxes() const { return boxes_; }
  const std::vector<TOpenFileRequest>& OpenRequests() const { return openRequests_; }
  // The record behind a handle; null for null.
  static TFakeWindow* Window(THandle handle) { return reinterpret_cast<TFakeWindow*>(handle); }
  // The control `id` of the first live dialog that has one.
  TFakeWindow* Control(int id) const;
  TFakeWindow* Frame() const;
  // How often ProcessNonInputEvents ran.
  int Pumps() const { return pumps_; }

  // ---- what the test scripts
  // Answers for the coming Open-file dialogs, in order: a path, or nullopt
  // for a cancelled dialog. With none left, the dialog is cancelled.
  std::deque<std::optional<std::string>> OpenFileAnswers;
  // Runs while a message box is up (before it "closes"), with the box.
  std::function<void(const TShownBox&)> WhileBoxShows;
  // Runs at each ProcessNonInputEvents, before the queue is looked at.
  std::function<void()> OnPump;
  // Ticks() stands still: a long command pumps once, at its first step.
  bool FrozenClock = false;
  void SetGaugeSteps(TGaugeSteps steps) { gaugeSteps_ = steps; }

  // User input, delivered by the loop only: a click on control `id` of a
  // live dialog (nothing when it is disabled), and Escape in a dialog.
  void Click(int id);
  void PressEscape();
  // A close request of the window system (the frame's close button, its
  // system menu, Alt+F4): delivered by the loop and by ProcessNonInputEvents.
  void RequestClose();
  // Anything else the test wants run from the loop, as user input.
  void Queue(std::function<void()> action);

  // ---- TBackend
  int RunMessageLoop() override;
  void PostQuit(int code) override;
  void ProcessNonInputEvents() override;
  std::chrono::milliseconds Ticks() override;
  THandle CreateFrame(const TFrameParams& params, TWindowEvents& events) override;
  THandle CreateDialogWindow(TInstance instance, int resourceId, THandle parent,
                             TWindowEvents& events) override;
  THandle GetDialogItem(THandle dialog, int id) override;
  void DestroyWindow(THandle window) override;
  void PostClose(THandle window) override;
  void ShowWindow(THandle window, int showState) override;
  void SetText(THandle window, const std::string& text) override;
  std::string GetText(THandle window, std::size_t maxChars) override;
  void EnableWindow(THandle window, bool enable) override;
  bool IsWindowEnabled(THandle window) override;
  TSize GetWindowSize(THandle window) override;
  void SetClientSize(THandle frame, TSize client) override;
  bool SetIcon(THandle frame, TInstance instance, int resourceId, bool smallIcon) override;
  void LimitText(THandle edit, int maxChars) override;
  void SetGaugeRange(THandle gauge, std::int32_t low, std::int32_t high) override;
  void SetGaugeValue(THandle gauge, std::int32_t value) override;
  TGaugeSteps GetGaugeSteps(THandle gauge) override;
  void ShowMessageBox(THandle owner, const std::string& text, const std::string& caption,
                      std::uint32_t type) override;
  bool RunOpenFileDialog(TOpenFileRequest& request) override;

  // The frame's border around its client area, in pixels.
  static constexpr TSize kFrameBorder{8, 30};

 private:
  struct TQueued {
    bool Input = true;
    std::function<void()> Action;
    bool Close = false;
  };
  TFakeWindow* Live(THandle handle) const;
  TFakeWindow* NewWindow();
  std::string NameOf(const TFakeWindow* window) const;
  void Note(std::string line) { log_.push_back(std::move(line)); }

  TResourceScript resources_;
  TGaugeSteps gaugeSteps_;
  std::vector<std::unique_ptr<TFakeWindow>> windows_;
  std::deque<TQueued> queue_;
  std::vector<std::string> log_;
  std::vector<TShownBox> boxes_;
  std::vector<TOpenFileRequest> openRequests_;
  std::optional<int> quit_;
  int pumps_ = 0;
};

// The program's resource script (ui/resources/lzwconv.rc), as built into
// the tests.
const TResourceScript& ProgramResources();

}  // namespace ui::testing

#endif  // LZWCONV_UI_TESTS_RECORDING_BACKEND_H
