/*
 * Resolves paths to their real location and judges from the resolved text whether one lies in
 * another. RealPathInside ties the two together: both paths are resolved first, then IsInside
 * compares them without touching the disk.
 */
#include "internal/base/confine.h"

#include "internal/base/u8path.h"

namespace stewdesk::base {

namespace fs = std::filesystem;

Result<fs::path> RealPath(const fs::path& p) {
  std::error_code ec;
  fs::path real = RealPath(p, ec);
  if (ec) return std::unexpected(PathError("realpath", PathToUTF8(p), ec));
  return real;
}

Result<fs::path> RealPathToBe(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) return std::unexpected(PathError("realpath", PathToUTF8(p), ec));
  abs = abs.lexically_normal();
  fs::path rest;
  // Climbs until an ancestor resolves, collecting the names passed on the way. If only /a/b
  // exists, /a/b/new/x.txt gives the rest new/x.txt, joined to the real path of /a/b.
  for (fs::path existing = abs;;) {
    fs::path real = RealPath(existing, ec);
    if (!ec) return (rest.empty() ? real : real / rest).lexically_normal();
    fs::path parent = existing.parent_path();
    if (parent == existing) break;  // the root itself could not be resolved
    // A path ending in a separator has an empty last name, which adds nothing to the rest.
    if (!existing.filename().empty()) rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = std::move(parent);
  }
  return std::unexpected(PathError("realpath", PathToUTF8(p), ec));
}

bool IsInside(const fs::path& folder, const fs::path& target, FolderItself itself) {
  fs::path rel = target.lexically_normal().lexically_relative(folder.lexically_normal());
  if (rel.empty()) return false;  // another root, or not expressible
  if (rel == ".") return itself == FolderItself::Inside;
  // Compares a whole path component: from /a, the path /ab is ../ab and outside, while a file
  // named "..x" in the folder is inside.
  return *rel.begin() != "..";
}

Result<fs::path> RealPathInside(const fs::path& folder, const fs::path& target, FolderItself itself) {
  auto realFolder = RealPath(folder);
  if (!realFolder) return realFolder;
  auto real = RealPath(target);
  if (!real) return real;
  // Both sides are resolved, so a link in the folder that leads elsewhere counts as outside.
  if (!IsInside(*realFolder, *real, itself)) {
    return Fail(PathToUTF8(target) + " is outside " + PathToUTF8(folder));
  }
  return real;
}

}  // namespace stewdesk::base
