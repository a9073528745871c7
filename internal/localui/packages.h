// The compiled packages in the Studio's output folder: listing, reading,
// deleting and locating a file to serve. Ids and paths come from the page,
// so each operation confines them to the output folder first; none of them
// reads, serves or deletes anything outside it or through a link.
#pragma once

#include <expected>
#include <string>

#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/localui/replies.h"
#include "internal/localui/submit_state.h"
#include "internal/protest/package.h"

namespace stewdesk::localui {

// The package folder of id inside outDir: fails with "invalid package id"
// (empty, ".", or holding "/", "\", ":" or "..") or "package not found" (no
// "protest.json" entry of any kind).
base::Result<std::string> safePkgDir(const std::string& outDir, const std::string& id);

// The package folder of id as safePkgDir finds it (404 with its message),
// refused with 403 "invalid package directory" when the folder resolves
// outside outDir (a link to a folder elsewhere): what the page reads,
// prechecks or submits stays inside the output folder.
std::expected<std::string, Reply> packageDirInside(const std::string& outDir, const std::string& id);

// {"packages": newest first (null when none), "package_sizes": by id}.
base::Json listPackages(const std::string& outDir);

// {"package", "replay_path", "manifest", "ai_precheck", "dossier_md",
// "files", "size_summary"} of a confined package folder.
base::Json packageDetail(const std::string& pkgDir);

// "DELETE /api/packages/{id}".
Reply deletePackage(const std::string& outDir, const std::string& id, SubmitState& submits);

// Where "GET /api/packages/{id}/files/<rel>" leads: a regular file inside
// the package (links resolved on both sides), or a plain-text refusal.
struct PackageFileTarget {
  int Status = 200;     // 200, or 400 / 403 / 404 with Text
  std::string Text;     // "invalid path", "forbidden path", "404 page not found"
  std::string Path;     // the file to serve when Status is 200
};
PackageFileTarget resolvePackageFile(const std::string& outDir, const std::string& id, const std::string& rel);

}  // namespace stewdesk::localui
