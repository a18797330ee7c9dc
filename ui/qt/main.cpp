// lzwconv-gui: the converter window, on Qt.
#include "ui/converter_app.h"
#include "ui/qt/qt_startup.h"

int main(int argc, char** argv) { return ui::qt::RunQtProgram(argc, argv, &ConverterMain); }
