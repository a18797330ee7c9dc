// What the stand-in tests share: the converter program set up on the
// recording backend as its start-up would, without running the loop.
#ifndef LZWCONV_UI_TESTS_FIXTURE_H
#define LZWCONV_UI_TESTS_FIXTURE_H

#include <string>

#include "ui/converter_app.h"
#include "ui/converter_dialog.h"
#include "ui/tests/recording_backend.h"
#include "ui/window/startup.h"

namespace ui::testing {

// TConverterApp with its instance initialisation reachable.
class TTestApp : public TConverterApp {
 public:
  void Start() { InitInstance(); }
};

// One start of the program on the stand-in.
class TProgram {
 public:
  explicit TProgram(int showState = kSwShowDefault, const std::string& commandLine = {},
                    bool start = true)
      : backend_(ProgramResources()) {
    SetBackend(&backend_);
    SetStartUpValues(TStartUpValues{nullptr, commandLine, showState});
    app_ = std::make_unique<TTestApp>();
    if (start) app_->Start();
  }
  ~TProgram() {
    app_.reset();
    SetBackend(nullptr);
  }
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  TRecordingBackend& Backend() { return backend_; }
  TTestApp& App() { return *app_; }
  TFrameWindow& Frame() { return *app_->GetMainWindow(); }
  TConverterDlgClient& Dialog() {
    return *dynamic_cast<TConverterDlgClient*>(Frame().GetClientWindow());
  }
  TFakeWindow& Control(int id) { return *TRecordingBackend::Window(
      backend_.GetDialogItem(Dialog().GetHandle(), id)); }
  // Sets the path box's text as a selection would, and enables Convert.
  void SetPath(const std::string& path) {
    backend_.SetText(Dialog().PathBox().GetHandle(), path);
    backend_.EnableWindow(Dialog().ConvertButton().GetHandle(), true);
  }
  // Clicks Convert from the loop, then Exit; returns the run's result.
  int RunConvertThenExit() {
    backend_.Click(converter::kIdConvert);
    backend_.Click(converter::kIdExit);
    return app_->Run();
  }

 private:
  TRecordingBackend backend_;
  std::unique_ptr<TTestApp> app_;
};

}  // namespace ui::testing

#endif  // LZWCONV_UI_TESTS_FIXTURE_H
