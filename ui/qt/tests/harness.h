// What the window tests share: a converter application on the Qt backend,
// set up as the start-up would, and drivers for the modal dialogs (the
// Open-file dialog, the message boxes) that the program runs.
#ifndef LZWCONV_UI_QT_TESTS_HARNESS_H
#define LZWCONV_UI_QT_TESTS_HARNESS_H

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/converter_app.h"
#include "ui/converter_dialog.h"
#include "ui/qt/qt_backend.h"

namespace testing_ui {

// TConverterApp with its instance initialisation reachable, so a test can
// set the program up without running the loop.
class TestApp : public TConverterApp {
 public:
  void Start() { InitInstance(); }
};

// One start of the program: the backend, the start-up values and the
// application with its frame created and shown.
class Harness {
 public:
  explicit Harness(int showState = 10, bool start = true);
  ~Harness();

  TestApp& App() { return *app_; }
  ui::TFrameWindow& Frame() { return *App().GetMainWindow(); }
  TConverterDlgClient& Dialog();
  QWidget* FrameWidget() { return ui::qt::WidgetOf(Frame().GetHandle()); }
  QWidget* DialogWidget() { return ui::qt::WidgetOf(Dialog().GetHandle()); }
  QWidget* Control(int id);
  QLineEdit* PathBox() { return qobject_cast<QLineEdit*>(Control(converter::kIdPathBox)); }
  QPushButton* Button(int id) { return qobject_cast<QPushButton*>(Control(id)); }
  QProgressBar* Gauge() { return qobject_cast<QProgressBar*>(Control(converter::kIdGauge)); }
  // Sets the path box's text as a selection would.
  void SetPath(const std::string& path);

  // Runs the loop with `action` posted into it; returns the loop's result,
  // or 99 when it did not end within `timeoutMs`.
  int RunWith(std::function<void()> action, int timeoutMs = 10000);

 private:
  ui::qt::QtBackend backend_;
  std::unique_ptr<TestApp> app_;
};

// Calls `action` with the first visible modal widget of type T, from a timer,
// while whatever modal loop runs. False from Pending() until it ran.
class ModalDriver {
 public:
  template <class T>
  static std::shared_ptr<ModalDriver> When(std::function<void(T*)> action, int timeoutMs = 10000) {
    auto driver = std::shared_ptr<ModalDriver>(new ModalDriver);
    driver->Start(
        [action](QWidget* widget) {
          T* const typed = qobject_cast<T*>(widget);
          if (typed == nullptr) return false;
          action(typed);
          return true;
        },
        timeoutMs);
    return driver;
  }
  bool Done() const { return done_; }
  bool TimedOut() const { return timedOut_; }

 private:
  ModalDriver() = default;
  void Start(std::function<bool(QWidget*)> attempt, int timeoutMs);

  std::unique_ptr<QTimer> timer_;
  bool done_ = false;
  bool timedOut_ = false;
};

// What a message box showed.
struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
};

// Reads the next message box into `seen` and presses its OK button.
std::shared_ptr<ModalDriver> AnswerMessageBox(SeenBox& seen);
// Types `path` into the next Open-file dialog and presses Enter; `before`
// runs first (to look at the dialog, or to arm the next driver).
std::shared_ptr<ModalDriver> ChooseFile(const QString& path,
                                        std::function<void(QFileDialog*)> before = {});
// Cancels the next Open-file dialog with Escape.
std::shared_ptr<ModalDriver> CancelFileDialog();

std::vector<std::uint8_t> ReadBytes(const QString& path);
void WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes);
// Text-like bytes that compress well, from a seed.
std::vector<std::uint8_t> SampleBytes(std::size_t size, std::uint32_t seed);

}  // namespace testing_ui

#endif  // LZWCONV_UI_QT_TESTS_HARNESS_H
