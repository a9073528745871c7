// Package upload and submission over the real transport against the
// service stand-in.
#include "internal/uploader/submit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "internal/base/files.h"
#include "internal/uploader/progress_counter.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/protest_routes.h"
#include "tools/testsupport/fake_clock.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::uploader {
namespace {

namespace fs = std::filesystem;
using testsupport::WriteTestFile;

// Runs package submission end to end against an in-process service over real HTTP: each fixture
// test starts from a folder on disk and a granted token, then checks the requests the service
// received, the protest.json left behind and the progress reports. googletest builds a new fixture
// per test, so the service, folder and record are not shared between tests. Table tests run all
// their cases on one fixture, so they reset the service's drafts, scripts or requests themselves
// before each case.
class SubmitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
    // service that did not start.
    ASSERT_TRUE(svc.Start());
    {
      // The service's state is changed only under its mutex, and the inner block releases it
      // before any request is made.
      std::lock_guard lock(svc.Mutex());
      svc.Auth().tokens["tok-submit"] = kvservice::Grant{};
    }
    pkg.ID = "pkg_0123456789ab";
    pkg.Status = "draft";
    pkg.ViolationType = "unsafe_rejoin";
    pkg.Description = "rejoined into traffic";
    pkg.ProtesterCarIdx = 3;
    pkg.AccusedCarIdx = 7;
    pkg.Window.StartFrame = 100;
    pkg.Window.PeakFrame = 160;
    pkg.Window.EndFrame = 220;
    // The four media files are 4, 3, 2 and 1 MiB, 10 MiB in all, with distinct sizes so that
    // messages and byte counts can be told apart. With manifest.json and protest.json they make
    // the six files of an upload. concat.txt is in the folder too but is left out of the upload
    // without an error.
    WriteTestFile(dir / "clips" / "clip_01_focal_chase.mp4", std::string(4 << 20, 'a'));
    WriteTestFile(dir / "clips" / "clip_02_wide.mp4", std::string(3 << 20, 'b'));
    WriteTestFile(dir / "mashup.mp4", std::string(2 << 20, 'm'));
    WriteTestFile(dir / "screenshots" / "shot_01_focal_chase_1.jpg", std::string(1 << 20, 'j'));
    WriteTestFile(dir / "manifest.json", "{}");
    WriteTestFile(dir / "concat.txt", "file 'clips/clip_01_focal_chase.mp4'\n");
    // protest.json is both the saved record and one of the uploaded files, so it must exist before
    // a submission starts.
    ASSERT_TRUE(SavePackageJSON(dir.str(), pkg));
  }

  serviceclient::Client client() const { return serviceclient::NewClientWithToken(svc.URL(), "tok-submit"); }

  // Reads the record back from disk, so a test sees what was persisted and not just the copy in
  // memory. Both results are dereferenced unchecked: call it only when a valid protest.json is in
  // the folder.
  protest::ProtestPackage savedPackage() const {
    auto raw = base::ReadFile((dir / "protest.json").string());
    auto p = protest::ParseProtestPackage(*raw);
    return *p;
  }

  // Method and path of each recorded request in the order received, which lets a test compare a
  // whole exchange, order included, with one list. Call ClearRequests first to look at a later
  // attempt alone.
  std::vector<std::string> requestLines() const {
    std::vector<std::string> out;
    for (const auto& r : svc.Requests()) out.push_back(r.method + " " + r.path);
    return out;
  }

  kvservice::FakeService svc;
  testsupport::TempDir dir;
  // A submission takes the record by reference and writes the new draft id into it. Tests that
  // need the unsubmitted state again work on a copy.
  protest::ProtestPackage pkg;
};

TEST_F(SubmitTest, FreshSubmissionUploadsEverythingWithProgress) {
  std::vector<UploadProgress> seen;
  auto out = SubmitPackageWithProgress(client(), dir.str(), true, [&](const UploadProgress& p) { seen.push_back(p); },
                                       pkg);
  ASSERT_TRUE(out.Status) << out.Status.error().message;
  EXPECT_EQ(out.RemoteProtestID, "prot_1");
  ASSERT_TRUE(out.Precheck);
  EXPECT_EQ(out.Precheck->Model, "stand-in-vision-1");

  // The record has no remote id, so a draft is created and no listing is asked for. Files then go
  // one at a time in path order, and the submit call comes last, once all of them are there.
  EXPECT_EQ(requestLines(), (std::vector<std::string>{
                                "POST /api/protests",
                                "PUT /api/protests/prot_1/assets/clips/clip_01_focal_chase.mp4",
                                "PUT /api/protests/prot_1/assets/clips/clip_02_wide.mp4",
                                "PUT /api/protests/prot_1/assets/manifest.json",
                                "PUT /api/protests/prot_1/assets/mashup.mp4",
                                "PUT /api/protests/prot_1/assets/protest.json",
                                "PUT /api/protests/prot_1/assets/screenshots/shot_01_focal_chase_1.jpg",
                                "POST /api/protests/prot_1/submit",
                            }));
  auto reqs = svc.Requests();
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
  // Parsed before comparing, so key order and spacing do not matter. The capture start and
  // duration were not set in SetUp, yet they are sent as 0 rather than left out.
  EXPECT_EQ(nlohmann::json::parse(reqs[0].body),
            nlohmann::json::parse(R"({"id":"pkg_0123456789ab","violation_type":"unsafe_rejoin",
              "description":"rejoined into traffic","protester_car_idx":3,"accused_car_idx":7,
              "window":{"start_frame":100,"peak_frame":160,"end_frame":220,"capture_start_frame":0,
              "duration_sec":0}})"));
  EXPECT_EQ(reqs[1].Header("Content-Type"), "video/mp4");
  EXPECT_EQ(reqs[1].body.size(), size_t{4} << 20);
  EXPECT_EQ(reqs.back().body, R"({"run_ai":true})");
  EXPECT_EQ(savedPackage().RemoteProtestID, "prot_1");  // saved as soon as the draft existed

  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().Phase, "preparing");
  EXPECT_EQ(seen.front().Message, "Preparing remote protest draft...");
  EXPECT_EQ(seen.front().TotalFiles, 6);
  // Upload percentages may repeat but must not fall, and they stop at 95 to leave room for 97
  // while submitting and 100 when done.
  int last = 0;
  for (const auto& p : seen) {
    if (p.Phase != "uploading") continue;
    EXPECT_GE(p.Percent, last);
    EXPECT_LE(p.Percent, 95);
    last = p.Percent;
  }
  // Exactly one report follows "submitting" when all goes well, so the last two entries can be
  // checked by position.
  EXPECT_EQ(seen[seen.size() - 2].Phase, "submitting");
  EXPECT_EQ(seen[seen.size() - 2].Percent, 97);
  EXPECT_EQ(seen[seen.size() - 2].Message, "Finalizing protest submission & running Workers AI check...");
  EXPECT_EQ(seen.back().Phase, "done");
  EXPECT_EQ(seen.back().Message, "Submitted protest prot_1");
  EXPECT_EQ(seen.back().BytesUploaded, seen.back().TotalBytes);
}

TEST_F(SubmitTest, ResumeAfterDroppedConnectionSkipsMediaAlreadyThere) {
  // The connection is dropped once, on the second file. Files go in path order, so clip_01 is
  // already stored by then and nothing after clip_02 has been tried.
  kvservice::ScriptedAnswer drop;
  drop.method = "PUT";
  drop.path = "/api/protests/prot_1/assets/clips/clip_02_wide.mp4";
  drop.hangUp = true;
  drop.times = 1;
  svc.Script(drop);

  auto first = SubmitPackageWithProgress(client(), dir.str(), false, nullptr, pkg);
  ASSERT_FALSE(first.Status);
  // The id is returned along with the error, since the draft exists and can be resumed.
  EXPECT_EQ(first.RemoteProtestID, "prot_1");
  EXPECT_TRUE(first.Status.error().message.starts_with("clips/clip_02_wide.mp4 (3.0 MB): "))
      << first.Status.error().message;

  // The second attempt starts from the record on disk, as a restarted program would, which shows
  // that the id was saved before the upload failed.
  protest::ProtestPackage saved = savedPackage();
  EXPECT_EQ(saved.RemoteProtestID, "prot_1");
  svc.ClearRequests();
  std::vector<UploadProgress> seen;
  auto second = SubmitPackageWithProgress(client(), dir.str(), false,
                                          [&](const UploadProgress& p) { seen.push_back(p); }, saved);
  ASSERT_TRUE(second.Status) << second.Status.error().message;
  EXPECT_EQ(second.RemoteProtestID, "prot_1");
  // A resume asks for the draft's listing instead of creating a draft. clip_01 is listed with the
  // same size and is not sent again; the other five files are.
  EXPECT_EQ(requestLines(), (std::vector<std::string>{
                                "GET /api/protests/prot_1/assets",
                                "PUT /api/protests/prot_1/assets/clips/clip_02_wide.mp4",
                                "PUT /api/protests/prot_1/assets/manifest.json",
                                "PUT /api/protests/prot_1/assets/mashup.mp4",
                                "PUT /api/protests/prot_1/assets/protest.json",
                                "PUT /api/protests/prot_1/assets/screenshots/shot_01_focal_chase_1.jpg",
                                "POST /api/protests/prot_1/submit",
                            }));
  // Finds the first report after the skip. A skipped file still counts towards the file index and
  // the bytes: 1/6 and 4 MiB are reached without sending anything, so progress can still end at
  // the full total.
  auto skipped = std::find_if(seen.begin(), seen.end(), [](const auto& p) { return p.SkippedFiles == 1; });
  ASSERT_NE(skipped, seen.end());
  EXPECT_EQ(skipped->Message, "Skipped already-uploaded clips/clip_01_focal_chase.mp4 (1/6)");
  EXPECT_EQ(skipped->BytesUploaded, 4 << 20);
  EXPECT_EQ(seen.back().Message, "Submitted protest prot_1");
  EXPECT_EQ(seen.back().SkippedFiles, 1);
}

TEST_F(SubmitTest, ListingOutcomesWhenResuming) {
  struct Case {
    int status;
    std::string body;
    std::string wantID;
    bool wantNewDraft;
    std::string lastMessage;
  };
  // The two 404 answers differ only in their text. A plain "Not Found" keeps the draft and uploads
  // to it, while "protest draft not found" means the draft is gone and a new one is made. A 403
  // also leads to a new draft, and a 409 ends as a success because the protest was submitted
  // before.
  const Case cases[] = {
      {404, R"({"error":"Not Found"})", "prot_1", false, "Submitted protest prot_1"},
      {404, R"({"error":"protest draft not found"})", "prot_2", true, "Submitted protest prot_2"},
      {403, R"({"error":"forbidden"})", "prot_2", true, "Submitted protest prot_2"},
      {409, R"({"error":"already submitted"})", "prot_1", false, "Protest already submitted."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    {
      std::lock_guard lock(svc.Mutex());
      auto& st = svc.Ext<kvservice::ProtestState>();
      // prot_1 exists on the service so that uploads to a kept draft are accepted, and the next id
      // is 2 so that a replacement draft can be recognised as prot_2.
      st.protests.clear();
      st.protests["prot_1"] = {};
      st.nextID = 2;
    }
    svc.ClearScripts();
    svc.ClearRequests();
    kvservice::ScriptedAnswer listing;
    listing.method = "GET";
    listing.path = "/api/protests/prot_1/assets";
    listing.status = c.status;
    listing.body = c.body;
    svc.Script(listing);
    // A fresh copy per case, because a run that makes a new draft overwrites the id in the record.
    protest::ProtestPackage p = pkg;
    p.RemoteProtestID = "prot_1";
    std::vector<UploadProgress> seen;
    auto out = SubmitPackageWithProgress(client(), dir.str(), false,
                                         [&](const UploadProgress& u) { seen.push_back(u); }, p);
    ASSERT_TRUE(out.Status) << out.Status.error().message;
    EXPECT_EQ(out.RemoteProtestID, c.wantID);
    auto lines = requestLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "POST /api/protests"), c.wantNewDraft ? 1 : 0);
    EXPECT_EQ(seen.back().Message, c.lastMessage);
    EXPECT_EQ(seen.back().Percent, 100);
    // A replacement id must reach the disk too, or the next attempt would resume the dropped
    // draft. SetUp saved the file without an id, so the cases that keep prot_1 are not checked
    // here.
    if (c.wantNewDraft) {
      EXPECT_EQ(savedPackage().RemoteProtestID, "prot_2");
    }
  }
}

TEST_F(SubmitTest, RefusalsBeforeAnyRequest) {
  {
    // Only creates the file. The block closes the stream before the file is resized, and resizing
    // reaches the size without writing 95 MB of data.
    std::ofstream big(dir / "clips" / "clip_03_huge.mp4");
  }
  // One byte over the limit is enough to be refused, although the message rounds the size to 95.0
  // MB.
  fs::resize_file(dir / "clips" / "clip_03_huge.mp4", kSingleFileLimitBytes + 1);
  auto oversize = SubmitPackageWithProgress(client(), dir.str(), true, nullptr, pkg);
  ASSERT_FALSE(oversize.Status);
  EXPECT_EQ(oversize.Status.error().message,
            "clips/clip_03_huge.mp4 (95.0 MB) exceeds the 95 MB single-file upload limit \u2014 re-render the package "
            "to compress video/screenshots");
  // Each bad file is removed again so that the next refusal can only come from its own cause.
  fs::remove(dir / "clips" / "clip_03_huge.mp4");

  // An unknown file stops the submission, whereas concat.txt is passed over silently.
  WriteTestFile(dir / "notes.txt", "x");
  auto unsupported = SubmitPackageWithProgress(client(), dir.str(), true, nullptr, pkg);
  ASSERT_FALSE(unsupported.Status);
  EXPECT_TRUE(unsupported.Status.error().message.starts_with("unsupported package file \"notes.txt\""));
  fs::remove(dir / "notes.txt");

  protest::ProtestPackage done = pkg;
  done.Status = "submitted";
  // The spaces show that the id is trimmed, both in the message and in the returned outcome.
  done.RemoteProtestID = " prot_9 ";
  auto again = SubmitPackageWithProgress(client(), dir.str(), true, nullptr, done);
  ASSERT_FALSE(again.Status);
  EXPECT_EQ(again.Status.error().message, "package already submitted as prot_9");
  EXPECT_EQ(again.RemoteProtestID, "prot_9");
  // Covers all three attempts: files and record are checked before a draft is created, so a
  // refusal leaves nothing on the service.
  EXPECT_TRUE(svc.Requests().empty());
}

// 4 of 10 MiB gives 4 * 95 / 10 = 38, and a finished upload gives 95, not 100. A zero total
// returns 0 instead of dividing by it.
TEST(UploadPercent, Formula) {
  EXPECT_EQ(UploadPercent(4 << 20, 10 << 20), 38);
  EXPECT_EQ(UploadPercent(10 << 20, 10 << 20), 95);
  EXPECT_EQ(UploadPercent(5, 0), 0);
  // Left bare, "?" would start the query and "#" the fragment, cutting the path short. Slashes
  // separate segments here and are kept, empty segments included.
  EXPECT_EQ(EscapeRelPath("clips/a b#1?.mp4"), "clips/a%20b%231%3F.mp4");
  EXPECT_EQ(EscapeRelPath(""), "");
  EXPECT_EQ(EscapeRelPath("/a//b/"), "/a//b/");
  // A segment that is just "." or ".." would be read as a relative step in an address, so its dots
  // are escaped. "..x" below is an ordinary name and stays as it is.
  EXPECT_EQ(EscapeRelPath("./../x"), "%2E/%2E%2E/x");
  // Within a single segment a slash is data, so it is escaped too; otherwise an id could add a
  // path level.
  EXPECT_EQ(EscapePathSegment("prot/1"), "prot%2F1");
  EXPECT_EQ(EscapePathSegment(".."), "%2E%2E");
  EXPECT_EQ(EscapePathSegment("."), "%2E");
  EXPECT_EQ(EscapePathSegment("..x"), "..x");
}

TEST_F(SubmitTest, PrecheckSendsTheRecord) {
  auto r = Precheck(client(), "unsafe_rejoin", "neutral text", "# dossier", {"data:image/jpeg;base64,AAAA"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->AdvisoryVerdict, "likely_violation");
  EXPECT_DOUBLE_EQ(r->Confidence, 0.72);
  EXPECT_EQ(ToJson(*r).Dump(false),
            R"({"model":"stand-in-vision-1","capture_quality":"good","capture_feedback":"The incident is visible )"
            R"(from two angles.","advisory_verdict":"likely_violation","confidence":0.72,"summary":"Contact on )"
            R"(corner entry.","key_observations":["late braking","contact at apex"],"recommended_angles":["Chase"]})");
  // The body is compared as raw text, so the order of the fields is checked as well as their
  // values.
  std::lock_guard lock(svc.Mutex());
  EXPECT_EQ(svc.Ext<kvservice::ProtestState>().lastPrecheckBody,
            R"({"violation_type":"unsafe_rejoin","description":"neutral text","dossier_md":"# dossier",)"
            R"("keyframes":["data:image/jpeg;base64,AAAA"]})");
}

// Three things trigger a report: enough pending bytes, enough time since the last report, or the
// end of the body with something still pending. Each report carries the bytes since the previous
// one, not a running total.
TEST(ProgressCounter, BatchesBy256KiBOr150msAndAtTheEnd) {
  // The clock starts at its zero point: the first read is still reported.
  testsupport::FakeClock clock;
  std::vector<int64_t> reports;
  ProgressCounter counter([&](int64_t n) { reports.push_back(n); }, clock);
  struct Step {
    int advanceMs;
    int64_t n;
    bool atEnd;
    int64_t wantReport;  // -1: nothing reported
  };
  // advanceMs counts from the previous step. The full batch is 100 + 262043 + 1 = 262144 bytes
  // only 30 ms after the first report, so size alone triggers it. The timed report is 5 + 5 + 5 =
  // 15 bytes after 100 + 49 + 1 = 150 ms, so time alone does.
  const Step steps[] = {
      {0, 10, false, 10},            // first read
      {10, 100, false, -1},          // too soon, too little
      {10, 262043, false, -1},       // 262,143 pending: one byte short
      {10, 1, false, 262144},        // the batch is full
      {100, 5, false, -1},           // 100 ms after the last report
      {49, 5, false, -1},            // 149 ms
      {1, 5, false, 15},             // 150 ms
      {1, 7, false, -1},
      {1, 0, true, 7},               // the end reports what is pending
      {1, 0, true, -1},              // nothing pending
      {1, 3, true, 3},               // bytes and the end together
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.n);
    clock.Advance(std::chrono::milliseconds(st.advanceMs));
    // Comparing the count before and after shows that one read causes at most one report.
    size_t before = reports.size();
    counter.Read(st.n, st.atEnd);
    if (st.wantReport < 0) {
      EXPECT_EQ(reports.size(), before);
    } else {
      ASSERT_EQ(reports.size(), before + 1);
      EXPECT_EQ(reports.back(), st.wantReport);
    }
  }
}

TEST_F(SubmitTest, StreamedFileBodyReportsEveryByte) {
  // A length that is a whole number of read buffers: the last read fills
  // its buffer and must still count as the end.
  const std::string body(256 << 10, 'x');
  WriteTestFile(dir / "body.bin", body);
  kvservice::ScriptedAnswer ok;
  ok.method = "PUT";
  ok.path = "/api/upload-probe";
  ok.body = "{}";
  svc.Script(ok);

  serviceclient::Request req;
  req.method = "PUT";
  req.url = svc.URL() + "/api/upload-probe";
  req.hasBody = true;
  req.bodyFile = (dir / "body.bin").string();
  req.bodyFileSize = static_cast<int64_t>(body.size());
  int64_t read = 0;
  bool sawEnd = false;
  std::vector<int64_t> batches;
  ProgressCounter counter([&](int64_t n) { batches.push_back(n); });
  // The end may arrive together with the last bytes, so the flag is kept once seen instead of
  // being taken from the final call.
  req.bodyRead = [&](int64_t n, bool atEnd) {
    read += n;
    sawEnd = sawEnd || atEnd;
    counter.Read(n, atEnd);
  };
  // Calls the transport directly, without the client, to test the streaming of a file body by
  // itself.
  auto res = serviceclient::NewCurlTransport()->Do(req, std::chrono::seconds(10));
  ASSERT_TRUE(res) << res.error().message;
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(read, static_cast<int64_t>(body.size()));
  EXPECT_TRUE(sawEnd);
  // This counter runs on its default clock, so how the bytes are split into batches depends on
  // timing. Only their sum is fixed, and it is complete only if the end flushed the remainder.
  EXPECT_EQ(std::accumulate(batches.begin(), batches.end(), int64_t{0}), static_cast<int64_t>(body.size()));
  ASSERT_EQ(svc.Requests().size(), 1u);
  EXPECT_EQ(svc.Requests()[0].body, body);
}

TEST_F(SubmitTest, FailedStepOutcomes) {
  struct Case {
    std::string method, path;
    int status;
    bool resume;
    bool wantOK;
    std::string wantID;
    std::string want;  // the error, or the last progress message
  };
  // The faults are tied to prot_1's addresses, so a run that falls back to prot_2 does not meet
  // them again.
  const std::string clip2 = "/api/protests/prot_1/assets/clips/clip_02_wide.mp4";
  const std::string submit = "/api/protests/prot_1/submit";
  // The same status means different things for a resumed and a fresh draft. When resuming, 409
  // counts as submitted before, and 404 (for an upload also 403) makes a new draft and starts
  // over. On a draft created in the same run, 404 and 409 are plain errors, so there is no loop of
  // new drafts. A 500 keeps the draft for a later attempt.
  const Case cases[] = {
      {"PUT", clip2, 409, true, true, "prot_1", "Protest already submitted."},
      {"PUT", clip2, 403, true, true, "prot_2", "Submitted protest prot_2"},
      {"PUT", clip2, 404, true, true, "prot_2", "Submitted protest prot_2"},
      {"PUT", clip2, 500, true, false, "prot_1", "HTTP 500 (boom_code): clips/clip_02_wide.mp4 (3.0 MB): boom"},
      {"PUT", clip2, 404, false, false, "prot_1", "HTTP 404 (boom_code): clips/clip_02_wide.mp4 (3.0 MB): boom"},
      {"POST", submit, 409, true, true, "prot_1", "Protest already submitted."},
      {"POST", submit, 404, true, true, "prot_2", "Submitted protest prot_2"},
      {"POST", submit, 409, false, false, "prot_1", "HTTP 409 (boom_code): boom"},
      {"POST", submit, 500, true, false, "prot_1", "HTTP 500 (boom_code): boom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.status) + (c.resume ? " resuming" : " fresh"));
    {
      std::lock_guard lock(svc.Mutex());
      auto& st = svc.Ext<kvservice::ProtestState>();
      st.protests.clear();
      st.nextID = 1;
      if (c.resume) {
        // The draft exists but holds no assets, so the listing is empty, nothing is skipped and
        // clip_02 is really sent into the fault.
        st.protests["prot_1"] = {};
        st.nextID = 2;
      }
    }
    svc.ClearScripts();
    svc.ClearRequests();
    kvservice::ScriptedAnswer fault;
    fault.method = c.method;
    fault.path = c.path;
    fault.status = c.status;
    fault.body = R"({"error":"boom","code":"boom_code"})";
    fault.times = 1;
    svc.Script(fault);
    protest::ProtestPackage p = pkg;
    p.RemoteProtestID = c.resume ? "prot_1" : "";
    // The file on disk starts with the same id as the record in memory, so the later check of the
    // saved id holds for kept drafts as well as new ones.
    ASSERT_TRUE(SavePackageJSON(dir.str(), p));
    std::vector<UploadProgress> seen;
    auto out = SubmitPackageWithProgress(client(), dir.str(), false,
                                         [&](const UploadProgress& u) { seen.push_back(u); }, p);
    EXPECT_EQ(out.RemoteProtestID, c.wantID);
    EXPECT_EQ(savedPackage().RemoteProtestID, c.wantID);
    if (c.wantOK) {
      ASSERT_TRUE(out.Status) << out.Status.error().message;
      EXPECT_EQ(seen.back().Message, c.want);
      EXPECT_EQ(seen.back().Percent, 100);
    } else {
      ASSERT_FALSE(out.Status);
      EXPECT_EQ(out.Status.error().message, c.want);
      // Upload errors get the file's path and size put in front of the service's message. The
      // error must still be an APIError with its status and code, so that callers can decide by
      // those and not by the text.
      if (c.method == "PUT") {
        const auto* api = base::As<serviceclient::APIError>(out.Status.error());
        ASSERT_NE(api, nullptr);
        EXPECT_EQ(api->StatusCode, c.status);
        EXPECT_EQ(api->Code, "boom_code");
        EXPECT_EQ(api->Message, "clips/clip_02_wide.mp4 (3.0 MB): boom");
      }
    }
  }
}

// The submit answer's "precheck" is advisory: anything but an object is no
// precheck, while an object with a field of the wrong type is an error (the
// service did answer, but not in a form the driver can be shown).
TEST_F(SubmitTest, SubmitAnswerPrecheckForms) {
  struct Case {
    std::string body;
    std::string wantModel;  // "" = no precheck; "-" = a precheck with no model
    std::string wantError;  // "" = success
  };
  const Case cases[] = {
      {"", "", ""},
      {"null", "", ""},
      {R"(["precheck"])", "", ""},
      {R"("submitted")", "", ""},
      {R"({"id":"prot_1"})", "", ""},
      {R"({"precheck":null})", "", ""},
      {R"({"precheck":"pending"})", "", ""},
      {R"({"precheck":[{"model":"m"}]})", "", ""},
      {R"({"precheck":0})", "", ""},
      {R"({"precheck":{}})", "-", ""},
      {R"({"precheck":{"model":"m2","unknown":[1],"confidence":null}})", "m2", ""},
      {R"({"precheck":{"model":"m3","confidence":"high"}})", "",
       "json: cannot unmarshal string into field PrecheckResult.confidence of type float64"},
      {R"({"precheck":{"key_observations":"late"}})", "",
       "json: cannot unmarshal string into field PrecheckResult.key_observations of type []string"},
  };
  // Only the answer matters here: the media are left out.
  fs::remove_all(dir / "clips");
  // With the media gone, manifest.json and protest.json are still uploaded, and that is enough for
  // the submission to go through.
  fs::remove_all(dir / "screenshots");
  fs::remove(dir / "mashup.mp4");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    {
      std::lock_guard lock(svc.Mutex());
      auto& st = svc.Ext<kvservice::ProtestState>();
      st.protests.clear();
      // Each case begins without a remote id and creates its own draft, which must be named prot_1
      // again to match the scripted submit address.
      st.nextID = 1;
    }
    svc.ClearScripts();
    kvservice::ScriptedAnswer answer;
    answer.method = "POST";
    answer.path = "/api/protests/prot_1/submit";
    answer.body = c.body;
    svc.Script(answer);
    protest::ProtestPackage p = pkg;
    ASSERT_TRUE(SavePackageJSON(dir.str(), p));
    std::vector<UploadProgress> seen;
    auto out = SubmitPackageWithProgress(client(), dir.str(), true,
                                         [&](const UploadProgress& u) { seen.push_back(u); }, p);
    EXPECT_EQ(out.RemoteProtestID, "prot_1");
    // The id comes back even here, but the progress stops at "submitting": no "done" is reported
    // when the answer cannot be read.
    if (!c.wantError.empty()) {
      ASSERT_FALSE(out.Status);
      EXPECT_EQ(out.Status.error().message, c.wantError);
      EXPECT_FALSE(out.Precheck);
      EXPECT_EQ(seen.back().Phase, "submitting");
      continue;
    }
    ASSERT_TRUE(out.Status) << out.Status.error().message;
    EXPECT_EQ(seen.back().Message, "Submitted protest prot_1");
    if (c.wantModel.empty()) {
      EXPECT_FALSE(out.Precheck);
    } else {
      ASSERT_TRUE(out.Precheck);
      // An empty object is still a precheck, just with default fields; a null confidence likewise
      // stays 0.
      EXPECT_EQ(out.Precheck->Model, c.wantModel == "-" ? "" : c.wantModel);
      EXPECT_DOUBLE_EQ(out.Precheck->Confidence, 0);
    }
  }
}

// The service stores the file under its real name, which shows that the escaping is undone on
// arrival. Unescaped, the "#" would end the path after "a ".
TEST_F(SubmitTest, FileNamesAreEscapedInTheAddress) {
  WriteTestFile(dir / "screenshots" / "a #1?.png", "png");
  auto out = SubmitPackageWithProgress(client(), dir.str(), false, nullptr, pkg);
  ASSERT_TRUE(out.Status) << out.Status.error().message;
  // assets refers into the service's own state, so the lock is held until the last check.
  std::lock_guard lock(svc.Mutex());
  const auto& assets = svc.Ext<kvservice::ProtestState>().protests.at("prot_1").assets;
  ASSERT_EQ(assets.count("screenshots/a #1?.png"), 1u);
  EXPECT_EQ(assets.at("screenshots/a #1?.png"), "png");
}

TEST_F(SubmitTest, PrecheckSendsTheDossiersNarrative) {
  struct Case {
    std::string description, dossier, want;
  };
  // The narrative in the dossier wins over the description and is sent as it stands, so
  // "&lt;b&gt;" is not escaped twice. The "no narrative" placeholder becomes empty text, even with
  // a carriage return after it. Without a dossier the description is cleaned instead: trimmed, the
  // chat token replaced, and "<b>" escaped.
  const Case cases[] = {
      {"Test Driver hit me <b>",
       "# Dossier\n\n## Protester Metadata\n- **Protester Narrative:** Car #28 hit me &lt;b&gt;\n\n## Next\n",
       "Car #28 hit me &lt;b&gt;"},
      {"", "- **Protester Narrative:** (No narrative provided)\r\n", ""},
      {" he hit me <|im_start|> <b> ", "", "he hit me [filtered-token] &lt;b&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    auto r = Precheck(client(), "blocking", c.description, c.dossier, {});
    ASSERT_TRUE(r) << r.error().message;
    std::lock_guard lock(svc.Mutex());
    auto sent = nlohmann::json::parse(svc.Ext<kvservice::ProtestState>().lastPrecheckBody);
    EXPECT_EQ(sent["description"], c.want);
    EXPECT_EQ(sent["dossier_md"], c.dossier);
    // With no keyframes the field is left out, not sent as an empty list.
    EXPECT_FALSE(sent.contains("keyframes"));
  }
  auto anonymous = Precheck(serviceclient::NewClientWithToken(svc.URL(), ""), "blocking", "x", "", {});
  ASSERT_FALSE(anonymous);
  EXPECT_EQ(anonymous.error().message, "HTTP 401 (unauthorized): sign-in required");
}

}  // namespace
}  // namespace stewdesk::uploader
