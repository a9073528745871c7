// The protest endpoints of the service stand-in: drafts, their assets, the
// submission with the optional AI check, and the precheck. Faults (a
// listing or submit status, a connection dropped during an upload) are
// injected with FakeService::Script.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace stewdesk::kvservice {

struct StoredProtest {
  std::string draftJSON;  // the body of the create request
  std::map<std::string, std::string> assets;  // relative path -> bytes
  bool submitted = false;
  bool ranAI = false;
};

// Guard with FakeService::Mutex(); reach it as svc.Ext<ProtestState>().
struct ProtestState {
  std::map<std::string, StoredProtest> protests;  // remote id -> protest
  int nextID = 1;
  int prechecks = 0;
  std::string lastPrecheckBody;
};

// The record answered for a precheck (and a submission with the AI check).
std::string StandInPrecheckJSON();

}  // namespace stewdesk::kvservice
