#include "internal/localui/submit_state.h"

#include <mutex>

namespace stewdesk::localui {

bool SubmitState::Begin(const std::string& id) {
  std::unique_lock lock(mu_);
  auto [it, inserted] = active_.try_emplace(id, true);
  return inserted;
}

void SubmitState::End(const std::string& id) {
  std::unique_lock lock(mu_);
  active_.erase(id);
}

void SubmitState::Store(const std::string& id, const uploader::UploadProgress& p) {
  std::unique_lock lock(mu_);
  if (!active_.contains(id)) return;
  prog_[id] = p;
}

uploader::UploadProgress SubmitState::Get(const std::string& id) const {
  std::shared_lock lock(mu_);
  if (auto it = prog_.find(id); it != prog_.end()) return it->second;
  uploader::UploadProgress idle;
  idle.Phase = "idle";
  return idle;
}

bool SubmitState::Running(const std::string& id) const {
  std::shared_lock lock(mu_);
  return active_.contains(id);
}

void SubmitState::Drop(const std::string& id) {
  std::unique_lock lock(mu_);
  prog_.erase(id);
}

}  // namespace stewdesk::localui
