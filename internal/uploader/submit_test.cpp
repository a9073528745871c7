// Package upload and submission over the real transport against the
// service stand-in.
#include "internal/uploader/submit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/base/files.h"
#include "tools/kvservice/fake_service.h"
#include "tools/kvservice/protest_routes.h"
#include "tools/testsupport/tempdir.h"

namespace stewdesk::uploader {
namespace {

namespace fs = std::filesystem;
using testsupport::WriteTestFile;

class SubmitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(svc.Start());
    {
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
    WriteTestFile(dir / "clips" / "clip_01_focal_chase.mp4", std::string(4 << 20, 'a'));
    WriteTestFile(dir / "clips" / "clip_02_wide.mp4", std::string(3 << 20, 'b'));
    WriteTestFile(dir / "mashup.mp4", std::string(2 << 20, 'm'));
    WriteTestFile(dir / "screenshots" / "shot_01_focal_chase_1.jpg", std::string(1 << 20, 'j'));
    WriteTestFile(dir / "manifest.json", "{}");
    WriteTestFile(dir / "concat.txt", "file 'clips/clip_01_focal_chase.mp4'\n");
    ASSERT_TRUE(savePackageJSON(dir.str(), pkg));
  }

  Client client() const { return NewClientWithToken(svc.URL(), "tok-submit"); }

  protest::ProtestPackage savedPackage() const {
    auto raw = base::ReadFile((dir / "protest.json").string());
    auto p = protest::ParseProtestPackage(*raw);
    return *p;
  }

  std::vector<std::string> requestLines() const {
    std::vector<std::string> out;
    for (const auto& r : svc.Requests()) out.push_back(r.method + " " + r.path);
    return out;
  }

  kvservice::FakeService svc;
  testsupport::TempDir dir;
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
  int last = 0;
  for (const auto& p : seen) {
    if (p.Phase != "uploading") continue;
    EXPECT_GE(p.Percent, last);
    EXPECT_LE(p.Percent, 95);
    last = p.Percent;
  }
  EXPECT_EQ(seen[seen.size() - 2].Phase, "submitting");
  EXPECT_EQ(seen[seen.size() - 2].Percent, 97);
  EXPECT_EQ(seen[seen.size() - 2].Message, "Finalizing protest submission & running Workers AI check...");
  EXPECT_EQ(seen.back().Phase, "done");
  EXPECT_EQ(seen.back().Message, "Submitted protest prot_1");
  EXPECT_EQ(seen.back().BytesUploaded, seen.back().TotalBytes);
}

TEST_F(SubmitTest, ResumeAfterDroppedConnectionSkipsMediaAlreadyThere) {
  kvservice::ScriptedAnswer drop;
  drop.method = "PUT";
  drop.path = "/api/protests/prot_1/assets/clips/clip_02_wide.mp4";
  drop.hangUp = true;
  drop.times = 1;
  svc.Script(drop);

  auto first = SubmitPackageWithProgress(client(), dir.str(), false, nullptr, pkg);
  ASSERT_FALSE(first.Status);
  EXPECT_EQ(first.RemoteProtestID, "prot_1");
  EXPECT_TRUE(first.Status.error().message.starts_with("clips/clip_02_wide.mp4 (3.0 MB): "))
      << first.Status.error().message;

  protest::ProtestPackage saved = savedPackage();
  EXPECT_EQ(saved.RemoteProtestID, "prot_1");
  svc.ClearRequests();
  std::vector<UploadProgress> seen;
  auto second = SubmitPackageWithProgress(client(), dir.str(), false,
                                          [&](const UploadProgress& p) { seen.push_back(p); }, saved);
  ASSERT_TRUE(second.Status) << second.Status.error().message;
  EXPECT_EQ(second.RemoteProtestID, "prot_1");
  EXPECT_EQ(requestLines(), (std::vector<std::string>{
                                "GET /api/protests/prot_1/assets",
                                "PUT /api/protests/prot_1/assets/clips/clip_02_wide.mp4",
                                "PUT /api/protests/prot_1/assets/manifest.json",
                                "PUT /api/protests/prot_1/assets/mashup.mp4",
                                "PUT /api/protests/prot_1/assets/protest.json",
                                "PUT /api/protests/prot_1/assets/screenshots/shot_01_focal_chase_1.jpg",
                                "POST /api/protests/prot_1/submit",
                            }));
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
    if (c.wantNewDraft) {
      EXPECT_EQ(savedPackage().RemoteProtestID, "prot_2");
    }
  }
}

TEST_F(SubmitTest, RefusalsBeforeAnyRequest) {
  {
    std::ofstream big(dir / "clips" / "clip_03_huge.mp4");
  }
  fs::resize_file(dir / "clips" / "clip_03_huge.mp4", kSingleFileLimitBytes + 1);
  auto oversize = SubmitPackageWithProgress(client(), dir.str(), true, nullptr, pkg);
  ASSERT_FALSE(oversize.Status);
  EXPECT_EQ(oversize.Status.error().message,
            "clips/clip_03_huge.mp4 (95.0 MB) exceeds the 95 MB single-file upload limit \u2014 re-render the package "
            "to compress video/screenshots");
  fs::remove(dir / "clips" / "clip_03_huge.mp4");

  WriteTestFile(dir / "notes.txt", "x");
  auto unsupported = SubmitPackageWithProgress(client(), dir.str(), true, nullptr, pkg);
  ASSERT_FALSE(unsupported.Status);
  EXPECT_TRUE(unsupported.Status.error().message.starts_with("unsupported package file \"notes.txt\""));
  fs::remove(dir / "notes.txt");

  protest::ProtestPackage done = pkg;
  done.Status = "submitted";
  done.RemoteProtestID = " prot_9 ";
  auto again = SubmitPackageWithProgress(client(), dir.str(), true, nullptr, done);
  ASSERT_FALSE(again.Status);
  EXPECT_EQ(again.Status.error().message, "package already submitted as prot_9");
  EXPECT_EQ(again.RemoteProtestID, "prot_9");
  EXPECT_TRUE(svc.Requests().empty());
}

TEST(UploadPercent, Formula) {
  EXPECT_EQ(UploadPercent(4 << 20, 10 << 20), 38);
  EXPECT_EQ(UploadPercent(10 << 20, 10 << 20), 95);
  EXPECT_EQ(UploadPercent(5, 0), 0);
  EXPECT_EQ(EscapeRelPath("clips/a b#1?.mp4"), "clips/a%20b%231%3F.mp4");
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
  std::lock_guard lock(svc.Mutex());
  EXPECT_EQ(svc.Ext<kvservice::ProtestState>().lastPrecheckBody,
            R"({"violation_type":"unsafe_rejoin","description":"neutral text","dossier_md":"# dossier",)"
            R"("keyframes":["data:image/jpeg;base64,AAAA"]})");
}

}  // namespace
}  // namespace stewdesk::uploader
