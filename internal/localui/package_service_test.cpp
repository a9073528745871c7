/*
 * Runs the precheck and submission code against a fake protest service and a real package folder
 * in a temporary directory. The fixture writes a complete draft package and valid access details;
 * a test then spoils one of them, scripts a service answer or starts a second thread. Results are
 * checked in several places: the reply, the files on disk, the progress in SubmitState and the
 * requests the service received.
 */
#include "internal/localui/package_service.h"
#include "internal/localui/packages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/base/timefmt.h"
#include "internal/uploader/submit.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/protest_routes.h"
#include "tools/kvservice/upload_hold.h"
#include "tools/testsupport/fake_clock.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::localui {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testsupport::WriteTestFile;

// State shared by the tests below: a started service that accepts one token, a draft package, a
// fake clock and the submission marks.
class PackageServiceTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(svc.Start());
    {
      // The service is already running at this point, so its token table is changed under its
      // mutex.
      std::lock_guard lock(svc.Mutex());
      svc.Auth().tokens["tok-studio"] = kvservice::Grant{};
    }
    resetPackage();
  }
  // Writes the whole package anew and restores the access details, so it undoes both a damaged
  // record and a blanked address or token. It does not touch submits or the requests the service
  // has recorded.
  void resetPackage() {
    protest::ProtestPackage pkg;
    pkg.ID = "pkg_0123456789ab";
    pkg.Status = "draft";
    pkg.ViolationType = "unsafe_rejoin";
    pkg.Description = "rejoined into traffic";
    WriteTestFile(pkgDir() / "clips" / "clip_01_focal_chase.mp4", std::string(4096, 'a'));
    WriteTestFile(pkgDir() / "screenshots" / "shot_01_focal_chase_1.jpg", std::string(100, 'j'));
    WriteTestFile(pkgDir() / "dossier.md", "# Dossier\n");
    WriteTestFile(pkgDir() / "manifest.json", "{}");
    ASSERT_TRUE(uploader::SavePackageJSON(pkgDir().string(), pkg));
    WriteTestFile(tmp / "session.json", "{}");
    // The trailing slash is deliberate: the steward_url check below expects it not to be doubled.
    access.Address = svc.URL() + "/";
    access.Token = "tok-studio";
    access.SessionPath = (tmp / "session.json").string();
    access.Clock = &clock;
  }
  fs::path pkgDir() const { return tmp / "pkg_0123456789ab"; }
  // Goes through the serialized text, so tests compare what the page would receive.
  nlohmann::json body(const Reply& r) const { return nlohmann::json::parse(r.Body.Dump(false)); }
  nlohmann::json saved() const {
    return nlohmann::json::parse(testsupport::ReadTestFile(pkgDir() / "protest.json"));
  }

  kvservice::FakeService svc;
  testsupport::TempDir tmp;
  testsupport::FakeClock clock;
  ServiceAccess access;
  SubmitState submits;
};

// A first submission must agree in all its traces: reply, saved record and last progress. A second
// one for the same package is then refused.
TEST_F(PackageServiceTest, SubmitUploadsRecordsAndReportsProgress) {
  std::vector<std::string> phases;
  Reply r = runSubmit(submits, "pkg_0123456789ab", pkgDir().string(), access, false);
  ASSERT_EQ(r.Status, 200) << r.Body.Dump(false);
  auto b = body(r);
  std::string id = b["remote_protest_id"];
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(b["steward_url"], svc.URL() + "/?id=" + id);
  EXPECT_EQ(b["package"]["status"], "submitted");
  EXPECT_TRUE(b["precheck"].is_null());
  EXPECT_EQ(saved()["status"], "submitted");
  EXPECT_EQ(saved()["remote_protest_id"], id);
  // The time comes from the fake clock passed in access, so it can be compared exactly.
  EXPECT_EQ(saved()["submitted_at"], base::FormatRFC3339Local(testsupport::FakeClock::kStart));
  uploader::UploadProgress p = submits.Get("pkg_0123456789ab");
  EXPECT_EQ(p.Phase, "done");
  EXPECT_EQ(p.Percent, 100);
  EXPECT_EQ(p.Message, "Submitted protest " + id);
  // The mark must be gone once the call has returned, or the package could be neither submitted
  // again nor deleted.
  EXPECT_FALSE(submits.Running("pkg_0123456789ab"));

  // The saved status, not the mark, causes this 409; the message tells it from a submission still
  // running.
  Reply again = runSubmit(submits, "pkg_0123456789ab", pkgDir().string(), access, false);
  EXPECT_EQ(again.Status, 409);
  EXPECT_EQ(body(again)["error"], "package has already been submitted");
}

// Each case spoils one thing and then tries both calls. Neither may reach the service, change the
// record or leave a precheck file.
TEST_F(PackageServiceTest, RefusalsBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::function<void(PackageServiceTest&)> setup;
    int status;
    // Matched as a substring, because the text for a missing record holds more than the file name.
    const char* error;
  };
  for (const Case& c : std::vector<Case>{
           {"no address", [](PackageServiceTest& t) { t.access.Address = " "; }, 400,
            "worker_url is required to submit protest package"},
           {"no token", [](PackageServiceTest& t) { t.access.Token = ""; }, 401,
            "Verification required: enter your one-time verification code first"},
           // An unreadable record is never replaced by an empty one.
           {"protest.json not JSON", [](PackageServiceTest& t) { WriteTestFile(t.pkgDir() / "protest.json", "{oops"); },
            400, "invalid protest.json"},
           {"protest.json wrong type",
            [](PackageServiceTest& t) { WriteTestFile(t.pkgDir() / "protest.json", R"({"status":7})"); }, 400,
            "invalid protest.json"},
           {"protest.json missing", [](PackageServiceTest& t) { fs::remove(t.pkgDir() / "protest.json"); }, 400,
            "protest.json"},
       }) {
    c.setup(*this);
    // Taken after the setup, so a damaged record is compared with its damaged self. The missing
    // record gives an empty text that is not compared later.
    std::string record = fs::exists(pkgDir() / "protest.json") ? testsupport::ReadTestFile(pkgDir() / "protest.json") : "";
    for (bool precheck : {false, true}) {
      Reply r = precheck ? runPrecheck(pkgDir().string(), access)
                         : runSubmit(submits, "pkg_0123456789ab", pkgDir().string(), access, true);
      EXPECT_EQ(r.Status, c.status) << c.name;
      std::string err = body(r)["error"];
      // The missing address is the one case whose message differs between the two calls.
      if (precheck && c.status == 400 && std::string(c.name) == "no address") {
        EXPECT_EQ(err, "worker_url is required to run AI first-run check");
      } else {
        EXPECT_THAT(err, HasSubstr(c.error)) << c.name;
      }
    }
    EXPECT_TRUE(svc.Requests().empty()) << c.name;
    if (fs::exists(pkgDir() / "protest.json")) {
      EXPECT_EQ(testsupport::ReadTestFile(pkgDir() / "protest.json"), record) << c.name;
    }
    EXPECT_FALSE(fs::exists(pkgDir() / "ai_precheck.json")) << c.name;
    resetPackage();  // a fresh package for the next case
  }
}

// The service fails at the last step, after the protest was created. The remote id must already be
// on disk by then, with the status still "draft", so that the next attempt continues the same
// protest.
TEST_F(PackageServiceTest, FailedSubmissionKeepsTheDraftForTheNextAttempt) {
  svc.Script({"POST", "/api/protests/prot_1/submit", 503, R"({"error":"busy"})"});
  Reply failed = runSubmit(submits, "pkg_0123456789ab", pkgDir().string(), access, false);
  EXPECT_EQ(failed.Status, 503);
  EXPECT_EQ(body(failed)["error"], "busy");
  EXPECT_EQ(saved()["remote_protest_id"], "prot_1");
  EXPECT_EQ(saved()["status"], "draft");
  EXPECT_EQ(submits.Get("pkg_0123456789ab").Phase, "error");
  EXPECT_FALSE(submits.Running("pkg_0123456789ab"));

  svc.ClearScripts();
  // Forgets the first attempt's requests; its creation of the protest would otherwise fail the
  // check at the end.
  svc.ClearRequests();
  Reply again = runSubmit(submits, "pkg_0123456789ab", pkgDir().string(), access, false);
  ASSERT_EQ(again.Status, 200) << again.Body.Dump(false);
  EXPECT_EQ(body(again)["remote_protest_id"], "prot_1");
  for (const auto& r : svc.Requests()) EXPECT_FALSE(r.method == "POST" && r.path == "/api/protests");  // resumed
}

// How service failures are passed on by the precheck: 401 removes the session file and gets a
// message of its own, 429 keeps its status and body, and a redirect becomes 502.
TEST_F(PackageServiceTest, RevokedTokenClearsTheSession) {
  svc.Script({"", "/api/precheck", 401, R"({"error":"token revoked"})"});
  Reply r = runPrecheck(pkgDir().string(), access);
  EXPECT_EQ(r.Status, 401);
  EXPECT_EQ(body(r)["error"], "Verification session expired or revoked \u2014 enter a new verification code");
  EXPECT_FALSE(fs::exists(tmp / "session.json"));

  svc.ClearScripts();
  svc.Script({"", "/api/precheck", 429, R"({"error":"quota","code":"precheck_quota"})"});
  Reply q = runPrecheck(pkgDir().string(), access);
  EXPECT_EQ(q.Status, 429);
  // Compared as raw text, so the extra "code" field and the order of the fields must survive too.
  EXPECT_EQ(q.Body.Dump(false), R"({"error":"quota","code":"precheck_quota"})");

  // A redirect the client does not follow is a failure, never passed on as 3xx.
  svc.ClearScripts();
  svc.Script({"", "/api/precheck", 302, R"({"error":"moved"})"});
  Reply moved = runPrecheck(pkgDir().string(), access);
  EXPECT_EQ(moved.Status, 502);
  EXPECT_EQ(body(moved)["error"], "moved");
}

// The file on disk and the reply must hold the same JSON.
TEST_F(PackageServiceTest, PrecheckWritesItsResult) {
  Reply r = runPrecheck(pkgDir().string(), access);
  ASSERT_EQ(r.Status, 200) << r.Body.Dump(false);
  EXPECT_EQ(body(r)["advisory_verdict"], "likely_violation");
  auto onDisk = nlohmann::json::parse(testsupport::ReadTestFile(pkgDir() / "ai_precheck.json"));
  EXPECT_EQ(onDisk, body(r));
}

// Proves that the mark covers the time of the upload itself, using two calls that truly overlap.
TEST_F(PackageServiceTest, OneSubmissionPerPackageAndProgressWhileItRuns) {
  // The service holds the first upload until the test has tried a second
  // submission and read the progress.
  kvservice::UploadHold hold(svc);
  Reply first;
  // The first call blocks inside its upload, so it needs a thread of its own. Its reply may be
  // read only after the join.
  std::thread t([&] { first = runSubmit(submits, "pkg_0123456789ab", pkgDir().string(), access, false); });
  // The second call must wait for this, since it could otherwise take the mark first. The limit
  // keeps a broken upload from hanging the test here.
  EXPECT_TRUE(hold.WaitHeld(std::chrono::seconds(20)));
  Reply second = runSubmit(submits, "pkg_0123456789ab", pkgDir().string(), access, false);
  EXPECT_EQ(second.Status, 409);
  EXPECT_EQ(body(second)["error"], "submission already in progress for this package");
  EXPECT_TRUE(submits.Running("pkg_0123456789ab"));
  // The refused second call must not have overwritten the first one's progress.
  EXPECT_EQ(submits.Get("pkg_0123456789ab").Phase, "uploading");
  // Has to come before the join: the thread cannot finish while its upload is held.
  hold.Release();
  t.join();
  EXPECT_EQ(first.Status, 200) << first.Body.Dump(false);
  EXPECT_EQ(submits.Get("pkg_0123456789ab").Phase, "done");
}

// A package being deleted is never submitted: the deletion holds the mark
// a submission needs until the folder is gone, and a submission that
// starts later finds no package.
TEST_F(PackageServiceTest, DeletingAndSubmittingNeverOverlap) {
  const std::string id = "pkg_0123456789ab";
  // Takes the removal mark by hand, which shows the refusal without depending on thread timing.
  ASSERT_TRUE(submits.BeginRemoval(id));
  Reply whileRemoving = runSubmit(submits, id, pkgDir().string(), access, false);
  EXPECT_EQ(whileRemoving.Status, 404);
  EXPECT_EQ(body(whileRemoving)["error"], "package not found");
  EXPECT_TRUE(svc.Requests().empty());
  // The refusal comes before any progress is stored.
  EXPECT_EQ(submits.Get(id).Phase, "idle");
  // The folder was not removed, hence false. The mark has to be released, or the rounds below
  // could neither delete nor submit.
  submits.EndRemoval(id, false);

  // Both at once, many times: exactly one of them wins, and a submission
  // never sends a package whose folder is being removed.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // The previous round either removed the folder or left a submitted record, so each round needs
    // a new draft.
    resetPackage();
    // Requests add up over the rounds, so a round won by the deletion is judged by the count not
    // growing.
    const size_t before = svc.Requests().size();
    Reply deleted, submitted;
    std::thread del([&] { deleted = deletePackage(tmp.str(), id, submits); });
    std::thread sub([&] { submitted = runSubmit(submits, id, pkgDir().string(), access, false); });
    del.join();
    sub.join();
    if (deleted.Status == 200) {
      // 404 when the submission met the removal mark, 400 when it started after the deletion had
      // ended and found no record.
      EXPECT_THAT(submitted.Status, testing::AnyOf(400, 404)) << submitted.Body.Dump(false);
      EXPECT_EQ(svc.Requests().size(), before);
      EXPECT_FALSE(fs::exists(pkgDir()));
    } else {
      // The deletion lost because the submission held the mark, so the package must still be there
      // and be submitted.
      EXPECT_EQ(deleted.Status, 409) << deleted.Body.Dump(false);
      EXPECT_EQ(submitted.Status, 200) << submitted.Body.Dump(false);
      EXPECT_EQ(saved()["status"], "submitted");
    }
    EXPECT_FALSE(submits.Running(id));
  }
}

// Empty text and a "run_ai" of the wrong type both fall back to false without an error, and a lone
// "worker_url" is enough.
TEST(PackageServiceBody, LenientDecoding) {
  EXPECT_TRUE(parsePackageServiceBody(R"({"worker_url":"u","run_ai":true})").RunAI);
  EXPECT_FALSE(parsePackageServiceBody("").RunAI);
  EXPECT_FALSE(parsePackageServiceBody(R"({"run_ai":"yes"})").RunAI);
  EXPECT_EQ(parsePackageServiceBody(R"({"worker_url":"u"})").WorkerURL, "u");
}

}  // namespace
}  // namespace stewdesk::localui
