// The session file: the bearer token's only store, owner-only.
#include <cerrno>
#include <filesystem>

#include "internal/base/files.h"
#include "internal/base/json_fields.h"
#include "internal/base/temp_file.h"
#include "internal/base/u8path.h"
#include "internal/envprofile/paths.h"
#include "internal/serviceclient/session.h"

namespace stewdesk::serviceclient {

std::string DefaultSessionPath() { return envprofile::DefaultSessionPath(); }

// Three outcomes are kept apart: a session, an empty optional for signed out, and an error when
// something is at the path but cannot be read or understood.
base::Result<std::optional<Session>> LoadSession(const std::string& pathArg) {
  std::string path = pathArg.empty() ? DefaultSessionPath() : pathArg;
  std::error_code ec;
  // exists() also returns false when the lookup itself fails, and then sets ec. Only a plain
  // absence counts as signed out; after a failed lookup the code goes on to ReadFile.
  if (!std::filesystem::exists(base::PathFromUTF8(path), ec) && !ec) return std::optional<Session>();  // signed out
  auto data = base::ReadFile(path);
  if (!data) return std::unexpected(data.error());
  auto j = base::ParseJSON(*data);
  if (!j) return base::FailWrap("parse session " + path, j.error());
  Session s;
  if (auto d = DecodeSession(*j, s); !d) return base::FailWrap("parse session " + path, d.error());
  // A well-formed file without a token, such as {}, counts as signed out, not as a broken file.
  if (s.Token.empty()) return std::optional<Session>();
  return std::optional<Session>(std::move(s));
}

base::Status SaveSession(const std::string& pathArg, const std::optional<Session>& s) {
  std::string path = pathArg.empty() ? DefaultSessionPath() : pathArg;
  if (!s) return ClearSession(path);
  std::filesystem::path dir = base::PathFromUTF8(path).parent_path();
  // A bare file name has an empty parent path, so "." stands in for it.
  if (auto st = base::MakeDirs(dir.empty() ? std::string(".") : base::PathToUTF8(dir), 0700); !st) return st;
  return base::WriteViaTempFile(path, base::MarshalForFile(SessionFileJson(*s)), "session-*.json.tmp", 0600);
}

// Tries the steps a save depends on without touching the session file: the folder is made and a
// temporary file is created in it. The folder stays afterwards.
base::Status CheckSessionWritable(const std::string& pathArg) {
  std::string path = pathArg.empty() ? DefaultSessionPath() : pathArg;
  std::error_code ec;
  auto st = std::filesystem::status(base::PathFromUTF8(path), ec);
  if (!ec && std::filesystem::is_directory(st)) return base::Fail("session file " + path + " is a folder");
  // status() follows links, so a link to a regular file passes. A missing file passes too, since
  // exists(st) is then false.
  if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
    return base::Fail("session file " + path + " is not a regular file");
  }
  std::filesystem::path parent = base::PathFromUTF8(path).parent_path();
  std::string dir = parent.empty() ? std::string(".") : base::PathToUTF8(parent);
  if (auto made = base::MakeDirs(dir, 0700); !made) return made;
  auto probe = base::TempFile::Create(dir, "session-*.json.tmp", path);
  if (!probe) return std::unexpected(probe.error());
  // Only the creation was in question, so the probe goes at once and leaves nothing beside the
  // session file.
  probe->Remove();
  return {};
}

base::Status ClearSession(const std::string& pathArg) {
  std::string path = pathArg.empty() ? DefaultSessionPath() : pathArg;
  std::error_code ec;
  std::filesystem::remove(base::PathFromUTF8(path), ec);
  // A file that is already gone is the wanted end state, so clearing twice succeeds.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return std::unexpected(base::PathError("remove", path, ec));
  }
  return {};
}

}  // namespace stewdesk::serviceclient
