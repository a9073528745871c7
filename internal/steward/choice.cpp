/*
 * Keeps one profile name per environment in a JSON file. Loading and saving share readChoices but
 * treat its errors differently: a load answers with an empty name, while a save stops before
 * writing, so a file it cannot understand stays as it is. A save reads all choices, changes one
 * and writes them all back.
 */
#include "internal/steward/choice.h"

#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "internal/base/files.h"
#include "internal/base/json.h"
#include "internal/base/json_fields.h"
#include "internal/base/u8path.h"

namespace stewdesk::steward {
namespace {

// The stored choices; a missing file is none.
base::Result<std::map<std::string, std::string>> readChoices(const std::string& path) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // Only a clear "not there" counts as no choices; if the lookup itself fails, the read below
  // decides.
  if (!std::filesystem::exists(base::PathFromUTF8(path), ec) && !ec) return out;
  auto text = base::ReadFile(path);
  if (!text) return std::unexpected(text.error());
  auto j = base::ParseJSON(*text);
  if (!j || !j->is_object()) return base::Fail("read " + path + ": not a JSON object");
  auto envs = j->find("environments");
  if (envs == j->end()) return out;
  if (!envs->is_object()) return base::Fail("read " + path + ": \"environments\" is not an object");
  for (const auto& [k, v] : envs->items()) {
    // Entries that are not strings are skipped, so the next save drops them.
    if (v.is_string()) out[k] = v.get<std::string>();
  }
  return out;
}

}  // namespace

std::string LoadProfileChoice(const std::string& path, std::string_view env) {
  auto choices = readChoices(path);
  if (!choices) return "";
  auto it = choices->find(std::string(env));
  return it == choices->end() ? "" : it->second;
}

base::Status SaveProfileChoice(const std::string& path, std::string_view env, std::string_view name) {
  auto choices = readChoices(path);
  if (!choices) return base::FailWrap("not overwritten", choices.error());
  (*choices)[std::string(env)] = std::string(name);
  base::Json envs = base::Json::MakeObject();
  for (const auto& [k, v] : *choices) envs.Add(k, base::Json::Str(v));
  base::Json root = base::Json::MakeObject();
  root.Add("environments", std::move(envs));
  const auto folder = base::PathFromUTF8(path).parent_path();
  // A bare file name has no parent folder to create.
  if (!folder.empty()) {
    if (auto st = base::MakeDirs(base::PathToUTF8(folder), 0700); !st) return st;
  }
  // Readable and writable by the owner only.
  return base::WriteFileAtomic(path, base::MarshalForFile(root), 0600);
}

}  // namespace stewdesk::steward
