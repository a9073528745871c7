/*
 * Decodes uploads, builds the JSON forms of the stored records and compares setups' YAML texts.
 * Nothing here locks or changes the service state: the functions work on the records and strings
 * passed in, so callers holding references into SetupsState must hold the service mutex.
 */
#include "tools/kvservice/setups_store.h"

#include <openssl/evp.h>

#include <sstream>

#include "internal/base/random.h"

namespace stewdesk::kvservice {

using nlohmann::json;

std::optional<std::string> base64Decode(const std::string& in) {
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out(in.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, so these are cut off again. "QQ==" decodes to 3
  // bytes, and with two pad characters 1 byte remains, "A".
  size_t pad = 0;
  if (!in.empty() && in.back() == '=') pad++;
  if (in.size() > 1 && in[in.size() - 2] == '=') pad++;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// Expects versions in ascending order, as the last one gives latest_version; an empty owner label
// is left out of the answer.
json familyJSON(const StoredFamily& f) {
  json j = {{"id", f.id},
            {"korvane_env", f.env},
            {"car_dir", f.carDir},
            {"track_name", f.trackName},
            {"name", f.name},
            {"season_tag", f.seasonTag},
            {"latest_version", f.versions.empty() ? 0 : f.versions.back().num}};
  if (!f.ownerLabel.empty()) j["owner_label"] = f.ownerLabel;
  j["created_at"] = f.createdAt;
  j["updated_at"] = f.updatedAt;
  return j;
}

// Absent measurements are sent as null rather than dropped, and the YAML only as a flag.
json versionJSON(const StoredFamily& f, const StoredVersion& v) {
  json j = {{"id", v.id},
            {"family_id", f.id},
            {"version_num", v.num},
            {"filename", v.filename},
            {"size_bytes", static_cast<int64_t>(v.bytes.size())},
            {"sha256", v.sha},
            {"notes", v.notes},
            {"track_temp_c", v.trackTemp ? json(*v.trackTemp) : json(nullptr)},
            {"lap_time_ms", v.lapTime ? json(*v.lapTime) : json(nullptr)},
            {"has_yaml", !v.yaml.empty()},
            {"created_at", v.createdAt}};
  return j;
}

// A null version_num marks a share that follows the latest version.
json shareJSON(const StoredShare& s, bool withCode) {
  json j = {{"id", s.id}};
  if (withCode) j["code"] = s.code;
  j["family_id"] = s.familyID;
  j["version_num"] = s.versionNum ? json(*s.versionNum) : json(nullptr);
  j["korvane_env"] = s.env;
  j["expires_at"] = s.expiresAt;
  if (s.revokedAt) j["revoked_at"] = *s.revokedAt;
  j["created_at"] = s.createdAt;
  return j;
}

// The stack holds the parent keys still open. For "a:", "  b: 1", "c: 2", the first line pushes a,
// the second gives "a.b", and the third, indented no deeper than a, pops it and gives "c".
std::map<std::string, std::string> flattenYAML(const std::string& text) {
  std::map<std::string, std::string> out;
  std::vector<std::pair<size_t, std::string>> stack;  // indentation, key
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos || line[indent] == '#' || line.compare(indent, 3, "---") == 0 ||
        line.compare(indent, 3, "...") == 0) {
      continue;
    }
    size_t colon = line.find(':', indent);
    // Lines without a colon, such as plain list items, are skipped.
    if (colon == std::string::npos) continue;
    std::string key = line.substr(indent, colon - indent);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    while (!stack.empty() && stack.back().first >= indent) stack.pop_back();
    std::string path;
    for (const auto& [_, k] : stack) path += k + ".";
    path += key;
    // A key without a value only opens a level and gets no entry of its own. A repeated path keeps
    // its last value.
    if (value.empty()) {
      stack.emplace_back(indent, key);
    } else {
      out[path] = value;
    }
  }
  return out;
}

json yamlChanges(const std::string& fromYAML, const std::string& toYAML) {
  auto fa = flattenYAML(fromYAML), fb = flattenYAML(toYAML);
  std::map<std::string, std::pair<json, json>> changes;
  // Every old key starts as removed; the second loop corrects that. From a=1, b=2 to b=2, c=3: b
  // is erased, a stays as 1 to null, and c is added as null to 3.
  for (const auto& [k, v] : fa) changes[k] = {v, nullptr};
  for (const auto& [k, v] : fb) {
    auto it = changes.find(k);
    if (it == changes.end()) {
      changes[k] = {nullptr, v};
    } else if (it->second.first == v) {
      changes.erase(it);
    } else {
      it->second.second = v;
    }
  }
  json list = json::array();
  for (const auto& [k, ft] : changes) list.push_back({{"path", k}, {"from", ft.first}, {"to", ft.second}});
  return list;
}

// The pointer goes stale when a version is added to the family.
const StoredVersion* findVersion(const StoredFamily& f, int64_t num) {
  for (const auto& v : f.versions) {
    if (v.num == num) return &v;
  }
  return nullptr;
}

std::string newShareCode() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
  std::string hex = base::RandomHex(10);
  std::string code = "S-";
  for (size_t i = 0; i < 10; i++) {
    if (i == 5) code += '-';
    // Two hex digits make each character, 20 in all. The 31 is the alphabet's length and must
    // change with it: "ff" is 255, 255 % 31 is 7, which picks H.
    code += kAlphabet[std::stoi(hex.substr(2 * i, 2), nullptr, 16) % 31];
  }
  return code;
}

}  // namespace stewdesk::kvservice
