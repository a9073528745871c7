// A sim link client made for one request: started by the caller, shut down
// on every way out once started.
#pragma once

#include <memory>

#include "internal/kvsdk/client.h"

namespace stewdesk::localui {

class StartedClient {
 public:
  explicit StartedClient(std::unique_ptr<kvsdk::Client> c) : c_(std::move(c)) {}
  ~StartedClient() {
    if (started_) c_->Shutdown();
  }
  StartedClient(const StartedClient&) = delete;
  StartedClient& operator=(const StartedClient&) = delete;

  base::Status Start() {
    auto st = c_->Startup();
    started_ = st.has_value();
    return st;
  }
  kvsdk::Client& operator*() { return *c_; }

 private:
  std::unique_ptr<kvsdk::Client> c_;
  bool started_ = false;
};

}  // namespace stewdesk::localui
