#include "tools/studiobench/serving_studio.h"

namespace stewdesk::studiobench {

base::Result<std::unique_ptr<ServingStudio>> ServingStudio::Start(localui::Server& server) {
  std::unique_ptr<ServingStudio> s(new ServingStudio(server));
  auto bound = s->http_.Bind({"127.0.0.1", 0});
  if (!bound) return std::unexpected(bound.error());
  s->base_ = "http://" + localui::formatHostPort(*bound);
  s->serving_ = std::thread([h = &s->http_] { (void)h->Serve(); });
  return s;
}

ServingStudio::~ServingStudio() {
  http_.Stop();
  if (serving_.joinable()) serving_.join();
}

}  // namespace stewdesk::studiobench
