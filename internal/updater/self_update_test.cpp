#include "internal/updater/self_update.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/sha256.h"
#include "internal/updater/fetch.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/release_routes.h"
#include "tools/release/signer.h"
#include "tools/testsupport/fake_transport.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::updater {
namespace {

namespace fs = std::filesystem;

// Matches the OS and Arch set in options(), so the tests ask for the same binary on whatever
// system they run.
const char kName[] = "stewdesk-windows-amd64.exe";
const char kOld[] = "old program";
// 12 characters long; the size mismatch and the broken transfer below count on that.
const char kNew[] = "new program!";

// The service stand-in publishing releases signed with a throwaway key,
// and an installed executable in a temporary folder.
struct Fixture {
  kvservice::FakeService svc;
  release::SigningKey key = *release::SigningKey::Generate();
  // dir must be declared before exe, whose initializer uses it.
  testsupport::TempDir dir{"stewdesk-update"};
  fs::path exe = dir / "stewdesk";

  Fixture() {
    // ASSERT macros return from the function and so cannot be used in a constructor; a failed
    // start is recorded and the test goes on.
    EXPECT_TRUE(svc.Start());
    testsupport::WriteTestFile(exe, kOld);
  }

  // Publishes kNew under kName; edit lets a case damage the manifest entry.
  void publish(const std::string& version, const std::function<void(Manifest&)>& edit = nullptr) {
    // sizeof counts the closing zero byte, so 13 - 1 gives the 12 bytes served.
    Manifest m{version, "2026-12-01T10:00:00Z", {{kName, {base::Sha256Hex(kNew), sizeof kNew - 1}}}};
    if (edit) edit(m);
    // Signing comes after edit, so a damaged entry still has a valid signature and has to be
    // caught by the later checks. The binary served stays kNew.
    kvservice::PublishRelease(svc, version, *release::SignedManifestDocument(release::ManifestPayload(m), key),
                              {{kName, kNew}});
  }

  UpdateOptions options() const {
    UpdateOptions o;
    // The extra slash checks that the address is trimmed; otherwise the expected DownloadURL would
    // contain a double slash.
    o.WorkerURL = svc.URL() + "/";
    o.CurrentVersion = "0.1.9";
    o.PublicKey = key.PublicKey();
    o.ExecutablePath = exe.string();
    o.OS = "windows";
    o.Arch = "amd64";
    return o;
  }

  // Files beside the executable other than itself (temporary downloads).
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path() != exe) out.push_back(e.path().filename().string());
    }
    return out;
  }
  // Shows whether an update stopped before or after asking for the binary.
  size_t downloads() const { return svc.RequestsTo(std::string("/downloads/") + kName).size(); }
};

TEST(SelfUpdate, InstallsNewerRelease) {
  Fixture f;
  f.publish("0.2.0");
  auto r = SelfUpdate(serviceclient::Context::Background(), f.options());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->Updated);
  EXPECT_EQ(r->CurrentVersion, "0.1.9");
  EXPECT_EQ(r->TargetVersion, "0.2.0");
  EXPECT_EQ(r->BinaryName, kName);
  // SelfUpdate reports the resolved path, which differs from f.exe if the temporary folder is
  // reached through a link.
  EXPECT_EQ(r->ExecutablePath, fs::canonical(f.exe).string());
  EXPECT_EQ(r->SHA256, base::Sha256Hex(kNew));
  EXPECT_EQ(r->DownloadURL, f.svc.URL() + "/download");
  EXPECT_EQ(testsupport::ReadTestFile(f.exe), kNew);
  EXPECT_EQ(fs::status(f.exe).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_TRUE(f.leftovers().empty());
  // Compares the whole line, so the member order and the final newline are fixed too. The path is
  // inserted without JSON escaping, which suits paths that have no quotes or backslashes.
  EXPECT_EQ(base::MarshalCompactLine(UpdateResultJson(*r)),
            R"({"updated":true,"current_version":"0.1.9","target_version":"0.2.0","binary_name":")" +
                std::string(kName) + R"(","executable_path":")" + r->ExecutablePath + R"(","sha256":")" + r->SHA256 +
                R"(","download_url":")" + r->DownloadURL + "\"}\n");
}

TEST(SelfUpdate, VersionDecisions) {
  struct Case {
    std::string name, current, target;
    bool force, checkOnly;
    std::string wantErr;  // empty: success
    bool wantUpdated;
  };
  // The current version varies as well as the target: "dev" does not parse, so it is up to date
  // against the same text but gives way to 0.2.0. Check only has a newer release on offer and must
  // still leave it alone.
  const Case cases[] = {
      {"up to date", "0.1.9", "0.1.9", false, false, "", false},
      {"same text that does not parse", "dev", "dev", false, false, "", false},
      {"forced reinstall", "0.1.9", "0.1.9", true, false, "", true},
      {"downgrade refused", "0.1.9", "0.1.0", false, false,
       "refusing downgrade from 0.1.9 to 0.1.0 (pass --force to override)", false},
      {"downgrade forced", "0.1.9", "0.1.0", true, false, "", true},
      {"check only", "0.1.9", "0.2.0", false, true, "", false},
      {"unparseable current", "dev", "0.2.0", false, false, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per case, so request counts and files do not carry over.
    Fixture f;
    f.publish(c.target);
    auto o = f.options();
    o.CurrentVersion = c.current;
    o.Force = c.force;
    o.CheckOnly = c.checkOnly;
    auto r = SelfUpdate(serviceclient::Context::Background(), o);
    if (!c.wantErr.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.wantErr);
    } else {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->Updated, c.wantUpdated);
      EXPECT_EQ(r->TargetVersion, c.target);
    }
    // Cases that install nothing must not even request the binary: the decision is made from the
    // manifest alone.
    EXPECT_EQ(f.downloads(), c.wantUpdated ? 1u : 0u);
    EXPECT_EQ(testsupport::ReadTestFile(f.exe), c.wantUpdated ? kNew : kOld);
    EXPECT_TRUE(f.leftovers().empty());
  }
}

TEST(SelfUpdate, BadReleasesLeaveTheInstalledExecutableAlone) {
  const std::string digest = base::Sha256Hex(kNew);
  struct Case {
    std::string name;
    std::function<void(Manifest&)> edit;
    std::string want;
  };
  // The size case keeps the right digest, because the digest is compared first and would hide the
  // size error. In the last case the digest "00" plays no part, as the download already fails with
  // a 404; its empty want stands for that message.
  const Case cases[] = {
      {"digest mismatch", [](Manifest& m) { m.Files[kName].SHA256 = std::string(64, '0'); },
       "SHA-256 mismatch for stewdesk-windows-amd64.exe: got " + digest + ", want " + std::string(64, '0')},
      {"size mismatch", [](Manifest& m) { m.Files[kName].Size = 5; },
       "size mismatch for stewdesk-windows-amd64.exe: got 12, want 5"},
      {"no entry for the platform",
       [](Manifest& m) { m.Files = {{"stewdesk-linux-amd64", {"00", 1}}}; },
       "release 0.2.0 does not include stewdesk-windows-amd64.exe"},
      {"listed but not served",
       [](Manifest& m) { m.Files = {{"stewdesk-windows-amd64.exe", {"00", 1}}, {"x", {}}}; },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.publish("0.2.0", c.edit);
    if (c.name == "listed but not served") {
      // The service's state is changed under its mutex, and the block releases the lock before
      // SelfUpdate starts sending requests.
      std::lock_guard lock(f.svc.Mutex());
      f.svc.Ext<kvservice::ReleaseState>().binaries.clear();
    }
    auto r = SelfUpdate(serviceclient::Context::Background(), f.options());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.want.empty() ? "download stewdesk-windows-amd64.exe: HTTP 404" : c.want);
    EXPECT_EQ(testsupport::ReadTestFile(f.exe), kOld);
    EXPECT_TRUE(f.leftovers().empty());
  }
}

TEST(SelfUpdate, TrustsOnlyItsKeysAndSecureAddresses) {
  Fixture f;
  f.publish("0.2.0");
  auto o = f.options();
  // A key that did not sign the release replaces the fixture's own, so the update must end at the
  // manifest, with no download.
  o.PublicKey = release::SigningKey::Generate()->PublicKey();
  auto r = SelfUpdate(serviceclient::Context::Background(), o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "manifest Ed25519 signature verification failed");
  EXPECT_EQ(f.downloads(), 0u);

  // Without a key in the options only the built-in keys count.
  o.PublicKey.reset();
  r = SelfUpdate(serviceclient::Context::Background(), o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "manifest Ed25519 signature verification failed");

  auto fake = std::make_shared<testsupport::FakeTransport>();
  o.HTTPClient = fake;
  // Plain http to this host is refused by the address check, which runs before the transport is
  // used; hence the empty request list.
  o.WorkerURL = "http://updates.example.com";
  r = SelfUpdate(serviceclient::Context::Background(), o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "worker URL \"http://updates.example.com\" must use https://");
  EXPECT_TRUE(fake->Requests().empty());
  EXPECT_EQ(testsupport::ReadTestFile(f.exe), kOld);
}

TEST(SelfUpdate, OversizedDownloadIsRefused) {
  Fixture f;
  // The digest is right and a size of 0 turns off the size check, so nothing but the truncated
  // flag can stop this install.
  Manifest m{"0.2.0", "", {{kName, {base::Sha256Hex(kNew), 0}}}};
  std::string doc = *release::SignedManifestDocument(release::ManifestPayload(m), f.key);
  auto fake = std::make_shared<testsupport::FakeTransport>([&](const serviceclient::Request& req) {
    if (req.url.ends_with("/downloads/manifest.json"))
      return base::Result<serviceclient::Response>(testsupport::MakeResponse(200, doc));
    EXPECT_EQ(req.maxResponseBytes, kMaxBinarySize + 1);
    // The content is returned in the response and not passed to bodySink, which takes download
    // through its fallback for such transports. A few bytes with the flag set stand in for more
    // than 128 MiB.
    auto resp = testsupport::MakeResponse(200, kNew);
    resp.truncated = true;  // the transport stopped at the limit
    return base::Result<serviceclient::Response>(resp);
  });
  auto o = f.options();
  o.WorkerURL = "https://updates.example.com";
  o.HTTPClient = fake;
  auto r = SelfUpdate(serviceclient::Context::Background(), o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "stewdesk-windows-amd64.exe exceeds maximum binary size (134217728 bytes)");
  EXPECT_EQ(testsupport::ReadTestFile(f.exe), kOld);
  EXPECT_TRUE(f.leftovers().empty());
}

TEST(SelfUpdate, BrokenTransfersLeaveTheInstalledExecutableAlone) {
  Fixture f;
  Manifest m{"0.2.0", "", {{kName, {base::Sha256Hex(kNew), 0}}}};
  std::string doc = *release::SignedManifestDocument(release::ManifestPayload(m), f.key);
  // The manifest arrives cut off, or the executable's body breaks off
  // after its first bytes have been written to the temporary file.
  bool cutManifest = true;
  using Answer = base::Result<serviceclient::Response>;
  // The return type is spelled out because the branches return different types, a response or an
  // error. cutManifest is captured by reference, so changing it later changes what this same
  // transport answers.
  auto fake = std::make_shared<testsupport::FakeTransport>([&](const serviceclient::Request& req) -> Answer {
    if (req.url.ends_with("/downloads/manifest.json")) {
      auto resp = testsupport::MakeResponse(200, cutManifest ? doc.substr(0, doc.size() / 2) : doc);
      resp.incomplete = cutManifest;
      return resp;
    }
    // Passes on 4 of the 12 bytes and then fails, which leaves the 8 named in the message.
    if (auto st = req.bodySink(std::string_view(kNew, 4)); !st) return std::unexpected(st.error());
    return base::Fail("transfer closed with 8 bytes remaining to read");
  });
  auto o = f.options();
  o.WorkerURL = "https://updates.example.com";
  o.HTTPClient = fake;
  auto r = SelfUpdate(serviceclient::Context::Background(), o);
  ASSERT_FALSE(r);
  // Half a document is also broken JSON, but the incomplete flag must be reported first, as a read
  // error.
  EXPECT_EQ(r.error().message, "read manifest: unexpected EOF");

  cutManifest = false;
  r = SelfUpdate(serviceclient::Context::Background(), o);
  ASSERT_FALSE(r);
  // "write" and not "download", because 4 bytes had already been copied when the transfer failed.
  EXPECT_EQ(r.error().message, "write stewdesk-windows-amd64.exe: transfer closed with 8 bytes remaining to read");
  EXPECT_EQ(testsupport::ReadTestFile(f.exe), kOld);
  EXPECT_TRUE(f.leftovers().empty());
}

TEST(Fetch, VersionInfoAndManifestErrors) {
  Fixture f;
  f.publish("0.3.1");
  auto v = FetchVersionInfo(serviceclient::Context::Background(), nullptr, f.svc.URL());
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(v->LatestVersion, "0.3.1");
  EXPECT_EQ(v->DownloadURL, f.svc.URL() + "/download");
  EXPECT_EQ(v->ManifestURL, f.svc.URL() + "/downloads/manifest.json");
  auto m = FetchManifest(serviceclient::Context::Background(), nullptr, f.svc.URL(), {f.key.PublicKey()});
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->Version, "0.3.1");

  // Scripted answers take the place of the published release for these paths.
  f.svc.Script({.method = "GET", .path = "/api/version", .status = 503, .body = "{}"});
  // The wrapping adds 15 characters, so the body is longer than kMaxManifestBytes and its end is
  // cut off, which makes it a decode error. In full it would be valid JSON that lacks a signature.
  f.svc.Script({.method = "GET", .path = "/downloads/manifest.json", .status = 200,
                .body = R"({"manifest":")" + std::string(kMaxManifestBytes, 'x') + "\"}"});
  v = FetchVersionInfo(serviceclient::Context::Background(), nullptr, f.svc.URL());
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message, "fetch version info: HTTP 503");
  m = FetchManifest(serviceclient::Context::Background(), nullptr, f.svc.URL(), {f.key.PublicKey()});
  ASSERT_FALSE(m);
  EXPECT_TRUE(m.error().message.starts_with("decode signed manifest: ")) << m.error().message;

  // Drops the 503 script so that the next answer for the same path takes effect: valid JSON, but
  // with a number where text is expected.
  f.svc.ClearScripts();
  f.svc.Script({.method = "GET", .path = "/api/version", .status = 200, .body = R"({"latest_version":7})"});
  v = FetchVersionInfo(serviceclient::Context::Background(), nullptr, f.svc.URL());
  ASSERT_FALSE(v);
  EXPECT_TRUE(v.error().message.starts_with("decode version info: ")) << v.error().message;
}

}  // namespace
}  // namespace stewdesk::updater
