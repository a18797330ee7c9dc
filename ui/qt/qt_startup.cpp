#include "ui/qt/qt_startup.h"

#include <QApplication>
#include <string>

#include "ui/qt/qt_backend.h"
#include "ui/window/styles.h"

namespace ui::qt {

int RunQtProgram(int argc, char** argv, TEntryFunction entry) {
  QApplication application(argc, argv);
  QtBackend backend;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return RunStartUp(backend, nullptr, commandLine, kSwShowDefault, argc, argv, entry);
}

}  // namespace ui::qt
