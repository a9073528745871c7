// Copying a pre-rendered capture bundle (manifest.json, clips/,
// screenshots/, mashup.mp4) into a new package folder. Only regular files
// are copied: links and other kinds of entries in the bundle are skipped,
// so a bundle cannot pull files from elsewhere into a package.
#pragma once

#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/capture/manifest.h"

namespace stewdesk::packager {

// Imports bundle folder into package folder and returns the bundle's
// manifest, whose bytes are written to the package unchanged.
base::Result<capture::Manifest> importCaptureBundle(const std::string& bundleDir, const std::string& packageDir);

// Copies one file (destination created or truncated, 0666 before the
// process's mask); a failed close of the destination is an error.
base::Status copyFile(const std::string& src, const std::string& dst);

// Every entry below dir that is not a folder, as a "/"-separated relative
// path, sorted by bytes; entries that cannot be read are skipped.
std::vector<std::string> listRelativeFiles(const std::string& dir);

}  // namespace stewdesk::packager
