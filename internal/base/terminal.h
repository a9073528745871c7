// The terminal the program's messages may go to, behind one interface so
// that a progress bar can be tested without one. The real one is
// RealTerminal() (terminal_posix.cpp / terminal_win32.cpp).
#pragma once

#include <ostream>

namespace stewdesk::base {

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Whether err is shown on a terminal a person watches (the process's
  // standard error, attached to a terminal): only then is a progress bar
  // redrawn on it.
  virtual bool IsTerminal(const std::ostream& err) const = 0;
  // Columns of that terminal; 80 when unknown.
  virtual int Columns() const = 0;
  // Whether it obeys escape codes such as "erase to the end of the line"; a
  // Windows console without virtual-terminal processing prints them.
  virtual bool ObeysEscapeCodes() const { return true; }
};

// The process's standard error.
const Terminal& RealTerminal();

// The platform layer under RealTerminal (terminal_posix.cpp /
// terminal_win32.cpp): whether the process's standard error is a terminal,
// its columns (80 when unknown), and whether it obeys escape codes (on
// Windows after turning the console's virtual-terminal processing on,
// when it can be).
bool StderrIsTerminal();
int StderrColumns();
bool StderrObeysEscapeCodes();

}  // namespace stewdesk::base
