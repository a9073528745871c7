// For tests: holds every upload (PUT) the service stand-in receives until
// released, so a test can act while an upload is in flight. Released on
// destruction at the latest, so the service can stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tools/kvservice/fake_service.h"

namespace stewdesk::kvservice {

class UploadHold {
 public:
  // Installs the hold as svc's request hook (removed again on
  // destruction); svc must outlive it.
  explicit UploadHold(FakeService& svc);
  ~UploadHold();
  UploadHold(const UploadHold&) = delete;
  UploadHold& operator=(const UploadHold&) = delete;

  // True once an upload is being held; false when none came in time.
  bool WaitHeld(std::chrono::milliseconds timeout);
  // Lets every held and later upload through.
  void Release();

 private:
  FakeService& svc_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;     // GUARDED_BY mu_
  bool released_ = false;  // GUARDED_BY mu_
};

}  // namespace stewdesk::kvservice
