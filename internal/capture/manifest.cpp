/*
 * Converts the capture records to JSON, and manifests back again, through tables that tie each
 * struct member to its key. Writing and reading a manifest share one table, so a renamed key
 * changes both directions at once and manifests written earlier no longer match it.
 */
#include "internal/capture/manifest.h"

#include <nlohmann/json.hpp>

#include "internal/base/json_record.h"

namespace stewdesk::capture {

using base::Emit;
using base::Field;
using base::Json;

namespace {

// Must stand before kManifest, which uses this table for the elements of its clip list.
constexpr auto kClipRecord = base::Record<ClipRecord>(
    "ClipRecord", Field<&ClipRecord::Index>("index"), Field<&ClipRecord::Reason>("reason"),
    Field<&ClipRecord::Label>("label", Emit::kOmitEmpty), Field<&ClipRecord::TargetFrame>("target_frame"),
    Field<&ClipRecord::StartFrame>("start_frame"), Field<&ClipRecord::CarIdx>("car_idx"),
    Field<&ClipRecord::CarNumber>("car_number", Emit::kOmitEmpty),
    Field<&ClipRecord::CameraGroupNum>("camera_group_num"), Field<&ClipRecord::CameraGroupName>("camera_group_name"),
    Field<&ClipRecord::PlaySpeed>("play_speed"), Field<&ClipRecord::SlowMotion>("slow_motion"),
    Field<&ClipRecord::ClipPath>("clip_path"), Field<&ClipRecord::Screenshots>("screenshots", Emit::kNullWhenEmpty),
    Field<&ClipRecord::DurationSec>("duration_sec"));

// The count is a field of its own and isn't derived from the list, so code that fills a Manifest
// sets both.
constexpr auto kManifest = base::Record<Manifest>(
    "Manifest", Field<&Manifest::TrackDisplayName>("track_display_name"),
    Field<&Manifest::TrackConfigName>("track_config_name"), Field<&Manifest::SubSessionID>("subsession_id"),
    Field<&Manifest::CaptureBackend>("capture_backend"), Field<&Manifest::Encoder>("encoder"),
    Field<&Manifest::MashupPath>("mashup_path"), Field<&Manifest::ClipCount>("clip_count"),
    base::List<&Manifest::Clips, kClipRecord>("clips", Emit::kNullWhenEmpty, "[]ClipRecord"));

// Numbers are written even when 0; only the texts and the cancelled flag drop out when empty or
// false.
constexpr auto kProgress = base::Record<Progress>(
    "Progress", Field<&Progress::Active>("active"), Field<&Progress::Phase>("phase"),
    Field<&Progress::CurrentShot>("current_shot"), Field<&Progress::TotalShots>("total_shots"),
    Field<&Progress::ShotLabel>("shot_label", Emit::kOmitEmpty),
    Field<&Progress::CameraGroup>("camera_group", Emit::kOmitEmpty), Field<&Progress::Percent>("percent"),
    Field<&Progress::Message>("message", Emit::kOmitEmpty), Field<&Progress::Cancelled>("cancelled", Emit::kOmitEmpty));

}  // namespace

Json ToJson(const ClipRecord& c) { return base::WriteRecord(kClipRecord, c); }
Json ToJson(const Manifest& m) { return base::WriteRecord(kManifest, m); }
Json ToJson(const Progress& p) { return base::WriteRecord(kProgress, p); }

// Malformed JSON and a failed record read both return their error unchanged, and a partly filled
// manifest is never handed out.
base::Result<Manifest> ParseManifest(std::string_view text) {
  auto j = base::ParseJSON(text);
  if (!j) return std::unexpected(j.error());
  Manifest m;
  if (auto st = base::ReadRecord(kManifest, *j, m); !st) return std::unexpected(st.error());
  return m;
}

}  // namespace stewdesk::capture
