/*
 * Stands in for the network by recording each request and answering from the queue or the handler.
 * One mutex guards the queue, the handler and the record, so tests may push answers or read
 * requests while other threads send.
 */
#include "tools/testsupport/fake_transport.h"

#include "internal/base/files.h"

namespace stewdesk::testsupport {

void FakeTransport::Push(serviceclient::Response r) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(r));
}

void FakeTransport::PushError(base::Error e) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::unexpected(std::move(e)));
}

void FakeTransport::SetHandler(Handler h) {
  std::lock_guard lock(mu_);
  handler_ = std::move(h);
}

base::Result<serviceclient::Response> FakeTransport::Do(const serviceclient::Request& original,
                                                        std::chrono::milliseconds) {
  // A body streamed from a file is read here, as the real transport would
  // send it, so that tests see it in the recorded request.
  serviceclient::Request req = original;
  if (!req.bodyFile.empty()) {
    auto data = base::ReadFile(req.bodyFile);
    // A body file that cannot be read ends the call here, before the request is recorded or a
    // queued answer is used up.
    if (!data) return std::unexpected(data.error());
    req.body = *data;
    if (req.bodyRead) req.bodyRead(static_cast<int64_t>(data->size()), true);
  }
  Handler h;
  {
    std::lock_guard lock(mu_);
    requests_.push_back(req);
    // A queued answer is given even to a cancelled request; cancellation is looked at only once
    // the queue is empty.
    if (!queue_.empty()) {
      auto r = std::move(queue_.front());
      queue_.pop_front();
      return r;
    }
    // The handler is copied and called after the lock is released, so it may itself call Push or
    // Requests without a deadlock.
    h = handler_;
  }
  if (req.ctx.Cancelled()) return std::unexpected(req.ctx.Cause());
  if (!h) return base::Fail("fake transport: no answer for " + req.url);
  return h(req);
}

std::vector<serviceclient::Request> FakeTransport::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

serviceclient::Request FakeTransport::Last() const {
  std::lock_guard lock(mu_);
  return requests_.back();
}

serviceclient::Response MakeResponse(int status, std::string body, serviceclient::Headers headers) {
  serviceclient::Response r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

}  // namespace stewdesk::testsupport
