/*
 * Runs the release commands in-process and checks their status, captured output and the files they
 * leave. One test follows a whole release in a temporary directory: a generated key signs a
 * manifest, and both the updater's VerifyManifest and the verify command must accept it, so signer
 * and consumer are held to one format. The other sends requests that must fail and compares the
 * full error text, so rewording a message breaks it.
 */
#include "tools/release/release_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "internal/base/files.h"
#include "internal/base/sha256.h"
#include "internal/updater/manifest.h"
#include "tools/testsupport/platform.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::release {
namespace {

namespace fs = std::filesystem;

struct Run {
  base::Status st;
  std::string out, err;
};

// Uses fresh streams for each call, so the output of one command can't mix with that of the next.
Run run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  auto st = RunReleaseTool(args, out, err);
  return {st, out.str(), err.str()};
}

TEST(ReleaseTool, KeygenSignVerify) {
  testsupport::TempDir dir;
  const std::string key = (dir / "key.pem").string();
  auto gen = run({"keygen", "-out", key});
  ASSERT_TRUE(gen.st) << gen.st.error().message;
  // Drops the trailing newline keygen prints, leaving the bare 64 digits that -public-key takes.
  const std::string pub = gen.out.substr(0, gen.out.size() - 1);
  EXPECT_EQ(pub.size(), 64u);
  EXPECT_EQ(testsupport::FileModeOr(key, 0600), 0600u);
  EXPECT_EQ(run({"pubkey", "-key", key}).out, gen.out);
  // A second keygen on the same path must fail, since replacing the file would lose the first
  // private key.
  auto again = run({"keygen", "-out", key});
  ASSERT_FALSE(again.st);
  EXPECT_EQ(again.st.error().message, "refusing to overwrite " + key);

  testsupport::WriteTestFile(dir / "stewdesk-windows-amd64.exe", "windows build");
  testsupport::WriteTestFile(dir / "stewdesk-linux-amd64", "linux build");
  const std::string manifest = (dir / "manifest.json").string();
  auto sign = run({"sign", "-key", key, "-version", "1.2.3", "-published-at", "2026-12-31T08:00:00Z", "-out", manifest,
                   (dir / "stewdesk-windows-amd64.exe").string(), (dir / "stewdesk-linux-amd64").string()});
  ASSERT_TRUE(sign.st) << sign.st.error().message;

  auto doc = base::ReadFile(manifest);
  ASSERT_TRUE(doc);
  auto keys = updater::ParsePublicKeysHex({pub});
  ASSERT_TRUE(keys);
  auto m = updater::VerifyManifest(*doc, *keys);
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->Version, "1.2.3");
  EXPECT_EQ(m->PublishedAt, "2026-12-31T08:00:00Z");
  EXPECT_EQ(m->Files["stewdesk-windows-amd64.exe"].SHA256, base::Sha256Hex("windows build"));
  EXPECT_EQ(m->Files["stewdesk-windows-amd64.exe"].Size, 13);
  EXPECT_EQ(m->Files["stewdesk-linux-amd64"].Size, 11);

  // One of the two signed files is enough to verify; the count of 2 in the output is that of the
  // manifest's entries.
  auto ok = run({"verify", "-public-key", pub, manifest, (dir / "stewdesk-linux-amd64").string()});
  ASSERT_TRUE(ok.st) << ok.st.error().message;
  EXPECT_EQ(ok.out, "manifest 1.2.3 verified (2 executable(s))\n");

  // The new text is 11 bytes long, just like "linux build", so the size still matches and the
  // digest has to catch the change.
  testsupport::WriteTestFile(dir / "stewdesk-linux-amd64", "tampered!!!");
  auto bad = run({"verify", "-public-key", pub, manifest, (dir / "stewdesk-linux-amd64").string()});
  ASSERT_FALSE(bad.st);
  EXPECT_EQ(bad.st.error().message, "digest mismatch for stewdesk-linux-amd64");
}

TEST(ReleaseTool, RefusesIncompleteRequests) {
  testsupport::TempDir dir;
  const std::string key = (dir / "key.pem").string();
  ASSERT_TRUE(run({"keygen", "-out", key}).st);
  // Same file name in two directories: the manifest lists executables by name without the
  // directory, so signing both must be refused.
  testsupport::WriteTestFile(dir / "a" / "stewdesk-linux-amd64", "1");
  testsupport::WriteTestFile(dir / "b" / "stewdesk-linux-amd64", "2");
  testsupport::WriteTestFile(dir / "not-a-key.pem", "hello");
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // The verify case passes the private key file as its manifest, so the expected text also shows
  // that the public key is checked first.
  const Case cases[] = {
      {{"sign", "-key", key, (dir / "a" / "stewdesk-linux-amd64").string()}, "-version is required"},
      {{"sign", "-key", key, "-version", "1.0.0"}, "no executables given"},
      {{"sign", "-key", key, "-version", "1.0.0", (dir / "a" / "stewdesk-linux-amd64").string(),
        (dir / "b" / "stewdesk-linux-amd64").string()},
       "executable name stewdesk-linux-amd64 given twice"},
      {{"sign", "-key", (dir / "not-a-key.pem").string(), "-version", "1.0.0",
        (dir / "a" / "stewdesk-linux-amd64").string()},
       "read signing key: not a PEM private key"},
      {{"verify", "-public-key", "abcd", key}, "-public-key: each key must be 64 hex digits"},
      {{"publish"}, "usage: stewdesk-release <keygen|pubkey|sign|verify> [flags] [files]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto r = run(c.args);
    ASSERT_FALSE(r.st);
    EXPECT_EQ(r.st.error().message, c.want);
  }
}

}  // namespace
}  // namespace stewdesk::release
