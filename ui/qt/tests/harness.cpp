/*
 * Puts a converter application on a Qt backend for a test to act on, answers the modal dialogs it
 * opens, and makes and reads test files. A modal dialog blocks the call that opens it, so a test
 * first arms a driver and then triggers the dialog; the driver's timer keeps firing inside the
 * modal loop and answers from there. The caller must hold the returned pointer until then, as the
 * timer dies with the driver.
 */
#include "harness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include "ui/window/startup.h"

namespace testing_ui {

// The backend and the start-up values are set before the application is built on them. With
// `start` false, InitInstance has not run.
Harness::Harness(int showState, bool start) {
  ui::SetBackend(&backend_);
  ui::SetStartUpValues(ui::TStartUpValues{nullptr, {}, showState});
  app_ = std::make_unique<TestApp>();
  if (start) app_->Start();
}

// The application goes first, while its backend is still set.
Harness::~Harness() {
  app_.reset();
  ui::SetBackend(nullptr);
}

TConverterDlgClient& Harness::Dialog() {
  return *dynamic_cast<TConverterDlgClient*>(Frame().GetClientWindow());
}

QWidget* Harness::Control(int id) {
  return ui::qt::WidgetOf(backend_.GetDialogItem(Dialog().GetHandle(), id));
}

void Harness::SetPath(const std::string& path) {
  backend_.SetText(Dialog().PathBox().GetHandle(), path);
  backend_.EnableWindow(Dialog().ConvertButton().GetHandle(), true);
}

int Harness::RunWith(std::function<void()> action, int timeoutMs) {
  QTimer::singleShot(0, action);
  QTimer guard;
  guard.setSingleShot(true);
  // The guard turns a hang into result 99.
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(timeoutMs);
  return App().Run();
}

void ModalDriver::Start(std::function<bool(QWidget*)> attempt, int timeoutMs) {
  timer_ = std::make_unique<QTimer>();
  timer_->setInterval(10);
  auto elapsed = std::make_shared<QElapsedTimer>();
  elapsed->start();
  QObject::connect(timer_.get(), &QTimer::timeout, [this, attempt, elapsed, timeoutMs] {
    QWidget* const modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
      // Stopped while the action runs: it may open a modal loop of its own, in which another tick
      // would call it again.
      timer_->stop();
      if (attempt(modal)) {
        done_ = true;
        return;
      }
      // A modal widget of another type was not handled, so polling goes on until the time limit.
      timer_->start();
    }
    if (elapsed->elapsed() > timeoutMs) {
      timedOut_ = true;
      timer_->stop();
      if (modal != nullptr) modal->close();  // let the test go on and fail
    }
  });
  timer_->start();
}

// `seen` is held by reference and must outlive the driver.
std::shared_ptr<ModalDriver> AnswerMessageBox(SeenBox& seen) {
  return ModalDriver::When<QMessageBox>([&seen](QMessageBox* box) {
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
}

std::shared_ptr<ModalDriver> ChooseFile(const QString& path, std::function<void(QFileDialog*)> before) {
  return ModalDriver::When<QFileDialog>([path, before](QFileDialog* dialog) {
    if (before) before(dialog);
    auto* const name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
  });
}

std::shared_ptr<ModalDriver> CancelFileDialog() {
  return ModalDriver::When<QFileDialog>(
      [](QFileDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
}

std::vector<std::uint8_t> ReadBytes(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads like an empty one.
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = file.readAll();
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

void WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

std::vector<std::uint8_t> SampleBytes(std::size_t size, std::uint32_t seed) {
  static const char* const words[] = {"container ", "chunk ", "dictionary ", "code ",
                                      "the ",       "of ",    "LZW ",        "\n"};
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  std::uint32_t state = seed * 2654435761u + 1;
  while (bytes.size() < size) {
    state = state * 1103515245u + 12345u;
    // The same seed gives the same bytes. The word is picked from the generator's upper bits, as
    // its low bits repeat quickly; the last word is cut to hit `size` exactly.
    for (const char* c = words[(state >> 16) % 8]; *c != '\0' && bytes.size() < size; ++c) {
      bytes.push_back(static_cast<std::uint8_t>(*c));
    }
  }
  return bytes;
}

}  // namespace testing_ui
