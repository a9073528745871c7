/*
 * Builds the caption of one shot, looking up car numbers in the replay's roster. The first line is
 * always present; the second appears only when the protester or the accused has a known number.
 */
#include "internal/protest/captions.h"

#include "internal/base/text.h"
#include "internal/protest/violation.h"

namespace stewdesk::protest {

std::string carNumberText(const audit::DecodedReplay& replay, std::optional<int64_t> carIdx) {
  if (!carIdx) return "";
  auto it = replay.DriverByIdx.find(*carIdx);
  return it == replay.DriverByIdx.end() ? "" : it->second.CarNumberStr();
}

std::vector<std::string> buildShotCaptionLines(const audit::DecodedReplay& replay, const CaptionInput& in) {
  const std::string role = in.accusedNamedByUser ? "Accused" : "Focal";
  std::string focus;
  if (!in.followedCar) {
    focus = "Track View";
  } else {
    std::string number = carNumberText(replay, in.followedCar);
    // An unknown number leaves the suffix out altogether, so no bare "#" is shown.
    std::string suffix = number.empty() ? "" : " #" + number;
    // The order decides overlaps: car 0 is the pace car whatever its role, and a car that is both
    // protester and accused is captioned as protester.
    if (*in.followedCar == 0) {
      focus = "Pace Car";
    } else if (in.followedCar == in.protesterCar) {
      focus = "Protester/Submitter Car" + suffix;
    } else if (in.followedCar == in.accusedCar) {
      focus = role + " Car" + suffix;
    } else {
      focus = "Focal Car" + suffix;
    }
    // Shot names are searched case-sensitively, camera groups compared without case. A match wraps
    // the focus, as in "Multi-Car View (Accused Car #28)".
    bool overview = in.shotName.find("chopper") != std::string_view::npos ||
                    in.shotName.find("blimp") != std::string_view::npos ||
                    base::EqualFoldASCII(in.cameraGroup, "Chopper") ||
                    base::EqualFoldASCII(in.cameraGroup, "Blimp");
    if (overview) focus = "Multi-Car View (" + focus + ")";
  }

  std::vector<std::string> lines;
  lines.push_back(std::string(ViolationCaptionTitle(in.violation)) + " | " + std::string(in.label) +
                  " - Focus: " + focus + (in.slowMotion ? " [0.25x SLOW-MO]" : ""));

  std::string second;
  if (std::string n = carNumberText(replay, in.protesterCar); !n.empty()) {
    second = "Protester/Submitter: Car #" + n;
  }
  if (std::string n = carNumberText(replay, in.accusedCar); !n.empty()) {
    // The separator is added only after a protester part, so an accused alone starts the line.
    if (!second.empty()) second += "  |  ";
    second += role + ": Car #" + n;
  }
  if (!second.empty()) lines.push_back(std::move(second));
  return lines;
}

}  // namespace stewdesk::protest
