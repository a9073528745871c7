// A sim link client made for one job (a Studio request, a package build):
// started by the caller, shut down on every way out once started.
#pragma once

#include <memory>

#include "internal/base/error.h"
#include "internal/kvsdk/client.h"

namespace stewdesk::kvsdk {

class StartedClient {
 public:
  explicit StartedClient(std::unique_ptr<Client> c) : c_(std::move(c)) {}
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
  Client& operator*() { return *c_; }
  Client* operator->() { return c_.get(); }

 private:
  std::unique_ptr<Client> c_;
  bool started_ = false;
};

}  // namespace stewdesk::kvsdk
