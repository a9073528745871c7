// The update command end to end: a copy of the program that trusts the
// build's throwaway test key updates itself from the service stand-in.
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/testsupport/cli_test_env.h"

#include "internal/base/files.h"
#include "internal/base/sha256.h"
#include "internal/serviceclient/session.h"
#include "internal/updater/binary_name.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/release_routes.h"
#include "tools/release/signer.h"
#include "tools/testsupport/process.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::cmd {
namespace {

namespace fs = std::filesystem;

// ".exe" in the Windows build, where programs carry it.
const std::string kExeSuffix = fs::path(STEWDESK_BINARY).extension().string();
// Built from kExeSuffix, so it has to stay below it: constants at namespace scope in one source
// file are initialised in the order they are written.
const std::string kTestKeyBinary = STEWDESK_TOOLS_DIR "/stewdesk-testkey" + kExeSuffix;
const std::string kTestKey = STEWDESK_TOOLS_DIR "/release-test-key.pem";
// The name under which publish() lists and serves the program for the platform running the test;
// the download path checked below ends in it.
const std::string kName = updater::BinaryName(updater::DefaultOS(), updater::DefaultArch());

// One test's world: the service, a temporary folder and the copy of the program that updates
// itself. The path exe is made from dir, so dir must stay declared before it.
struct UpdateFixture {
  kvservice::FakeService svc;
  testsupport::TempDir dir{"stewdesk-update-cmd"};
  fs::path exe = dir / ("stewdesk" + kExeSuffix);

  // Uses EXPECT because gtest's ASSERT macros return, which a constructor can't do. copy_file
  // throws if the source is missing, so each test checks for the binary before it creates the
  // fixture.
  UpdateFixture() {
    EXPECT_TRUE(svc.Start());
    fs::copy_file(kTestKeyBinary, exe);
  }

  // Signs and serves a release. The version is only what the manifest says: the bytes may be a
  // program that reports another one, as the tests below rely on. A failed ASSERT here leaves only
  // this helper, and the calling test goes on.
  void publish(const std::string& version, const std::string& binary) {
    auto pem = base::ReadFile(kTestKey);
    ASSERT_TRUE(pem);
    auto key = release::SigningKey::FromPEM(*pem);
    ASSERT_TRUE(key);
    // Hash and size are taken from the very bytes served below, so the manifest and the download
    // agree.
    updater::Manifest m{version, "2026-12-01T10:00:00Z",
                        {{kName, {base::Sha256Hex(binary), static_cast<int64_t>(binary.size())}}}};
    kvservice::PublishRelease(svc, version, *release::SignedManifestDocument(release::ManifestPayload(m), *key),
                              {{kName, binary}});
  }

  // Runs "<exe> update <args>" from the temporary folder's copy and returns its status and output.
  // Values in env win over the defaults set here.
  testsupport::ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) const {
    args.insert(args.begin(), {exe.string(), "update"});
    testsupport::ProcessOptions opts;
    // Home and configuration folders point into the temporary folder, on Unix and Windows alike,
    // so that a session saved by the person running the tests can't supply an address.
    opts.setEnv = {{"HOME", (dir / "home").string()},
                   {"XDG_CONFIG_HOME", (dir / "config").string()},
                   {"USERPROFILE", (dir / "home").string()},
                   {"APPDATA", (dir / "config").string()}};
    for (const auto& [k, v] : env) opts.setEnv[k] = v;
    // An address inherited from the caller's environment would otherwise reach the program, and
    // the cases that expect a missing address would fail.
    if (!env.count("STEWDESK_WORKER_URL")) opts.unsetEnv.push_back("STEWDESK_WORKER_URL");
    return testsupport::RunProcess(args, opts);
  }

  // Names in the temporary folder other than the program and its two settings folders. A file that
  // a test puts there itself, such as session.json, would be listed too.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      std::string n = e.path().filename().string();
      if (n != exe.filename().string() && n != "home" && n != "config") out.push_back(n);
    }
    return out;
  }
};

TEST(UpdateCommand, ReplacesACopyOfTheProgramThatThenRuns) {
  // Has to come before the fixture, whose constructor copies the test-key binary. The key file is
  // needed as well, because publish() signs with it.
  if (!fs::exists(kTestKeyBinary) || !fs::exists(kTestKey)) GTEST_SKIP() << "no test-key build (openssl missing)";
  UpdateFixture f;
  const std::string url = f.svc.URL();
  const std::string shipped = testsupport::ReadTestFile(STEWDESK_BINARY);

  // The same version as the running program reports, so there is nothing to install.
  f.publish("0.1.9", shipped);
  auto r = f.run({"--worker-url", url});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "stewdesk 0.1.9 is already up to date\n");
  // The address comes from the environment alone this time, with blanks around it that must be
  // trimmed before use.
  r = f.run({"--check"}, {{"STEWDESK_WORKER_URL", " " + url + " "}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "stewdesk 0.1.9 is up to date\n");

  f.publish("0.2.0", shipped);
  r = f.run({"--worker-url", url, "--check"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "stewdesk 0.1.9 -> 0.2.0 available (run: stewdesk update --worker-url " + url + ")\n");
  // None of the runs so far, neither the two up-to-date ones nor the check that found 0.2.0, may
  // have fetched the binary.
  EXPECT_TRUE(f.svc.RequestsTo("/downloads/" + kName).empty());

  // The command reports the resolved path, which differs from f.exe when the temporary folder is
  // reached through a symbolic link.
  const std::string exePath = fs::canonical(f.exe).string();
  // The trailing slash must be dropped: the download_url expected below is url followed by
  // "/download", with a single slash between them.
  r = f.run({"--worker-url", url + "/", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"updated\": true,\n  \"current_version\": \"0.1.9\",\n  \"target_version\": \"0.2.0\",\n"
                   "  \"binary_name\": \"" + kName + "\",\n  \"executable_path\": " + JsonText(exePath) +
                       ",\n  \"sha256\": \"" + base::Sha256Hex(shipped) + "\",\n  \"download_url\": \"" + url +
                       "/download\"\n}\n");
  EXPECT_EQ(testsupport::ReadTestFile(f.exe), shipped);

  // The new program runs; its start removes what the swap left behind (on
  // Windows the running executable was moved aside, not deleted).
  auto v = testsupport::RunProcess({f.exe.string(), "version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "stewdesk 0.1.9\n");
  EXPECT_TRUE(f.leftovers().empty());

  // The installed copy is the shipped program: it trusts only the release
  // key, so the test-signed manifest is refused and it stays in place.
  f.publish("0.3.0", "other");
  r = f.run({"--worker-url", url});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: manifest Ed25519 signature verification failed\n");
  EXPECT_EQ(testsupport::ReadTestFile(f.exe), shipped);
}

TEST(UpdateCommand, InstallsAndReportsInText) {
  if (!fs::exists(kTestKeyBinary) || !fs::exists(kTestKey)) GTEST_SKIP() << "no test-key build (openssl missing)";
  UpdateFixture f;
  // The test-key build is published as its own replacement, so the installed copy still accepts
  // test-signed manifests and can go through the downgrade runs below.
  const std::string replacement = testsupport::ReadTestFile(kTestKeyBinary);
  f.publish("0.2.0", replacement);
  // The address comes from the saved session when the option is blank.
  const std::string session = (f.dir / "session.json").string();
  ASSERT_TRUE(serviceclient::SaveSession(session, serviceclient::Session{.WorkerURL = f.svc.URL(), .Token = "tok"}));
  // A blank option counts as absent and run() removes the environment variable, which leaves the
  // session file as the only source of the address.
  auto r = f.run({"--worker-url", " ", "--session-file", session});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Updated stewdesk 0.1.9 -> 0.2.0 (" + fs::canonical(f.exe).string() + ")\n");
  // The session also holds a token, but only its address may be used: the manifest request carries
  // no credentials.
  EXPECT_TRUE(f.svc.RequestsTo("/downloads/manifest.json").at(0).Header("Authorization").empty());
  auto v = testsupport::RunProcess({f.exe.string(), "version"});
  // The version is part of the program, not of the manifest, so the copy still says 0.1.9 after
  // "updating" to 0.2.0. That is why the next refusal names 0.1.9.
  EXPECT_EQ(v.out, "stewdesk 0.1.9\n");

  // Going back needs --force.
  f.publish("0.1.0", replacement);
  r = f.run({"--worker-url", f.svc.URL()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: refusing downgrade from 0.1.9 to 0.1.0 (pass --force to override)\n");
  r = f.run({"--worker-url", f.svc.URL(), "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Updated stewdesk 0.1.9 -> 0.1.0 (" + fs::canonical(f.exe).string() + ")\n");
}

// Nothing is published here, so the test needs the test-key binary but not the key file.
TEST(UpdateCommand, AddressErrors) {
  if (!fs::exists(kTestKeyBinary)) GTEST_SKIP() << "no test-key build (openssl missing)";
  UpdateFixture f;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // In the first case all three sources are empty: a blank option, a session file that doesn't
  // exist and a variable that run() unsets. The second has an address, but with plain http.
  const Case cases[] = {
      {{"--worker-url", "", "--session-file", (f.dir / "none.json").string()},
       "ERROR: --worker-url (or saved session / STEWDESK_WORKER_URL) is required\n"},
      {{"--worker-url", "http://updates.example.com"},
       "ERROR: worker URL \"http://updates.example.com\" must use https://\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    auto r = f.run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // Both errors must be found before a request goes out.
  EXPECT_TRUE(f.svc.Requests().empty());
}

// A refusal of the service reaches the user with the service's words;
// with --json the error is also printed as JSON on standard output.
TEST(UpdateCommand, ServiceRefusalsAreShown) {
  if (!fs::exists(kTestKeyBinary)) GTEST_SKIP() << "no test-key build (openssl missing)";
  UpdateFixture f;  // nothing published: the manifest answers 404 with a JSON error
  // The bare message goes into the JSON; standard error shows it after "ERROR: ".
  const std::string want = "fetch manifest: HTTP 404 (not_found): no release published";
  auto r = f.run({"--worker-url", f.svc.URL(), "--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERROR: " + want + "\n");

  r = f.run({"--worker-url", f.svc.URL(), "--check", "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "{\n  \"error\": \"" + want + "\"\n}\n");
  EXPECT_EQ(r.err, "ERROR: " + want + "\n");

  // An error found before any request takes the same JSON form as one from the service.
  r = f.run({"--worker-url", "", "--session-file", (f.dir / "none.json").string(), "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "{\n  \"error\": \"--worker-url (or saved session / STEWDESK_WORKER_URL) is required\"\n}\n");
}

}  // namespace
}  // namespace stewdesk::cmd
