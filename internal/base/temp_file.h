// A temporary file created next to its final target, so that a rename can
// replace the target in one step. The file is created exclusively and
// readable and writable by its owner only (0600 where permission bits
// exist) before any byte is written.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::base {

// Random bytes in a temporary name (twice as many hex digits).
inline constexpr size_t kTempFileRandomBytes = 5;

class TempFile {
 public:
  // Creates dir/<pattern> with the last "*" of pattern replaced by a random
  // string (appended when there is none). The folder must exist. Files of
  // the same pattern in dir that a killed write left (untouched for a
  // minute, stale_temp.h) are removed first. Errors
  // read "createtemp <dir>/<pattern>: <reason>"; with shownAs (the file the
  // user asked for, which the temporary file becomes) every error of this
  // file names shownAs instead of the temporary name: "open <shownAs>: ...".
  static Result<TempFile> Create(const std::string& dir, std::string_view pattern, std::string shownAs = {});

  TempFile(TempFile&&) noexcept;
  TempFile& operator=(TempFile&&) noexcept;
  ~TempFile();  // closes an open file; never deletes it (call Remove)

  const std::string& Path() const { return path_; }

  // Errors read "<op> <path>: <reason>" (path: shownAs when given).
  Status Chmod(unsigned perm);
  Status Write(std::string_view data);
  Status Close();  // flushes to disk first
  // Closes when open and deletes the file; errors are ignored.
  void Remove();
  // Moves the (closed) file over target, replacing it. Errors read
  // "rename <from> <to>: <reason>", or "rename <shownAs>: <reason>".
  Status RenameTo(const std::string& target);

 private:
  struct Impl;
  explicit TempFile(std::unique_ptr<Impl> impl, std::string path, std::string shownAs);
  // The name errors give: the target when known, else the temporary file.
  const std::string& shown() const { return shownAs_.empty() ? path_ : shownAs_; }
  std::unique_ptr<Impl> impl_;
  std::string path_;
  std::string shownAs_;
};

// Writes data to path through a TempFile made from pattern in path's
// folder (which must exist): permissions set to perm before the first
// byte, written, closed, renamed over path. On any failure the temporary
// file is removed, the target is unchanged and the step's error returned,
// naming path.
Status WriteViaTempFile(const std::string& path, std::string_view data, std::string_view pattern, unsigned perm);

}  // namespace stewdesk::base
