// A terminal for tests: says whether it shows a stream and how wide it is.
#pragma once

#include "internal/base/terminal.h"

namespace stewdesk::testsupport {

struct FakeTerminal : base::Terminal {
  bool shows = true;  // every stream counts as shown on it
  int columns = 80;

  FakeTerminal(bool s, int c) : shows(s), columns(c) {}
  bool IsTerminal(const std::ostream&) const override { return shows; }
  int Columns() const override { return columns; }
};

}  // namespace stewdesk::testsupport
