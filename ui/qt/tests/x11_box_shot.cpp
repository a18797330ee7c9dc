// x11_box_shot WINDOW TITLE TEXT OUT.png [SECONDS]: takes the picture of the
// message box WINDOW (an X window number) from the X server, as a user sees
// it, until it shows the box drawn whole or SECONDS (default 2) have passed,
// and writes it to OUT.png. The box must be the one the window shows for
// TEXT under TITLE: a box that is as Qt draws it here (the same style,
// fonts and layout; the backend's ShowMessageBox sets it up so), text and
// OK button, in all but a few pixels (the focus and the default button's
// look differ from one drawing to the next). Exits 0 when it is, 1 when it
// stays otherwise (then the expected picture goes to OUT.expected.png).
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace {

// Pixels of `shown` equal to `expected`, out of all: 0 unless the sizes agree.
double Alike(const QImage& shown, const QImage& expected) {
  if (shown.size() != expected.size() || shown.isNull()) return 0;
  long same = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) same += (shown.pixel(x, y) & 0xFFFFFF) == (expected.pixel(x, y) & 0xFFFFFF);
  }
  return double(same) / (double(shown.width()) * shown.height());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: x11_box_shot WINDOW TITLE TEXT OUT.png [SECONDS]\n");
    return 2;
  }
  QApplication application(argc, argv);
  const WId window = std::strtoul(argv[1], nullptr, 0);
  const QString out = QString::fromLocal8Bit(argv[4]);
  const int limitMs = (argc == 6 ? std::atoi(argv[5]) : 2) * 1000;

  // What the box looks like: made as ShowMessageBox makes it, drawn by Qt
  // into a picture of its own.
  QMessageBox model;
  model.setWindowTitle(QString::fromLocal8Bit(argv[2]));
  model.setTextFormat(Qt::PlainText);
  model.setText(QString::fromLocal8Bit(argv[3]));
  model.setIcon(QMessageBox::NoIcon);
  model.setStandardButtons(QMessageBox::Ok);
  model.setAttribute(Qt::WA_DontShowOnScreen);
  model.show();  // lays it out as it is laid out on screen
  application.processEvents();
  const QImage expected = model.grab().toImage().convertToFormat(QImage::Format_RGB32);

  constexpr double kWhole = 0.97;
  QImage shown;
  double alike = 0;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    shown = QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
    alike = Alike(shown, expected);
    if (alike >= kWhole || clock.elapsed() >= limitMs) break;
    QThread::msleep(50);
  }
  shown.save(out, "PNG");
  std::printf("box %dx%d, %.1f %% as drawn, after %lld ms\n", shown.width(), shown.height(),
              100 * alike, static_cast<long long>(clock.elapsed()));
  if (alike >= kWhole) return 0;
  expected.save(QString(out).replace(QStringLiteral(".png"), QStringLiteral(".expected.png")), "PNG");
  std::fprintf(stderr, "x11_box_shot: the box shows %.1f %% of its picture (%dx%d, expected %dx%d)\n",
               100 * alike, shown.width(), shown.height(), expected.width(), expected.height());
  return 1;
}
