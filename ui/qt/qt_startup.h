// The process start-up of the Qt build: what main() calls.
#ifndef LZWCONV_UI_QT_QT_STARTUP_H
#define LZWCONV_UI_QT_QT_STARTUP_H

#include "ui/window/startup.h"

namespace ui::qt {

// Creates the Qt application and the backend, then runs `entry` through
// RunStartUp with the command line (arguments after the program's name) and
// the show state 10, as a Windows start-up passes them. Returns its result.
int RunQtProgram(int argc, char** argv, TEntryFunction entry);

}  // namespace ui::qt

#endif  // LZWCONV_UI_QT_QT_STARTUP_H
