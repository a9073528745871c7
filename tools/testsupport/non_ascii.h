// Folder names outside ASCII, as Windows users' folders often are: one
// inside the Windows-1252 code page and one outside any single code page.
#pragma once

namespace stewdesk::testsupport {

inline constexpr const char* kNonASCIIFolderNames[] = {"Jos\u00e9", "Jos\u00e9 \u00fc\u00df \u65e5\u672c"};

}  // namespace stewdesk::testsupport
