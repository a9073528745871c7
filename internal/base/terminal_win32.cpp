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

// Consoles of Windows 10 and later obey escape codes once asked to; an
// older one (or one that refuses) gets the bar without them.
bool StderrObeysEscapeCodes() {
  static const bool obeys = [] {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(h, &mode)) return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
    return SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }();
  return obeys;
}

}  // namespace stewdesk::base
