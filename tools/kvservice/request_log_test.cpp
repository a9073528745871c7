/*
 * Tests the request log first on hand-made records, then attached to a running service, and
 * finally publishes a release folder and fetches it back over HTTP. The service tests start a
 * FakeService before using its URL, since the address is needed both by the client and by the
 * published release.
 */
#include "tools/kvservice/request_log.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <vector>

#include "internal/base/sha256.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/release_dir.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::kvservice {
namespace {

// What the log keeps of a request: text bodies as they are, other bodies
// by size and digest, never the token.
TEST(RequestLog, BodiesAndSecrets) {
  // The length is passed because the text starts with a zero byte, which would otherwise end it at
  // once: four raw bytes and the five of " clip" make 9.
  const std::string binary("\x00\x01\xff\xfe clip", 9);
  struct Case {
    std::string body;
    std::string authorization;
    nlohmann::json wantBody, wantBytes, wantDigest, wantAuth;
  };
  // A nullptr expectation means the key must be absent, since the checks below read a missing key
  // as null. The last case has an authorization value without a scheme, and an empty body, which
  // is still text and so is logged as "body".
  const Case cases[] = {
      {R"({"code":"X"})", "", R"({"code":"X"})", nullptr, nullptr, nullptr},
      {binary, "Bearer tok-secret", nullptr, binary.size(), base::Sha256Hex(binary), "Bearer [redacted]"},
      {"", "tok-alone", "", nullptr, nullptr, "[redacted]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authorization);
    // The query ends in a byte that is not valid UTF-8; the last check expects it as the
    // replacement character, bytes EF BF BD.
    RecordedRequest r{"POST", "/api/protests/p/assets", "name=a\xff", {{"content-type", "video/mp4"}}, c.body};
    if (!c.authorization.empty()) r.headers.emplace("authorization", c.authorization);
    std::string line = RequestLogLine(r);
    // Both test tokens start with "tok-", so one search over the whole line covers every field
    // they could leak into.
    EXPECT_EQ(line.find("tok-"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j.value("body", nlohmann::json()), c.wantBody);
    EXPECT_EQ(j.value("body_bytes", nlohmann::json()), c.wantBytes);
    EXPECT_EQ(j.value("body_sha256", nlohmann::json()), c.wantDigest);
    EXPECT_EQ(j["headers"].value("authorization", nlohmann::json()), c.wantAuth);
    EXPECT_EQ(j["query"], "name=a\xef\xbf\xbd");
  }
}

// Logging every request does not break the answer to a binary upload.
TEST(RequestLog, ServiceAnswersBinaryUploadsWhileLogging) {
  // The upload mixes a PNG signature with a stray 0xFF, so dumping it as a JSON string without
  // care would throw inside the request callback.
  FakeService svc;
  std::mutex mu;
  std::vector<std::string> lines;
  svc.OnRequest([&](const RecordedRequest& r) {
    std::string line = RequestLogLine(r);
    // The callback runs on a server thread while the test reads the lines from its own, hence the
    // mutex.
    std::lock_guard lock(mu);
    lines.push_back(line);
  });
  ASSERT_TRUE(svc.Start());
  httplib::Client http(svc.URL());
  auto res = http.Post("/api/setups", std::string("\x89PNG\r\n\x1a\n\xff", 9), "application/octet-stream");
  ASSERT_TRUE(res);
  // The request carries no token and is not a JSON upload, so a refusal is fine; only an internal
  // error would show that logging got in the way.
  EXPECT_NE(res->status, 500);
  std::lock_guard lock(mu);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(lines[0])["body_bytes"], 9);
}

TEST(ReleaseDir, PublishesTheFolder) {
  testsupport::TempDir dir("kvservice-release");
  const std::string doc = R"({"manifest":{"version":"0.2.0","files":{}},"signature":"00"})";
  testsupport::WriteTestFile(dir / "manifest.json", doc);
  testsupport::WriteTestFile(dir / "stewdesk-linux-amd64", "new program");
  FakeService svc;
  ASSERT_TRUE(svc.Start());
  ASSERT_TRUE(PublishReleaseDir(svc, dir.path().string()));
  httplib::Client http(svc.URL());
  auto m = http.Get("/downloads/manifest.json");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->body, doc);
  auto b = http.Get("/downloads/stewdesk-linux-amd64");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->body, "new program");
  auto v = http.Get("/api/version");
  ASSERT_TRUE(v);
  EXPECT_EQ(nlohmann::json::parse(v->body)["latest_version"], "0.2.0");

  // A folder without a usable manifest is refused and publishes nothing.
  testsupport::TempDir bad("kvservice-release-bad");
  // The manifest is an object but has no version, so it passes the first checks and fails on the
  // last one.
  testsupport::WriteTestFile(bad / "manifest.json", R"({"manifest":{}})");
  FakeService other;
  ASSERT_TRUE(other.Start());
  auto st = PublishReleaseDir(other, bad.path().string());
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find("is not a signed manifest with a version"), std::string::npos);
  EXPECT_FALSE(PublishReleaseDir(other, (bad / "missing").string()));
}

}  // namespace
}  // namespace stewdesk::kvservice
