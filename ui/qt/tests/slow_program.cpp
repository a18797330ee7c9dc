// lzwconv-gui with a slowed conversion, for the tests that give input while
// a conversion runs: the same application, dialog and Qt backend, whose
// gauge takes 10 ms per draw (a conversion of a few megabytes then takes
// seconds), and tells standard error each position it draws. With
// LZWCONV_ONE_PUMP set, its clock for pacing the repaint pumps stands still:
// a conversion pumps once, at its first step, so that what the window
// system gives later is taken only as the message box comes.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <thread>

#include "ui/converter_app.h"
#include "ui/qt/qt_backend.h"
#include "ui/window/startup.h"
#include "ui/window/styles.h"

namespace {

class SlowBackend final : public ui::qt::QtBackend {
 public:
  std::chrono::milliseconds Ticks() override {
    return onePump_ ? std::chrono::milliseconds(0) : QtBackend::Ticks();
  }
  void SetGaugeValue(ui::THandle gauge, std::int32_t value) override {
    QtBackend::SetGaugeValue(gauge, value);
    std::fprintf(stderr, "gauge %ld\n", static_cast<long>(value));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

 private:
  const bool onePump_ = qEnvironmentVariableIsSet("LZWCONV_ONE_PUMP");
};

}  // namespace

int main(int, char** argv) {
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  SlowBackend backend;
  return ui::RunStartUp(backend, nullptr, {}, ui::kSwShowDefault, 1, qtArgv, &ConverterMain);
}
