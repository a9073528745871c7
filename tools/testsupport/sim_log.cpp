/*
 * Reads the simulator's log afresh on each call and filters its JSON lines into commands or window
 * events, keeping file order.
 */
#include "tools/testsupport/sim_log.h"

#include <fstream>

namespace stewdesk::testsupport {

using nlohmann::json;

namespace {

std::vector<json> readJsonLines(const std::filesystem::path& p) {
  std::vector<json> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) {
    // With exceptions off, a half-written line parses to a discarded value; the is_object checks
    // in the callers drop it.
    if (!line.empty()) out.push_back(json::parse(line, nullptr, false));
  }
  return out;
}

}  // namespace

std::vector<json> SimCommands(const std::filesystem::path& log) {
  std::vector<json> out;
  for (auto& j : readJsonLines(log)) {
    if (j.is_object() && j.contains("cmd")) out.push_back(j);
  }
  return out;
}

std::vector<std::string> SimWindowEvents(const std::filesystem::path& log) {
  std::vector<std::string> out;
  for (auto& j : readJsonLines(log)) {
    if (j.is_object() && j.contains("window")) {
      out.push_back(j["window"].get<std::string>() + " " + j.value("action", "") +
                    (j.contains("state") ? " " + j["state"].get<std::string>() : ""));
    }
  }
  return out;
}

int PlaysAtSpeedOne(const std::filesystem::path& log) {
  int plays = 0;
  // Each match adds 1. The speed is looked up only once the command matches, because indexing a
  // const object needs the key to exist.
  for (const json& c : SimCommands(log)) plays += c["cmd"] == "replay_set_play_speed" && c["speed"] == 1;
  return plays;
}

}  // namespace stewdesk::testsupport
