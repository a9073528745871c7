#include "internal/localui/connection_table.h"

#include <algorithm>
#include <vector>

namespace stewdesk::localui {

ConnectionTable::Entry ConnectionTable::Open(Clock::time_point now) {
  std::lock_guard lock(mu_);
  uint64_t id = nextID_++;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  conns_[id] = Conn{ConnectionPhase::idle, now, flag};
  shedLocked(id);
  return {id, flag};
}

void ConnectionTable::SetPhase(uint64_t id, ConnectionPhase phase, Clock::time_point now) {
  std::lock_guard lock(mu_);
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  it->second.phase = phase;
  it->second.since = now;
}

void ConnectionTable::Close(uint64_t id) {
  std::lock_guard lock(mu_);
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  if (it->second.close->load()) --closing_;
  conns_.erase(it);
}

size_t ConnectionTable::OpenCount() const {
  std::lock_guard lock(mu_);
  return conns_.size();
}

void ConnectionTable::shedLocked(uint64_t fresh) {
  if (conns_.size() - closing_ <= softLimit_) return;
  std::vector<std::pair<Clock::time_point, Conn*>> waiting;
  for (auto& [id, c] : conns_) {
    // The fresh connection is the request the limit keeps room for.
    if (id != fresh && c.phase != ConnectionPhase::busy && !c.close->load()) waiting.emplace_back(c.since, &c);
  }
  std::sort(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [since, c] : waiting) {
    if (conns_.size() - closing_ <= softLimit_) break;
    c->close->store(true);
    ++closing_;
  }
}

}  // namespace stewdesk::localui
