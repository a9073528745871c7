#include "internal/localui/http_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/localui/connection_state.h"
#include "internal/localui/guard.h"
#include "internal/localui/http_types.h"
#include "internal/localui/listen_socket.h"
#include "internal/localui/server.h"

namespace stewdesk::localui {

namespace {

// How often running requests are checked for a vanished client; requests
// shorter than this are never checked.
constexpr auto kDisconnectPoll = std::chrono::milliseconds(200);
// Idle keep-alive connections are closed after this, which also bounds how
// long a shutdown waits for them.
constexpr time_t kKeepAliveSeconds = 2;
// Requests one connection may carry before it is closed.
constexpr size_t kKeepAliveRequests = 1000;

constexpr size_t kFileChunk = 64 * 1024;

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

struct HTTPServer::Impl {
  Server& studio;
  httplib::Server http;
  std::atomic<bool> stopRequested{false};
  intptr_t listenSocket = -1;  // the socket being bound, seen through the socket options

  // Running requests and their cancel tokens, for the disconnect watcher.
  struct InFlight {
    ConnectionID conn;
    base::CancelToken cancel;
    std::chrono::steady_clock::time_point started;
  };
  std::mutex flightMu;
  std::condition_variable flightCv;
  std::map<uint64_t, InFlight> inflight;  // GUARDED_BY flightMu
  uint64_t nextID = 0;                    // GUARDED_BY flightMu
  bool watcherStop = false;               // GUARDED_BY flightMu
  std::thread watcher;

  explicit Impl(Server& s) : studio(s) {
    http.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    http.set_keep_alive_timeout(kKeepAliveSeconds);
    http.set_payload_max_length(kMaxRequestBodyBytes);
    http.set_keep_alive_max_count(kKeepAliveRequests);
    // Headers and body go out as separate writes; without this the body
    // waits for the client's delayed acknowledgement (about 40 ms).
    http.set_tcp_nodelay(true);
    http.set_socket_options([this](socket_t sock) {
      setListenSocketOptions(static_cast<intptr_t>(sock));
      listenSocket = static_cast<intptr_t>(sock);
    });
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Patch(".*", handler);
    http.Delete(".*", handler);
    http.Options(".*", handler);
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
      std::vector<std::pair<ConnectionID, base::CancelToken>> due;
      for (const auto& [id, f] : inflight) {
        if (now - f.started >= kDisconnectPoll && !f.cancel.IsCancelled()) due.emplace_back(f.conn, f.cancel);
      }
      if (due.empty()) continue;
      lock.unlock();
      for (const auto& [conn, cancel] : due) {
        if (peerClosedConnection(conn)) cancel.Cancel();
      }
      lock.lock();
    }
  }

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
    r.body = req.body;
    return r;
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

  void answer(const httplib::Request& hreq, httplib::Response& res) {
    // Byte ranges are applied by the handlers that serve files; the
    // library must not cut the answer a second time.
    const_cast<httplib::Request&>(hreq).ranges.clear();
    Request req = toRequest(hreq);
    uint64_t id;
    {
      std::lock_guard lock(flightMu);
      id = nextID++;
      inflight[id] = InFlight{{hreq.remote_addr, hreq.remote_port, hreq.local_port}, req.cancel,
                              std::chrono::steady_clock::now()};
    }
    Response resp;
    studio.Handler(req, resp);
    {
      std::lock_guard lock(flightMu);
      inflight.erase(id);
    }
    fromResponse(resp, res);
  }
};

HTTPServer::HTTPServer(Server& s) : impl_(std::make_unique<Impl>(s)) {}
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
