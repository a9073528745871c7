// Keeping a path inside its folder: the link-aware look at a path, its
// real path with every link resolved, and the test "is this inside that
// folder". Every check that confines a path the user or the page names
// (replays, packages, capture bundles, setups) goes through these, so the
// rule is the same on every platform.
#pragma once

#include <filesystem>
#include <system_error>

#include "internal/base/error.h"

namespace stewdesk::base {

// The type of p itself, never following a link: a link (on Windows any
// reparse point, junctions included) is file_type::symlink. A missing path
// is file_type::not_found with ec set, as std::filesystem::symlink_status
// reports it. Used instead of symlink_status, which does not see links on
// Windows.
std::filesystem::file_type LinkType(const std::filesystem::path& p, std::error_code& ec);

// The absolute path of p with every link resolved; ec set when p does not
// exist or a link in it is broken. On Windows it is the final path of an
// opened handle, which also settles letter case, junctions and short
// (8.3) names, so two names of one file give the same path.
std::filesystem::path RealPath(const std::filesystem::path& p, std::error_code& ec);

// The same, failing with "realpath <p>: <reason>".
Result<std::filesystem::path> RealPath(const std::filesystem::path& p);

// Where p will be once written, for a path that may not exist yet (a file
// about to be made): the real path of its nearest existing ancestor with
// the rest of p joined as written, lexically normal. Fails with
// "realpath <p>: <reason>" when no part of p can be resolved.
Result<std::filesystem::path> RealPathToBe(const std::filesystem::path& p);

// Whether the folder itself counts as inside itself: a setup may be
// installed into the setups folder itself, while a replay, a package or a
// bundle is an entry below its folder, never the folder.
enum class FolderItself { Inside, Outside };

// Whether target lies in folder, judged on the two paths as written (pass
// real paths: this resolves nothing). A target on another root, or a
// relative path beside an absolute one, is outside.
bool IsInside(const std::filesystem::path& folder, const std::filesystem::path& target, FolderItself itself);

// The real path of target when it exists and lies in the real path of
// folder; the error says which of the two could not be resolved, or
// "<target> is outside <folder>".
Result<std::filesystem::path> RealPathInside(const std::filesystem::path& folder, const std::filesystem::path& target,
                                             FolderItself itself);

}  // namespace stewdesk::base
