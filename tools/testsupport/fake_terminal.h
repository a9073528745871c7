// A terminal for tests: says whether it shows a stream and how wide it is.
#pragma once

#include "internal/base/terminal.h"

namespace stewdesk::testsupport {

struct FakeTerminal : base::Terminal {
  bool shows = true;  // every stream counts as shown on it
  int columns = 80;
  bool escapes = true;  // obeys escape codes

  FakeTerminal(bool s, int c, bool e = true) : shows(s), columns(c), escapes(e) {}
  bool IsTerminal(const std::ostream&) const override { return shows; }
  int Columns() const override { return columns; }
  bool ObeysEscapeCodes() const override { return escapes; }
};

}  // namespace stewdesk::testsupport
