#include "ui/qt/qt_startup.h"

#include <QApplication>
#include <string>

#include "ui/qt/qt_backend.h"
#include "ui/window/styles.h"

namespace ui::qt {

int RunQtProgram(int argc, char** argv, TEntryFunction entry) {
  // The command line is ignored, Qt's own options (-platform, -style,
  // -reverse, ...) too: Qt sees the program's name only.
  static char fallbackName[] = "lzwconv-gui";
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
  QApplication application(qtArgc, qtArgv);
  QtBackend backend;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return RunStartUp(backend, nullptr, commandLine, kSwShowDefault, argc, argv, entry);
}

}  // namespace ui::qt
