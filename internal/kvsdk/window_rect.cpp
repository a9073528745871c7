/*
 * Turns a window's state into JSON and reads the simulator's display settings from its INI file.
 * readKorvaneDisplayINI looks up the Documents folder, readKorvaneDisplayINIIn loads the file
 * below it, and ParseRendererDisplayINI picks the two flags out of the text. None of these steps
 * reports an error: what cannot be read or understood leaves a flag absent. Nothing is kept
 * between calls, so each call sees the file as it is then.
 */
#include "internal/kvsdk/window_rect.h"

#include <filesystem>
#include <fstream>

#include "internal/base/os.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/kvsdk/text_lines.h"

namespace stewdesk::kvsdk {

using base::Json;

Json ToJson(const WindowRect& r) {
  Json j = Json::MakeObject();
  j.Add("x", Json::Int(r.X));
  j.Add("y", Json::Int(r.Y));
  j.Add("width", Json::Int(r.Width));
  j.Add("height", Json::Int(r.Height));
  // A reader of the JSON cannot tell a zero from a value that was not found: a monitor at x 0 has
  // no "monitor_x" key.
  auto addInt = [&](const char* key, int64_t v) {
    if (v != 0) j.Add(key, Json::Int(v));
  };
  auto addBool = [&](const char* key, bool v) {
    if (v) j.Add(key, Json::Bool(true));
  };
  // Unlike addBool this writes false too, because "the file says no" differs from "the file does
  // not say".
  auto addOpt = [&](const char* key, const std::optional<bool>& v) {
    if (v) j.Add(key, Json::Bool(*v));
  };
  addInt("monitor_x", r.MonitorX);
  addInt("monitor_y", r.MonitorY);
  addInt("monitor_width", r.MonitorWidth);
  addInt("monitor_height", r.MonitorHeight);
  addBool("has_window_state", r.HasWindowState);
  addInt("style", r.Style);
  addInt("ex_style", r.ExStyle);
  addBool("is_iconic", r.IsIconic);
  addBool("is_visible", r.IsVisible);
  addBool("is_foreground", r.IsForeground);
  addInt("user_notification_state", r.UserNotificationState);
  addOpt("ini_full_screen", r.IniFullScreen);
  addOpt("ini_border", r.IniBorder);
  return j;
}

namespace {

std::optional<bool> parseFlag(std::string_view value) {
  std::string v = base::ToLowerASCII(value);
  if (v == "1" || v == "yes" || v == "true") return true;
  if (v == "0" || v == "no" || v == "false") return false;
  return std::nullopt;
}

}  // namespace

DisplayINI ParseRendererDisplayINI(std::string_view text) {
  DisplayINI out;
  bool inDisplay = false;
  for (std::string_view raw : splitSessionLines(text)) {
    std::string_view line = trimSpace(raw);
    if (line.empty() || line.starts_with(';') || line.starts_with('#')) continue;
    if (line.starts_with('[') && line.ends_with(']')) {
      // Both tests passing means at least two characters, so size() - 2 cannot wrap. "[ DISPLAY ]"
      // gives " DISPLAY ", which is trimmed and matches; any other section name switches reading
      // off again.
      inDisplay = base::EqualFoldASCII(trimSpace(line.substr(1, line.size() - 2)), "display");
      continue;
    }
    if (!inDisplay) continue;
    // Without a ';' find returns npos and the whole line is kept. "FullScreen = Yes ; comment"
    // becomes "FullScreen = Yes", then key "fullscreen" and value "Yes".
    line = trimSpace(line.substr(0, line.find(';')));
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string key = base::ToLowerASCII(trimSpace(line.substr(0, eq)));
    std::string_view value = trimSpace(line.substr(eq + 1));
    // The assignment is unconditional, so the last line for a key decides: "1" followed by "2"
    // ends as absent, not true.
    if (key == "fullscreen") out.FullScreen = parseFlag(value);
    else if (key == "border") out.Border = parseFlag(value);
  }
  return out;
}

DisplayINI readKorvaneDisplayINIIn(const std::string& documentsDir) {
  constexpr size_t kMaxBytes = 65536;
  // An empty folder would otherwise give a path relative to the working directory.
  if (documentsDir.empty()) return {};
  std::filesystem::path p = base::PathFromUTF8(documentsDir) / "Korvane" / "rendererDX11Monitor.ini";
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::string data(kMaxBytes, '\0');
  in.read(data.data(), static_cast<std::streamsize>(kMaxBytes));
  // A file shorter than the limit ends the read with the eof and fail bits set, which is normal
  // here. Only the bad bit means a real read error, and gcount() gives the bytes that arrived.
  if (in.bad()) return {};
  data.resize(static_cast<size_t>(in.gcount()));
  return ParseRendererDisplayINI(data);
}

DisplayINI readKorvaneDisplayINI() { return readKorvaneDisplayINIIn(base::UserDocumentsDir()); }

}  // namespace stewdesk::kvsdk
