/*
 * Parks each PUT inside the request hook, before the hook returns, until the flag set by Release
 * ends the wait.
 */
#include "tools/kvservice/upload_hold.h"

namespace stewdesk::kvservice {

UploadHold::UploadHold(FakeService& svc) : svc_(svc) {
  svc_.OnRequest([this](const RecordedRequest& r) {
    if (r.method != "PUT") return;
    std::unique_lock lock(mu_);
    held_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return released_; });
  });
}

UploadHold::~UploadHold() {
  // Parked hooks must wake first, since they still use this object's mutex and flags.
  Release();
  svc_.OnRequest(nullptr);
}

bool UploadHold::WaitHeld(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [this] { return held_; });
}

void UploadHold::Release() {
  std::lock_guard lock(mu_);
  released_ = true;
  cv_.notify_all();
}

}  // namespace stewdesk::kvservice
