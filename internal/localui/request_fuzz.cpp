// libFuzzer target: any bytes as one request to the Studio, answered
// in-process the way the listener answers it (the head admitted first,
// then the whole request through the guard, the routes and the handlers),
// with the protest service answered by a fake transport driven by the
// input. The input:
//
//   METHOD SP TARGET LF            TARGET = path ["?" query], %XX decoded
//   (NAME ":" value LF)*           headers
//   LF
//   body                           up to the first "\0SVC", if any
//   ("\0SVC" DDD answer-body)*     the service's answers, in turn (DDD: status)
//
// The request token is 32 zeros, so inputs can pass the guard.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "internal/localui/server.h"
#include "tools/testsupport/fake_client.h"
#include "tools/testsupport/fake_transport.h"

namespace {

using stewdesk::localui::Request;
using stewdesk::localui::Response;

// Set once at start-up and used by every input; the process id in its name keeps fuzzers running
// side by side out of each other's folders.
std::filesystem::path gRoot;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "%41" to "A" (4 * 16 + 1 = 65) and copies an incomplete or invalid escape such as "%4"
// or "%zz" unchanged. Only query text passes plusIsSpace; in a path "+" stays a plus.
std::string decode(std::string_view s, bool plusIsSpace) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() + 0 && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(plusIsSpace && s[i] == '+' ? ' ' : s[i]);
    }
  }
  return out;
}

// Cuts the first line off in and returns it without LF or a CR before it. Without an LF the rest
// of the input is the line and in becomes empty.
std::string_view takeLine(std::string_view& in) {
  size_t nl = in.find('\n');
  std::string_view line = in.substr(0, nl);
  in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

Request parseRequest(std::string_view in, std::vector<stewdesk::serviceclient::Response>& answers) {
  // The explicit length is needed because the text begins with a zero byte, at which a plain C
  // string would end.
  constexpr std::string_view kService = std::string_view("\0SVC", 4);
  std::string_view service;
  // Split off before the request is parsed, so the first marker ends the request even when it
  // stands in the request line or a header.
  if (size_t at = in.find(kService); at != std::string_view::npos) {
    service = in.substr(at);
    in = in.substr(0, at);
  }
  while (service.starts_with(kService)) {
    service.remove_prefix(kService.size());
    size_t next = service.find(kService);
    std::string_view one = service.substr(0, next);
    service = next == std::string_view::npos ? std::string_view() : service.substr(next);
    int status = 200;
    // "404{}" gives status 404 with the body "{}". Three bytes that are not digits give 0, and
    // fewer than three give 200 with an empty body.
    if (one.size() >= 3) status = std::atoi(std::string(one.substr(0, 3)).c_str());
    answers.push_back(stewdesk::testsupport::MakeResponse(status, std::string(one.size() >= 3 ? one.substr(3) : "")));
  }

  Request req;
  std::string_view line = takeLine(in);
  size_t sp = line.find(' ');
  req.method = std::string(line.substr(0, sp));
  // A request line without a space is all method, and its target becomes "/".
  std::string_view target = sp == std::string_view::npos ? "/" : line.substr(sp + 1);
  size_t q = target.find('?');
  // The target is split at "?" before decoding, so "%3F" ends up in the path as a literal question
  // mark.
  req.path = decode(target.substr(0, q), false);
  if (q != std::string_view::npos) {
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
      size_t amp = query.find('&');
      std::string_view pair = query.substr(0, amp);
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
      size_t eq = pair.find('=');
      // Also decoded after splitting: "a%26b=1" is one pair with the key "a&b". A pair without "="
      // gets an empty value.
      req.query.emplace(decode(pair.substr(0, eq), true),
                        eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1), true));
    }
  }
  while (!in.empty()) {
    std::string_view h = takeLine(in);
    if (h.empty()) break;
    size_t colon = h.find(':');
    std::string_view value = colon == std::string_view::npos ? "" : h.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    // A line without a colon becomes a header with the whole line as its name and an empty value.
    req.headers.emplace_back(std::string(h.substr(0, colon)), std::string(value));
  }
  req.body = std::string(in);
  return req;
}

}  // namespace

// Runs once before the first input. The home and configuration variables point below gRoot, so
// lookups through them stay away from the user's own files.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  gRoot = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("stewdesk-request-fuzz-" + std::to_string(getpid()));
  setenv("HOME", (gRoot / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (gRoot / "config").c_str(), 1);
  setenv("APPDATA", (gRoot / "config").c_str(), 1);
  unsetenv("STEWDESK_WORKER_URL");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<stewdesk::serviceclient::Response> answers;
  Request req = parseRequest(std::string_view(reinterpret_cast<const char*>(data), size), answers);

  // Every input starts from the same empty folders.
  std::error_code ec;
  std::filesystem::remove_all(gRoot / "run", ec);
  for (const char* d : {"replays", "setups", "out", "captures", "telemetry"}) {
    std::filesystem::create_directories(gRoot / "run" / d, ec);
  }
  auto transport = std::make_shared<stewdesk::testsupport::FakeTransport>();
  size_t next = 0;
  // Captures answers and next by reference; both are declared before server and therefore outlive
  // it.
  transport->SetHandler([&answers, &next](const stewdesk::serviceclient::Request&)
                            -> stewdesk::base::Result<stewdesk::serviceclient::Response> {
    if (answers.empty()) return stewdesk::base::Fail("service unreachable");
    // Starts over when the answers run out: with two answers, the third call gets the first one
    // again.
    return answers[next++ % answers.size()];
  });

  stewdesk::localui::Config cfg;
  cfg.ProfilesPath = (gRoot / "run" / "profiles.json").string();
  cfg.ReplayDir = (gRoot / "run" / "replays").string();
  cfg.SetupsDir = (gRoot / "run" / "setups").string();
  cfg.TelemetryDir = (gRoot / "run" / "telemetry").string();
  cfg.OutDir = (gRoot / "run" / "out").string();
  cfg.CapturesDir = (gRoot / "run" / "captures").string();
  cfg.SessionPath = (gRoot / "run" / "session.json").string();
  cfg.WorkerURL = "http://service.invalid";
  cfg.Token = "fuzz-token";
  cfg.FFmpegBin = "/nonexistent/ffmpeg";
  cfg.HTTP = transport;
  // A simulator that is there and answers with an empty session.
  cfg.NewKVSDK = [] { return std::unique_ptr<stewdesk::kvsdk::Client>(new stewdesk::testsupport::FakeClient()); };
  // Fixed bytes in place of random ones make a run depend on the input alone, so a crash can be
  // reproduced.
  cfg.RandomBytes = [](std::span<unsigned char> out) -> stewdesk::base::Status {
    std::fill(out.begin(), out.end(), 0);
    return {};
  };
  auto server = stewdesk::localui::NewServer(std::move(cfg));
  // The configuration does not depend on the input, so a failure here is a broken setup; the trap
  // makes libFuzzer report it as a crash.
  if (!server) __builtin_trap();

  // Taken from the full body before headOnly loses it, so the head is judged by the size it
  // announces without the body being there.
  std::optional<uint64_t> declared = req.body.size();
  Response head;
  Request headOnly = req;
  headOnly.body.clear();
  if (!(*server)->AdmitHead(headOnly, declared, head)) {
    // A refusal with status 200 traps; 403 does not, and neither does 0, a status left unset.
    if (head.status < 300 && head.status != 0) __builtin_trap();  // a refusal must say so
    return 0;
  }
  Response resp;
  (*server)->Handler(std::move(req), resp);
  // Whatever the input, a handled request must end with a status from 100 to 599; a handler that
  // leaves it at 0 is caught here.
  if (resp.status < 100 || resp.status > 599) __builtin_trap();
  return 0;
}
