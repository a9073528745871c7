/*
 * Supplies the evidence profiles that a protest is checked against: two built in, and more read
 * from a user's JSON file. LoadEvidenceProfiles reads the file and hands its text to
 * ParseEvidenceProfiles, which starts from the built-in list and uses a ProfileReader to turn each
 * JSON entry into a profile. Errors travel back as values and gain context on the way: the reader
 * adds the profile and key, the loader adds the path. The first error ends the parse, so one bad
 * entry means no list at all. FindProfile then picks a profile by name from the finished list.
 */
#include "internal/steward/profile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/base/files.h"
#include "internal/base/json_fields.h"
#include "internal/base/u8path.h"
#include "internal/envprofile/paths.h"

namespace stewdesk::steward {
namespace {

const std::vector<std::string> kChaseGroups = {"Chase", "Far Chase", "Rear Chase"};
const std::vector<std::string> kOverviewGroups = {"Chopper", "Blimp"};
const std::vector<std::string> kAllGroups(std::begin(kCameraGroups), std::end(kCameraGroups));

// Sets only the name and the angles; the other values come from the defaults in EvidenceProfile.
// User profiles start from this one too, so a change here or to those defaults also changes each
// user profile that leaves the key out.
EvidenceProfile standardProfile() {
  EvidenceProfile p;
  p.Name = std::string(kStandardProfile);
  p.Angles = {{AngleCar::kAccused, {"Cockpit"}},
              {AngleCar::kAccused, kChaseGroups},
              {AngleCar::kProtester, {"Cockpit"}},
              {AngleCar::kAny, kOverviewGroups}};
  return p;
}

// Asks for less: any view of the accused car and one overview of any car, 5 s on each side of the
// impact, a narrative of at least one character, and no deadline, which is what 0 hours means.
EvidenceProfile quickProfile() {
  EvidenceProfile p;
  p.Name = std::string(kQuickProfile);
  p.ContextBeforeSec = 5;
  p.ContextAfterSec = 5;
  p.Angles = {{AngleCar::kAccused, kAllGroups}, {AngleCar::kAny, kOverviewGroups}};
  p.RealSpeed = true;
  p.NarrativeMinChars = 1;
  p.DeadlineHours = 0;
  return p;
}

std::string groupList() {
  std::string out;
  for (auto g : kCameraGroups) out += (out.empty() ? "" : ", ") + std::string(g);
  return out;
}

// A user's profile: every member checked against the keys a profile has.
struct ProfileReader {
  std::string where;  // "profile \"name\"" or "profile #2"

  // Gives errors one shape, for example: profile "club" key "real_speed": must be true or false.
  base::Error bad(std::string_view key, std::string_view why) const {
    return base::MakeError(fmt::format("{} key \"{}\": {}", where, key, why));
  }

  base::Result<double> seconds(const nlohmann::json& v, std::string_view key) const {
    // The type test must come first, because get<double>() throws when the value isn't a number.
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0) {
      return std::unexpected(bad(key, "must be a number of seconds, 0 or more"));
    }
    return v.get<double>();
  }

  base::Result<std::vector<AngleRule>> angles(const nlohmann::json& v) const {
    if (!v.is_array()) return std::unexpected(bad("angles", "must be a list of {\"car\", \"camera_groups\"}"));
    std::vector<AngleRule> out;
    for (size_t i = 0; i < v.size(); ++i) {
      const auto& a = v[i];
      // Counts from 1 for the reader of the message, so the first entry is angles[1].
      const std::string key = fmt::format("angles[{}]", i + 1);
      if (!a.is_object()) return std::unexpected(bad(key, "must be an object with \"car\" and \"camera_groups\""));
      AngleRule rule;
      // Tracks which keys were seen, because a rule without "car" would otherwise quietly keep the
      // default kAny.
      bool haveCar = false, haveGroups = false;
      for (const auto& [k, val] : a.items()) {
        if (k == "car") {
          haveCar = true;
          // A value that isn't text becomes an empty string, which matches no branch and so ends
          // in the same error as a wrong word.
          const std::string car = val.is_string() ? val.get<std::string>() : "";
          if (car == "accused") rule.Car = AngleCar::kAccused;
          else if (car == "protester") rule.Car = AngleCar::kProtester;
          else if (car == "any") rule.Car = AngleCar::kAny;
          else return std::unexpected(bad(key + ".car", "must be \"accused\", \"protester\" or \"any\""));
        } else if (k == "camera_groups") {
          haveGroups = true;
          if (!val.is_array() || val.empty()) {
            return std::unexpected(bad(key + ".camera_groups", "must be a list of camera groups (" + groupList() + ")"));
          }
          for (const auto& g : val) {
            // An entry that isn't text is turned into its JSON form, so a 7 in the list is
            // reported as "7" is not a camera group. Names must match exactly, including upper and
            // lower case.
            const std::string name = g.is_string() ? g.get<std::string>() : g.dump();
            if (std::find(kAllGroups.begin(), kAllGroups.end(), name) == kAllGroups.end()) {
              return std::unexpected(bad(key + ".camera_groups",
                                         fmt::format("\"{}\" is not a camera group ({})", name, groupList())));
            }
            rule.CameraGroups.push_back(name);
          }
        } else {
          return std::unexpected(bad(key + "." + k, "unknown key"));
        }
      }
      if (!haveCar) return std::unexpected(bad(key + ".car", "is missing"));
      if (!haveGroups) return std::unexpected(bad(key + ".camera_groups", "is missing"));
      out.push_back(std::move(rule));
    }
    return out;
  }

  base::Result<EvidenceProfile> read(const nlohmann::json& j) const {
    // Starting from the standard profile is what gives left-out keys their standard values. The
    // name is cleared again, so that a profile without one is caught as blank by the caller and
    // not taken for "standard".
    EvidenceProfile p = standardProfile();
    p.Name.clear();
    for (const auto& [k, v] : j.items()) {
      if (k == "name") {
        if (!v.is_string()) return std::unexpected(bad(k, "must be text"));
        p.Name = v.get<std::string>();
      } else if (k == "context_before_s") {
        auto s = seconds(v, k);
        if (!s) return std::unexpected(s.error());
        p.ContextBeforeSec = *s;
      } else if (k == "context_after_s") {
        auto s = seconds(v, k);
        if (!s) return std::unexpected(s.error());
        p.ContextAfterSec = *s;
      } else if (k == "angles") {
        auto a = angles(v);
        if (!a) return std::unexpected(a.error());
        // Replaces the standard angles as a whole; a user's list isn't merged with them. An empty
        // list is accepted and leaves the profile with no required views.
        p.Angles = std::move(*a);
      } else if (k == "real_speed") {
        if (!v.is_boolean()) return std::unexpected(bad(k, "must be true or false"));
        p.RealSpeed = v.get<bool>();
      } else if (k == "narrative_min_chars") {
        // A number written as 20.0 is stored as floating point and is refused. One just too large
        // for int64_t, such as 9223372036854775808, is held as unsigned, turns negative in the
        // conversion and is refused as well.
        if (!v.is_number_integer() || v.get<int64_t>() < 0) {
          return std::unexpected(bad(k, "must be a whole number, 0 or more"));
        }
        p.NarrativeMinChars = v.get<int64_t>();
      } else if (k == "deadline_hours") {
        if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0) {
          return std::unexpected(bad(k, "must be a number of hours, 0 or more (0 = no deadline)"));
        }
        p.DeadlineHours = v.get<double>();
      } else {
        return std::unexpected(bad(k, "unknown key"));
      }
    }
    return p;
  }
};

}  // namespace

std::vector<EvidenceProfile> BuiltinProfiles() { return {standardProfile(), quickProfile()}; }

base::Result<std::vector<EvidenceProfile>> ParseEvidenceProfiles(std::string_view text) {
  auto j = base::ParseJSON(text);
  if (!j) return std::unexpected(j.error());
  if (!j->is_object()) return base::Fail("must be an object {\"profiles\": [...]}");
  std::vector<EvidenceProfile> out = BuiltinProfiles();
  // Seeded with the built-in names, so that the insert below catches a clash with them as well as
  // a repeat within the file.
  std::set<std::string> names = {std::string(kStandardProfile), std::string(kQuickProfile)};
  for (const auto& [k, v] : j->items()) {
    if (k != "profiles") return base::Fail(fmt::format("key \"{}\": unknown key", k));
    if (!v.is_array()) return base::Fail("key \"profiles\": must be a list of profiles");
    for (size_t i = 0; i < v.size(); ++i) {
      const auto& pj = v[i];
      std::string where = fmt::format("profile #{}", i + 1);
      if (!pj.is_object()) return base::Fail(where + ": must be an object");
      // Messages use the profile's own name once it is known to be text, and until then its
      // position, such as profile #2.
      if (auto n = pj.find("name"); n != pj.end() && n->is_string()) where = fmt::format("profile \"{}\"", n->get<std::string>());
      auto p = ProfileReader{where}.read(pj);
      if (!p) return std::unexpected(p.error());
      // Spaces and tabs alone count as blank. Otherwise the name is kept as typed, with no
      // trimming.
      if (p->Name.find_first_not_of(" \t") == std::string::npos) {
        return base::Fail(where + " key \"name\": is missing or blank");
      }
      if (!names.insert(p->Name).second) {
        return base::Fail(fmt::format("{} key \"name\": \"{}\" is already taken{}", where, p->Name,
                                      p->Name == kStandardProfile || p->Name == kQuickProfile ? " by a built-in profile" : ""));
      }
      out.push_back(std::move(*p));
    }
  }
  return out;
}

std::string DefaultEvidenceProfilesPath() {
  return base::PathToUTF8(base::PathFromUTF8(envprofile::ConfigBaseDir()) / std::string(kProfilesFileName));
}

base::Result<std::vector<EvidenceProfile>> LoadEvidenceProfiles(const std::string& path) {
  std::error_code ec;
  // Only a file known to be missing gives the built-in profiles. If the lookup itself fails, ec is
  // set and the code goes on to ReadFile, so the problem is reported and the user's profiles don't
  // silently vanish.
  if (!std::filesystem::exists(base::PathFromUTF8(path), ec) && !ec) return BuiltinProfiles();
  auto text = base::ReadFile(path);
  if (!text) return std::unexpected(text.error());
  auto profiles = ParseEvidenceProfiles(*text);
  if (!profiles) return base::FailWrap(path, profiles.error());
  return profiles;
}

// Compares names exactly and returns a copy, so the result doesn't depend on the list staying
// alive. The known names are gathered during the search, so the list is complete by the time
// nothing has matched, for example: known: standard, quick.
base::Result<EvidenceProfile> FindProfile(const std::vector<EvidenceProfile>& profiles, std::string_view name) {
  if (name.empty()) name = kStandardProfile;
  std::string known;
  for (const auto& p : profiles) {
    if (p.Name == name) return p;
    known += (known.empty() ? "" : ", ") + p.Name;
  }
  return base::Fail(fmt::format("unknown evidence profile \"{}\" (known: {})", name, known));
}

}  // namespace stewdesk::steward
