// Submitting a package folder: the one path of the submit command and the
// Studio, over the fake transport.
#include "internal/uploader/package_submit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "internal/base/files.h"
#include "internal/base/timefmt.h"
#include "tools/testsupport/fake_clock.h"
#include "tools/testsupport/fake_transport.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::uploader {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::MakeResponse;
using testsupport::WriteTestFile;

// A temporary package folder with a draft record and two clips, joined to a recording transport
// and a clock the test moves by hand. Each test makes its own, so neither files nor requests carry
// over.
struct FolderFixture {
  testsupport::TempDir dir;
  // Shared with the clients made by client(), so the test can set the handler and read the
  // requests after a client is gone.
  std::shared_ptr<testsupport::FakeTransport> http = std::make_shared<testsupport::FakeTransport>();
  testsupport::FakeClock clock;

  FolderFixture() {
    protest::ProtestPackage pkg;
    pkg.ID = "pkg_0123456789ab";
    pkg.Status = "draft";
    pkg.ViolationType = "blocking";
    WriteTestFile(dir / "clips" / "clip_01_a.mp4", std::string(1000, 'a'));
    WriteTestFile(dir / "clips" / "clip_02_b.mp4", std::string(1000, 'b'));
    EXPECT_TRUE(SavePackageJSON(dir.str(), pkg));
  }
  serviceclient::Client client() const { return serviceclient::NewClientWithTransport("https://svc.test", "tok", http); }
  // Reads the record from disk on each call and unwraps it unchecked, so it is usable only while
  // protest.json decodes.
  protest::ProtestPackage saved() const { return *ReadPackageRecord(dir.str()); }
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& r : http->Requests()) out.push_back(r.method + " " + r.url.substr(std::string("https://svc.test").size()));
    return out;
  }
};

TEST(SubmitPackageFolder, RecordsTheSubmissionAndRefusesASecond) {
  FolderFixture f;
  f.http->SetHandler([](const serviceclient::Request& r) -> base::Result<serviceclient::Response> {
    if (r.method == "POST" && r.url.ends_with("/api/protests")) return MakeResponse(201, R"({"id":"prot_7"})");
    if (r.url.ends_with("/submit")) return MakeResponse(200, R"({"ok":true})");
    return MakeResponse(200, "{}");
  });
  f.clock.Advance(90s);
  FolderSubmitOptions opts;
  opts.Clock = &f.clock;
  auto done = SubmitPackageFolder(f.client(), f.dir.str(), opts);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(done->RemoteProtestID, "prot_7");
  EXPECT_FALSE(done->Precheck);
  // The record handed back and the one read again from disk must agree, which proves the save took
  // place.
  for (const auto& p : {done->Record, f.saved()}) {
    EXPECT_EQ(p.Status, "submitted");
    EXPECT_EQ(p.RemoteProtestID, "prot_7");
    EXPECT_EQ(p.SubmittedAt, base::FormatRFC3339Local(f.clock.Now()));
  }
  // Kept so that the refused second attempt can be shown to add no request.
  const size_t requests = f.http->Requests().size();

  auto again = SubmitPackageFolder(f.client(), f.dir.str(), opts);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "package already submitted as prot_7");
  EXPECT_TRUE(base::As<AlreadySubmitted>(again.error()));
  EXPECT_EQ(f.http->Requests().size(), requests);  // nothing sent

  // Valid JSON but not an object, so it is the decoding of the record that fails. Only the prefix
  // is compared, as the rest is the decoder's own wording.
  WriteTestFile(f.dir / "protest.json", "[1]");
  auto broken = SubmitPackageFolder(f.client(), f.dir.str(), opts);
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().message, testing::StartsWith("invalid protest.json: "));
}

// Cancelling the caller's token (Ctrl-C, a closed page) stops the upload
// that is in flight: nothing more is sent, the protest is not submitted,
// and the draft's id stays saved for the next attempt to resume.
TEST(SubmitPackageFolder, CancellingStopsTheUploadInFlight) {
  FolderFixture f;
  // Tells the test that the upload has begun. A promise can be set only once, so a second PUT
  // would throw here.
  std::promise<void> uploading;
  f.http->SetHandler([&](const serviceclient::Request& r) -> base::Result<serviceclient::Response> {
    if (r.method == "POST" && r.url.ends_with("/api/protests")) return MakeResponse(201, R"({"id":"prot_8"})");
    if (r.method == "PUT") {
      uploading.set_value();
      // A transport honours the request's token while the body is sent.
      if (r.ctx.WaitFor(20s)) return std::unexpected(base::CancelReason(r.ctx));
      return base::Fail("the upload was never cancelled");
    }
    // Reached by a request that is neither the create nor an upload, such as a submit sent after
    // the cancel.
    return MakeResponse(500, R"({"error":"unexpected request"})");
  });
  FolderSubmitOptions opts;
  // Written by the thread and read only after join().
  base::Result<FolderSubmitResult> done;
  std::thread t([&] { done = SubmitPackageFolder(f.client(), f.dir.str(), opts); });
  // Waiting for the PUT makes the cancel land in the middle of an upload; cancelling earlier could
  // stop the attempt before a draft exists.
  uploading.get_future().wait();
  // The 20 s wait in the handler is only an upper bound: the cancel ends it early, and without one
  // the handler fails with another error.
  opts.Cancel.Cancel();
  t.join();
  ASSERT_FALSE(done);
  EXPECT_TRUE(base::As<base::Cancelled>(done.error())) << done.error().message;
  // The folder holds two clips, so the missing PUT for clip_02_b.mp4 shows that the upload stopped
  // at the first.
  EXPECT_EQ(f.sent(), (std::vector<std::string>{"POST /api/protests", "PUT /api/protests/prot_8/assets/clips/clip_01_a.mp4"}));
  EXPECT_EQ(f.saved().Status, "draft");
  EXPECT_EQ(f.saved().RemoteProtestID, "prot_8");
}

}  // namespace
}  // namespace stewdesk::uploader
