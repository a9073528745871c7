// The one-line progress bar long commands show on a terminal.
#pragma once

#include <string>

#include "internal/capture/manifest.h"

namespace stewdesk::cmd {

// "\r[#########---------------]  37% <message>" and an erase to the end of
// the line, cut to fit `columns` so the line never wraps.
std::string FormatProgressLine(const capture::Progress& p, int columns);

}  // namespace stewdesk::cmd
