// A Transport for tests: answers from a handler (or a queue of canned
// responses) and records every request it was asked to send.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "internal/uploader/http_transport.h"

namespace stewdesk::uploader {

class FakeTransport : public Transport {
 public:
  using Handler = std::function<base::Result<Response>(const Request&)>;

  FakeTransport() = default;
  explicit FakeTransport(Handler h) : handler_(std::move(h)) {}

  // Queued answers are used first, in order; then the handler; with
  // neither, the answer is an error "fake transport: no answer for <url>".
  void Push(Response r);
  void PushError(base::Error e);
  void SetHandler(Handler h);

  base::Result<Response> Do(const Request& req, std::chrono::milliseconds timeout) override;

  std::vector<Request> Requests() const;  // in the order sent
  Request Last() const;                   // REQUIRES: at least one request

 private:
  mutable std::mutex mu_;
  Handler handler_;
  std::deque<base::Result<Response>> queue_;
  std::vector<Request> requests_;
};

// A response with a status and a body.
Response MakeResponse(int status, std::string body, Headers headers = {});

}  // namespace stewdesk::uploader
