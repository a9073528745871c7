/*
 * Puts the platform's standard error functions behind the Terminal interface, as one shared object
 * built on first use.
 */
#include "internal/base/terminal.h"

#include <iostream>

namespace stewdesk::base {
namespace {

class StderrTerminal : public Terminal {
 public:
  // Streams are compared by address, so a string stream in a test is no terminal.
  bool IsTerminal(const std::ostream& err) const override { return &err == &std::cerr && StderrIsTerminal(); }
  int Columns() const override { return StderrColumns(); }
  bool ObeysEscapeCodes() const override { return StderrObeysEscapeCodes(); }
};

}  // namespace

const Terminal& RealTerminal() {
  static const StderrTerminal terminal;
  return terminal;
}

}  // namespace stewdesk::base
