// The export for a league's form: one zip archive a driver can attach to
// any form or upload to a video share, holding clips/, screenshots/,
// mashup.mp4, dossier.md, telemetry.csv and report.txt at its root (never
// protest.json, which holds the drivers' names).
#pragma once

#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/steward/checks.h"
#include "internal/steward/read_evidence.h"

namespace stewdesk::steward {

// The text a league's form asks for, ready to paste: track and session,
// the incident's time in the replay, the cars by number, the violation in
// words, the narrative as the dossier holds it, each angle with its length
// and the check result. Driver names of the package never appear in it.
std::string FormText(const PackageContents& pc, const CheckReport& report);

// One file of the archive and its digest.
struct ExportEntry {
  std::string Name;    // archive path with "/", e.g. "clips/clip_01_focal_chase.mp4"
  std::string Sha256;  // 64 lower-case hex digits
};

// The "SHA-256  PATH" lines of report.txt, as sha256sum prints them.
std::string DigestLines(const std::vector<ExportEntry>& entries);

// Writes the archive to outPath: under a temporary name in the same folder
// (created with its parents when missing), renamed over outPath once
// complete; on any failure the temporary file is removed and outPath left
// as it was. report.txt is FormText followed by the digest of every other
// file. A package that is not whole (FileProblems, or a missing dossier.md,
// telemetry.csv or mashup.mp4) is refused, as is an outPath inside the
// package folder. Returns the entries written, report.txt last.
base::Result<std::vector<ExportEntry>> WriteExport(const PackageContents& pc, const CheckReport& report,
                                                   const std::string& outPath);

}  // namespace stewdesk::steward
