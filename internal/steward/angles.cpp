/*
 * Decides whether evidence meets a camera-angle rule, which names a car and a set of camera
 * groups, and puts such a rule into words. MatchingViews applies it to views already in the
 * evidence, SetShotGives to a shot not yet taken. Both compare group names without regard to case.
 */
#include "internal/steward/angles.h"

#include <algorithm>

#include "internal/base/text.h"

namespace stewdesk::steward {
namespace {

// When both indexes are known they alone decide, even if the numbers differ. Otherwise numbers are
// compared as text, so "07" is not "7", and an empty number matches nothing.
bool sameCar(const View& v, const CarRef& car) {
  if (car.Idx && v.CarIdx) return *car.Idx == *v.CarIdx;
  return !car.Number.empty() && car.Number == v.CarNumber;
}

bool groupIn(std::string_view group, const std::vector<std::string>& groups) {
  return std::any_of(groups.begin(), groups.end(), [&](const std::string& g) { return base::EqualFoldASCII(g, group); });
}

// Anything but kAccused is worded as "your car", so DescribeRule must deal with kAny first. Number
// "12" gives "the accused car #12".
std::string carWords(AngleCar car, const Evidence& ev) {
  const CarRef& ref = car == AngleCar::kAccused ? ev.Accused : ev.Protester;
  const std::string number = ref.Number.empty() ? "" : " #" + ref.Number;
  return car == AngleCar::kAccused ? "the accused car" + number : "your car" + number;
}

std::string groupWords(const std::vector<std::string>& groups) {
  // Only the count is compared, so a list as long as the known groups reads as "any camera". Three
  // shorter entries read as "A, B or C".
  if (groups.size() >= std::size(kCameraGroups)) return "any camera";
  std::string out;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) out += i + 1 == groups.size() ? " or " : ", ";
    out += groups[i];
  }
  return out;
}

}  // namespace

// The pointers refer into ev.Views, so they hold only while the evidence lives and that list is
// unchanged.
std::vector<const View*> MatchingViews(const AngleRule& rule, const Evidence& ev) {
  std::vector<const View*> out;
  for (const auto& v : ev.Views) {
    if (!groupIn(v.CameraGroup, rule.CameraGroups)) continue;
    if (rule.Car == AngleCar::kAccused && !sameCar(v, ev.Accused)) continue;
    if (rule.Car == AngleCar::kProtester && !sameCar(v, ev.Protester)) continue;
    out.push_back(&v);
  }
  return out;
}

std::string DescribeRule(const AngleRule& rule, const Evidence& ev) {
  const bool overview = std::all_of(rule.CameraGroups.begin(), rule.CameraGroups.end(), [](const std::string& g) {
    return base::EqualFoldASCII(g, "Chopper") || base::EqualFoldASCII(g, "Blimp");
  });
  if (rule.Car == AngleCar::kAny) {
    return (overview ? "an overview from " : "a view from ") + groupWords(rule.CameraGroups);
  }
  if (rule.CameraGroups.size() == 1 && base::EqualFoldASCII(rule.CameraGroups[0], "Cockpit")) {
    return carWords(rule.Car, ev) + " from its cockpit";
  }
  return carWords(rule.Car, ev) + " from " + groupWords(rule.CameraGroups);
}

bool SetShotGives(const protest::SetShot& shot, const AngleRule& rule, const Evidence& ev) {
  if (!groupIn(shot.CameraGroup, rule.CameraGroups)) return false;
  using protest::ShotFollows;
  // The car the shot would follow: focal shots follow the accused, or the
  // protester when there is no accused.
  const bool followsAccused = (shot.Follows == ShotFollows::kFocal || shot.Follows == ShotFollows::kFocalOrNone) &&
                              ev.Accused.Known();
  // With no known accused, a kFocal shot falls back to a known protester, but a kFocalOrNone shot
  // follows nobody.
  const bool followsProtester = (shot.Follows == ShotFollows::kProtester && ev.Protester.Known()) ||
                                (shot.Follows == ShotFollows::kFocal && !ev.Accused.Known() && ev.Protester.Known());
  switch (rule.Car) {
    case AngleCar::kAccused: return followsAccused;
    case AngleCar::kProtester: return followsProtester;
    // A rule for any car fails only for a kFocal shot when neither car is known, since it then has
    // nothing to follow.
    case AngleCar::kAny: return shot.Follows != ShotFollows::kFocal || ev.Accused.Known() || ev.Protester.Known();
  }
  return false;
}

// The separator goes before every part but the first, so one part comes back unchanged and an
// empty list gives an empty string.
std::string JoinText(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace stewdesk::steward
