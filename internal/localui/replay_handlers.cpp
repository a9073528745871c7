// GET /api/replays (the replay folder's listing) and POST
// /api/replays/inspect (audit, roster and timeline of one replay).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "internal/audit/report.h"
#include "internal/audit/timeline.h"
#include "internal/base/json_record.h"
#include "internal/base/text.h"
#include "internal/base/timefmt.h"
#include "internal/base/u8path.h"
#include "internal/localui/capture_bundle.h"
#include "internal/localui/env_state.h"
#include "internal/localui/handlers.h"
#include "internal/localui/replay_path.h"
#include "internal/localui/replies.h"
#include "internal/localui/server.h"
#include "internal/replay/replay_json.h"

namespace stewdesk::localui {

namespace fs = std::filesystem;

namespace {

// One row of the listing; ReplayItem is filled by listReplays and written to JSON through
// kReplayItem.
struct ReplayItem {
  std::string Name;
  std::string Path;
  int64_t SizeBytes = 0;
  std::string ModifiedAt;
  bool HasCapture = false;
  bool TooLarge = false;
};

constexpr auto kReplayItem = base::Record<ReplayItem>(
    "replayItem", base::Field<&ReplayItem::Name>("name"), base::Field<&ReplayItem::Path>("path"),
    base::Field<&ReplayItem::SizeBytes>("size_bytes"), base::Field<&ReplayItem::ModifiedAt>("modified_at"),
    base::Field<&ReplayItem::HasCapture>("has_capture"), base::Field<&ReplayItem::TooLarge>("too_large"));

base::Json replayItemJson(const ReplayItem& r) { return base::WriteRecord(kReplayItem, r); }

struct InspectRequest {
  std::string ReplayPath;
  // Stays empty when the request names no car; handleInspectReplay then takes the car from the
  // audit's first cluster.
  std::optional<int64_t> AccusedCarIdx;
};
constexpr auto kInspectRequest = base::Record<InspectRequest>(
    "inspectRequest", base::Field<&InspectRequest::ReplayPath>("replay_path"),
    base::Field<&InspectRequest::AccusedCarIdx>("accused_car_idx"));

// The file clock may have another epoch and a finer tick than system_clock, so the time is
// converted first and then cut down to system_clock's resolution.
std::chrono::system_clock::time_point toSystemTime(fs::file_time_type t) {
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(t));
}

// A file above limit is still listed, only flagged. An unset folder or one that cannot be read
// gives an empty list, not an error.
std::vector<ReplayItem> listReplays(const std::string& dir, const std::string& capturesDir, int64_t limit) {
  std::vector<ReplayItem> items;
  if (dir.empty()) return items;
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // increment(ec) reports a failure through ec, where ++ would throw. An error halfway ends the
  // loop, and the check below then drops the partial listing.
  for (fs::directory_iterator it(base::PathFromUTF8(dir), ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) return {};
  // Directory iteration has no defined order; sorting by file name makes the result repeatable and
  // sets the order of ties in the later sort.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& e : entries) {
    std::string name = base::PathToUTF8(e.path().filename());
    // Lower-casing lets "UPPER.RPY" through, while "clip.rpy.bak" fails because only the end of
    // the name counts.
    if (e.is_directory(ec) || !base::ToLowerASCII(name).ends_with(".rpy")) continue;
    fs::path path = (base::PathFromUTF8(dir) / e.path().filename()).lexically_normal();
    fs::file_status st = fs::status(path, ec);  // follows links
    if (ec || !fs::is_regular_file(st)) continue;
    auto size = fs::file_size(path, ec);
    // A file that vanishes or becomes unreadable between these calls is skipped, so it does not
    // spoil the rest of the listing.
    if (ec) continue;
    auto mtime = fs::last_write_time(path, ec);
    if (ec) continue;
    ReplayItem item;
    item.Name = name;
    item.Path = base::PathToUTF8(path);
    item.SizeBytes = static_cast<int64_t>(size);
    item.ModifiedAt = base::FormatRFC3339Local(toSystemTime(mtime));
    item.HasCapture = hasCaptureBundle(capturesDir, name);
    // Strictly greater, as in resolveReplayPath: a file of exactly limit bytes is not flagged here
    // and not refused there.
    item.TooLarge = item.SizeBytes > limit;
    items.push_back(std::move(item));
  }
  // Newest first; being stable, it leaves replays with equal ModifiedAt text in file-name order.
  std::stable_sort(items.begin(), items.end(),
                   [](const ReplayItem& a, const ReplayItem& b) { return a.ModifiedAt > b.ModifiedAt; });
  return items;
}

}  // namespace

void handleListReplays(Server& s, const Request&, Response& resp) {
  int64_t limit = replayLimit(s.cfg);
  std::vector<ReplayItem> items = listReplays(activeProfile(s).ReplayDir, s.cfg.CapturesDir, limit);
  base::Json j = base::Json::MakeObject();
  // An empty list is sent as null, not as [], so readers of "replays" must accept both null and an
  // array.
  j.Add("replays", items.empty() ? base::Json::Null() : base::Json::ArrayOf(items, replayItemJson));
  j.Add("max_replay_bytes", base::Json::Int(limit));
  writeJSON(resp, 200, j);
}

void handleInspectReplay(Server& s, const Request& req, Response& resp) {
  auto body = decodeJSONBody(req);
  InspectRequest in;
  // A body that is not a JSON object and a field of the wrong type get the same answer. An empty
  // body fails too, as emptyIsObject is left at false.
  if (!body || !base::ReadRecord(kInspectRequest, *body, in)) {
    writeErr(resp, 400, "invalid JSON");
    return;
  }
  auto path = resolveReplayPath(s, in.ReplayPath);
  if (!path) {
    writeReplayError(resp, path.error());
    return;
  }
  // Only the resolved path is opened, never the text from the request, so the checks in
  // resolveReplayPath apply to the file that is read.
  auto result = audit::AuditReplay(*path);
  if (!result) {
    writeErr(resp, 400, result.error().message);
    return;
  }
  // The requested car wins, even when the audit points to another one. With neither a request nor
  // a cluster, focal stays empty and the timeline is built without a focal car.
  std::optional<int64_t> focal = in.AccusedCarIdx;
  if (!focal && !result->Audit.TopClusters.empty()) {
    focal = result->Audit.TopClusters.front().PrimaryCarIdx;
  }
  base::Json drivers = base::Json::MakeArray();
  for (const auto& d : result->Replay.Info.Drivers) {
    if (!d.IsPaceCar() && !d.IsSpectator()) drivers.Push(replay::ToJson(d));
  }
  base::Json j = base::Json::MakeObject();
  j.Add("replay_path", base::Json::Str(*path));
  j.Add("audit", audit::ReplayAuditJson(result->Audit));
  j.Add("drivers", std::move(drivers));
  j.Add("timeline", audit::TimelineJson(audit::TimelineSeries(&result->Replay, focal)));
  writeJSON(resp, 200, j);
}

}  // namespace stewdesk::localui
