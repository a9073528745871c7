#include <windows.h>

#include <io.h>

#include <cstdio>

#include "internal/base/terminal.h"

namespace stewdesk::base {

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int StderrColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    int cols = info.srWindow.Right - info.srWindow.Left + 1;
    if (cols > 0) return cols;
  }
  return 80;
}

}  // namespace stewdesk::base
