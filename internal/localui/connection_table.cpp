#include "internal/localui/connection_table.h"

#include <algorithm>
#include <vector>

namespace stewdesk::localui {

ConnectionTable::Entry ConnectionTable::Open(Clock::time_point now) {
  auto state = std::make_shared<State>();
  state->since.store(now.time_since_epoch().count());
  std::lock_guard lock(mu_);
  uint64_t id = nextID_++;
  conns_[id] = state;
  shedLocked(id);
  return {id, state};
}

void ConnectionTable::SetPhase(const Entry& e, ConnectionPhase phase, Clock::time_point now) {
  // The time first: a shedding pass that sees the new phase sees a time
  // at least as new with it.
  e.state->since.store(now.time_since_epoch().count());
  e.state->phase.store(phase);
}

void ConnectionTable::Close(const Entry& e) {
  std::lock_guard lock(mu_);
  auto it = conns_.find(e.id);
  if (it == conns_.end()) return;
  if (it->second->close.load()) --closing_;
  conns_.erase(it);
}

size_t ConnectionTable::OpenCount() const {
  std::lock_guard lock(mu_);
  return conns_.size();
}

void ConnectionTable::shedLocked(uint64_t fresh) {
  if (conns_.size() - closing_ <= softLimit_) return;
  std::vector<std::pair<Clock::rep, State*>> waiting;
  for (auto& [id, c] : conns_) {
    // The fresh connection is the request the limit keeps room for.
    if (id != fresh && c->phase.load() != ConnectionPhase::busy && !c->close.load()) {
      waiting.emplace_back(c->since.load(), c.get());
    }
  }
  std::sort(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [since, c] : waiting) {
    if (conns_.size() - closing_ <= softLimit_) break;
    c->close.store(true);
    ++closing_;
  }
}

}  // namespace stewdesk::localui
