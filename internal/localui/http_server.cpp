#include "internal/localui/http_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/localui/connection_io.h"
#include "internal/localui/connection_pool.h"
#include "internal/localui/connection_state.h"
#include "internal/localui/connection_stream.h"
#include "internal/localui/connection_table.h"
#include "internal/localui/guard.h"
#include "internal/localui/http_types.h"
#include "internal/localui/listen_socket.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"

namespace stewdesk::localui {

namespace {

// How often running requests are checked for a vanished client; requests
// shorter than this are never checked.
constexpr auto kDisconnectPoll = std::chrono::milliseconds(200);
// Chunked bodies carry their framing beside the bytes a route takes.
constexpr uint64_t kChunkFramingAllowance = 64 * 1024;
// After a refusal that left a body unread, what the client still sends
// is read and dropped for this long, so the answer is not lost to a reset.
constexpr auto kDrainAfterRefusal = std::chrono::seconds(1);

constexpr size_t kFileChunk = 64 * 1024;

// The connection the current worker thread serves.
struct ConnectionContext {
  const ConnectionTable::Entry* entry = nullptr;
  ConnectionStream* stream = nullptr;
  bool headRead = false;    // the request got past its head
  bool closeAfter = false;  // a body may be left unread: no further request on this connection
  size_t bodyLimit = kDefaultMaxBodyBytes;
  std::optional<Request> admitted;  // the head as the guard saw it, handed on to the handler
};
thread_local ConnectionContext* currentConnection = nullptr;

// The body the request declares: its Content-Length, nullopt when it has
// none or its length is not given in advance; unreadable when the length
// is not a number.
struct DeclaredBody {
  bool present = false;
  bool unreadable = false;
  std::optional<uint64_t> length;
};

DeclaredBody declaredBody(const httplib::Request& req) {
  DeclaredBody d;
  if (req.has_header("Transfer-Encoding")) {
    d.present = true;
    return d;
  }
  if (!req.has_header("Content-Length")) return d;
  std::string v = base::TrimSpace(req.get_header_value("Content-Length"));
  if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos ||
      req.get_header_value_count("Content-Length") != 1) {
    d.present = true;
    d.unreadable = true;
    return d;
  }
  d.length = std::stoull(v);
  d.present = *d.length > 0;
  return d;
}

}  // namespace

base::Result<ListenAddress> parseListenAddress(std::string_view addr) {
  std::string text = base::TrimSpace(addr);
  std::string host, port;
  if (text.starts_with('[')) {
    size_t end = text.find(']');
    if (end == std::string::npos || end + 1 >= text.size() || text[end + 1] != ':') {
      return base::Fail("invalid listen address \"" + text + "\" (expected host:port)");
    }
    host = text.substr(1, end - 1);
    port = text.substr(end + 2);
  } else {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.substr(0, colon).find(':') != std::string::npos) {
      return base::Fail("invalid listen address \"" + text + "\" (expected host:port)");
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (host.empty()) host = "127.0.0.1";
  host = base::ToLowerASCII(host);
  if (!isLoopbackHostName(host)) {
    return base::Fail("listen address \"" + text +
                      "\" is not a loopback address: the Studio listens only on 127.0.0.1, localhost or ::1");
  }
  int n = 0;
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      (n = std::stoi(port)) > 65535) {
    return base::Fail("invalid listen address \"" + text + "\" (bad port)");
  }
  return ListenAddress{host, n};
}

std::string formatHostPort(const ListenAddress& a) {
  std::string host = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
  return host + ":" + std::to_string(a.port);
}

// cpp-httplib with the Studio's own connection loop: the library parses
// each request and writes each answer over a ConnectionStream, while this
// loop decides how long a connection may wait, when the request head is
// late and when a connection must close.
class StudioLibServer : public httplib::Server {
 public:
  StudioLibServer(const HTTPServerConfig& cfg, ConnectionTable& conns) : cfg_(cfg), conns_(conns) {}

 private:
  bool process_and_close_socket(socket_t sock) override {
    auto handle = static_cast<intptr_t>(sock);
    auto entry = conns_.Open(ConnectionTable::Clock::now());
    ConnectionStream strm(
        handle, [this, &entry] { return entry.CloseRequested() || svr_sock_ == INVALID_SOCKET; },
        cfg_.readTimeout, cfg_.writeTimeout);
    ConnectionContext ctx{&entry, &strm};
    currentConnection = &ctx;
    bool ret = false;
    for (size_t left = cfg_.keepAliveRequests; left > 0; --left) {
      if (!strm.WaitForRequest(cfg_.keepAliveIdle)) break;
      ConnectionTable::SetPhase(entry, ConnectionPhase::head, ConnectionTable::Clock::now());
      strm.SetDeadline(ConnectionStream::Clock::now() + cfg_.headDeadline);
      strm.SetReadBudget(cfg_.maxHeadBytes);
      ctx.headRead = false;
      ctx.closeAfter = false;
      ctx.admitted.reset();
      bool closed = false;
      ret = process_request(strm, left == 1, closed, nullptr);
      ConnectionTable::SetPhase(entry, ConnectionPhase::idle, ConnectionTable::Clock::now());
      if (ctx.closeAfter) {
        shutdownWrite(handle);
        strm.Drain(kDrainAfterRefusal);
        break;
      }
      // A head that was late, too long or malformed leaves the stream
      // somewhere inside a request: nothing after it can be trusted.
      if (!ret || closed || !ctx.headRead) break;
    }
    currentConnection = nullptr;
    conns_.Close(entry);
    closeConnection(handle);
    return ret;
  }

  const HTTPServerConfig& cfg_;
  ConnectionTable& conns_;
};

struct HTTPServer::Impl {
  Server& studio;
  const HTTPServerConfig cfg;
  ConnectionTable conns{cfg.softConnectionLimit};
  StudioLibServer http{cfg, conns};
  std::atomic<bool> stopRequested{false};
  intptr_t listenSocket = -1;  // the socket being bound, seen through the socket options

  // Running requests and their cancel tokens, for the disconnect watcher.
  struct InFlight {
    intptr_t sock;  // the request's connection
    base::CancelToken cancel;
    std::chrono::steady_clock::time_point started;
  };
  std::mutex flightMu;
  std::condition_variable flightCv;
  std::map<uint64_t, InFlight> inflight;  // GUARDED_BY flightMu
  uint64_t nextID = 0;                    // GUARDED_BY flightMu
  bool watcherStop = false;               // GUARDED_BY flightMu
  std::thread watcher;

  Impl(Server& s, HTTPServerConfig c) : studio(s), cfg(c) {
    http.new_task_queue = [this] { return new ConnectionPool(cfg.minWorkerThreads, cfg.maxWorkerThreads); };
    http.set_keep_alive_max_count(cfg.keepAliveRequests);
    http.set_read_timeout(cfg.readTimeout);
    http.set_write_timeout(cfg.writeTimeout);
    // Every body is measured against its route's limit as it is read.
    http.set_payload_max_length(std::numeric_limits<size_t>::max());
    // Headers and body go out as separate writes; without this the body
    // waits for the client's delayed acknowledgement (about 40 ms).
    http.set_tcp_nodelay(true);
    http.set_socket_options([this](socket_t sock) {
      setListenSocketOptions(static_cast<intptr_t>(sock));
      listenSocket = static_cast<intptr_t>(sock);
    });
    // The head alone decides a refusal, before any body is read; with
    // "Expect: 100-continue" the client does not even send it.
    http.set_expect_100_continue_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return admit(req, res) ? 100 : res.status; });
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      return admit(req, res) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
    });
    auto bodiless = [this](const httplib::Request& req, httplib::Response& res) { answer(req, admittedRequest(req), res); };
    auto withBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
      readBodyAndAnswer(req, res, reader);
    };
    http.Get(".*", bodiless);
    http.Options(".*", bodiless);
    http.Post(".*", withBody);
    http.Put(".*", withBody);
    http.Patch(".*", withBody);
    http.Delete(".*", withBody);
    watcher = std::thread([this] { watch(); });
  }

  ~Impl() {
    {
      std::lock_guard lock(flightMu);
      watcherStop = true;
    }
    flightCv.notify_all();
    watcher.join();
  }

  void watch() {
    std::unique_lock lock(flightMu);
    while (!watcherStop) {
      flightCv.wait_for(lock, kDisconnectPoll);
      auto now = std::chrono::steady_clock::now();
      // Asked under the lock: while a request is in flight its connection
      // thread runs the handler and neither reads the socket nor closes it
      // (it first has to take the lock to leave inflight), so the peek
      // races no read and never meets a handle already reused. A peek
      // does not wait, so holding the lock costs a system call per request.
      for (const auto& [id, f] : inflight) {
        if (now - f.started >= kDisconnectPoll && !f.cancel.IsCancelled() && peerClosedConnection(f.sock)) {
          f.cancel.Cancel();
        }
      }
    }
  }

  // The request without its body.
  static Request toRequest(const httplib::Request& req) {
    Request r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& [k, v] : req.params) r.query.emplace(k, v);
    for (const auto& [k, v] : req.headers) {
      // The library adds these itself; they were not sent by the client.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
      r.headers.emplace_back(k, v);
    }
    return r;
  }

  // The request admit built from this head, without copying it again.
  static Request admittedRequest(const httplib::Request& hreq) {
    ConnectionContext* ctx = currentConnection;
    if (!ctx || !ctx->admitted) return toRequest(hreq);
    Request r = std::move(*ctx->admitted);
    ctx->admitted.reset();
    return r;
  }

  // Ends the connection after this answer: the client may still be
  // sending a body nobody reads.
  static void closeAfterAnswer(httplib::Response& res) {
    if (currentConnection) currentConnection->closeAfter = true;
    res.set_header("Connection", "close");
  }

  // The head is complete: decides from it alone whether the request goes
  // on to its body and handler. False when res holds the answer.
  bool admit(const httplib::Request& hreq, httplib::Response& res) {
    ConnectionContext* ctx = currentConnection;
    if (ctx) {
      ctx->headRead = true;
      ConnectionTable::SetPhase(*ctx->entry, ConnectionPhase::busy, ConnectionTable::Clock::now());
      ctx->stream->SetDeadline(ConnectionStream::Clock::time_point::max());
    }
    DeclaredBody body = declaredBody(hreq);
    Response resp;
    std::optional<size_t> limit;
    if (body.unreadable) {
      writeErr(resp, 400, "invalid Content-Length header");
    } else {
      Request head = toRequest(hreq);
      limit = studio.AdmitHead(head, body.length, resp);
      if (ctx && limit) ctx->admitted = std::move(head);
    }
    if (!limit) {
      fromResponse(resp, res);
      if (body.present) closeAfterAnswer(res);
      return false;
    }
    if (ctx) {
      ctx->bodyLimit = *limit;
      ctx->stream->SetReadBudget(body.length ? *body.length : *limit + kChunkFramingAllowance);
    }
    // The library reads no body for these methods; one that was sent
    // would be taken for the next request.
    if (body.present && (hreq.method == "GET" || hreq.method == "HEAD" || hreq.method == "OPTIONS")) {
      closeAfterAnswer(res);
    }
    return true;
  }

  // Reads the body into the request once, in place, within the route's
  // limit, then answers.
  void readBodyAndAnswer(const httplib::Request& hreq, httplib::Response& res, const httplib::ContentReader& reader) {
    size_t limit = currentConnection ? currentConnection->bodyLimit : kDefaultMaxBodyBytes;
    Request req = admittedRequest(hreq);
    if (hreq.is_multipart_form_data()) {
      Response resp;
      writeErr(resp, 415, "multipart bodies are not accepted");
      fromResponse(resp, res);
      return closeAfterAnswer(res);
    }
    DeclaredBody declared = declaredBody(hreq);
    // A request with neither a length nor chunks has no body (the library
    // would wait for the connection to end).
    if (!declared.present) return answer(hreq, std::move(req), res);
    if (declared.length) req.body.reserve(static_cast<size_t>(*declared.length));
    bool over = false;
    bool ok = reader([&](const char* data, size_t n) {
      if (n > limit - req.body.size()) {
        over = true;
        return false;
      }
      req.body.append(data, n);
      return true;
    });
    if (!ok) {
      Response resp;
      if (over) {
        writeBodyTooLarge(resp, limit);
      } else {
        writeErr(resp, 400, "the request body could not be read");
      }
      fromResponse(resp, res);
      return closeAfterAnswer(res);
    }
    answer(hreq, std::move(req), res);
  }

  static void fromResponse(Response& resp, httplib::Response& res) {
    res.status = resp.status;
    std::string contentType;
    for (const auto& [k, v] : resp.headers) {
      if (base::EqualFoldASCII(k, "Content-Type")) {
        contentType = v;
        continue;
      }
      res.headers.emplace(k, v);
    }
    if (resp.file) {
      FileBody f = *resp.file;
      auto in = std::make_shared<std::ifstream>(base::PathFromUTF8(f.path), std::ios::binary);
      res.set_content_provider(
          static_cast<size_t>(f.length), contentType.empty() ? "application/octet-stream" : contentType,
          [in, f](size_t offset, size_t length, httplib::DataSink& sink) {
            std::vector<char> buf(std::min(length, kFileChunk));
            in->clear();
            in->seekg(f.offset + static_cast<int64_t>(offset));
            in->read(buf.data(), static_cast<std::streamsize>(buf.size()));
            std::streamsize n = in->gcount();
            if (n <= 0) return false;  // the file shrank or vanished: end the connection
            return sink.write(buf.data(), static_cast<size_t>(n));
          },
          [in, f](bool) {
            if (!f.removeWhenSent) return;
            in->close();
            std::error_code ec;
            std::filesystem::remove(base::PathFromUTF8(f.path), ec);
          });
      return;
    }
    if (!resp.body.empty() || !contentType.empty()) {
      res.set_content(std::move(resp.body), contentType.empty() ? "text/plain; charset=utf-8" : contentType);
    }
  }

  void answer(const httplib::Request& hreq, Request req, httplib::Response& res) {
    // Byte ranges are applied by the handlers that serve files; the
    // library must not cut the answer a second time.
    const_cast<httplib::Request&>(hreq).ranges.clear();
    // Every request comes through the connection loop, which knows its
    // socket; without one (never expected) the request is not watched.
    std::optional<uint64_t> id;
    if (currentConnection) {
      std::lock_guard lock(flightMu);
      id = nextID++;
      inflight[*id] = InFlight{static_cast<intptr_t>(currentConnection->stream->socket()), req.cancel,
                               std::chrono::steady_clock::now()};
    }
    Response resp;
    studio.Handler(std::move(req), resp);
    if (id) {
      std::lock_guard lock(flightMu);
      inflight.erase(*id);
    }
    fromResponse(resp, res);
  }
};

HTTPServer::HTTPServer(Server& s, HTTPServerConfig cfg) : impl_(std::make_unique<Impl>(s, cfg)) {}
HTTPServer::~HTTPServer() { Stop(); }

base::Result<ListenAddress> HTTPServer::Bind(const ListenAddress& addr) {
  ListenAddress bound = addr;
  if (addr.port == 0) {
    int port = impl_->http.bind_to_any_port(addr.host);
    if (port <= 0) return base::Fail("listen tcp " + formatHostPort(addr) + ": cannot bind the address");
    bound.port = port;
  } else if (!impl_->http.bind_to_port(addr.host, addr.port)) {
    return base::Fail("listen tcp " + formatHostPort(addr) + ": address already in use or not available");
  }
  if (impl_->listenSocket != -1) widenListenQueue(impl_->listenSocket);
  return bound;
}

base::Status HTTPServer::Serve() {
  if (impl_->stopRequested) return {};
  bool ok = impl_->http.listen_after_bind();
  if (!ok && !impl_->stopRequested) return base::Fail("the Studio server stopped unexpectedly");
  return {};
}

void HTTPServer::Stop() {
  impl_->stopRequested = true;
  impl_->http.stop();
}

}  // namespace stewdesk::localui
