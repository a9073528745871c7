/*
 * Defines the JSON form of the shot list through one constant table per record. Writing and
 * reading use the same table, so a key has to be added or renamed in one place only. The window
 * and the shots are nested through their own tables, which therefore have to be declared before
 * the list's.
 */
#include "internal/protest/shot_list.h"

#include "internal/base/json_record.h"
#include "internal/protest/json_decode.h"

namespace stewdesk::protest {
namespace {

using base::Emit;
using base::Field;
using base::Json;

constexpr auto kShotWindow = base::Record<ShotWindow>(
    "ShotWindow", Field<&ShotWindow::StartFrame>("start_frame"), Field<&ShotWindow::PeakFrame>("peak_frame"),
    Field<&ShotWindow::EndFrame>("end_frame"), Field<&ShotWindow::CaptureStartFrame>("capture_start_frame"),
    Field<&ShotWindow::DurationSec>("duration_sec"), Field<&ShotWindow::Rationale>("rationale", Emit::kOmitEmpty));

// Keys are written in the order given here. The record name appears in error messages, as in
// "ShotSpec.car_idx". car_idx has no omit rule, so a shot without a car shows null, while a play
// speed of 0 disappears and reads back as 0.
constexpr auto kShotSpec = base::Record<ShotSpec>(
    "ShotSpec", Field<&ShotSpec::Name>("name"), Field<&ShotSpec::Label>("label", Emit::kOmitEmpty),
    Field<&ShotSpec::StartFrame>("start_frame"), Field<&ShotSpec::TargetFrame>("target_frame"),
    Field<&ShotSpec::DurationSec>("duration_sec"), Field<&ShotSpec::CameraGroup>("camera_group"),
    Field<&ShotSpec::CarIdx>("car_idx"), Field<&ShotSpec::CarNumber>("car_number", Emit::kOmitEmpty),
    Field<&ShotSpec::PlaySpeed>("play_speed", Emit::kOmitEmpty),
    Field<&ShotSpec::SlowMotion>("slow_motion", Emit::kOmitEmpty),
    Field<&ShotSpec::ExtractFramesFrac>("extract_frames_frac", Emit::kOmitEmpty),
    Field<&ShotSpec::SkipSnapshots>("skip_snapshots", Emit::kOmitEmpty),
    Field<&ShotSpec::CaptionLines>("caption_lines", Emit::kOmitEmpty));

// An empty shot list is written as null and not left out.
constexpr auto kShotList = base::Record<ShotList>(
    "ShotList", Field<&ShotList::ReplayFile>("replay_file"), Field<&ShotList::TrackLayout>("track_layout"),
    Field<&ShotList::SessionID>("session_id"), Field<&ShotList::Violation>("violation_type", Emit::kOmitEmpty),
    base::Nested<&ShotList::Window, kShotWindow>("window"),
    base::List<&ShotList::Shots, kShotSpec>("shots", Emit::kNullWhenEmpty));

// The record starts with its default values, which missing keys keep. On an error the partly
// filled record is discarded and only the error is returned.
template <class T, class Def>
base::Result<T> readAs(const Def& def, const nlohmann::json& j) {
  T rec;
  if (auto st = base::ReadRecord(def, j, rec); !st) return std::unexpected(st.error());
  return rec;
}

}  // namespace

Json ShotWindowToJson(const ShotWindow& w) { return base::WriteRecord(kShotWindow, w); }
Json ShotSpecToJson(const ShotSpec& s) { return base::WriteRecord(kShotSpec, s); }
Json ShotListToJson(const ShotList& l) { return base::WriteRecord(kShotList, l); }

base::Result<ShotWindow> ShotWindowFromJson(const nlohmann::json& j) { return readAs<ShotWindow>(kShotWindow, j); }
base::Result<ShotList> ShotListFromJson(const nlohmann::json& j) { return readAs<ShotList>(kShotList, j); }

base::Result<ShotList> ParseShotList(std::string_view json) { return parseWith(json, ShotListFromJson); }

}  // namespace stewdesk::protest
