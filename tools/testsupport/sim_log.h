// The stand-in simulator's log (kvsim -log FILE): one JSON object a line,
// {"cmd": ...} for each broadcast command it obeyed and {"window": ...} for
// what it did to its window.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace stewdesk::testsupport {

// The commands in the order obeyed. A line the stand-in is still writing
// (the log is read while it runs) is left out.
std::vector<nlohmann::json> SimCommands(const std::filesystem::path& log);

// The window events as "<window> <action>[ <state>]", e.g.
// "wm_state remove _NET_WM_STATE_ABOVE".
std::vector<std::string> SimWindowEvents(const std::filesystem::path& log);

// How many times the replay was set playing at speed 1: a capture plays
// each shot once, so the n-th shot is playing once this reaches n.
int PlaysAtSpeedOne(const std::filesystem::path& log);

}  // namespace stewdesk::testsupport
