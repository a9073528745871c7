/*
 * Gathers the evidence of a protest into one Evidence value, from a planned shot list or from a
 * package folder. ReadPackage reads protest.json, then the manifest and the dossier, and fills
 * Facts from them. A file that cannot be read or decoded ends it with an error, while a faulty
 * clip or still is only noted in Facts.FileProblems and the package is still returned. The views
 * come from the manifest's clips when there is a manifest, otherwise from the shot list inside
 * protest.json.
 */
#include "internal/steward/read_evidence.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/base/confine.h"
#include "internal/base/files.h"
#include "internal/base/u8path.h"
#include "internal/protest/layout.h"

namespace stewdesk::steward {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNarrativePrefix = "- **Protester Narrative:** ";

// Fills View by position, as ReadPackage does for manifest clips, so a change to the order of
// View's fields must be followed in both places.
View viewOf(const protest::ShotSpec& s) {
  return View{s.Name, s.Label, s.CameraGroup, s.CarIdx, s.CarNumber, s.SlowMotion, s.DurationSec};
}

Footage footageOf(const protest::ShotWindow& w) {
  Footage f;
  f.WindowStartFrame = w.StartFrame;
  f.PeakFrame = w.PeakFrame;
  f.WindowEndFrame = w.EndFrame;
  f.StartFrame = w.CaptureStartFrame;
  // Seconds become frames at 60 per second, rounded to the nearest: a capture from frame 1000
  // lasting 2.5 s ends at 1150.
  f.EndFrame = w.CaptureStartFrame + static_cast<int>(std::lround(w.DurationSec * 60));
  return f;
}

// The number after "<role>: Car #" in a caption's second line.
std::string captionNumber(const std::string& line, std::string_view role) {
  // For the role "Accused", the line "Accused: Car #042, lap 3" gives "042". The number stays
  // text, so leading zeros are kept; no digits after the key gives "".
  const std::string key = std::string(role) + ": Car #";
  auto at = line.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  auto end = line.find_first_not_of("0123456789", at);
  return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The last part of a path the manifest holds, written on either system.
std::string baseName(std::string_view path) {
  // A path that ends in a separator gives an empty name, which fileProblem then rejects.
  auto at = path.find_last_of("/\\");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// "" when dir/folder/name is a regular, non-empty file reached without a
// link; otherwise what is wrong, naming folder/name.
std::string fileProblem(const fs::path& dir, std::string_view folder, const std::string& name) {
  const std::string rel = std::string(folder) + "/" + name;
  // Tested before a path is built: "" and "." would mean the folder itself and ".." the package
  // folder above it.
  if (name.empty() || name == "." || name == "..") return fmt::format("{} is not a file name", rel);
  std::error_code ec;
  // The folder needs its own test, because a plain file inside a linked folder would still lie
  // outside the package.
  if (base::LinkType(dir / base::PathFromUTF8(folder), ec) == fs::file_type::symlink) {
    return fmt::format("{} is reached through a link ({} is one)", rel, folder);
  }
  const fs::path p = dir / base::PathFromUTF8(folder) / base::PathFromUTF8(name);
  const fs::file_type type = base::LinkType(p, ec);
  if (ec || type == fs::file_type::not_found || type == fs::file_type::none) return rel + " is missing";
  if (type == fs::file_type::symlink) return rel + " is a link, not a file of the package";
  if (type != fs::file_type::regular) return rel + " is not a regular file";
  const auto size = fs::file_size(p, ec);
  if (ec || size == 0) return rel + " is empty";
  return "";
}

// Only the last part of the manifest's path counts, so a package that was moved still resolves:
// "/old/place/a.mp4" is looked up as clips/a.mp4. Each call adds to exactly one of the two lists.
void addMedia(PackageContents& pc, const fs::path& dir, std::string_view folder, const std::string& path) {
  const std::string name = baseName(path);
  std::string problem = fileProblem(dir, folder, name);
  if (problem.empty()) {
    pc.MediaFiles.push_back(std::string(folder) + "/" + name);
  } else {
    pc.Facts.FileProblems.push_back(std::move(problem));
  }
}

// A regular file of the package read whole; nullopt when it is missing, a
// link or not a regular file.
base::Result<std::optional<std::string>> readOwnFile(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  // Absence is a success holding an empty optional, so callers test twice: the outer result for a
  // failed read, the inner value for a missing file.
  if (base::LinkType(dir / base::PathFromUTF8(name), ec) != fs::file_type::regular) return std::optional<std::string>();
  auto text = base::ReadFile(base::PathToUTF8(dir / base::PathFromUTF8(name)));
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

}  // namespace

int LastReplayFrame(double durationSec) { return static_cast<int>(std::lround(durationSec * 60)); }

// The first line with the prefix wins, and only the rest of that line is returned. Nothing after
// the prefix gives an empty string, which differs from nullopt for no such line.
std::optional<std::string> DossierNarrative(std::string_view dossier) {
  size_t pos = 0;
  while (pos < dossier.size()) {
    size_t end = dossier.find('\n', pos);
    // The last line may lack a line break; it then ends with the text, and pos moves past the end
    // and stops the loop.
    if (end == std::string_view::npos) end = dossier.size();
    std::string_view line = dossier.substr(pos, end - pos);
    if (line.starts_with(kNarrativePrefix)) return std::string(line.substr(kNarrativePrefix.size()));
    pos = end + 1;
  }
  return std::nullopt;
}

// Works in three passes whose order matters: the first collects views and reads car numbers from
// the captions, the second ties car indexes to roles by shot name, and the third uses the numbers
// to find indexes still missing.
Evidence EvidenceFromShotList(const protest::ShotList& list, std::optional<int> lastReplayFrame) {
  Evidence ev;
  ev.Violation = list.Violation;
  ev.Clip = footageOf(list.Window);
  ev.Clip.LastReplayFrame = lastReplayFrame;
  for (const auto& s : list.Shots) {
    ev.Views.push_back(viewOf(s));
    ev.EnabledShots.push_back(s.Name);
    if (s.CaptionLines.size() > 1) {
      if (ev.Protester.Number.empty()) ev.Protester.Number = captionNumber(s.CaptionLines[1], "Protester/Submitter");
      if (ev.Accused.Number.empty()) ev.Accused.Number = captionNumber(s.CaptionLines[1], "Accused");
      // Focal stands in for the accused when no number has been found yet. A number once set is
      // not replaced by later shots.
      if (ev.Accused.Number.empty()) ev.Accused.Number = captionNumber(s.CaptionLines[1], "Focal");
    }
  }
  // Protester shots follow the protester; focal shots follow the accused
  // when the captions name one (else they too follow the protester).
  for (const auto& s : list.Shots) {
    if (!s.CarIdx) continue;
    const bool protesterShot = s.Name.starts_with("protester_");
    const bool focalShot = s.Name.starts_with("focal_") || s.Name == "impact_slowmo";
    if (protesterShot && !ev.Protester.Idx) {
      ev.Protester.Idx = s.CarIdx;
      if (ev.Protester.Number.empty()) ev.Protester.Number = s.CarNumber;
    }
    // The number must agree: if the captions name car 42 as accused, a focal shot of car 7 does
    // not set the index.
    if (focalShot && !ev.Accused.Idx && !ev.Accused.Number.empty() && s.CarNumber == ev.Accused.Number) {
      ev.Accused.Idx = s.CarIdx;
    }
  }
  // A role that has a number but no index takes the index of the first shot of that car, whatever
  // the shot is called. Shots without a number are skipped, since an empty one would equal a role
  // whose number is unknown.
  for (const auto& s : list.Shots) {
    if (!s.CarIdx || s.CarNumber.empty()) continue;
    if (!ev.Protester.Idx && s.CarNumber == ev.Protester.Number) ev.Protester.Idx = s.CarIdx;
    if (!ev.Accused.Idx && s.CarNumber == ev.Accused.Number) ev.Accused.Idx = s.CarIdx;
  }
  return ev;
}

base::Result<PackageContents> ReadPackage(const std::string& dirText) {
  PackageContents pc;
  pc.Dir = dirText;
  const fs::path dir = base::PathFromUTF8(dirText);
  const std::string protestPath = base::PathToUTF8(dir / std::string(protest::kProtestFile));
  auto text = base::ReadFile(protestPath);
  if (!text) return std::unexpected(text.error());
  auto pkg = protest::ParseProtestPackage(*text);
  if (!pkg) return base::FailWrap("decode " + protestPath, pkg.error());
  pc.Package = std::move(*pkg);

  auto manifest = readOwnFile(dir, protest::kManifestFile);
  if (!manifest) return std::unexpected(manifest.error());
  // A missing manifest is no error here; HasManifest stays false and the last branch below records
  // the problem.
  if (*manifest) {
    auto m = capture::ParseManifest(**manifest);
    if (!m) return base::FailWrap("decode " + base::PathToUTF8(dir / std::string(protest::kManifestFile)), m.error());
    pc.HasManifest = true;
    pc.Manifest = std::move(*m);
  }
  auto dossier = readOwnFile(dir, protest::kDossierFile);
  if (!dossier) return std::unexpected(dossier.error());
  pc.Dossier = std::move(*dossier);

  Evidence& ev = pc.Facts;
  const auto& p = pc.Package;
  ev.IsPackage = true;
  ev.Violation = p.ViolationType;
  ev.Clip = footageOf(p.ShotList.Window);
  // A summary that counts no frames says nothing about the replay's length, so the last frame is
  // then left as it was.
  if (p.AuditSummary && p.AuditSummary->FrameCount > 0) {
    ev.Clip.LastReplayFrame = LastReplayFrame(p.AuditSummary->DurationSec);
  }
  ev.Accused = CarRef{p.AccusedCarIdx, p.AccusedCarNum};
  ev.Protester = CarRef{p.ProtesterCarIdx, p.ProtesterCarNum};
  ev.ReplayTimestamp = p.ReplayTimestamp;
  if (pc.Dossier) ev.Narrative = DossierNarrative(*pc.Dossier).value_or("");

  if (pc.HasManifest) {
    for (const auto& c : pc.Manifest.Clips) {
      std::optional<int64_t> car;
      // Copied only when set, so that a clip without a car is not taken for one of car 0.
      if (c.CarIdx) car = *c.CarIdx;
      ev.Views.push_back(View{c.Reason, c.Label, c.CameraGroupName, car, c.CarNumber, c.SlowMotion, c.DurationSec});
      ev.EnabledShots.push_back(c.Reason);
      // Counts what the manifest names, whether or not the file passes its test, so the counts
      // together can exceed the size of MediaFiles.
      ++ev.ClipCount;
      addMedia(pc, dir, protest::kClipsDir, c.ClipPath);
      for (const auto& still : c.Screenshots) {
        ++ev.StillCount;
        addMedia(pc, dir, protest::kScreenshotsDir, still);
      }
    }
  } else {
    // Here the views are the planned shots; the clip and still counts are not raised and
    // MediaFiles stays empty.
    for (const auto& s : p.ShotList.Shots) {
      ev.Views.push_back(viewOf(s));
      ev.EnabledShots.push_back(s.Name);
    }
    ev.FileProblems.push_back("manifest.json is missing, so the package does not say which clips it holds");
  }
  return pc;
}

}  // namespace stewdesk::steward
