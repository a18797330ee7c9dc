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
  // The progress bar is drawn at once, a few pixels at a time, hundreds of
  // times per conversion. Through X shared memory each such draw waits for
  // the X server to finish with the previous image (a round trip) before
  // painting; sent over the connection it does not, and costs about a third
  // as much. The windows here are small, so nothing else is slowed by it.
  // A setting of the user's own is left as it is.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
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
