// The one-line progress bar long commands show on a terminal.
#pragma once

#include <string>

#include "internal/capture/manifest.h"

namespace stewdesk::cmd {

// "\r[#########---------------]  37% <message>" and an erase to the end of
// the line, cut to fit `columns` so the line never wraps. For a terminal
// that does not obey escape codes the line is padded with spaces to the
// same width instead, which covers what the previous line left.
std::string FormatProgressLine(const capture::Progress& p, int columns, bool escapes = true);

}  // namespace stewdesk::cmd
