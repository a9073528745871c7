// The package folder: a folder named by the package id inside the output
// folder, holding protest.json and the files below. Planning, capture, the
// Studio and the uploader all name the entries through these constants.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace stewdesk::protest {

// The Studio's default output folder of packages.
inline constexpr std::string_view kDefaultPackagesDir = "out/packages";
// The plan command's default output folder.
inline constexpr std::string_view kDefaultPlanDir = "out/plan";

inline constexpr std::string_view kProtestFile = "protest.json";
inline constexpr std::string_view kLocalMetaFile = ".local_meta.json";
inline constexpr std::string_view kShotListFile = "shot_list.json";
inline constexpr std::string_view kDossierFile = "dossier.md";
inline constexpr std::string_view kTelemetryFile = "telemetry.csv";
inline constexpr std::string_view kManifestFile = "manifest.json";
inline constexpr std::string_view kClipsDir = "clips";
inline constexpr std::string_view kScreenshotsDir = "screenshots";
inline constexpr std::string_view kMashupFile = "mashup.mp4";
inline constexpr std::string_view kConcatFile = "concat.txt";
inline constexpr std::string_view kAIPrecheckFile = "ai_precheck.json";

// The single member of .local_meta.json.
inline constexpr std::string_view kLocalMetaReplayPathKey = "replay_path";

// Permissions of package folders and of the files in them.
inline constexpr unsigned kPackageDirPerm = 0755;
inline constexpr unsigned kPackageFilePerm = 0644;

// Package status values.
inline constexpr std::string_view kStatusDraft = "draft";
inline constexpr std::string_view kStatusSubmitted = "submitted";

// "pkg_" and 12 lower-case hex digits from 6 bytes of the cryptographic
// random source; fails when that source does.
base::Result<std::string> NewPackageID();

// "clip_%02d_%s.mp4": the clip of shot number n (as capture numbers them).
std::string ClipFileName(int n, std::string_view shotName);
// "shot_%02d_%s_%d.jpg": still k of shot number n.
std::string ScreenshotFileName(int n, std::string_view shotName, int k);

// Scratch entries (a leading "." or concat.txt) are never uploaded.
bool IsScratchEntry(std::string_view name);

}  // namespace stewdesk::protest
