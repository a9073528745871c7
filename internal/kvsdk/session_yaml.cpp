/*
 * Reads session text line by line and picks out the few values the program needs. ParseSessionYAML
 * tracks the current section and feeds its lines to a SessionWalk, whose handlers fill one
 * summary; a list item is stored only when something closes it. ExtractCarSetupYAML splits the
 * text the same way but copies one section out as text. PadCarNum stands apart and encodes a car
 * number for the camera command.
 */
#include "internal/kvsdk/session_yaml.h"

#include <cstdint>
#include <optional>

#include "internal/kvsdk/text_lines.h"

namespace stewdesk::kvsdk {
namespace {

bool endsWithColon(std::string_view s) { return !s.empty() && s.back() == ':'; }
// Callers test endsWithColon first, since size() - 1 would wrap on an empty string.
std::string_view withoutColon(std::string_view s) { return s.substr(0, s.size() - 1); }

// State carried from line to line. group and driver hold the item being read; closing copies it
// into out and empties the slot, so closing twice adds nothing.
struct SessionWalk {
  SessionSummary out;
  std::string section;
  std::string subsection;
  std::optional<CameraGroup> group;
  std::optional<DriverEntry> driver;

  // Nested list items inside a group (its cameras) open nameless groups,
  // which leave no trace.
  void closeGroup() {
    if (group && !group->GroupName.empty()) out.CameraGroups.push_back(*group);
    group.reset();
  }
  void closeDriver() {
    if (driver) out.Drivers.push_back(*driver);
    driver.reset();
  }

  void weekendLine(int indent, std::string_view content) {
    // Deeper keys belong to nested maps and may reuse a name: a SessionID at indent 2 must not
    // replace the one at indent 1.
    if (indent != 1) return;
    KeyValue kv = splitKV(content);
    if (!kv.ok) return;
    if (kv.key == "SessionID") out.SessionID = parseDecimalInt(kv.value);
    else if (kv.key == "SubSessionID") out.SubSessionID = parseDecimalInt(kv.value);
    else if (kv.key == "TrackConfigName") out.TrackConfigName = kv.value;
    else if (kv.key == "TrackDisplayName") out.TrackDisplayName = kv.value;
  }

  // Strips a list item's "- " and tells whether the line opened an item.
  static bool takeListItem(std::string_view& content) {
    if (!content.starts_with("- ")) return false;
    content = trimSpace(content.substr(2));
    return true;
  }

  // A line of a section holding one list ("Groups", "Drivers"): indent-1
  // keys ending in ":" name the subsection, "- " opens an item, key lines
  // fill the open item.
  template <class Item, class Close, class Set>
  void listSectionLine(int indent, std::string_view content, std::string_view listName, std::optional<Item>& open,
                       Close close, Set set) {
    // Closing comes first so that the last item of the list just left is kept. A key with a value,
    // such as "DriverCarIdx: 1", does not end in a colon and leaves the subsection unchanged.
    if (indent == 1 && endsWithColon(content)) {
      close();
      subsection = std::string(withoutColon(content));
      return;
    }
    if (subsection != listName) return;
    std::string_view line = content;
    // The prefix is cut from line itself, so "- GroupNum: 1" opens an item here and supplies its
    // first key below.
    if (takeListItem(line)) {
      close();
      open = Item{};
    }
    if (!open) return;
    KeyValue kv = splitKV(line);
    if (kv.ok) set(*open, kv);
  }

  void cameraLine(int indent, std::string_view content) {
    listSectionLine(indent, content, "Groups", group, [this] { closeGroup(); },
                    [](CameraGroup& g, const KeyValue& kv) {
                      if (kv.key == "GroupNum") g.GroupNum = parseDecimalInt(kv.value);
                      else if (kv.key == "GroupName") g.GroupName = kv.value;
                    });
  }

  void driverLine(int indent, std::string_view content) {
    listSectionLine(indent, content, "Drivers", driver, [this] { closeDriver(); },
                    [](DriverEntry& d, const KeyValue& kv) {
                      if (kv.key == "CarIdx") d.CarIdx = parseDecimalInt(kv.value);
                      else if (kv.key == "UserName") d.UserName = kv.value;
                      else if (kv.key == "CarNumber") d.CarNumber = kv.value;
                      else if (kv.key == "CarIsPaceCar") d.IsPaceCar = kv.value == "1";
                      else if (kv.key == "CarScreenName") d.CarScreenName = kv.value;
                    });
  }
};

}  // namespace

SessionSummary ParseSessionYAML(std::string_view text) {
  SessionWalk w;
  for (std::string_view line : splitSessionLines(text)) {
    if (isSkippedLine(line)) continue;
    std::string_view content = trimSpace(line);
    // Has to precede the section test: "# a comment:" at column 0 ends in a colon and would
    // otherwise start a section.
    if (content.empty() || content.starts_with('#')) continue;
    int indent = lineIndent(line);
    if (indent == 0 && endsWithColon(content)) {
      w.closeGroup();
      w.closeDriver();
      w.section = std::string(withoutColon(content));
      w.subsection.clear();
      continue;
    }
    if (w.section == "WeekendInfo") w.weekendLine(indent, content);
    else if (w.section == "CameraInfo") w.cameraLine(indent, content);
    else if (w.section == "DriverInfo") w.driverLine(indent, content);
  }
  // No header follows the last section, so its open item is stored here.
  w.closeGroup();
  w.closeDriver();
  // A member of a local is not moved implicitly; without std::move the summary would be copied.
  return std::move(w.out);
}

std::string ExtractCarSetupYAML(std::string_view text) {
  constexpr size_t kMaxSetupBytes = 65536;
  std::vector<std::string_view> lines = splitSessionLines(text);
  // lines.size() stands for "not found".
  size_t start = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (isSkippedLine(lines[i])) continue;
    if (lineIndent(lines[i]) == 0 && trimSpace(lines[i]) == "CarSetup:") {
      start = i;
      break;
    }
  }
  if (start == lines.size()) return "";
  size_t end = lines.size();
  for (size_t i = start + 1; i < lines.size(); ++i) {
    if (isSkippedLine(lines[i])) continue;
    // A closing "..." has no colon, so it stays part of the section.
    if (lineIndent(lines[i]) == 0 && endsWithColon(trimSpace(lines[i]))) {
      end = i;
      break;
    }
  }
  std::string out;
  for (size_t i = start; i < end; ++i) {
    size_t grown = out.size() + (i > start ? 1 : 0) + lines[i].size();
    // Stops instead of skipping, so the result is an unbroken run of whole lines from the header
    // on.
    if (grown > kMaxSetupBytes) break;
    if (i > start) out += '\n';
    out += lines[i];
  }
  return std::string(trimSpace(out));
}

KeyValue splitKV(std::string_view line) {
  size_t colon = line.find(':');
  // Only the first colon splits, so "Time: 12:30" keeps "12:30" as its value.
  if (colon == std::string_view::npos || colon == 0) return {};
  KeyValue kv;
  kv.ok = true;
  kv.key = std::string(trimSpace(line.substr(0, colon)));
  std::string_view value = trimSpace(line.substr(colon + 1));
  // The length test keeps a lone quote, which is its own first and last character, from passing as
  // a pair.
  if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  kv.value = std::string(value);
  return kv;
}

int PadCarNum(std::string_view carNumber) {
  std::string_view t = trimSpace(carNumber);
  if (t.empty()) return 0;
  std::optional<int> parsed = parseDecimal(t);
  if (!parsed) return 0;
  int n = *parsed;
  size_t zeros = 0;
  while (zeros < t.size() && t[zeros] == '0') ++zeros;
  // In an all-zero text the last zero is the number itself: "00" has one leading zero and gives 0
  // + (1 + 1) * 1000 = 2000, while "0" has none and gives 0.
  if (zeros == t.size()) zeros = t.size() - 1;
  if (zeros == 0) return n;
  // "012" gives 12 + (1 + 2) * 1000 = 3012. Larger numbers still count as three digits, so "01234"
  // gives 1234 + 4000 = 5234.
  int digits = n < 10 ? 1 : (n < 100 ? 2 : 3);
  // Summed in 64 bits: a long number near the int limit must not overflow.
  // The result keeps the low 32 bits, which hold every bit the camera
  // command carries.
  int64_t code = int64_t{n} + (static_cast<int64_t>(zeros) + digits) * 1000;
  return static_cast<int>(static_cast<uint32_t>(code));
}

}  // namespace stewdesk::kvsdk
