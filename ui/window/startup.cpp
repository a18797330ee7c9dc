/*
 * Puts the backend and the start-up values in place before the entry function runs, so that code
 * reached from it can use both.
 */
#include "ui/window/startup.h"

#include <exception>

#include "ui/window/styles.h"

namespace ui {
namespace {
TStartUpValues values;

void ShowUnhandled(TBackend& backend, const char* what) {
  // The catch-all handler passes null because it has no text; the null test must come first, since
  // neither the dereference nor the string could take null.
  const std::string text = what != nullptr && *what != '\0' ? what : "Unknown Exception";
  backend.ShowMessageBox(nullptr, text, "Unhandled Exception", kMbOk | kMbIconStop | kMbTaskModal);
}
}  // namespace

const TStartUpValues& StartUpValues() { return values; }
void SetStartUpValues(const TStartUpValues& startUp) { values = startUp; }

int RunStartUp(TBackend& backend, TInstance instance, const std::string& commandLine,
               int showState, int argc, char** argv, TEntryFunction entry) {
  SetBackend(&backend);
  SetStartUpValues(TStartUpValues{instance, commandLine, showState});
  int result = 0;
  try {
    result = entry(argc, argv);
  } catch (const std::exception& e) {
    ShowUnhandled(backend, e.what());
    result = -1;
  } catch (...) {
    ShowUnhandled(backend, nullptr);
    result = -1;
  }
  return result;
}

}  // namespace ui
