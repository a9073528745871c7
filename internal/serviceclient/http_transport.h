// The HTTP exchange under the service client, behind an interface so that
// tests can answer requests without a network. A Transport performs ONE
// exchange: it does not follow redirects (the Client does, under its own
// rules) and it never retries.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/cancel.h"
#include "internal/base/error.h"

namespace stewdesk::serviceclient {

// A cancellation signal polled while a request runs (several times a
// second while data flows, about once a second while waiting). The
// default context is never cancelled.
struct Context {
  std::function<bool()> cancelled;  // null = never cancelled
  // The error a cancelled request ends with; null = "context canceled"
  // (kind base::Cancelled).
  std::function<base::Error()> cause;

  bool Cancelled() const { return cancelled && cancelled(); }
  base::Error Cause() const { return cause ? cause() : base::CancelledError(); }
  static Context Background() { return {}; }
  // Bound to a token: cancelled with it, ending with its error (cancelled
  // or deadline exceeded).
  static Context FromToken(const base::CancelToken& t) {
    return Context{[t] { return t.IsCancelled(); }, [t] { return t.Err().value_or(base::CancelledError()); }};
  }
};

// Header list in order; names are compared ignoring case.
using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of the first header with that name (ignoring case), "" if none.
std::string HeaderValue(const Headers& h, std::string_view name);
// Replaces every header of that name by one with the value.
void SetHeader(Headers& h, std::string_view name, std::string value);
// Removes every header of that name.
void DelHeader(Headers& h, std::string_view name);

struct Request {
  std::string method = "GET";
  std::string url;  // absolute address
  Headers headers;
  bool hasBody = false;  // false: no body at all (GET); true: body (may be empty)
  std::string body;
  Context ctx;

  // Response bodies longer than this are cut off there and the response
  // is marked truncated (the reader stops; the rest is not downloaded).
  int64_t maxResponseBytes = int64_t{8} << 20;
  // The same limit for answers with status 300 or above.
  int64_t maxErrorBodyBytes = 65'536;
  // When set, the body is handed over in pieces instead of being kept in
  // Response::body (large downloads); an error from it aborts the exchange
  // and is returned. maxResponseBytes still applies.
  std::function<base::Status(std::string_view chunk)> bodySink;
  // Called while the request body is sent: bytes sent so far, total.
  std::function<void(int64_t sent, int64_t total)> uploadProgress;
  // When set, the body is streamed from this file instead of `body`, so a
  // large clip is never held in memory; bodyFileSize (when above 0) is
  // announced as the content length. bodyRead is called after each read
  // from the file with the bytes read and whether the read hit the end or
  // failed.
  std::string bodyFile;
  int64_t bodyFileSize = 0;
  std::function<void(int64_t n, bool atEnd)> bodyRead;
};

struct Response {
  int status = 0;
  Headers headers;  // names as the server sent them
  std::string body;
  bool truncated = false;   // the body went past maxResponseBytes
  bool incomplete = false;  // the connection broke while the body was read
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Performs one exchange within the timeout. A network failure or the
  // timeout is an error; a cancellation (req.ctx) is req.ctx.Cause().
  // Any HTTP status is a success at this level.
  virtual base::Result<Response> Do(const Request& req, std::chrono::milliseconds timeout) = 0;
};

// The real transport over libcurl: TLS verified against the system's trust
// store, no redirects followed, no proxies beyond the usual variables.
std::shared_ptr<Transport> NewCurlTransport();

}  // namespace stewdesk::serviceclient
