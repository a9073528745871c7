// The records of the setups endpoints of the service stand-in: families
// of versioned ".sto" files, share codes, their JSON forms as the service
// sends them, and the helpers the handlers share. State lives in
// FakeService::Ext<SetupsState>() under svc.Mutex(); times come from a
// counter so that answers are reproducible.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace stewdesk::kvservice {

struct StoredVersion {
  std::string id;
  int64_t num = 0;
  std::string filename, bytes, sha, notes, yaml;
  std::optional<double> trackTemp;
  std::optional<int64_t> lapTime;
  int64_t createdAt = 0;
};

struct StoredFamily {
  std::string id, env, owner, ownerLabel, carDir, trackName, name, seasonTag;
  int64_t createdAt = 0, updatedAt = 0;
  std::vector<StoredVersion> versions;
};

struct StoredShare {
  std::string id, code, familyID, env;
  std::optional<int64_t> versionNum;
  int64_t expiresAt = 0, createdAt = 0;
  std::optional<int64_t> revokedAt;
};

struct SetupsState {
  std::map<std::string, StoredFamily> families;
  std::vector<StoredShare> shares;
  int64_t nextID = 1;
  int64_t clockMs = 1767225600000;  // 2026-01-01, one millisecond per change
  int64_t now() { return clockMs++; }
  std::string newID(const char* prefix) { return prefix + std::to_string(nextID++); }
};

inline constexpr int64_t kMinBytes = 16, kMaxBytes = 65536;
inline constexpr int64_t kDayMs = 86'400'000;

// Standard base64 with padding; nullopt when it is not.
std::optional<std::string> base64Decode(const std::string& in);

nlohmann::json familyJSON(const StoredFamily& f);
nlohmann::json versionJSON(const StoredFamily& f, const StoredVersion& v);
// The share; its code only for the answer that creates it.
nlohmann::json shareJSON(const StoredShare& s, bool withCode);

// Flattens "key: value" lines, nested by indentation, into "a.b.c" paths.
std::map<std::string, std::string> flattenYAML(const std::string& text);
// The keys whose values differ between two setups' YAML texts, in key
// order: {"path", "from", "to"}, null on the side that lacks the key.
nlohmann::json yamlChanges(const std::string& fromYAML, const std::string& toYAML);

const StoredVersion* findVersion(const StoredFamily& f, int64_t num);

// "S-" and two groups of five from an alphabet without look-alikes.
std::string newShareCode();

}  // namespace stewdesk::kvservice
