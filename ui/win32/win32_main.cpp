// The Windows program's process start-up: the Win32 backend, then the
// layer's start-up with the module instance, the command line and the show
// state 10 (SW_SHOWDEFAULT), which calls the converter's entry function.
#include "ui/win32/win32_backend.h"  // with <windows.h>

#include "ui/converter_app.h"
#include "ui/window/startup.h"
#include "ui/window/styles.h"

#include <cstdlib>
#include <exception>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR commandLine, int /*show*/) {
  try {
    ui::win32::Win32Backend backend;
    return ui::RunStartUp(backend, ui::win32::ToInstance(instance), commandLine ? commandLine : "",
                          ui::kSwShowDefault, __argc, __argv, &ConverterMain);
  } catch (const std::exception& failure) {
    // Only the backend's own set-up gets here; RunStartUp catches the rest.
    MessageBoxA(nullptr, failure.what(), "Unhandled Exception", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    return -1;
  }
}
