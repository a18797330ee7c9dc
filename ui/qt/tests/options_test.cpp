// Qt's own command-line options do not act on the program: its command line
// is ignored. Started with -platform, -style, -reverse and more, the Qt
// start-up must give Qt the program's name only. Exit code 0 when none of
// them took effect.
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <cstdio>

#include "ui/qt/qt_startup.h"

namespace {

int Check(int, char**) {
  int failures = 0;
  auto expect = [&failures](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "options_test: %s\n", what);
      ++failures;
    }
  };
  expect(QGuiApplication::platformName() == QStringLiteral("offscreen"),
         "-platform minimal chose the platform");
  expect(QApplication::layoutDirection() == Qt::LeftToRight, "-reverse turned the layout");
  expect(QApplication::style()->name().compare(QStringLiteral("Windows"), Qt::CaseInsensitive) != 0,
         "-style windows chose the style");
  expect(QApplication::arguments().size() == 1, "Qt saw more than the program's name");
  expect(ui::StartUpValues().CommandLine == "-platform minimal -style windows -reverse -name x report.txt",
         "the start-up lost the command line it ignores");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  char* args[] = {argv[0],           const_cast<char*>("-platform"), const_cast<char*>("minimal"),
                  const_cast<char*>("-style"), const_cast<char*>("windows"),
                  const_cast<char*>("-reverse"), const_cast<char*>("-name"), const_cast<char*>("x"),
                  const_cast<char*>("report.txt"), nullptr};
  return ui::qt::RunQtProgram(9, args, &Check);
}
