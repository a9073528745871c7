#include "internal/localui/sim_status.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/base/json_fields.h"
#include "internal/base/text.h"
#include "internal/base/u8path.h"
#include "internal/capture/display.h"
#include "internal/capture/shot_plan.h"
#include "internal/localui/capture_bundle.h"

namespace stewdesk::localui {

base::Json simPayloadSummary(const kvsdk::InspectPayload& p) {
  std::string camCar, camGroup;
  for (const auto& d : p.Drivers) {
    if (d.CarIdx == p.CamCarIdx) {
      camCar = d.CarNumber;
      break;
    }
  }
  for (const auto& g : p.CameraGroups) {
    if (g.GroupNum == p.CamGroupNumber) {
      camGroup = g.GroupName;
      break;
    }
  }
  const int64_t total = int64_t{p.ReplayFrameNum} + p.ReplayFrameEnd;
  base::Json s = base::Json::MakeObject();
  s.Add("connected", base::Json::Bool(true));
  s.Add("track_display_name", base::Json::Str(p.TrackDisplayName));
  s.Add("track_config_name", base::Json::Str(p.TrackConfigName));
  s.Add("session_id", base::Json::Int(p.SessionID));
  s.Add("subsession_id", base::Json::Int(p.SubSessionID));
  s.Add("replay_frame_num", base::Json::Int(p.ReplayFrameNum));
  s.Add("replay_frame_end", base::Json::Int(p.ReplayFrameEnd));
  s.Add("replay_total_frames", base::Json::Int(total < 1 ? 0 : total));
  s.Add("replay_play_speed", base::Json::Int(p.ReplayPlaySpeed));
  s.Add("cam_car_idx", base::Json::Int(p.CamCarIdx));
  s.Add("cam_group_number", base::Json::Int(p.CamGroupNumber));
  s.Add("cam_car_number", base::Json::Str(camCar));
  s.Add("cam_group_name", base::Json::Str(camGroup));
  s.Add("camera_groups", p.CameraGroups.empty()
                             ? base::Json::Null()
                             : base::Json::ArrayOf(p.CameraGroups, [](const kvsdk::CameraGroup& g) {
                                 return kvsdk::ToJson(g);
                               }));
  return s;
}

capture::SimReplayMatch reconcileSimWithReplay(const kvsdk::InspectPayload* p, const replay::ReplayInfo* h) {
  if (!p || !h) return {"unknown", ""};
  return capture::ReconcileSimWithReplay(*p, h->SessionID, h->TrackLayout);
}

Reply simStatus(kvsdk::Client& client, const replay::ReplayInfo* header) {
  auto disconnected = [](const base::Error& e) {
    base::Json b = base::Json::MakeObject();
    b.Add("connected", base::Json::Bool(false));
    b.Add("error", base::Json::Str(e.message));
    return Reply{200, std::move(b)};
  };
  auto payload = client.Inspect();
  if (!payload) return disconnected(payload.error());
  base::Json s = simPayloadSummary(*payload);
  if (auto rect = client.SimWindowRect()) {
    s.Add("display", capture::ToJson(capture::AssessDisplayMode(*rect)));
  }
  if (header) {
    capture::SimReplayMatch r = reconcileSimWithReplay(&*payload, header);
    base::Json rec = base::Json::MakeObject();
    rec.Add("status", base::Json::Str(r.Status));
    rec.Add("message", base::Json::Str(r.Message));
    s.Add("reconciliation", std::move(rec));
    s.Add("replay_session_id", base::Json::Int(header->SessionID));
    s.Add("replay_track", base::Json::Str(header->TrackLayout));
    s.Add("replay_timestamp", base::Json::Str(header->Timestamp));
  }
  return Reply{200, std::move(s)};
}

base::Result<SimControlRequest> parseSimControlRequest(std::string_view body) {
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return base::Fail("invalid JSON");
  SimControlRequest r;
  base::FieldReader f(j, "sim control");
  f.Str("action", r.Action).Int("frame", r.Frame).Int("speed", r.Speed).Bool("slow_motion", r.SlowMotion);
  f.Str("car_number", r.CarNumber).Str("camera_group", r.CameraGroup);
  if (!f.Done()) return base::Fail("invalid JSON");
  return r;
}

Reply simControl(kvsdk::Client& client, const SimControlRequest& req) {
  std::string action = base::TrimSpace(req.Action);
  std::transform(action.begin(), action.end(), action.begin(), [](unsigned char c) { return std::tolower(c); });

  base::Status st;
  if (action == "play") {
    int64_t speed = req.Speed == 0 ? 1 : std::clamp<int64_t>(req.Speed, -16, 16);
    st = client.ReplaySetPlaySpeed(static_cast<int>(speed), req.SlowMotion);
  } else if (action == "seek") {
    (void)client.ReplaySetPlaySpeed(0, false);
    int frame = req.Frame < 1 ? 0 : static_cast<int>(std::min<int64_t>(req.Frame, INT32_MAX));
    st = client.ReplaySetPlayPosition(0, frame);
  } else if (action == "pause") {
    st = client.ReplaySetPlaySpeed(0, false);
  } else if (action == "camera") {
    auto payload = client.Inspect();
    if (!payload) return ErrorReply(502, payload.error().message);
    int group = payload->CamGroupNumber;
    if (!base::TrimSpace(req.CameraGroup).empty()) {
      auto g = capture::ResolveCameraGroup(payload->CameraGroups, req.CameraGroup);
      if (!g) return ErrorReply(400, g.error().message);
      group = g->GroupNum;
    }
    std::string car = base::TrimSpace(req.CarNumber);
    st = car.empty() ? client.CamSwitchPos(0, group, 0) : client.CamSwitchNum(car, group, 0);
  } else {
    return ErrorReply(400, "unsupported sim control action (expected seek, pause, play, camera)");
  }
  if (!st) return ErrorReply(502, st.error().message);
  auto after = client.Inspect();
  if (!after) return ErrorReply(502, after.error().message);
  return Reply{200, simPayloadSummary(*after)};
}

Reply matchReplay(const kvsdk::InspectPayload& payload, const std::string& replayDir, int64_t limitBytes,
                  const std::string& capturesDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(base::PathFromUTF8(replayDir), ec);
  if (ec) return ErrorReply(400, "cannot read replay_dir: " + base::PathError("open", replayDir, ec).message);
  struct Candidate {
    std::string name, path;
    fs::file_time_type modified;
    int64_t size = 0;
    bool tooLarge = false, exact = false;
    replay::ReplayInfo header;
  };
  // The folder's own order differs between file systems and runs: the
  // entries are taken in name order, so that of equal candidates the same
  // one is chosen every time.
  std::vector<std::string> names;
  for (const auto& entry : it) {
    std::error_code sec;
    if (entry.is_directory(sec)) continue;
    std::string name = base::PathToUTF8(entry.path().filename());
    if (base::ToLowerASCII(name).ends_with(".rpy")) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  std::optional<Candidate> best;
  for (const std::string& name : names) {
    std::error_code sec;
    const fs::path path = base::PathFromUTF8(replayDir) / base::PathFromUTF8(name);
    if (!fs::is_regular_file(path, sec)) continue;
    auto header = replay::ParseReplayHeader(base::PathToUTF8(path));
    if (!header) continue;
    bool exact = header->SessionID >= 1 &&
                 (header->SessionID == payload.SessionID || header->SessionID == payload.SubSessionID);
    if (!exact && reconcileSimWithReplay(&payload, &*header).Status != "matched") continue;
    Candidate c{name, base::PathToUTF8(path), fs::last_write_time(path, sec), static_cast<int64_t>(fs::file_size(path, sec)),
                false, exact, std::move(*header)};
    c.tooLarge = c.size > limitBytes;
    bool better = !best || (!c.tooLarge && best->tooLarge) ||
                  (c.tooLarge == best->tooLarge && c.exact && !best->exact) ||
                  (c.tooLarge == best->tooLarge && c.exact == best->exact && c.modified > best->modified);
    if (better) best = std::move(c);
  }
  base::Json b = base::Json::MakeObject();
  if (!best) {
    b.Add("found", base::Json::Bool(false));
    b.Add("sim", simPayloadSummary(payload));
    b.Add("error", base::Json::Str(fmt::format("No .rpy file in {} matched Sim Session #{} ({})", replayDir,
                                               payload.SessionID, payload.TrackDisplayName)));
    return Reply{200, std::move(b)};
  }
  base::Json r = base::Json::MakeObject();
  r.Add("name", base::Json::Str(best->name));
  r.Add("path", base::Json::Str(best->path));
  r.Add("session_id", base::Json::Int(best->header.SessionID));
  r.Add("track_layout", base::Json::Str(best->header.TrackLayout));
  r.Add("timestamp", base::Json::Str(best->header.Timestamp));
  r.Add("has_capture", base::Json::Bool(hasCaptureBundle(capturesDir, best->name)));
  r.Add("size_bytes", base::Json::Int(best->size));
  r.Add("too_large", base::Json::Bool(best->tooLarge));
  b.Add("found", base::Json::Bool(true));
  b.Add("sim", simPayloadSummary(payload));
  b.Add("max_replay_bytes", base::Json::Int(limitBytes));
  b.Add("replay", std::move(r));
  return Reply{200, std::move(b)};
}

}  // namespace stewdesk::localui
