/*
 * Looks violations up in kViolationTypes by exact, case-sensitive match, so an entry added there
 * needs no change here.
 */
#include "internal/protest/violation.h"

namespace stewdesk::protest {

bool IsKnownViolation(std::string_view v) {
  for (const auto& info : kViolationTypes) {
    if (info.value == v) return true;
  }
  return false;
}

std::string_view ViolationCaptionTitle(std::string_view v) {
  for (const auto& info : kViolationTypes) {
    if (info.value == v) return info.captionTitle;
  }
  return "Other Protest";
}

}  // namespace stewdesk::protest
