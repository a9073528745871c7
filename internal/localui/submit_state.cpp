#include "internal/localui/submit_state.h"

#include <mutex>

namespace stewdesk::localui {

bool SubmitState::Begin(const std::string& id) {
  std::unique_lock lock(mu_);
  return active_.try_emplace(id, Activity::kSubmitting).second;
}

void SubmitState::End(const std::string& id) {
  std::unique_lock lock(mu_);
  if (auto it = active_.find(id); it != active_.end() && it->second == Activity::kSubmitting) active_.erase(it);
}

void SubmitState::Store(const std::string& id, const uploader::UploadProgress& p) {
  std::unique_lock lock(mu_);
  auto it = active_.find(id);
  if (it == active_.end() || it->second != Activity::kSubmitting) return;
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
  auto it = active_.find(id);
  return it != active_.end() && it->second == Activity::kSubmitting;
}

bool SubmitState::BeginRemoval(const std::string& id) {
  std::unique_lock lock(mu_);
  return active_.try_emplace(id, Activity::kRemoving).second;
}

void SubmitState::EndRemoval(const std::string& id, bool removed) {
  std::unique_lock lock(mu_);
  if (auto it = active_.find(id); it != active_.end() && it->second == Activity::kRemoving) active_.erase(it);
  if (removed) prog_.erase(id);
}

}  // namespace stewdesk::localui
