// Reading the evidence of a protest from what the program wrote: a plan's
// shot list, or a package folder (protest.json, manifest.json, dossier.md
// and the clips and stills the manifest names).
#pragma once

#include <optional>
#include <string>

#include "internal/base/error.h"
#include "internal/capture/manifest.h"
#include "internal/protest/package.h"
#include "internal/protest/shot_list.h"
#include "internal/steward/evidence.h"

namespace stewdesk::steward {

// The evidence of a plan before anything is recorded: the window and
// capture timing of the list, its shots as views, and the cars' roles from
// the shots (focal and protester shots) and their captions.
// lastReplayFrame, when known, bounds the window a fix may propose.
Evidence EvidenceFromShotList(const protest::ShotList& list, std::optional<int> lastReplayFrame = std::nullopt);

// The last frame of a replay of that length (60 frames per second).
int LastReplayFrame(double durationSec);

// The narrative as the dossier holds it (its "Protester Narrative" line);
// nullopt when the text has no such line.
std::optional<std::string> DossierNarrative(std::string_view dossier);

// A package folder read for checking and exporting.
struct PackageContents {
  std::string Dir;
  protest::ProtestPackage Package;
  bool HasManifest = false;
  capture::Manifest Manifest;
  std::optional<std::string> Dossier;  // dossier.md when it is a regular file
  // The files the archive may hold, relative to Dir with "/" ("clips/x.mp4"):
  // clips and stills the manifest names that passed the integrity test.
  std::vector<std::string> MediaFiles;
  Evidence Facts;
};

// Reads protest.json (an unreadable or undecodable one is an error, as is
// an undecodable manifest.json), the manifest and the dossier, and tests
// that every clip and still of the manifest is a regular, non-empty file of
// the package under its own name (clips/<name>, screenshots/<name>), not a
// link.
base::Result<PackageContents> ReadPackage(const std::string& dir);

}  // namespace stewdesk::steward
