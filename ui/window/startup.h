// The layer's start-up: what the process start-up of each backend calls.
#ifndef LZWCONV_UI_WINDOW_STARTUP_H
#define LZWCONV_UI_WINDOW_STARTUP_H

#include <string>

#include "ui/window/backend.h"

namespace ui {

// The program's entry function (defined by the program, like main).
using TEntryFunction = int (*)(int argc, char** argv);

// Installs `backend`, records the start-up values that TApplication takes
// over (instance, command line without the program's name, show state), and
// calls `entry`. An exception escaping it is shown in a message box captioned
// "Unhandled Exception" with the exception's text ("Unknown Exception" when it
// has none) and gives -1; otherwise the entry's result is returned.
int RunStartUp(TBackend& backend, TInstance instance, const std::string& commandLine,
               int showState, int argc, char** argv, TEntryFunction entry);

// The values RunStartUp recorded.
struct TStartUpValues {
  TInstance Instance = nullptr;
  std::string CommandLine;
  int ShowState = 10;  // SW_SHOWDEFAULT
};
const TStartUpValues& StartUpValues();
void SetStartUpValues(const TStartUpValues& values);

}  // namespace ui

#endif  // LZWCONV_UI_WINDOW_STARTUP_H
