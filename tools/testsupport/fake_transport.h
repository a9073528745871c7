// A Transport for tests: answers from a handler (or a queue of canned
// responses) and records every request it was asked to send.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "internal/serviceclient/http_transport.h"

namespace stewdesk::testsupport {

class FakeTransport : public serviceclient::Transport {
 public:
  using Handler = std::function<base::Result<serviceclient::Response>(const serviceclient::Request&)>;

  FakeTransport() = default;
  explicit FakeTransport(Handler h) : handler_(std::move(h)) {}

  // Queued answers are used first, in order; then the handler; with
  // neither, the answer is an error "fake transport: no answer for <url>".
  void Push(serviceclient::Response r);
  void PushError(base::Error e);
  void SetHandler(Handler h);

  base::Result<serviceclient::Response> Do(const serviceclient::Request& req,
                                           std::chrono::milliseconds timeout) override;

  std::vector<serviceclient::Request> Requests() const;  // in the order sent
  serviceclient::Request Last() const;                   // REQUIRES: at least one request

 private:
  mutable std::mutex mu_;
  Handler handler_;
  std::deque<base::Result<serviceclient::Response>> queue_;
  std::vector<serviceclient::Request> requests_;
};

// A response with a status and a body.
serviceclient::Response MakeResponse(int status, std::string body, serviceclient::Headers headers = {});

}  // namespace stewdesk::testsupport
