/*
 * Copies a capture bundle's known parts into a package folder and lists a folder's files. The
 * import first requires a manifest that is a regular file and parses, then copies the two
 * sub-folders and the optional mashup, and writes the manifest last. Entry types are tested
 * without following links before anything is opened. The first failed copy ends the import and
 * leaves what was already copied, so cleaning up the target is the caller's task.
 */
#include "internal/packager/bundle_import.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "internal/base/confine.h"
#include "internal/base/files.h"
#include "internal/base/u8path.h"
#include "internal/protest/layout.h"

namespace stewdesk::packager {

namespace fs = std::filesystem;

namespace {

bool isRegularNoFollow(const fs::path& p) {
  std::error_code ec;
  return base::LinkType(p, ec) == fs::file_type::regular && !ec;
}

// Copies one level only: nested folders are not regular files and are passed over. The target
// folder is made after the source could be listed, so an unreadable source leaves no empty folder.
base::Status copyRegularEntries(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::directory_iterator it(from, ec);
  if (ec) return {};  // a sub-folder that cannot be listed is left out
  if (auto st = base::MakeDirs(base::PathToUTF8(to), protest::kPackageDirPerm); !st) return st;
  for (const auto& entry : it) {
    // Checked again on the path itself, without following links.
    if (!isRegularNoFollow(entry.path())) continue;
    if (auto st = copyFile(base::PathToUTF8(entry.path()), base::PathToUTF8(to / entry.path().filename())); !st) return st;
  }
  return {};
}

}  // namespace

base::Status copyFile(const std::string& src, const std::string& dst) {
  std::FILE* in = base::OpenFile(src, "rb");
  if (!in) return std::unexpected(base::PathError("open", src, errno));
  std::FILE* out = base::OpenFile(dst, "wb");
  if (!out) {
    // Saved before fclose, which may change errno.
    int err = errno;
    std::fclose(in);
    return std::unexpected(base::PathError("open", dst, err));
  }
  char buf[1 << 16];
  base::Status st;
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, in);
    if (n > 0 && std::fwrite(buf, 1, n, out) != n) {
      st = std::unexpected(base::PathError("write", dst, errno));
      break;
    }
    // A short read means the end or an error, and ferror tells which. A file of 70000 bytes takes
    // reads of 65536 and 4464; one of exactly 65536 needs a second read that returns 0.
    if (n < sizeof buf) {
      if (std::ferror(in)) st = std::unexpected(base::PathError("read", src, errno));
      break;
    }
  }
  std::fclose(in);
  // Buffered bytes may reach the disk only at fclose, so a full disk can show up here first. An
  // earlier error is kept, as it is the cause.
  if (std::fclose(out) != 0 && st) st = std::unexpected(base::PathError("close", dst, errno));
  return st;
}

base::Result<capture::Manifest> importCaptureBundle(const std::string& bundleDir, const std::string& packageDir) {
  const fs::path b = base::PathFromUTF8(bundleDir), d = base::PathFromUTF8(packageDir);
  const fs::path manifestPath = b / protest::kManifestFile;
  if (!isRegularNoFollow(manifestPath)) return base::Fail("missing valid manifest.json in capture bundle");
  auto raw = base::ReadFile(base::PathToUTF8(manifestPath));
  if (!raw) return std::unexpected(raw.error());
  auto manifest = capture::ParseManifest(*raw);
  if (!manifest) return std::unexpected(manifest.error());

  for (std::string_view sub : {protest::kClipsDir, protest::kScreenshotsDir}) {
    // A sub-folder that is a link is skipped like the links inside one:
    // it would copy files from outside the bundle into the package.
    std::error_code ec;
    if (base::LinkType(b / sub, ec) != fs::file_type::directory) continue;
    if (auto st = copyRegularEntries(b / sub, d / sub); !st) return std::unexpected(st.error());
  }
  if (isRegularNoFollow(b / protest::kMashupFile)) {
    if (auto st = copyFile(base::PathToUTF8(b / protest::kMashupFile), base::PathToUTF8(d / protest::kMashupFile)); !st) {
      return std::unexpected(st.error());
    }
  }
  // Writes the bytes read at the start rather than reading the file again, so the package holds
  // exactly what was parsed.
  if (auto st = base::WriteFileAtomic(base::PathToUTF8(d / protest::kManifestFile), *raw, protest::kPackageFilePerm); !st) {
    return std::unexpected(st.error());
  }
  return manifest;
}

std::vector<std::string> listRelativeFiles(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  const fs::path root = base::PathFromUTF8(dir);
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code sec;
    if (it->is_directory(sec)) continue;
    // Relative paths with "/" on each platform keep the list comparable between systems.
    out.push_back(base::GenericPathToUTF8(it->path().lexically_relative(root)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace stewdesk::packager
