// The Studio's server listening on 127.0.0.1 at a free port for the
// benchmarks' clients, on a thread of its own until this goes away.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "internal/base/error.h"
#include "internal/localui/http_server.h"
#include "internal/localui/server.h"

namespace stewdesk::studiobench {

class ServingStudio {
 public:
  // REQUIRES: server outlives the result.
  static base::Result<std::unique_ptr<ServingStudio>> Start(localui::Server& server);
  ~ServingStudio();
  ServingStudio(const ServingStudio&) = delete;
  ServingStudio& operator=(const ServingStudio&) = delete;

  // "http://127.0.0.1:<port>".
  const std::string& Base() const { return base_; }

 private:
  explicit ServingStudio(localui::Server& server) : http_(server) {}

  localui::HTTPServer http_;
  std::thread serving_;
  std::string base_;
};

}  // namespace stewdesk::studiobench
