/*
 * Swaps driver names in free text for car numbers: it collects pairs of name and replacement from
 * the roster, orders them, and applies them one after another to the same text.
 */
#include "internal/protest/redact.h"

#include <algorithm>
#include <utility>

#include "internal/protest/sanitize.h"

namespace stewdesk::protest {

std::string redactDriverNames(std::string_view text, const std::vector<replay::Driver>& roster,
                              bool transformNames) {
  std::vector<std::pair<std::string, std::string>> pairs;  // name, replacement
  for (const auto& d : roster) {
    if (d.IsPaceCar() || d.IsSpectator()) continue;
    std::string replacement = "Car #" + std::to_string(d.CarNumber);
    for (const std::string* raw : {&d.Name, &d.AbbrevName}) {
      std::string name(trimSpace(*raw));
      if (transformNames) name = transformUntrustedDossierText(name);
      if (runeCount(name) > 2) pairs.emplace_back(std::move(name), replacement);
    }
  }
  // Lengths are in bytes. The stable sort keeps roster order for identical names, so the first
  // such driver's number is used.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    if (a.first.size() != b.first.size()) return a.first.size() > b.first.size();
    return a.first < b.first;
  });
  std::string out(text);
  for (const auto& [name, replacement] : pairs) out = replaceCaseInsensitive(out, name, replacement);
  return out;
}

std::string sanitizeText(std::string_view text, const std::vector<replay::Driver>& roster) {
  return redactDriverNames(transformUntrustedDossierText(redactDriverNames(text, roster, false)), roster,
                           true);
}

}  // namespace stewdesk::protest
