// The draft records as the service sees them: which keys are written in
// which order, and how forgiving the reading of its answers is.
#include "internal/uploader/draft_record.h"

#include <gtest/gtest.h>

namespace stewdesk::uploader {
namespace {

TEST(DraftRecord, EmptyValuesAreLeftOutButTheViolationAndWindowStay) {
  protest::ProtestPackage p;
  EXPECT_EQ(DraftRecordJson(p).Dump(false),
            R"({"violation_type":"","window":{"start_frame":0,"peak_frame":0,"end_frame":0,)"
            R"("capture_start_frame":0,"duration_sec":0}})");
  p.ID = "pkg_1";
  p.SessionID = 7;
  p.ViolationType = "blocking";
  p.ProtesterCarIdx = 0;  // index 0 reads as none
  p.AccusedCarIdx = 12;
  p.AccusedName = "B";
  std::string full = DraftRecordJson(p).Dump(false);
  EXPECT_TRUE(full.starts_with(R"({"id":"pkg_1","session_id":7,"violation_type":"blocking","accused_car_idx":12,)"
                               R"("accused_name":"B","window":{)"))
      << full;
}

TEST(DraftRecord, AnswersAreReadForgivingly) {
  using J = nlohmann::json;
  EXPECT_EQ(CreatedDraftID(J{{"id", "p1"}, {"extra", 1}}), "p1");
  for (const J& bad : {J{{"id", 5}}, J::array(), J{{"other", "x"}}}) EXPECT_EQ(CreatedDraftID(bad), "") << bad;
  EXPECT_EQ(CreatedDraftID(std::nullopt), "");

  J list = {{"assets", J::array({J{{"path", "clips/a.mp4"}, {"size_bytes", 10}}, J("junk"),
                                 J{{"path", "dossier.md"}}})}};
  EXPECT_EQ(DraftAssetSizes(list), (std::map<std::string, int64_t>{{"clips/a.mp4", 10}, {"dossier.md", 0}}));
  EXPECT_TRUE(DraftAssetSizes(J{{"assets", "none"}}).empty());
  EXPECT_TRUE(DraftAssetSizes(std::nullopt).empty());
}

}  // namespace
}  // namespace stewdesk::uploader
